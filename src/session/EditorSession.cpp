#include "session/EditorSession.h"

#include "adjustments/HueSaturationEdit.h"
#include "adjustments/LevelsEdit.h"
#include "filters/FilterEdit.h"
#include "tools/BrushStroke.h"
#include "tools/ColorPickerState.h"
#include "tools/ColorRangeEdit.h"
#include "tools/GradientEdit.h"
#include "tools/PixelMove.h"
#include "tools/WarpStroke.h"

namespace velmora {

EditorSession::EditorSession(QObject* parent)
    : QObject(parent),
      history_(new DocumentHistory(DocumentHistory::defaultEntryLimit,
                                   DocumentHistory::defaultRetainedByteLimit, this)) {}

EditorSession::~EditorSession() = default;

// ---- Document and history ----

void EditorSession::setDocument(std::optional<CanvasDocument> document) {
  if (assign(document_, std::move(document)))
    emit documentChanged();
}

// ---- Edit groups and the edit guard ----

void EditorSession::beginEdit(const QString& name) {
  history_->begin(name, document_, activeLayerID_);
}

void EditorSession::endEdit() {
  if (const std::optional<CanvasDocument> before = history_->pendingDocument())
    foldDeepImagesAfterEdit(*before);
  history_->end(document_, activeLayerID_);

  QHash<QUuid, GIFLayerTimelineState> timelines = gifTimelinesByLayerID_;
  timelines.removeIf([](const auto& entry) { return entry.value().source.expired(); });
  setGifTimelinesByLayerID(std::move(timelines));
}

bool EditorSession::canBeginEdit() const {
  return !selectionAmountOperation_ && !colorRange_ && !textDraft_ && document_ && !brushStroke &&
         !warpStroke && !isProjectBusy && !isImporting_ && !showsNewDocument_ && !showsImporter_ &&
         !renamingLayerID_ && !cropRect_ && !gradientEdit_ && !pixelMove_ && !hueSaturation_ &&
         !levels_ && !filterEdit_ && !adjustmentEditingID_;
}

bool EditorSession::canEditLayers() const {
  return !selectionAmountOperation_ && !colorRange_ && !textDraft_ && document_ && !showsBusy_ &&
         !isImporting_ && !showsNewDocument_ && !showsImporter_ && !renamingLayerID_ &&
         (!transformEdit_ || !transformEdit_->persistent) && !cropRect_ && !gradientEdit_ &&
         !hueSaturation_ && !levels_ && !filterEdit_ && !adjustmentEditingID_;
}

bool EditorSession::isIdle() const {
  return !selectionAmountOperation_ && !colorRange_ && !textDraft_ && !isProjectBusy &&
         !isImporting_ && !brushStroke && !warpStroke && !levels_ && !showsNewDocument_ &&
         !showsImporter_ && !renamingLayerID_ && !importError_ && !adjustmentEditingID_ &&
         !showsConversionSheet_;
}

bool EditorSession::hasNoTransientInteraction() const {
  return !textDraft_ && !levels_ && !brushStroke && !warpStroke && !lassoDraft_ && !shapeDraft_ &&
         !gradientEdit_ && !cropRect_ && !guideDrag_ && !transformEdit_ && !pixelMove_;
}

bool EditorSession::canToggleCanvasOnly() const {
  return document_ && !textDraft_ && !filterEdit_ && !hueSaturation_ && !levels_ && !colorPicker_ &&
         !adjustmentEditingID_ && !effectsEditing_ && !colorRange_ && !selectionAmountOperation_;
}

// ---- Busy state and waiters ----

void EditorSession::setShowsBusy(bool shows) {
  if (assign(showsBusy_, shows))
    emit showsBusyChanged();
}

// ---- Layers and layer selection ----

void EditorSession::setActiveLayerID(std::optional<QUuid> layerID) {
  const bool changed = assign(activeLayerID_, std::move(layerID));
  if (changed)
    setMaskSelected(false);
  else
    syncMaskViewState();
  QSet<QUuid> selection;
  if (activeLayerID_)
    selection.insert(*activeLayerID_);
  setSelectedLayerIDs(std::move(selection));
  if (changed)
    emit activeLayerIDChanged();
}

const ImageLayer* EditorSession::activeLayer() const {
  if (!document_ || !activeLayerID_)
    return nullptr;
  return document_->layer(*activeLayerID_);
}

void EditorSession::setSelectedLayerIDs(QSet<QUuid> layerIDs) {
  if (assign(selectedLayerIDs_, std::move(layerIDs)))
    emit selectedLayerIDsChanged();
}

void EditorSession::setMaskSelected(bool selected) {
  const bool changed = assign(isMaskSelected_, selected);
  syncMaskViewState();
  if (changed)
    emit isMaskSelectedChanged();
}

void EditorSession::setViewsMaskAlone(bool views) {
  if (assign(viewsMaskAlone_, views))
    emit viewsMaskAloneChanged();
}

void EditorSession::syncMaskViewState() {
  if (!isMaskSelected_ && viewsMaskAlone_)
    setViewsMaskAlone(false);
}

void EditorSession::setRenamingLayerID(std::optional<QUuid> layerID) {
  const bool changed = assign(renamingLayerID_, std::move(layerID));
  resumeFileRequestsIfIdle();
  if (changed)
    emit renamingLayerIDChanged();
}

void EditorSession::setOpacityEditLayerID(std::optional<QUuid> layerID) {
  if (assign(opacityEditLayerID_, std::move(layerID)))
    emit opacityEditLayerIDChanged();
}

void EditorSession::setBlendPreview(std::optional<std::pair<QUuid, LayerBlendMode>> preview) {
  blendPreview_ = std::move(preview);
  emit blendPreviewChanged();
}

void EditorSession::setCollapsedGroupIDs(QSet<QUuid> groupIDs) {
  if (assign(collapsedGroupIDs_, std::move(groupIDs)))
    emit collapsedGroupIDsChanged();
}

// ---- Edits and drafts in progress ----

void EditorSession::setTransformEdit(std::optional<TransformEdit> edit) {
  transformEdit_ = std::move(edit);
  emit transformEditChanged();
}

void EditorSession::setCropRect(std::optional<QRectF> rect) {
  if (assign(cropRect_, std::move(rect)))
    emit cropRectChanged();
}

void EditorSession::setGuideDrag(std::optional<GuideDrag> drag) {
  if (assign(guideDrag_, std::move(drag)))
    emit guideDragChanged();
}

void EditorSession::setLevels(std::shared_ptr<LevelsEdit> edit) {
  levels_ = std::move(edit);
  resumeFileRequestsIfIdle();
  emit levelsChanged();
}

void EditorSession::setHueSaturation(std::shared_ptr<HueSaturationEdit> edit) {
  hueSaturation_ = std::move(edit);
  emit hueSaturationChanged();
}

void EditorSession::setAdjustmentEditingID(std::optional<QUuid> layerID) {
  const bool changed = assign(adjustmentEditingID_, std::move(layerID));
  resumeFileRequestsIfIdle();
  if (changed)
    emit adjustmentEditingIDChanged();
}

void EditorSession::setFilterEdit(std::shared_ptr<FilterEdit> edit) {
  filterEdit_ = std::move(edit);
  emit filterEditChanged();
}

void EditorSession::setColorRange(std::shared_ptr<ColorRangeEdit> edit) {
  colorRange_ = std::move(edit);
  resumeFileRequestsIfIdle();
  emit colorRangeChanged();
}

void EditorSession::setSelectionAmountOperation(std::optional<SelectionAmountOperation> operation) {
  const bool changed = assign(selectionAmountOperation_, std::move(operation));
  resumeFileRequestsIfIdle();
  if (changed)
    emit selectionAmountOperationChanged();
}

void EditorSession::setEffectsEditing(std::optional<LayerEffectSelection> selection) {
  if (assign(effectsEditing_, std::move(selection)))
    emit effectsEditingChanged();
}

void EditorSession::setEffectsEditingOriginal(std::optional<LayerEffects> effects) {
  if (assign(effectsEditingOriginal_, std::move(effects)))
    emit effectsEditingOriginalChanged();
}

void EditorSession::setEffectSelection(std::optional<LayerEffectSelection> selection) {
  if (assign(effectSelection_, std::move(selection)))
    emit effectSelectionChanged();
}

void EditorSession::setColorPicker(std::shared_ptr<ColorPickerState> picker) {
  colorPicker_ = std::move(picker);
  emit colorPickerChanged();
}

void EditorSession::setGradientEdit(std::shared_ptr<GradientEdit> edit) {
  gradientEdit_ = std::move(edit);
  emit gradientEditChanged();
}

void EditorSession::setBrushError(std::optional<QString> message) {
  if (assign(brushError_, std::move(message)))
    emit brushErrorChanged();
}

void EditorSession::setBrushRevision(int revision) {
  if (assign(brushRevision_, revision))
    emit brushRevisionChanged();
}

void EditorSession::setLassoDraft(std::optional<LassoDraft> draft) {
  lassoDraft_ = std::move(draft);
  emit lassoDraftChanged();
}

void EditorSession::setPixelMove(std::shared_ptr<PixelMove> move) {
  pixelMove_ = std::move(move);
  emit pixelMoveChanged();
}

void EditorSession::setTextDraft(std::optional<TextDraft> draft) {
  const bool draftEnded = textDraft_ && !draft;
  textDraft_ = std::move(draft);
  if (draftEnded)
    resumeFileRequestsIfIdle();
  emit textDraftChanged();
}

void EditorSession::setShapeDraft(std::optional<ShapeDraft> draft) {
  if (assign(shapeDraft_, std::move(draft)))
    emit shapeDraftChanged();
}

// ---- Import, conversion and camera-raw dialogs ----

void EditorSession::setImporting(bool importing) {
  const bool changed = assign(isImporting_, importing);
  resumeFileRequestsIfIdle();
  if (changed)
    emit isImportingChanged();
}

void EditorSession::setShowsImporter(bool shows) {
  const bool changed = assign(showsImporter_, shows);
  resumeFileRequestsIfIdle();
  if (changed)
    emit showsImporterChanged();
}

void EditorSession::setImportError(std::optional<QString> message) {
  const bool changed = assign(importError_, std::move(message));
  resumeFileRequestsIfIdle();
  if (changed)
    emit importErrorChanged();
}

void EditorSession::setShowsNewDocument(bool shows) {
  const bool changed = assign(showsNewDocument_, shows);
  resumeFileRequestsIfIdle();
  if (changed)
    emit showsNewDocumentChanged();
}

void EditorSession::setShowsConversionSheet(bool shows) {
  const bool changed = assign(showsConversionSheet_, shows);
  resumeFileRequestsIfIdle();
  if (changed)
    emit showsConversionSheetChanged();
}

void EditorSession::setShowsRawDevelop(bool shows) {
  const bool changed = assign(showsRawDevelop_, shows);
  resumeFileRequestsIfIdle();
  if (changed)
    emit showsRawDevelopChanged();
}

// ---- Animated GIF layers ----

void EditorSession::setGifTimelinesByLayerID(QHash<QUuid, GIFLayerTimelineState> timelines) {
  gifTimelinesByLayerID_ = std::move(timelines);
  emit gifTimelinesByLayerIDChanged();
}

} // namespace velmora
