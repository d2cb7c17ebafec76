// EditorSession: the editing state of one open project, made of a core and one controller per
// feature.
//
// The core (this class) holds the document, its DocumentHistory, the edit
// groups around every change and the edit guards derived from the whole
// session's state. Every feature — viewport, busy state, imports, tool
// settings, paint, gradient, selection, the wand, colour range, selection edits, text drafts,
// shapes, adjustment edits, layer selection, opacity and blend, transform, layer stack, layer
// commands, masks, effects, GIF timelines, the colour picker, pixel commit, undo, project snapshots
// — is a controller of its own that holds its state, signals and commands, and reaches the core and
// the other features only through the narrow interfaces it is given when made.
//
// State conventions: a public data member is unobserved state. Observed state
// is read through `name()` and written through `setName()`, which notifies
// `nameChanged()`: properties whose type has value equality notify only when
// the value differs; edit objects, drafts and other values without equality
// notify on every assignment; an in-place change (`modifyDocument`) always
// notifies. A property's change handler, where it has one, runs after every
// assignment, also of an equal value, before the notification.
#pragma once

#include "session/core/SessionCore.h"
#include "session/core/UserAlert.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class QSettings;
#include <vector>

namespace velmora {

class AdjustmentEditController;
class Clock;
class BusyStateController;
class ClipboardController;
class ColorPickerController;
class ColorRangeController;
class EditGroupObserver;
class EffectsController;
class GIFTimelineController;
class ImportController;
class LayerCommandsController;
class LayerSelectionController;
class LayerStackController;
class LevelsController;
class MaskController;
class MergeController;
class OpacityBlendController;
class GradientController;
class HueSaturationController;
class PaintController;
class PixelCommitController;
class ProjectSnapshotController;
class PixelFillController;
class PixelInvertController;
class FilterController;
class PixelMoveController;
class SelectionController;
class SelectionEditController;
class ShapeController;
class SmartSelectionController;
class TextDraftController;
class ToolPreferences;
class ToolSettingsController;
class TransformController;
class UndoController;
class ViewportController;

/// The object every command, panel and canvas view of one project tab works
/// through. Confined to the main thread; destroying it only releases what it
/// holds (it cancels no task and calls no continuation).
class EditorSession : public QObject, public SessionCore {
  Q_OBJECT

public:
  /// Every property starts at its documented initial value; the history has
  /// room for 100 steps and 268,435,456 retained bytes. The tool and view
  /// preferences are read once, here, from the application's standard
  /// settings, unless the environment says the program runs under a test
  /// harness (`ToolPreferences::defaultsDisabledByEnvironment`).
  explicit EditorSession(QObject* parent = nullptr);
  /// The same with the preferences kept in `settings`; while
  /// `toolDefaultsDisabled` no "tool." key is read or written.
  EditorSession(std::unique_ptr<QSettings> settings, bool toolDefaultsDisabled,
                QObject* parent = nullptr);
  ~EditorSession() override;

  /// A session shared by its holders: whichever thread drops the last
  /// reference, the session is destroyed on the thread it lives on.
  static std::shared_ptr<EditorSession> makeShared();

  // ---- Document, project and history ----
  /// The open document; absent while the tab is empty. Commands change it
  /// inside edit groups.
  const std::optional<CanvasDocument>& document() const override { return document_; }
  void setDocument(std::optional<CanvasDocument> document) override;
  /// Undo and redo of `document`, fixed for the session's life.
  DocumentHistory& history() const override { return *history_; }
  /// Location of the project package; absent until saved or opened from one.
  const std::optional<QUrl>& projectURL() const { return projectURL_; }
  void setProjectURL(std::optional<QUrl> value);
  /// One-shot flag for the New Canvas dialog: keep its own default size once.
  bool skipsInitialClipboardCanvasSize() const { return skipsInitialClipboardCanvasSize_; }
  void setSkipsInitialClipboardCanvasSize(bool value);
  /// The clock of the session's timers; tests install a ManualClock. The
  /// clock must outlive the session.
  Clock& clock() const override { return *clock_; }
  void setClock(Clock& clock) { clock_ = &clock; }
  /// Shows the session's modal alerts; installed by the window (tests script
  /// the answers). While it is empty no alert is shown and the question is
  /// left unanswered, which changes nothing.
  UserAlertHandler askUser;

