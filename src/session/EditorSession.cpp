/*
 * Keeps the session's state and tells listeners about it: a setter stores its value, runs any
 * follow-up and then emits its signal, in most cases only when the value changed. The guards read
 * the same fields to decide whether an edit, a layer command or a waiting file request may go
 * ahead. Setters of fields that isIdle() tests therefore also call resumeFileRequestsIfIdle(),
 * after storing, so that the end of the last obstacle releases the waiting callers. beginEdit()
 * and endEdit() bracket a change to the document and hand its state before and after to the
 * history.
 */
#include "session/EditorSession.h"

#include "session/BrushStroke.h"
#include "session/ColorPickerState.h"
#include "session/ColorRangeEdit.h"
#include "session/FilterEdit.h"
#include "session/GradientEdit.h"
#include "session/HueSaturationEdit.h"
#include "session/LevelsEdit.h"
#include "session/PixelMove.h"
#include "session/WarpStroke.h"

#include <QThread>

namespace velmora {

// The history is created as a child of the session, so Qt deletes it together with the session.
EditorSession::EditorSession(QObject* parent)
    : QObject(parent),
      history_(new DocumentHistory(DocumentHistory::defaultEntryLimit,
                                   DocumentHistory::defaultRetainedByteLimit, this)) {}

EditorSession::~EditorSession() = default;

std::shared_ptr<EditorSession> EditorSession::makeShared() {
  // The last reference may be dropped on any thread, but a QObject has to be destroyed on the
  // thread it lives in. From another thread deleteLater() hands the deletion to the session's own
  // event loop, which must still be running for it to happen.
  return std::shared_ptr<EditorSession>(new EditorSession, [](EditorSession* session) {
    if (session->thread() == QThread::currentThread())
      delete session;
    else
      session->deleteLater();
  });
}

// ---- Document, project and history ----

void EditorSession::setDocument(std::optional<CanvasDocument> document) {
  // Only stores and notifies. An undo step comes from beginEdit() and endEdit() around the change,
  // not from here.
  if (assign(document_, std::move(document)))
    emit documentChanged();
}

void EditorSession::setProjectURL(std::optional<QUrl> value) {
  if (assign(projectURL_, std::move(value)))
    emit projectURLChanged();
}

void EditorSession::setSkipsInitialClipboardCanvasSize(bool value) {
  if (assign(skipsInitialClipboardCanvasSize_, value))
    emit skipsInitialClipboardCanvasSizeChanged();
}

// ---- Edit groups and the edit guard ----

void EditorSession::beginEdit(const QString& name) {
  // Must run before the document is changed: what is passed here is the state the edit started
  // from, and endEdit() reads it back as the pending document.
  history_->begin(name, document_, activeLayerID_);
}

void EditorSession::endEdit() {
  // Folding comes before end(), so that the document given to the history as the result already
  // includes whatever folding changed. With no pending document there is nothing to fold against
  // and the step is skipped.
  if (const std::optional<CanvasDocument> before = history_->pendingDocument())
    foldDeepImagesAfterEdit(*before);
  history_->end(document_, activeLayerID_);

  // Timelines whose source nobody holds any more are dropped from a copy, which then replaces the
  // map. The setter does not compare, so its signal is sent at the end of every edit, even when no
  // entry was removed.
  QHash<QUuid, GIFLayerTimelineState> timelines = gifTimelinesByLayerID_;
  timelines.removeIf([](const auto& entry) { return entry.value().source.expired(); });
  setGifTimelinesByLayerID(std::move(timelines));
}

// An open transform is not tested here, so a caller that cannot work beside one has to commit it
// or test transformEdit_ itself, as the align commands do. The project being busy blocks at once,
// before any indicator shows.
bool EditorSession::canBeginEdit() const {
  return !selectionAmountOperation_ && !colorRange_ && !textDraft_ && document_ && !brushStroke &&
         !warpStroke && !isProjectBusy && !isImporting_ && !showsNewDocument_ && !showsImporter_ &&
         !renamingLayerID_ && !cropRect_ && !gradientEdit_ && !pixelMove_ && !hueSaturation_ &&
         !levels_ && !filterEdit_ && !adjustmentEditingID_;
}

// Looser than canBeginEdit() in some points: it tests showsBusy_, which follows a busy period only
// after a delay of 250 ms, so a period of 100 ms does not block layer commands. A running stroke
// or pixel move does not block them either, and a transform does so only when it is persistent.
bool EditorSession::canEditLayers() const {
  return !selectionAmountOperation_ && !colorRange_ && !textDraft_ && document_ && !showsBusy_ &&
         !isImporting_ && !showsNewDocument_ && !showsImporter_ && !renamingLayerID_ &&
         (!transformEdit_ || !transformEdit_->persistent) && !cropRect_ && !gradientEdit_ &&
         !hueSaturation_ && !levels_ && !filterEdit_ && !adjustmentEditingID_;
}

// Waiting file requests go ahead only while this holds. A field added to the test needs a setter
// that calls resumeFileRequestsIfIdle(), or its end would leave the waiters queued until some
// other change ran the hook. An import error counts as well, so requests wait until it is cleared.
bool EditorSession::isIdle() const {
  return !selectionAmountOperation_ && !colorRange_ && !textDraft_ && !isProjectBusy &&
         !isImporting_ && !brushStroke && !warpStroke && !levels_ && !showsNewDocument_ &&
         !showsImporter_ && !renamingLayerID_ && !importError_ && !adjustmentEditingID_ &&
         !showsConversionSheet_;
}

// Looks only at work in progress, not at the document, the dialogs or the busy state, so it is
// true for an empty session. Unlike canBeginEdit() it also counts lasso and shape drafts, a guide
// drag and any open transform.
bool EditorSession::hasNoTransientInteraction() const {
  return !textDraft_ && !levels_ && !brushStroke && !warpStroke && !lassoDraft_ && !shapeDraft_ &&
         !gradientEdit_ && !cropRect_ && !guideDrag_ && !transformEdit_ && !pixelMove_;
}

// Needs a document and none of the listed edits. A running stroke, a crop or a transform does not
// stand in the way, as none of them is tested.
bool EditorSession::canToggleCanvasOnly() const {
  return document_ && !textDraft_ && !filterEdit_ && !hueSaturation_ && !levels_ && !colorPicker_ &&
         !adjustmentEditingID_ && !effectsEditing_ && !colorRange_ && !selectionAmountOperation_;
}

// ---- Viewport and canvas presentation ----

void EditorSession::setCanvasFocusRequest(int value) {
  // A repeated number emits nothing, so each new request has to carry a value different from the
  // last.
  if (assign(canvasFocusRequest_, value))
    emit canvasFocusRequestChanged();
}

void EditorSession::setCanvasOnly(bool value) {
  if (assign(canvasOnly_, value))
    emit canvasOnlyChanged();
}

void EditorSession::setShowsSampleRing(bool value) {
  if (assign(showsSampleRing_, value))
    emit showsSampleRingChanged();
}

void EditorSession::setShowsPixelGrid(bool value) {
  if (assign(showsPixelGrid_, value))
    emit showsPixelGridChanged();
}

void EditorSession::setShowsRulers(bool value) {
  if (assign(showsRulers_, value))
    emit showsRulersChanged();
}

void EditorSession::setProofsColors(bool value) {
  if (assign(proofsColors_, value))
    emit proofsColorsChanged();
}

void EditorSession::setShowsGamutWarning(bool value) {
  if (assign(showsGamutWarning_, value))
    emit showsGamutWarningChanged();
}

void EditorSession::setProofProfile(std::optional<CMYKProfile> value) {
  if (assign(proofProfile_, std::move(value)))
    emit proofProfileChanged();
}

// ---- Tools and tool settings ----

void EditorSession::setTool(NavigationTool value) {
  if (assign(tool_, value))
    emit toolChanged();
}

void EditorSession::setBrushSettings(BrushSettings value) {
  // Stored without a comparison, so each assignment notifies. The gradient preview is refreshed in
  // between, which lets listeners find it up to date with the new settings.
  brushSettings_ = std::move(value);
  updateGradientPreview();
  emit brushSettingsChanged();
}

void EditorSession::setBrushMode(BrushToolMode value) {
  if (assign(brushMode_, value))
    emit brushModeChanged();
}

void EditorSession::setSpotHealingMode(SpotHealingMode value) {
  if (assign(spotHealingMode_, value))
    emit spotHealingModeChanged();
}

void EditorSession::setBlurMode(BlurToolMode value) {
  if (assign(blurMode_, value))
    emit blurModeChanged();
}

void EditorSession::setCloneSource(std::optional<QPointF> value) {
  if (assign(cloneSource_, std::move(value)))
    emit cloneSourceChanged();
}

void EditorSession::setCloneSettings(CloneSettings value) {
  if (assign(cloneSettings_, std::move(value)))
    emit cloneSettingsChanged();
}

void EditorSession::setMaskPaintWhite(bool value) {
  // The preview is refreshed even when the value is unchanged. It takes no argument and reads the
  // session's state, so it must come after the assignment; the signal follows it.
  const bool changed = assign(maskPaintWhite_, value);
  updateGradientPreview();
  if (changed)
    emit maskPaintWhiteChanged();
}

void EditorSession::setBackgroundColor(PaletteColor value) {
  // Same order as setMaskPaintWhite(): store, refresh the gradient preview, then notify if the
  // colour changed.
  const bool changed = assign(backgroundColor_, std::move(value));
  updateGradientPreview();
  if (changed)
    emit backgroundColorChanged();
}

void EditorSession::setGradientSettings(GradientSettings value) {
  // The result of the comparison is kept because the preview is refreshed in either case, while
  // the signal depends on it.
  const bool changed = assign(gradientSettings_, std::move(value));
  updateGradientPreview();
  if (changed)
    emit gradientSettingsChanged();
}

void EditorSession::setLassoKind(LassoKind value) {
  if (assign(lassoKind_, value))
    emit lassoKindChanged();
}

void EditorSession::setMarqueeKind(LassoKind value) {
  if (assign(marqueeKind_, value))
    emit marqueeKindChanged();
}

void EditorSession::setSelectionModeChoice(SelectionMode value) {
  if (assign(selectionModeChoice_, value))
    emit selectionModeChoiceChanged();
}

void EditorSession::setHeldSelectionMode(std::optional<SelectionMode> value) {
  if (assign(heldSelectionMode_, std::move(value)))
    emit heldSelectionModeChanged();
}

void EditorSession::setSelectionAntialiased(bool value) {
  if (assign(selectionAntialiased_, value))
    emit selectionAntialiasedChanged();
}

void EditorSession::setWandMode(WandMode value) {
  if (assign(wandMode_, value))
    emit wandModeChanged();
}

void EditorSession::setWandSettings(WandSettings value) {
  if (assign(wandSettings_, std::move(value)))
    emit wandSettingsChanged();
}

void EditorSession::setObjectSelectionSettings(ObjectSelectionSettings value) {
  if (assign(objectSelectionSettings_, std::move(value)))
    emit objectSelectionSettingsChanged();
}

void EditorSession::setSelectionFeatherAmount(int value) {
  if (assign(selectionFeatherAmount_, value))
    emit selectionFeatherAmountChanged();
}

void EditorSession::setSelectionExpandAmount(int value) {
  if (assign(selectionExpandAmount_, value))
    emit selectionExpandAmountChanged();
}

void EditorSession::setSelectionContractAmount(int value) {
  if (assign(selectionContractAmount_, value))
    emit selectionContractAmountChanged();
}

void EditorSession::setTextDefaults(LayerTextStyle value) {
  if (assign(textDefaults_, std::move(value)))
    emit textDefaultsChanged();
}

void EditorSession::setShapeKind(ShapeKind value) {
  if (assign(shapeKind_, value))
    emit shapeKindChanged();
}

void EditorSession::setShapeCornerRadius(double value) {
  if (assign(shapeCornerRadius_, value))
    emit shapeCornerRadiusChanged();
}

void EditorSession::setShapeSmoothing(bool value) {
  if (assign(shapeSmoothing_, value))
    emit shapeSmoothingChanged();
}

void EditorSession::setShapeLineWidth(double value) {
  if (assign(shapeLineWidth_, value))
    emit shapeLineWidthChanged();
}

void EditorSession::setShapeLineStyle(ShapeLineStyle value) {
  if (assign(shapeLineStyle_, value))
    emit shapeLineStyleChanged();
}

void EditorSession::setShapeLineCap(ShapeLineCap value) {
  if (assign(shapeLineCap_, value))
    emit shapeLineCapChanged();
}

void EditorSession::setHueSampleMode(std::optional<HueSampleMode> value) {
  if (assign(hueSampleMode_, std::move(value)))
    emit hueSampleModeChanged();
}

void EditorSession::setHueTargeting(bool value) {
  if (assign(hueTargeting_, value))
    emit hueTargetingChanged();
}

void EditorSession::setShowsTransformControls(bool value) {
  if (assign(showsTransformControls_, value))
    emit showsTransformControlsChanged();
}

void EditorSession::setTransformAutoSelect(bool value) {
  if (assign(transformAutoSelect_, value))
    emit transformAutoSelectChanged();
}

void EditorSession::setLocksTransformRatio(bool value) {
  if (assign(locksTransformRatio_, value))
    emit locksTransformRatioChanged();
}

// ---- Layers and layer selection ----

void EditorSession::setActiveLayerID(std::optional<QUuid> layerID) {
  // A different layer starts with its mask not selected. Setting the same id again keeps the mask
  // selection and only brings the mask-alone view in line with it.
  const bool changed = assign(activeLayerID_, std::move(layerID));
  if (changed)
    setMaskSelected(false);
  else
    syncMaskViewState();
  // The selection is reduced to the active layer even when the id did not change: with A, B and C
  // selected, setting A again leaves just A. Without an active layer it becomes empty.
  QSet<QUuid> selection;
  if (activeLayerID_)
    selection.insert(*activeLayerID_);
  setSelectedLayerIDs(std::move(selection));
  // Sent last, so that listeners already find the mask state and the selection that belong to the
  // new layer.
  if (changed)
    emit activeLayerIDChanged();
}

// Null without a document or an active layer, so callers have to test the result. Take the pointer
// as valid only until the document changes.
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
  // The mask-alone view is settled before this signal. When the mask is deselected while it is
  // viewed alone, viewsMaskAloneChanged() therefore comes before isMaskSelectedChanged().
  const bool changed = assign(isMaskSelected_, selected);
  syncMaskViewState();
  if (changed)
    emit isMaskSelectedChanged();
}

