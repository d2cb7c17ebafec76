/*
 * Builds the controllers of one editing session, connects them and keeps the document they work
 * on. Controllers reach each other through references given at construction, through the wiring
 * object for calls that may go in any direction, and through callbacks set once both sides exist,
 * so the order of construction matters. Changes to the document are recorded between beginEdit and
 * endEdit, and observers may still adjust the document before the history takes it. The guards at
 * the end combine the state of many controllers into yes or no answers, and guardsChanged tells
 * listeners to ask them again.
 */
#include "session/core/EditorSession.h"

#include "model/layers/LayerOrder.h"
#include "platform/Clock.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/HueSaturationController.h"
#include "session/adjustments/LevelsController.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPicking.h"
#include "session/core/Assign.h"
#include "session/core/BusyStateController.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/SessionComposite.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/gif/GIFTimelineController.h"
#include "session/history/EditGroupObserver.h"
#include "session/history/OpenEdits.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/LayerStackController.h"
#include "session/layers/MaskController.h"
#include "session/layers/MergeController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/paint/GradientController.h"
#include "session/paint/PaintController.h"
#include "session/paint/PixelCommitController.h"
#include "session/paint/PixelFillController.h"
#include "session/selection/ClipboardController.h"
#include "session/selection/ColorRangeController.h"
#include "session/selection/PixelInvertController.h"
#include "session/selection/PixelMoveController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/selection/SmartSelectionController.h"
#include "session/tools/ShapeController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolPreferences.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/CropController.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideController.h"
#include "session/view/ViewportController.h"

#include <QSettings>
#include <QThread>

namespace velmora {

/// The interfaces whose parts several features own: each call goes to the
/// controller that owns that part. Made before the controllers, so features
/// can ask each other in any direction without an order of construction.
class EditorSession::Wiring final : public OpenEdits, public CanvasFeedback, public ColorPicking {
public:
  // Keeps only the reference. The wiring exists before the controllers do, so a constructor that
  // receives it may store it, but must not call through it to a controller that has yet to be
  // made.
  explicit Wiring(EditorSession& session) : s_(session) {}

  // OpenEdits
  const std::optional<TransformEdit>& transformEdit() const override {
    return s_.transform().transformEdit();
  }
  void commitTransform() override { s_.transform().commitTransform(); }
  void endOpacityEdit() override { s_.opacityBlend().endOpacityEdit(); }
  void clearBlendPreview() override {
    // Only a preview shown is withdrawn: every assignment notifies, and the
    // canvas works out its picture again for each notice.
    if (s_.opacityBlend().blendPreview())
      s_.opacityBlend().setBlendPreview(std::nullopt);
  }
  void clearCropRect() override { s_.transform().setCropRect(std::nullopt); }
  bool hasCropRect() const override { return s_.transform().cropRect().has_value(); }
  // The ratio choice is set before the rectangle, so the new rectangle is never paired with a
  // ratio left over from an earlier crop.
  void startCrop(const QRectF& rect) override {
    s_.transform().setCropRatioChoice(QStringLiteral("Free"));
    s_.transform().setCropRect(rect);
  }
  void clearLassoDraft() override { s_.selectionEdits().setLassoDraft(std::nullopt); }
  void cancelShapeDraft() override { s_.textDrafts().cancelShapeDraft(); }
  void clearSnapGuides() override { s_.transform().snapGuides = {}; }
  void chooseMoveTool() override { s_.toolSettings().setTool(NavigationTool::move); }
  bool hasTextDraft() const override { return s_.textDrafts().textDraft().has_value(); }
  bool commitTextDraft() override { return s_.textDrafts().commitTextDraft(); }
  // Counts brush and warp strokes alike, whereas isBrushStrokeRunning below leaves out a warp
  // stroke.
  bool isStrokeRunning() const override { return s_.paint().brushStroke || s_.paint().warpStroke; }
  bool isBrushStrokeRunning() const override { return s_.paint().brushStroke != nullptr; }
  bool isLevelsOpen() const override { return s_.adjustmentEdits().levels() != nullptr; }
  bool hasGradient() const override { return s_.gradient().gradientEdit() != nullptr; }
  void updateGradientPreview() override { s_.gradient().updateGradientPreview(); }
  void commitGradientLater() override { s_.gradient().commitGradientLater(); }
  void cancelGradient() override { s_.gradient().cancelGradient(); }
  void clearEffectSelection() override { s_.effects().setEffectSelection(std::nullopt); }
  bool isImporting() const override { return s_.imports().isImporting(); }
  void endLayerRenaming() override { s_.layerSelection().setRenamingLayerID(std::nullopt); }
  void resetGIFTimelines() override { s_.gifTimelines().resetGIFTimelines(); }