  // ---- Edit groups ----
  /// Opens a (possibly nested) edit group named `name` (a localized undo
  /// name) on the history with the current document and active layer.
  void beginEdit(const QString& name) override;
  /// Closes the innermost group. Closing the outermost one first lets the
  /// features finish the document (deep pixels for layers an 8-bit edit
  /// changed), then records the step when the document changed. In every
  /// case the features are told afterwards (GIF timelines whose source is
  /// gone are dropped). An extra call is harmless.
  void endEdit() override;

  // ---- The edit guards; `guardsChanged` notifies a change of any of their inputs ----
  /// The guard of document commands.
  bool canBeginEdit() const override;
  bool canEditDocument() const override;
  /// The guard of the layers panel's editing.
  bool canEditLayers() const;
  /// The guard of project and file operations; needs no document.
  bool isIdle() const override;
  /// Nothing transient runs on the canvas (Escape may leave canvas-only mode).
  bool hasNoTransientInteraction() const;
  /// Canvas-only mode may be toggled.
  bool canToggleCanvasOnly() const;
  /// The active layer's pixels may be rewritten by a modal pixel edit
  /// (Hue/Saturation, Levels, a filter): no Levels or filter edit and no text
  /// draft; a document with an active layer; not busy, importing, stroking or
  /// moving pixels; no layer being renamed and neither the new-document sheet
  /// nor the importer showing; exactly one layer selected; the active layer
  /// not a folder and its mask not the target; it has pixels unless
  /// `admitsLayerWithoutPixels`; it and every enclosing folder visible; and a
  /// selection, when there is one, with a non-empty path and bounding box.
  /// An open Hue/Saturation edit is not looked at.
  bool canEditLayerPixels(bool admitsLayerWithoutPixels) const;
  /// `canEditLayerPixels(false)`, or a layer without pixels that is neither an
  /// adjustment layer nor a folder with `canEditLayerPixels(true)`: what the
  /// Image menu's adjustments and the filters are enabled by.
  bool canAdjustActiveLayer() const;

  // ---- Canvas extras ----
  /// The selection's edges show: there is no document, no selection or no
  /// hidden selection, or the selection differs from the one whose edges
  /// were hidden.
  bool showsSelectionEdges() const;
  /// The extras (selection edges and guides) show.
  bool showsExtras() const;
  /// Hiding records the current selection as the one whose edges are hidden
  /// (a different selection shows its edges again) and hides the guides;
  /// showing brings both back. Nothing is stored.
  void setShowsExtras(bool shows);
  /// The modal-state gate of undo and redo: `isIdle` with the absence of a
  /// transform edit in place of the absence of an adjustment re-edit.
  bool canStepHistory() const override;

  // ---- The feature controllers ----
  ViewportController& viewport() const { return *viewport_; }
  BusyStateController& busyState() const { return *busyState_; }
  ImportController& imports() const { return *imports_; }
  ToolSettingsController& toolSettings() const { return *toolSettings_; }
  PaintController& paint() const { return *paint_; }
  GradientController& gradient() const { return *gradient_; }
  SelectionEditController& selectionEdits() const { return *selectionEdits_; }
  SelectionController& selection() const { return *selection_; }
  SmartSelectionController& smartSelection() const { return *smartSelection_; }
  ColorRangeController& colorRangeSelection() const { return *colorRangeSelection_; }
  PixelInvertController& pixelInvert() const { return *pixelInvert_; }
  LevelsController& levelsAdjustment() const { return *levels_; }
  FilterController& filters() const { return *filters_; }
  TextDraftController& textDrafts() const { return *textDrafts_; }
  ShapeController& shapes() const { return *shapes_; }
  AdjustmentEditController& adjustmentEdits() const { return *adjustmentEdits_; }
  HueSaturationController& hueSaturationEdits() const { return *hueSaturationEdits_; }
  LayerSelectionController& layerSelection() const { return *layerSelection_; }
  OpacityBlendController& opacityBlend() const { return *opacityBlend_; }
  TransformController& transform() const { return *transform_; }
  LayerStackController& layerStack() const { return *layerStack_; }
  LayerCommandsController& layerCommands() const { return *layerCommands_; }
  MaskController& masks() const { return *masks_; }
  MergeController& merge() const { return *merge_; }
  EffectsController& effects() const { return *effects_; }
  ColorPickerController& colorPicking() const { return *colorPicking_; }
  GIFTimelineController& gifTimelines() const { return *gifTimeline_; }
  PixelCommitController& pixelCommit() const { return *pixelCommit_; }
  UndoController& undoRedo() const { return *undo_; }
  ProjectSnapshotController& projectSnapshots() const { return *projectSnapshots_; }
  PixelFillController& pixelFills() const { return *pixelFills_; }
  ClipboardController& clipboard() const { return *clipboard_; }
  PixelMoveController& pixelMoves() const { return *pixelMoves_; }

signals:
  void documentChanged();
  void projectURLChanged();
  void skipsInitialClipboardCanvasSizeChanged();
  /// An input of the edit guards changed (the document, the busy state, a
  /// dialog, an edit or draft in progress…). Paint and warp strokes are
  /// unobserved state: views learn of them through `brushRevision`.
  void guardsChanged();

private:
  class Wiring;