void EditorSession::setViewsMaskAlone(bool views) {
  if (assign(viewsMaskAlone_, views))
    emit viewsMaskAloneChanged();
}

// Keeps the rule that the mask-alone view does not outlast the mask's selection. It works one way:
// selecting a mask does not turn the view on.
void EditorSession::syncMaskViewState() {
  if (!isMaskSelected_ && viewsMaskAlone_)
    setViewsMaskAlone(false);
}

void EditorSession::setRenamingLayerID(std::optional<QUuid> layerID) {
  // Ending a rename can make the session idle, so the waiting file requests are resumed once the
  // id is stored. The hook runs for an unchanged id too; the signal does not.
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
  // Notifies on every assignment, even when the same layer and blend mode are set again.
  blendPreview_ = std::move(preview);
  emit blendPreviewChanged();
}

void EditorSession::setCollapsedGroupIDs(QSet<QUuid> groupIDs) {
  if (assign(collapsedGroupIDs_, std::move(groupIDs)))
    emit collapsedGroupIDsChanged();
}

void EditorSession::setLayerSearchText(QString value) {
  if (assign(layerSearchText_, std::move(value)))
    emit layerSearchTextChanged();
}

void EditorSession::setLayerTypeFilter(QSet<LayerType> value) {
  if (assign(layerTypeFilter_, std::move(value)))
    emit layerTypeFilterChanged();
}