  // CanvasFeedback
  void reportError(const QString& message) override { s_.paint().setBrushError(message); }
  void reportImportError(const QString& message) override { s_.imports().setImportError(message); }
  // The number itself means nothing to the drawing; it only has to differ from the last one, so
  // that whoever observes the revision sees a change.
  void redrawCanvas() override {
    s_.viewport().setBrushRevision(s_.viewport().brushRevision() + 1);
  }
  void refreshCanvasPreview() override { s_.viewport().requestCanvasPreview(); }
  void refitView() override { s_.viewport().refitView(); }
  void askUser(const UserAlert& alert, UserAlertAnswer answer) override {
    if (s_.askUser)
      s_.askUser(alert, std::move(answer));
  }

  // ColorPicking
  const std::shared_ptr<ColorPickerState>& colorPicker() const override {
    return s_.colorPicking().colorPicker();
  }
  void finishColorPicker(bool apply) override { s_.colorPicking().finishColorPicker(apply); }

private:
  EditorSession& s_;
};

EditorSession::EditorSession(QObject* parent)
    : EditorSession(std::make_unique<QSettings>(), ToolPreferences::defaultsDisabledByEnvironment(),
                    parent) {}

// The preferences are built from *settings_, so settings_ has to be declared ahead of preferences_
// in the class: members are initialised in the order of declaration, not in the order written
// here.
EditorSession::EditorSession(std::unique_ptr<QSettings> settings, bool toolDefaultsDisabled,
                             QObject* parent)
    : QObject(parent),
      history_(new DocumentHistory(DocumentHistory::defaultEntryLimit,
                                   DocumentHistory::defaultRetainedByteLimit, this)),
      clock_(&systemClock()), settings_(std::move(settings)),
      preferences_(std::make_unique<ToolPreferences>(*settings_, toolDefaultsDisabled)),
      wiring_(std::make_unique<Wiring>(*this)) {
  Wiring& wiring = *wiring_;
  // Read once and handed to both the viewport and the tool settings, so the two start from the
  // same stored values.
  const PersistedToolSettings persisted = preferences_->read();
  viewport_ = std::make_unique<ViewportController>(*this, *preferences_, persisted);
  busyState_ = std::make_unique<BusyStateController>(*this);
  // Paint and gradient start with the wiring alone, because the controllers they work with are
  // made further down and some of those, such as the transform, take paint in turn. Both are
  // completed by attach near the end of this constructor and must not be put to work before that.
  paint_ = std::make_unique<PaintController>(wiring);
  gradient_ = std::make_unique<GradientController>(wiring);
  selectionEdits_ = std::make_unique<SelectionEditController>(*busyState_);
  // Text drafts and tool settings need each other. The drafts are made first with the busy state
  // alone, the tool settings then take a reference to them, and attach below gives the drafts the
  // rest.
  textDrafts_ = std::make_unique<TextDraftController>(*busyState_);
  layerSelection_ = std::make_unique<LayerSelectionController>(*this, *busyState_, wiring);
  LayerChoice& layers = *layerSelection_;
  toolSettings_ = std::make_unique<ToolSettingsController>(
      *this, *busyState_, wiring, wiring, layers, *textDrafts_, *preferences_, persisted);
  textDrafts_->attach({*this, layers, *toolSettings_, wiring, wiring, *viewport_});
  selection_ = std::make_unique<SelectionController>(*this, wiring, wiring, *busyState_,
                                                     *toolSettings_, *selectionEdits_);
  smartSelection_ = std::make_unique<SmartSelectionController>(
      *this, layers, *busyState_, wiring, *toolSettings_, *selection_, *selectionEdits_);
  // The composite is worked out when the callback is called, not when it is set, so it reflects
  // the session at that moment. The other display callbacks below work the same way.
  smartSelection_->display = [this] { return compositeDisplay(*this); };
  colorRangeSelection_ = std::make_unique<ColorRangeController>(*this, *busyState_, *toolSettings_,
                                                                *selection_, *selectionEdits_);
  colorRangeSelection_->display = [this] { return compositeDisplay(*this); };
  imports_ = std::make_unique<ImportController>(*this, *busyState_, layers, *viewport_, wiring);
  opacityBlend_ = std::make_unique<OpacityBlendController>(*this, layers, wiring);
  layerStack_ = std::make_unique<LayerStackController>(*this, layers, wiring, wiring);
  projectSnapshots_ = std::make_unique<ProjectSnapshotController>(*this);
  adjustmentEdits_ = std::make_unique<AdjustmentEditController>(
      *this, layers, wiring, *busyState_, *toolSettings_, *projectSnapshots_, *viewport_, wiring);
  layerCommands_ = std::make_unique<LayerCommandsController>(*this, layers, wiring, wiring,
                                                             *busyState_, *projectSnapshots_);
  masks_ = std::make_unique<MaskController>(*this, layers, wiring, *busyState_, wiring);
  effects_ =
      std::make_unique<EffectsController>(*this, layers, wiring, wiring, *toolSettings_, wiring);
  colorPicking_ = std::make_unique<ColorPickerController>(*this, *busyState_, wiring, wiring,
                                                          layers, *toolSettings_, *textDrafts_,
                                                          *effects_, *adjustmentEdits_, *viewport_);
  colorPicking_->display = [this] { return compositeDisplay(*this); };
  // Only black and white paint a mask: selecting one cancels an open picker.
  connect(layerSelection_.get(), &LayerSelectionController::isMaskSelectedChanged, this, [this] {
    if (layerSelection_->isMaskSelected() && colorPicking_->colorPicker())
      colorPicking_->finishColorPicker(false);
  });
  gifTimeline_ =
      std::make_unique<GIFTimelineController>(*this, layers, wiring, wiring, *busyState_);
  pixelCommit_ =
      std::make_unique<PixelCommitController>(*this, layers, wiring, wiring, *gifTimeline_);
  // Comes this late because it takes the pixel commit, the layer commands, the adjustment edits,
  // the effect previews and paint, all of which must exist. Controllers made earlier ask about
  // transforms through the wiring instead.
  transform_ = std::make_unique<TransformController>(*this, layers, wiring, wiring, *pixelCommit_,
                                                     *layerCommands_, *adjustmentEdits_,
                                                     effects_->effectsPreviews(), *paint_);
  undo_ = std::make_unique<UndoController>(*this, layers, wiring, wiring);
  pixelInvert_ = std::make_unique<PixelInvertController>(*this);
  levels_ = std::make_unique<LevelsController>(*this);
  filters_ = std::make_unique<FilterController>(*this);
  // The imports are made long before the filters and hold no reference to them, so the request
  // travels as a signal. With the filter controller as the context object, the connection ends
  // when that controller is destroyed.
  connect(imports_.get(), &ImportController::cameraRawFilterRequested, filters_.get(),
          [this] { filters_->beginFilter(FilterKind::cameraRaw); });
  // Also set afterwards, since the picker is made before the filters that own these colours.
  colorPicking_->filterColorChange = [this](const ColorPickerTarget& target,
                                            const PaletteColor& color) {
    filters_->setFilterColor(target, color);
  };
  merge_ = std::make_unique<MergeController>(*this, layers, wiring, wiring);
  merge_->display = [this] { return compositeDisplay(*this); };
  paint_->attach({*this, layers, *toolSettings_, *busyState_, wiring, wiring, *pixelCommit_,
                  *gifTimeline_, *viewport_, *opacityBlend_});
  paint_->display = [this] { return compositeDisplay(*this); };
  gradient_->attach({*paint_, *toolSettings_, layers, *busyState_, wiring});
  // A callback, because the layer commands are constructed before the pixel commit. It is looked
  // up through pixelCommit_ on each call, and the layer commands see the pixels that controller
  // reports as editable for the layer.
  layerCommands_->shownPixels = [this](const ImageLayer& layer) {
    return pixelCommit_->editablePixels(layer);
  };
  pixelFills_ = std::make_unique<PixelFillController>(PixelFillController::Features{
      *this, layers, wiring, wiring, *paint_, *toolSettings_, *textDrafts_});
  clipboard_ = std::make_unique<ClipboardController>(
      ClipboardController::Features{*this, layers, wiring, wiring, *busyState_, *pixelCommit_,
                                    *layerCommands_, *selectionEdits_, *imports_, *pixelFills_});
  clipboard_->display = [this] { return compositeDisplay(*this); };
  pixelMoves_ = std::make_unique<PixelMoveController>(PixelMoveController::Features{
      *this, layers, wiring, wiring, *busyState_, *paint_, *selectionEdits_});
  // Guides and snapping, and the crop, live as the session's children.
  new GuideController(*this);
  new CropController(*this);
  shapes_ = std::make_unique<ShapeController>(ShapeController::Services{
      *this, layers, *toolSettings_, wiring, wiring, *textDrafts_, *transform_});
  hueSaturationEdits_ = std::make_unique<HueSaturationController>(*this);

  // Closing a group: deep pixels are folded back before the history records,
  // stale timelines are dropped after.
  addEditGroupObserver(*pixelCommit_);
  // Observers are called in the order of registration, so in both passes of endEdit the timelines
  // take their turn after the pixel commit.
  addEditGroupObserver(*gifTimeline_);

  GIFTimelineController* gif = gifTimeline_.get();
  // Playback depends on both the document and the active layer, so a change of either one makes
  // the timelines look again.
  connect(this, &EditorSession::documentChanged, gif, &GIFTimelineController::updatePlayback);
  connect(layerSelection_.get(), &LayerSelectionController::activeLayerIDChanged, gif,
          &GIFTimelineController::updatePlayback);
  // Comes last because the relays connect to the controllers' signals, and each sender has to
  // exist by then.
  connectGuardInputs();
}

// This body runs while the members are still alive. Left to QObject, the children would be deleted
// in the base destructor, after the unique pointers have already released the controllers.
EditorSession::~EditorSession() {
  // The children reach the controllers, which go before the children would.
  delete &CropController::of(*this);
  delete &GuideController::of(*this);
}

// The last shared owner may let go on any thread, but a QObject has to be destroyed on the thread
// it lives on. On that thread the session is deleted at once; from another one, deleteLater posts
// the deletion to the session's own event loop, so it happens only when that loop runs.
std::shared_ptr<EditorSession> EditorSession::makeShared() {
  return std::shared_ptr<EditorSession>(new EditorSession, [](EditorSession* session) {
    if (session->thread() == QThread::currentThread())
      delete session;
    else
      session->deleteLater();
  });
}

void EditorSession::connectGuardInputs() {
  // Forwards a signal of any sender as guardsChanged, which carries no values: a listener has to
  // call the guards again to learn the new answers. When a guard starts to read another piece of
  // state, the matching signal needs a relay here if its changes are to be announced.
  const auto relay = [this](auto* sender, auto signal) {
    connect(sender, signal, this, &EditorSession::guardsChanged);
  };
  relay(this, &EditorSession::documentChanged);
  relay(busyState_.get(), &BusyStateController::isProjectBusyChanged);
  relay(busyState_.get(), &BusyStateController::showsBusyChanged);
  // The guards read brushStroke and warpStroke as plain fields, which cannot notify by themselves;
  // this one signal stands for both.
  relay(paint_.get(), &PaintController::strokeRunningChanged);
  relay(imports_.get(), &ImportController::isImportingChanged);
  relay(imports_.get(), &ImportController::showsImporterChanged);
  relay(imports_.get(), &ImportController::showsNewDocumentChanged);
  relay(imports_.get(), &ImportController::showsConversionSheetChanged);
  relay(imports_.get(), &ImportController::importErrorChanged);
  relay(layerSelection_.get(), &LayerSelectionController::renamingLayerIDChanged);
  relay(transform_.get(), &TransformController::transformEditChanged);
  relay(transform_.get(), &TransformController::cropRectChanged);
  relay(transform_.get(), &TransformController::guideDragChanged);
  relay(gradient_.get(), &GradientController::gradientEditChanged);
  relay(selectionEdits_.get(), &SelectionEditController::pixelMoveChanged);
  relay(selectionEdits_.get(), &SelectionEditController::lassoDraftChanged);
  relay(selectionEdits_.get(), &SelectionEditController::colorRangeChanged);
  relay(selectionEdits_.get(), &SelectionEditController::selectionAmountOperationChanged);
  relay(textDrafts_.get(), &TextDraftController::textDraftChanged);
  relay(textDrafts_.get(), &TextDraftController::shapeDraftChanged);
  relay(adjustmentEdits_.get(), &AdjustmentEditController::levelsChanged);
  relay(adjustmentEdits_.get(), &AdjustmentEditController::hueSaturationChanged);
  relay(adjustmentEdits_.get(), &AdjustmentEditController::filterEditChanged);
  relay(adjustmentEdits_.get(), &AdjustmentEditController::adjustmentEditingIDChanged);
  relay(colorPicking_.get(), &ColorPickerController::colorPickerChanged);
  relay(effects_.get(), &EffectsController::effectsEditingChanged);
}

// ---- Document, project and history ----

void EditorSession::setDocument(std::optional<CanvasDocument> document) {
  // An equal document is dropped without a signal. Passing nothing while a document is open counts
  // as a difference and notifies; passing nothing when there is none does not.
  if (assignChanged(document_, std::move(document)))
    emit documentChanged();
}

// Needs a document to be present, since it assigns through the optional. Unlike setDocument it
// does not compare, so every call notifies, even when the new document equals the old one.
void EditorSession::storeModifiedDocument(CanvasDocument changed) {
  *document_ = std::move(changed);
  emit documentChanged();
}

void EditorSession::setProjectURL(std::optional<QUrl> value) {
  if (assignChanged(projectURL_, std::move(value)))
    emit projectURLChanged();
}

void EditorSession::setSkipsInitialClipboardCanvasSize(bool value) {
  if (assignChanged(skipsInitialClipboardCanvasSize_, value))
    emit skipsInitialClipboardCanvasSizeChanged();
}

// ---- Edit groups ----

void EditorSession::addEditGroupObserver(EditGroupObserver& observer) {
  // Keeps the bare address without taking ownership, so the observer has to stay alive for as long
  // as edit groups are closed. Duplicates are not filtered: an observer added twice is called
  // twice.
  editGroupObservers_.push_back(&observer);
}

// Hands the history the document and active layer as they stand now, so it has to be called before
// the first change of the group; anything changed earlier would count as part of the state before
// the edit.
void EditorSession::beginEdit(const QString& name) {
  history_->begin(name, document_, layerSelection_->activeLayerID());
}

void EditorSession::endEdit() {
  // The pending document is held in a local of its own, so the observers keep a steady view of the
  // state before the edit while they change the current one. If the history has no pending
  // document, this pass is skipped, but the steps below still run.
  if (const std::optional<CanvasDocument> before = history_->pendingDocument())
    for (EditGroupObserver* observer : editGroupObservers_)
      observer->editGroupClosing(*before);
  // Reads document_ only now, so whatever the observers changed in the pass above is recorded in
  // the same history step. Ending the group earlier would leave those changes out of it.
  history_->end(document_, layerSelection_->activeLayerID());
  for (EditGroupObserver* observer : editGroupObservers_)
    observer->editGroupClosed();
}

// ---- Guards ----

bool EditorSession::hasNoOpenDialog() const {
  // Also false when there is no document, so canBeginEdit, canEditDocument and canEditLayers,
  // which all build on this, need no check of their own. Strokes, a busy project and transforms
  // are not looked at here; the callers add those they care about.
  const SelectionEditController& selection = *selectionEdits_;
  const AdjustmentEditController& adjustments = *adjustmentEdits_;
  const ImportController& imports = *imports_;
  return !selection.selectionAmountOperation() && !selection.colorRange() &&
         !textDrafts_->textDraft() && document_ && !imports.isImporting() &&
         !imports.showsNewDocument() && !imports.showsImporter() &&
         !layerSelection_->renamingLayerID() && !transform_->cropRect() &&
         !gradient_->gradientEdit() && !adjustments.hueSaturation() && !adjustments.levels() &&
         !adjustments.filterEdit() && !adjustments.adjustmentEditingID();
}

bool EditorSession::canBeginEdit() const {
  // A running transform does not count against this guard, which is what separates it from
  // canEditDocument.
  return hasNoOpenDialog() && !paint_->brushStroke && !paint_->warpStroke &&
         !busyState_->isProjectBusy() && !selectionEdits_->pixelMove();
}

bool EditorSession::canEditDocument() const {
  // The stricter form: with a transform open and nothing else going on, canBeginEdit is true and
  // this is false.
  return !transform_->transformEdit() && canBeginEdit();
}

bool EditorSession::canEditLayers() const {
  // Asks for the busy indicator rather than the busy project itself. The indicator appears only
  // after 250 ms, so an operation of 100 ms leaves this guard true throughout. A transform blocks
  // layer edits only if it is persistent, and strokes and pixel moves are not considered.
  const std::optional<TransformEdit>& transformEdit = transform_->transformEdit();
  return hasNoOpenDialog() && !busyState_->showsBusy() &&
         (!transformEdit || !transformEdit->persistent);
}

bool EditorSession::hasNoModalState() const {
  // Does not ask for a document, so an empty session can pass. Crop, gradient, hue and saturation
  // and filter edits do not count here, while an import error or the conversion sheet, which
  // hasNoOpenDialog ignores, does.
  const SelectionEditController& selection = *selectionEdits_;
  const ImportController& imports = *imports_;
  return !selection.selectionAmountOperation() && !selection.colorRange() &&
         !textDrafts_->textDraft() && !busyState_->isProjectBusy() && !imports.isImporting() &&
         !paint_->brushStroke && !paint_->warpStroke && !adjustmentEdits_->levels() &&
         !imports.showsNewDocument() && !imports.showsImporter() &&
         !layerSelection_->renamingLayerID() && !imports.importError() &&
         !imports.showsConversionSheet();
}

bool EditorSession::isIdle() const {
  // The busy state controller asks this before it lets waiting file requests go on. Since no
  // document is required, such a request can also proceed in an empty session.
  return hasNoModalState() && !adjustmentEdits_->adjustmentEditingID();
}

bool EditorSession::hasNoTransientInteraction() const {
  // Looks only at interactions in progress: a busy project, an import or an open filter edit
  // leaves it true. Here a transform counts whether or not it is persistent.
  return !textDrafts_->textDraft() && !adjustmentEdits_->levels() && !paint_->brushStroke &&
         !paint_->warpStroke && !selectionEdits_->lassoDraft() && !textDrafts_->shapeDraft() &&
         !gradient_->gradientEdit() && !transform_->cropRect() && !transform_->guideDrag() &&
         !transform_->transformEdit() && !selectionEdits_->pixelMove();
}

bool EditorSession::canToggleCanvasOnly() const {
  // Covers the editors and panels, including the colour picker and the effects editor, and
  // requires a document. Strokes, crops, transforms and a busy project do not stand in the way.
  const AdjustmentEditController& adjustments = *adjustmentEdits_;
  return document_ && !textDrafts_->textDraft() && !adjustments.filterEdit() &&
         !adjustments.hueSaturation() && !adjustments.levels() && !colorPicking_->colorPicker() &&
         !adjustments.adjustmentEditingID() && !effects_->effectsEditing() &&
         !selectionEdits_->colorRange() && !selectionEdits_->selectionAmountOperation();
}

bool EditorSession::canEditLayerPixels(bool admitsLayerWithoutPixels) const {
  const AdjustmentEditController& adjustments = *adjustmentEdits_;
  const ImportController& imports = *imports_;
  // Returning early without a document is what allows the layer and selection checks further down
  // to use document_ directly.
  if (adjustments.levels() || adjustments.filterEdit() || textDrafts_->textDraft() || !document_)
    return false;
  const ImageLayer* active = layerSelection_->activeLayer();
  if (!active || busyState_->isProjectBusy() || imports.isImporting() || paint_->brushStroke ||
      paint_->warpStroke || selectionEdits_->pixelMove() || layerSelection_->renamingLayerID() ||
      imports.showsNewDocument() || imports.showsImporter())
    return false;
  // Exactly one layer may be selected, and it must be the target itself: a group is refused, and
  // so is a layer whose mask is selected. A layer without an asset passes only if the caller
  // admits it.
  if (layerSelection_->selectedLayerIDs().size() != 1 || active->isGroup ||
      layerSelection_->isMaskSelected() || (!active->asset && !admitsLayerWithoutPixels))
    return false;
  // Visibility is taken from the resolved layer order and not from the active layer alone.
  if (!LayerOrder::resolve(document_->layers).visible.contains(active->id))
    return false;
  // Having no selection is fine, but a selection that encloses no area refuses the edit. A path 40
  // wide and 0 high is not a null rectangle, yet it counts as empty, so both that and a path
  // without elements end here.
  if (const std::optional<DocumentSelection>& selection = document_->selection) {
    const QRectF bounds = selection->path.boundingRect();
    if (selection->path.isEmpty() || bounds.isNull() || bounds.isEmpty())
      return false;
  }
  return true;
}

bool EditorSession::canAdjustActiveLayer() const {
  // An ordinary layer with pixels is settled by the first call. The second chance is for a layer
  // without an asset, and it excludes adjustment layers explicitly, because
  // canEditLayerPixels(true) on its own would let them through.
  if (canEditLayerPixels(false))
    return true;
  const ImageLayer* active = layerSelection_->activeLayer();
  return active && !active->asset && !active->adjustment && !active->isGroup &&
         canEditLayerPixels(true);
}

bool EditorSession::showsSelectionEdges() const {
  // Hiding is tied to one particular selection, not to a switch. The edges stay hidden only while
  // the document's selection equals the remembered one, so a different selection shows its edges
  // again without anyone resetting this.
  const std::optional<DocumentSelection>& hidden = selectionEdits_->hiddenSelectionEdges();
  return !document_ || !document_->selection || !hidden || *hidden != *document_->selection;
}

bool EditorSession::showsExtras() const {
  // Hiding either part is enough to make this false.
  return showsSelectionEdges() && !toolSettings_->extrasHideGuides();
}

void EditorSession::setShowsExtras(bool shows) {
  // Hiding remembers the current selection as the hidden one. Without a document or a selection
  // there is nothing to remember, so only the flag for the guides changes, and a selection made
  // later shows its edges even though showsExtras stays false.
  selectionEdits_->setHiddenSelectionEdges(shows || !document_ ? std::nullopt
                                                               : document_->selection);
  toolSettings_->setExtrasHideGuides(!shows);
}

bool EditorSession::canStepHistory() const {
  // Builds on hasNoModalState rather than isIdle, so history steps remain possible while an
  // adjustment is being edited, but not during a transform.
  return hasNoModalState() && !transform_->transformEdit();
}

} // namespace velmora