  void storeModifiedDocument(CanvasDocument changed) override;
  /// Registers `observer` to hear of every closing edit group; it must
  /// outlive the session.
  void addEditGroupObserver(EditGroupObserver& observer);
  /// No dialog, draft or modal edit holds the document: what `canBeginEdit`
  /// and `canEditLayers` share.
  bool hasNoOpenDialog() const;
  /// What `isIdle` and `canStepHistory` share.
  bool hasNoModalState() const;
  /// Connects every observed input of the guards to `guardsChanged`.
  void connectGuardInputs();

  DocumentHistory* history_;
  std::optional<CanvasDocument> document_;
  std::optional<QUrl> projectURL_;
  bool skipsInitialClipboardCanvasSize_ = false;
  Clock* clock_;
  std::vector<EditGroupObserver*> editGroupObservers_;

  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<ToolPreferences> preferences_;
  std::unique_ptr<Wiring> wiring_;
  std::unique_ptr<ViewportController> viewport_;
  std::unique_ptr<BusyStateController> busyState_;
  std::unique_ptr<ImportController> imports_;
  std::unique_ptr<PaintController> paint_;
  std::unique_ptr<GradientController> gradient_;
  std::unique_ptr<SelectionEditController> selectionEdits_;
  std::unique_ptr<TextDraftController> textDrafts_;
  std::unique_ptr<AdjustmentEditController> adjustmentEdits_;
  std::unique_ptr<ToolSettingsController> toolSettings_;
  std::unique_ptr<SelectionController> selection_;
  std::unique_ptr<SmartSelectionController> smartSelection_;
  std::unique_ptr<ColorRangeController> colorRangeSelection_;
  std::unique_ptr<PixelInvertController> pixelInvert_;
  std::unique_ptr<LevelsController> levels_;
  std::unique_ptr<FilterController> filters_;
  std::unique_ptr<LayerSelectionController> layerSelection_;
  std::unique_ptr<OpacityBlendController> opacityBlend_;
  std::unique_ptr<TransformController> transform_;
  std::unique_ptr<LayerStackController> layerStack_;
  std::unique_ptr<ProjectSnapshotController> projectSnapshots_;
  std::unique_ptr<LayerCommandsController> layerCommands_;
  std::unique_ptr<MaskController> masks_;
  std::unique_ptr<MergeController> merge_;
  std::unique_ptr<EffectsController> effects_;
  std::unique_ptr<ColorPickerController> colorPicking_;
  std::unique_ptr<GIFTimelineController> gifTimeline_;
  std::unique_ptr<PixelCommitController> pixelCommit_;
  std::unique_ptr<UndoController> undo_;
  std::unique_ptr<PixelFillController> pixelFills_;
  std::unique_ptr<ClipboardController> clipboard_;
  std::unique_ptr<PixelMoveController> pixelMoves_;
  std::unique_ptr<ShapeController> shapes_;
  std::unique_ptr<HueSaturationController> hueSaturationEdits_;
};

} // namespace velmora