// ---- Guides, grid, snapping, transform and crop ----

void EditorSession::setGuidesOn(bool value) {
  if (assign(guidesOn_, value))
    emit guidesOnChanged();
}

void EditorSession::setExtrasHideGuides(bool value) {
  if (assign(extrasHideGuides_, value))
    emit extrasHideGuidesChanged();
}

void EditorSession::setLocksGuides(bool value) {
  if (assign(locksGuides_, value))
    emit locksGuidesChanged();
}

void EditorSession::setShowsGrid(bool value) {
  if (assign(showsGrid_, value))
    emit showsGridChanged();
}

void EditorSession::setLayoutGrid(LayoutGrid value) {
  if (assign(layoutGrid_, std::move(value)))
    emit layoutGridChanged();
}

void EditorSession::setGridAppearance(GridAppearance value) {
  if (assign(gridAppearance_, std::move(value)))
    emit gridAppearanceChanged();
}

void EditorSession::setSnapEnabled(bool value) {
  if (assign(snapEnabled_, value))
    emit snapEnabledChanged();
}

void EditorSession::setSnapToGuides(bool value) {
  if (assign(snapToGuides_, value))
    emit snapToGuidesChanged();
}

void EditorSession::setSnapToGrid(bool value) {
  if (assign(snapToGrid_, value))
    emit snapToGridChanged();
}

void EditorSession::setSnapToLayers(bool value) {
  if (assign(snapToLayers_, value))
    emit snapToLayersChanged();
}

void EditorSession::setSnapToDocumentBounds(bool value) {
  if (assign(snapToDocumentBounds_, value))
    emit snapToDocumentBoundsChanged();
}

void EditorSession::setHiddenSelectionEdges(std::optional<DocumentSelection> value) {
  if (assign(hiddenSelectionEdges_, std::move(value)))
    emit hiddenSelectionEdgesChanged();
}

void EditorSession::setCropRatioChoice(QString value) {
  if (assign(cropRatioChoice_, std::move(value)))
    emit cropRatioChoiceChanged();
}

void EditorSession::setCropError(std::optional<QString> value) {
  if (assign(cropError_, std::move(value)))
    emit cropErrorChanged();
}

void EditorSession::setTransformEdit(std::optional<TransformEdit> edit) {
  // No comparison is made: each update of a transform notifies, including one that sets equal
  // values.
  transformEdit_ = std::move(edit);
  emit transformEditChanged();
}

void EditorSession::setCropRect(std::optional<QRectF> rect) {
  // An open crop blocks canBeginEdit() but not isIdle(), so closing it has no file requests to
  // release and the idle hook is not called.
  if (assign(cropRect_, std::move(rect)))
    emit cropRectChanged();
}

void EditorSession::setGuideDrag(std::optional<GuideDrag> drag) {
  if (assign(guideDrag_, std::move(drag)))
    emit guideDragChanged();
}

// ---- Edits and drafts in progress ----

void EditorSession::setLevels(std::shared_ptr<LevelsEdit> edit) {
  // isIdle() reads levels_, so the new pointer has to be in place before the hook; with the old
  // one still set, closing the edit would release nobody.
  levels_ = std::move(edit);
  resumeFileRequestsIfIdle();
  emit levelsChanged();
}

void EditorSession::setHueSaturation(std::shared_ptr<HueSaturationEdit> edit) {
  // isIdle() does not test this edit, hence no idle hook, in contrast to setLevels().
  hueSaturation_ = std::move(edit);
  emit hueSaturationChanged();
}

void EditorSession::setAdjustmentEditingID(std::optional<QUuid> layerID) {
  // Storing null here may remove the last obstacle to a file request. The hook does nothing while
  // any other condition of isIdle() still fails.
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
  // Assigning null closes the edit and lets waiting file requests go on if nothing else holds
  // them. Every assignment notifies.
  colorRange_ = std::move(edit);
  resumeFileRequestsIfIdle();
  emit colorRangeChanged();
}

void EditorSession::setSelectionAmountOperation(std::optional<SelectionAmountOperation> operation) {
  // While an operation is set, canBeginEdit(), canEditLayers() and isIdle() are all false, so
  // clearing it is what lets edits and file requests continue.
  const bool changed = assign(selectionAmountOperation_, std::move(operation));
  resumeFileRequestsIfIdle();
  if (changed)
    emit selectionAmountOperationChanged();
}

void EditorSession::setEffectsEditing(std::optional<LayerEffectSelection> selection) {
  // Of the guards here only canToggleCanvasOnly() looks at this value; editing effects does not by
  // itself block other edits.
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
  // Notifies on each assignment, so storing the same pointer again tells listeners that its
  // contents changed.
  colorPicker_ = std::move(picker);
  emit colorPickerChanged();
}

void EditorSession::setGradientEdit(std::shared_ptr<GradientEdit> edit) {
  // An open gradient edit blocks new edits and layer commands but does not count in isIdle(), so
  // closing it needs no idle hook.
  gradientEdit_ = std::move(edit);
  emit gradientEditChanged();
}

void EditorSession::setBrushError(std::optional<QString> message) {
  if (assign(brushError_, std::move(message)))
    emit brushErrorChanged();
}

void EditorSession::setBrushRevision(int revision) {
  // An equal revision emits nothing; a caller that wants listeners to react has to pass a new
  // number.
  if (assign(brushRevision_, revision))
    emit brushRevisionChanged();
}

void EditorSession::setLassoDraft(std::optional<LassoDraft> draft) {
  // Each assignment notifies without comparing the drafts, so every step of a lasso being drawn is
  // reported.
  lassoDraft_ = std::move(draft);
  emit lassoDraftChanged();
}

void EditorSession::setPixelMove(std::shared_ptr<PixelMove> move) {
  pixelMove_ = std::move(move);
  emit pixelMoveChanged();
}

void EditorSession::setTextDraft(std::optional<TextDraft> draft) {
  // Worked out before the assignment, because afterwards the old draft is gone. Only the step from
  // a draft to none can make the session idle; opening a draft or replacing it with a newer one
  // skips the hook.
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

void EditorSession::setAdjustmentOriginal(std::optional<LayerAdjustment> value) {
  if (assign(adjustmentOriginal_, std::move(value)))
    emit adjustmentOriginalChanged();
}

void EditorSession::setPreparingDepth(bool value) {
  if (assign(preparingDepth_, value))
    emit preparingDepthChanged();
}

// ---- Import, conversion and camera-raw dialogs ----

void EditorSession::setImporting(bool importing) {
  // The idle hook runs whether or not the value changed, and before the signal. While importing is
  // true it releases nobody, since isIdle() tests this flag.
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
  // Clearing the error with an empty value can release file requests that waited behind it,
  // because isIdle() is false as long as a message is set.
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
  // Closing the sheet lets waiting file requests continue, but only when the other conditions of
  // isIdle() hold as well.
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

void EditorSession::setPendingImports(QList<ImportRequest> value) {
  // The list is replaced as a whole and each replacement notifies, even with an equal list.
  pendingImports_ = std::move(value);
  emit pendingImportsChanged();
}

void EditorSession::setConversionRequest(std::optional<PSDConversionRequest> value) {
  if (assign(conversionRequest_, std::move(value)))
    emit conversionRequestChanged();
}

void EditorSession::setRawDevelop(std::optional<RawDevelop> value) {
  rawDevelop_ = std::move(value);
  emit rawDevelopChanged();
}

void EditorSession::setRawImporting(bool value) {
  if (assign(rawImporting_, value))
    emit rawImportingChanged();
}

// ---- Animated GIF layers ----

void EditorSession::setGifTimelinesByLayerID(QHash<QUuid, GIFLayerTimelineState> timelines) {
  // Replaces the whole map and always notifies. A caller that changes one entry copies the map,
  // edits the copy and passes it in, as endEdit() does.
  gifTimelinesByLayerID_ = std::move(timelines);
  emit gifTimelinesByLayerIDChanged();
}

} // namespace velmora
