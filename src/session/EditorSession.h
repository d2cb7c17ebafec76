// EditorSession: the editing state of one open project and every operation on it.
//
// How this header is organised: one section per feature, each opened by a
// comment line of the form "// ---- Feature ----" and holding the feature's
// declarations, signals and members. EditorSession.cpp holds the core: the
// stored state with its change rules, the edit groups and the edit guard. A
// feature's commands add a section of their own here, named
// "// ---- Feature (File.cpp) ----", and define its functions in that
// command file of this folder (LayerStackCommands.cpp, EffectCommands.cpp,
// …), so features never edit each other's sources. Sections without a file
// name are defined in EditorSession.cpp.
//
// State conventions: a public data member is unobserved state. Observed state
// is read through `name()` and written through `setName()`, which notifies
// `nameChanged()`: properties whose type has value equality notify only when
// the value differs; edit objects, drafts and other values without equality
// notify on every assignment; an in-place change (`modifyDocument`) always
// notifies. A property's change handler, where it has one, runs after every
// assignment, also of an equal value, before the notification.
#pragma once

#include "io/CMYKProfile.h"
#include "io/RawDevelopSettings.h"
#include "io/psd/PSDConversionRequest.h"
#include "model/BrushToolMode.h"
#include "model/CanvasDocument.h"
#include "model/DocumentSelection.h"
#include "model/LayerAdjustment.h"
#include "model/LayerAlignment.h"
#include "model/LayerArrangement.h"
#include "model/LayerBlendMode.h"
#include "model/LayerDistribution.h"
#include "model/LayerEffectSelection.h"
#include "model/LayerEffects.h"
#include "model/LayerTextStyle.h"
#include "model/LayerType.h"
#include "model/NavigationTool.h"
#include "model/PaletteColor.h"
#include "model/ShapeKind.h"
#include "model/ShapeLineCap.h"
#include "model/ShapeLineStyle.h"
#include "model/TransformEdit.h"
#include "platform/Clock.h"
#include "session/BlurToolMode.h"
#include "session/BrushSettings.h"
#include "session/BrushTip.h"
#include "session/CanvasViewport.h"
#include "session/CloneSettings.h"
#include "session/CopiedLayer.h"
#include "session/DocumentHistory.h"
#include "session/GIFLayerTimelineState.h"
#include "session/GradientSettings.h"
#include "session/GridAppearance.h"
#include "session/GuideDrag.h"
#include "session/HueSampleMode.h"
#include "session/HueTargetDrag.h"
#include "session/LassoDraft.h"
#include "session/LassoKind.h"
#include "session/LayoutGrid.h"
#include "session/ObjectSelectionSettings.h"
#include "session/PixelClipboard.h"
#include "session/SelectionMode.h"
#include "session/ShapeDraft.h"
#include "session/SpotHealingMode.h"
#include "session/TextDraft.h"
#include "session/WandMode.h"
#include "session/WandSettings.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cassert>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmora {

class BrushStroke;
class ColorPickerState;
class ColorRangeEdit;
class DistortEffectsCache;
class DistortPreviewCache;
struct FilterEdit;
class GradientEdit;
class HueSaturationEdit;
class LevelsEdit;
class MaskDistortPreviewCache;
class PSDDocument;
class PixelMove;
class WarpStroke;

/// The object every command, panel and canvas view of one project tab works
/// through. Confined to the main thread; destroying it only releases what it
/// holds (it cancels no task and calls no continuation).
class EditorSession : public QObject {
  Q_OBJECT

public:
  /// The open expand, contract or feather dialog of the selection.
  enum class SelectionAmountOperation { expand, contract, feather };

  /// One queued import: its files in order (`scoped` when access to the file
  /// was opened for the import and is to be closed when done), where dropped
  /// content goes (absent: the default place) and what to call once the
  /// request has been processed. No equality.
  struct ImportRequest {
    struct File {
      QUrl url;
      bool scoped = false;
    };
    QList<File> files;
    std::optional<QPointF> point;
    std::function<void()> completion;
  };

  /// The file and settings the camera-raw develop dialog shows.
  struct RawDevelop {
    QUrl url;
    RawDevelopSettings settings;
  };

  /// Every property starts at its documented initial value; the history has
  /// room for 100 steps and 268,435,456 retained bytes.
  explicit EditorSession(QObject* parent = nullptr);
  ~EditorSession() override;

  /// A session shared by its holders: whichever thread drops the last
  /// reference, the session is destroyed on the thread it lives on.
  static std::shared_ptr<EditorSession> makeShared();

  // ---- Document, project and history ----
public:
  /// The open document; absent while the tab is empty. Commands change it
  /// inside edit groups.
  const std::optional<CanvasDocument>& document() const { return document_; }
  void setDocument(std::optional<CanvasDocument> document);
  /// Changes the open document in place inside an open edit group; always
  /// notifies once. A change that throws leaves the document untouched and
  /// notifies nobody. Does nothing without a document.
  template <typename Change> void modifyDocument(Change&& change);
  /// Undo and redo of `document`, fixed for the session's life.
  DocumentHistory& history() const { return *history_; }
  /// Location of the project package; absent until saved or opened from one.
  const std::optional<QUrl>& projectURL() const { return projectURL_; }
  void setProjectURL(std::optional<QUrl> value);
  /// One-shot flag for the New Canvas dialog: keep its own default size once.
  bool skipsInitialClipboardCanvasSize() const { return skipsInitialClipboardCanvasSize_; }
  void setSkipsInitialClipboardCanvasSize(bool value);

  /// Set only while Convert to 8-Bit closes its edit group: closing a group
  /// then leaves the deep images of the edited layers alone.
  bool convertsToEightBit = false;

signals:
  void documentChanged();
  void projectURLChanged();
  void skipsInitialClipboardCanvasSizeChanged();

private:
  DocumentHistory* history_;
  std::optional<CanvasDocument> document_;
  std::optional<QUrl> projectURL_;
  bool skipsInitialClipboardCanvasSize_ = false;

  // ---- Edit groups and the edit guard ----
public:
  /// Opens a (possibly nested) edit group named `name` (a localized undo
  /// name) on the history with the current document and active layer.
  void beginEdit(const QString& name);
  /// Closes the innermost group. Closing the outermost one first gives the
  /// layers that lost their deep pixels to an 8-bit edit deep pixels again,
  /// then records the step when the document changed. In every case the GIF
  /// timeline states whose source is gone are dropped. An extra call is
  /// harmless.
  void endEdit();
  /// One undoable step in one call: opens a group named `name`, applies
  /// `change` to the document in place and closes the group, also when
  /// `change` throws (the document then stays as it was). Nothing is
  /// recorded when the document ends equal.
  template <typename Change> void editDocument(const QString& name, Change&& change);

  /// The guard of document commands.
  bool canBeginEdit() const;
  /// The guard of the layers panel's editing.
  bool canEditLayers() const;
  /// The guard of project and file operations; needs no document.
  bool isIdle() const;
  /// Nothing transient runs on the canvas (Escape may leave canvas-only mode).
  bool hasNoTransientInteraction() const;
  /// Canvas-only mode may be toggled.
  bool canToggleCanvasOnly() const;

private:
  /// Stores `value` in `field`; true when it differed.
  template <typename T> static bool assign(T& field, T value);

  // ---- Busy state and waiters (BusyState.cpp) ----
  // Long operations set `isProjectBusy` and then call
  // `resumeProjectWaitersIfNotBusy`, both when they start and when they end.
  // Waiters are resumed oldest first; a resumed waiter checks its condition
  // again on a later turn of the main event loop and waits again when the
  // session has become busy meanwhile. Nothing here fails or times out, and
  // destroying the session resumes nobody.
public:
  /// A long project operation holds the session. Whoever writes it calls the
  /// busy-change handler afterwards.
  bool isProjectBusy = false;
  /// The busy indicator is shown.
  bool showsBusy() const { return showsBusy_; }
  void setShowsBusy(bool shows);
  /// The clock of the session's timers; tests install a ManualClock. The
  /// clock must outlive the session.
  Clock& clock() const { return *clock_; }
  void setClock(Clock& clock) { clock_ = &clock; }
  /// Callers waiting for project access, oldest first; each is called once.
  QList<std::function<void()>> projectWaiters;
  /// Callers waiting until the session is idle for a file request, oldest
  /// first; each is called once.
  QList<std::function<void()>> fileRequestWaiters;
  /// The pending switch-on of the busy indicator (a timer of `clock`), or 0.
  Clock::TimerID busyIndicatorTask = 0;
  /// A GIF frame is being loaded for editing. Every assignment runs
  /// `resumeProjectWaitersAfterFrameLoad`.
  bool isLoadingGIFFrame() const { return isLoadingGIFFrame_; }
  void setLoadingGIFFrame(bool loading);
  /// Calls `resume` once the project is neither busy nor loading a GIF frame:
  /// at once when it is free already.
  void waitForProjectAccess(std::function<void()> resume);
  /// Calls `resume` once `isIdle` holds: at once when it holds already.
  void waitForFileRequest(std::function<void()> resume);
  /// The busy-change handler: resumes the project waiters unless the project
  /// is busy, then the file requests if idle, then updates the indicator.
  void resumeProjectWaitersIfNotBusy();
  /// Unless a frame is loading, resumes the project waiters and then the file
  /// requests if idle.
  void resumeProjectWaitersAfterFrameLoad();
  /// When `isIdle` holds, resumes every waiting file request, oldest first.
  /// Returns `isIdle`.
  bool resumeFileRequestsIfIdle();
  /// Shows the busy indicator once the project has been busy for 0.25 s
  /// without a break, and hides it when the project is no longer busy.
  void updateBusyIndicator();

signals:
  void showsBusyChanged();
  void isLoadingGIFFrameChanged();

private:
  bool showsBusy_ = false;
  Clock* clock_ = &systemClock();
  bool isLoadingGIFFrame_ = false;

  // ---- Viewport and canvas presentation ----
public:
  /// Installed by the canvas view: asks it to redraw its live preview. Empty
  /// when no canvas view is installed; callers then do nothing.
  std::function<void()> refreshCanvasPreview;
  /// Counter; each increase asks the canvas view to take keyboard focus.
  int canvasFocusRequest() const { return canvasFocusRequest_; }
  void setCanvasFocusRequest(int value);
  /// The canvas is presented alone, without the rest of the window.
  bool canvasOnly() const { return canvasOnly_; }
  void setCanvasOnly(bool value);
  /// The eyedropper shows its sample ring.
  bool showsSampleRing() const { return showsSampleRing_; }
  void setShowsSampleRing(bool value);
  /// Pixel grid on the canvas.
  bool showsPixelGrid() const { return showsPixelGrid_; }
  void setShowsPixelGrid(bool value);
  /// Rulers.
  bool showsRulers() const { return showsRulers_; }
  void setShowsRulers(bool value);
  /// CMYK proof colours.
  bool proofsColors() const { return proofsColors_; }
  void setProofsColors(bool value);
  /// CMYK gamut warning.
  bool showsGamutWarning() const { return showsGamutWarning_; }
  void setShowsGamutWarning(bool value);
  /// Profile of CMYK proofing.
  const std::optional<CMYKProfile>& proofProfile() const { return proofProfile_; }
  void setProofProfile(std::optional<CMYKProfile> value);

signals:
  void canvasFocusRequestChanged();
  void canvasOnlyChanged();
  void showsSampleRingChanged();
  void showsPixelGridChanged();
  void showsRulersChanged();
  void proofsColorsChanged();
  void showsGamutWarningChanged();
  void proofProfileChanged();

private:
  int canvasFocusRequest_ = 0;
  bool canvasOnly_ = false;
  bool showsSampleRing_ = true;
  bool showsPixelGrid_ = true;
  bool showsRulers_ = false;
  bool proofsColors_ = false;
  bool showsGamutWarning_ = false;
  std::optional<CMYKProfile> proofProfile_;

  // ---- Tools and tool settings ----
public:
  /// The active tool.
  NavigationTool tool() const { return tool_; }
  void setTool(NavigationTool value);
  /// Tip and foreground colour of the painting tools. Notifies on every assignment. Every
  /// assignment refreshes a pending gradient.
  const BrushSettings& brushSettings() const { return brushSettings_; }
  void setBrushSettings(BrushSettings value);
  /// Brush or eraser.
  BrushToolMode brushMode() const { return brushMode_; }
  void setBrushMode(BrushToolMode value);
  /// Spot-healing method.
  SpotHealingMode spotHealingMode() const { return spotHealingMode_; }
  void setSpotHealingMode(SpotHealingMode value);
  /// Mode of the blur tool.
  BlurToolMode blurMode() const { return blurMode_; }
  void setBlurMode(BlurToolMode value);
  /// Sample point of the clone stamp.
  const std::optional<QPointF>& cloneSource() const { return cloneSource_; }
  void setCloneSource(std::optional<QPointF> value);
  /// Clone-stamp options.
  const CloneSettings& cloneSettings() const { return cloneSettings_; }
  void setCloneSettings(CloneSettings value);
  /// Painting on a mask paints white. Every assignment refreshes a pending gradient.
  bool maskPaintWhite() const { return maskPaintWhite_; }
  void setMaskPaintWhite(bool value);
  /// Background colour. Every assignment refreshes a pending gradient.
  const PaletteColor& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(PaletteColor value);
  /// Gradient tool options. Every assignment refreshes a pending gradient.
  const GradientSettings& gradientSettings() const { return gradientSettings_; }
  void setGradientSettings(GradientSettings value);
  /// Kind of the lasso tool.
  LassoKind lassoKind() const { return lassoKind_; }
  void setLassoKind(LassoKind value);
  /// Kind of the marquee tool.
  LassoKind marqueeKind() const { return marqueeKind_; }
  void setMarqueeKind(LassoKind value);
  /// Chosen combination mode of new selections.
  SelectionMode selectionModeChoice() const { return selectionModeChoice_; }
  void setSelectionModeChoice(SelectionMode value);
  /// Mode forced by held modifier keys; overrides the choice while present.
  const std::optional<SelectionMode>& heldSelectionMode() const { return heldSelectionMode_; }
  void setHeldSelectionMode(std::optional<SelectionMode> value);
  /// New selections are antialiased.
  bool selectionAntialiased() const { return selectionAntialiased_; }
  void setSelectionAntialiased(bool value);
  /// Magic wand or object selection.
  WandMode wandMode() const { return wandMode_; }
  void setWandMode(WandMode value);
  /// Magic-wand options.
  const WandSettings& wandSettings() const { return wandSettings_; }
  void setWandSettings(WandSettings value);
  /// Object-selection options.
  const ObjectSelectionSettings& objectSelectionSettings() const {
    return objectSelectionSettings_;
  }
  void setObjectSelectionSettings(ObjectSelectionSettings value);
  /// Last feather amount in pixels.
  int selectionFeatherAmount() const { return selectionFeatherAmount_; }
  void setSelectionFeatherAmount(int value);
  /// Last expand amount in pixels.
  int selectionExpandAmount() const { return selectionExpandAmount_; }
  void setSelectionExpandAmount(int value);
  /// Last contract amount in pixels.
  int selectionContractAmount() const { return selectionContractAmount_; }
  void setSelectionContractAmount(int value);
  /// Style given to new text.
  const LayerTextStyle& textDefaults() const { return textDefaults_; }
  void setTextDefaults(LayerTextStyle value);
  /// Kind of the shape tool.
  ShapeKind shapeKind() const { return shapeKind_; }
  void setShapeKind(ShapeKind value);
  /// Corner radius of new rectangles.
  double shapeCornerRadius() const { return shapeCornerRadius_; }
  void setShapeCornerRadius(double value);
  /// Smoothed corners of new shapes.
  bool shapeSmoothing() const { return shapeSmoothing_; }
  void setShapeSmoothing(bool value);
  /// Line width of new lines.
  double shapeLineWidth() const { return shapeLineWidth_; }
  void setShapeLineWidth(double value);
  /// Dash style of new lines.
  ShapeLineStyle shapeLineStyle() const { return shapeLineStyle_; }
  void setShapeLineStyle(ShapeLineStyle value);
  /// Cap of new lines.
  ShapeLineCap shapeLineCap() const { return shapeLineCap_; }
  void setShapeLineCap(ShapeLineCap value);
  /// Eyedropper mode of the Hue/Saturation range.
  const std::optional<HueSampleMode>& hueSampleMode() const { return hueSampleMode_; }
  void setHueSampleMode(std::optional<HueSampleMode> value);
  /// On-canvas targeted Hue/Saturation adjustment is active.
  bool hueTargeting() const { return hueTargeting_; }
  void setHueTargeting(bool value);
  /// The move tool shows transform handles.
  bool showsTransformControls() const { return showsTransformControls_; }
  void setShowsTransformControls(bool value);
  /// The move tool selects the layer under the pointer.
  bool transformAutoSelect() const { return transformAutoSelect_; }
  void setTransformAutoSelect(bool value);
  /// Aspect-ratio lock of the free transform.
  bool locksTransformRatio() const { return locksTransformRatio_; }
  void setLocksTransformRatio(bool value);
  /// The tip of each tool group while another group is active: group 1 is
  /// the clone stamp, group 2 the blur tool; group 0, every other painting
  /// tool, keeps its tip in `brushSettings`.
  std::map<int, BrushTip> parkedBrushTips{{1, BrushTip{40, 0, 1}}, {2, BrushTip{40, 0, 1}}};
  /// Offset from the painted point to the sampled point of an aligned clone.
  std::optional<QSizeF> cloneOffset;

signals:
  void toolChanged();
  void brushSettingsChanged();
  void brushModeChanged();
  void spotHealingModeChanged();
  void blurModeChanged();
  void cloneSourceChanged();
  void cloneSettingsChanged();
  void maskPaintWhiteChanged();
  void backgroundColorChanged();
  void gradientSettingsChanged();
  void lassoKindChanged();
  void marqueeKindChanged();
  void selectionModeChoiceChanged();
  void heldSelectionModeChanged();
  void selectionAntialiasedChanged();
  void wandModeChanged();
  void wandSettingsChanged();
  void objectSelectionSettingsChanged();
  void selectionFeatherAmountChanged();
  void selectionExpandAmountChanged();
  void selectionContractAmountChanged();
  void textDefaultsChanged();
  void shapeKindChanged();
  void shapeCornerRadiusChanged();
  void shapeSmoothingChanged();
  void shapeLineWidthChanged();
  void shapeLineStyleChanged();
  void shapeLineCapChanged();
  void hueSampleModeChanged();
  void hueTargetingChanged();
  void showsTransformControlsChanged();
  void transformAutoSelectChanged();
  void locksTransformRatioChanged();

private:
  NavigationTool tool_ = NavigationTool::move;
  BrushSettings brushSettings_;
  BrushToolMode brushMode_ = BrushToolMode::paint;
  SpotHealingMode spotHealingMode_ = SpotHealingMode::contentAware;
  BlurToolMode blurMode_ = BlurToolMode::liquify;
  std::optional<QPointF> cloneSource_;
  CloneSettings cloneSettings_;
  bool maskPaintWhite_ = false;
  PaletteColor backgroundColor_ = PaletteColor{1, 1, 1};
  GradientSettings gradientSettings_;
  LassoKind lassoKind_ = LassoKind::freehand;
  LassoKind marqueeKind_ = LassoKind::rectangle;
  SelectionMode selectionModeChoice_ = SelectionMode::replace;
  std::optional<SelectionMode> heldSelectionMode_;
  bool selectionAntialiased_ = true;
  WandMode wandMode_ = WandMode::wand;
  WandSettings wandSettings_;
  ObjectSelectionSettings objectSelectionSettings_;
  int selectionFeatherAmount_ = 2;
  int selectionExpandAmount_ = 1;
  int selectionContractAmount_ = 1;
  LayerTextStyle textDefaults_;
  ShapeKind shapeKind_ = ShapeKind::rectangle;
  double shapeCornerRadius_ = 0;
  bool shapeSmoothing_ = false;
  double shapeLineWidth_ = 4;
  ShapeLineStyle shapeLineStyle_ = ShapeLineStyle::solid;
  ShapeLineCap shapeLineCap_ = ShapeLineCap::square;
  std::optional<HueSampleMode> hueSampleMode_;
  bool hueTargeting_ = false;
  bool showsTransformControls_ = true;
  bool transformAutoSelect_ = false;
  bool locksTransformRatio_ = true;

  // ---- Layers and layer selection ----
public:
  /// The layer commands act on. Every assignment makes `selectedLayerIDs`
  /// that layer alone (empty for none); a change also deselects the mask.
  const std::optional<QUuid>& activeLayerID() const { return activeLayerID_; }
  void setActiveLayerID(std::optional<QUuid> layerID);
  /// The layer of the document named by `activeLayerID`, if any.
  const ImageLayer* activeLayer() const;
  /// Layers selected in the layers panel. Assign after `activeLayerID`.
  const QSet<QUuid>& selectedLayerIDs() const { return selectedLayerIDs_; }
  void setSelectedLayerIDs(QSet<QUuid> layerIDs);
  /// The active layer's mask, not its pixels, is the edit target. Every
  /// assignment syncs the mask view.
  bool isMaskSelected() const { return isMaskSelected_; }
  void setMaskSelected(bool selected);
  /// The canvas shows the active layer's mask alone.
  bool viewsMaskAlone() const { return viewsMaskAlone_; }
  void setViewsMaskAlone(bool views);
  /// Turns the mask-alone view off whenever the mask is not selected.
  void syncMaskViewState();
  /// The layer whose name is being edited. Every assignment runs the idle hook.
  const std::optional<QUuid>& renamingLayerID() const { return renamingLayerID_; }
  void setRenamingLayerID(std::optional<QUuid> layerID);
  /// The layer whose opacity a coalesced drag is changing.
  const std::optional<QUuid>& opacityEditLayerID() const { return opacityEditLayerID_; }
  void setOpacityEditLayerID(std::optional<QUuid> layerID);
  /// The blend mode shown on a layer while the pointer hovers over a choice.
  /// Notifies on every assignment.
  const std::optional<std::pair<QUuid, LayerBlendMode>>& blendPreview() const {
    return blendPreview_;
  }
  void setBlendPreview(std::optional<std::pair<QUuid, LayerBlendMode>> preview);
  /// Folders collapsed in the layers panel; not part of the document.
  const QSet<QUuid>& collapsedGroupIDs() const { return collapsedGroupIDs_; }
  void setCollapsedGroupIDs(QSet<QUuid> groupIDs);
  /// Search text of the layers panel.
  const QString& layerSearchText() const { return layerSearchText_; }
  void setLayerSearchText(QString value);
  /// Layer kinds chosen in the layers panel's kind filter.
  const QSet<LayerType>& layerTypeFilter() const { return layerTypeFilter_; }
  void setLayerTypeFilter(QSet<LayerType> value);

  /// The first digit typed for a two-digit opacity and when it was typed
  /// (seconds).
  struct OpacityDigit {
    int digit = 0;
    double time = 0;
  };
  std::optional<OpacityDigit> pendingOpacityDigit;

signals:
  void activeLayerIDChanged();
  void selectedLayerIDsChanged();
  void isMaskSelectedChanged();
  void viewsMaskAloneChanged();
  void renamingLayerIDChanged();
  void opacityEditLayerIDChanged();
  void blendPreviewChanged();
  void collapsedGroupIDsChanged();
  void layerSearchTextChanged();
  void layerTypeFilterChanged();

private:
  std::optional<QUuid> activeLayerID_;
  QSet<QUuid> selectedLayerIDs_;
  bool isMaskSelected_ = false;
  bool viewsMaskAlone_ = false;
  std::optional<QUuid> renamingLayerID_;
  std::optional<QUuid> opacityEditLayerID_;
  std::optional<std::pair<QUuid, LayerBlendMode>> blendPreview_;
  QSet<QUuid> collapsedGroupIDs_;
  QString layerSearchText_;
  QSet<LayerType> layerTypeFilter_;

  // ---- Guides, grid, snapping, transform and crop ----
public:
  /// Guides are shown.
  bool guidesOn() const { return guidesOn_; }
  void setGuidesOn(bool value);
  /// Guides are hidden with the other canvas extras, `guidesOn` unchanged.
  bool extrasHideGuides() const { return extrasHideGuides_; }
  void setExtrasHideGuides(bool value);
  /// Guides cannot be dragged.
  bool locksGuides() const { return locksGuides_; }
  void setLocksGuides(bool value);
  /// The layout grid is shown.
  bool showsGrid() const { return showsGrid_; }
  void setShowsGrid(bool value);
  /// Spacing and subdivisions of the layout grid.
  const LayoutGrid& layoutGrid() const { return layoutGrid_; }
  void setLayoutGrid(LayoutGrid value);
  /// Colour, style and opacity of the layout grid.
  const GridAppearance& gridAppearance() const { return gridAppearance_; }
  void setGridAppearance(GridAppearance value);
  /// Snapping as a whole.
  bool snapEnabled() const { return snapEnabled_; }
  void setSnapEnabled(bool value);
  /// Snap to guides.
  bool snapToGuides() const { return snapToGuides_; }
  void setSnapToGuides(bool value);
  /// Snap to the layout grid.
  bool snapToGrid() const { return snapToGrid_; }
  void setSnapToGrid(bool value);
  /// Snap to layer edges.
  bool snapToLayers() const { return snapToLayers_; }
  void setSnapToLayers(bool value);
  /// Snap to the canvas bounds.
  bool snapToDocumentBounds() const { return snapToDocumentBounds_; }
  void setSnapToDocumentBounds(bool value);
  /// The selection whose edges the user hid; edges show again once the selection differs.
  const std::optional<DocumentSelection>& hiddenSelectionEdges() const {
    return hiddenSelectionEdges_;
  }
  void setHiddenSelectionEdges(std::optional<DocumentSelection> value);
  /// Chosen crop aspect ratio.
  const QString& cropRatioChoice() const { return cropRatioChoice_; }
  void setCropRatioChoice(QString value);
  /// Message of a failed crop, shown in an alert.
  const std::optional<QString>& cropError() const { return cropError_; }
  void setCropError(std::optional<QString> value);
  /// The guide being dragged.
  const std::optional<GuideDrag>& guideDrag() const { return guideDrag_; }
  void setGuideDrag(std::optional<GuideDrag> drag);
  /// The running free transform. Notifies on every assignment.
  const std::optional<TransformEdit>& transformEdit() const { return transformEdit_; }
  void setTransformEdit(std::optional<TransformEdit> edit);
  /// The crop rectangle being edited.
  const std::optional<QRectF>& cropRect() const { return cropRect_; }
  void setCropRect(std::optional<QRectF> rect);

  /// Snap lines shown during the current drag, in document pixels.
  struct SnapLines {
    QList<double> xs;
    QList<double> ys;
  };
  SnapLines snapGuides;
  /// Layers duplicated by an Option-drag of the running transform, the
  /// layers they were copied from and the copy that becomes active. The
  /// duplication's edit group stays open until `commitTransform` closes it.
  struct TransformDuplicate {
    QList<QUuid> copies;
    QSet<QUuid> source;
    std::optional<QUuid> primary;
  };
  std::optional<TransformDuplicate> transformDuplicate;
  /// The selection when a selection move began.
  std::optional<DocumentSelection> selectionMoveOrigin;
  /// Cached distort previews and effect renders of distorted layers, by layer.
  QHash<QUuid, std::shared_ptr<DistortPreviewCache>> distortPreviewCache;
  QHash<QUuid, std::shared_ptr<DistortEffectsCache>> distortEffectsCache;
  /// Cached preview of a mask being distorted.
  std::shared_ptr<MaskDistortPreviewCache> maskDistortPreviewCache;
  /// Shape layers re-rendered at the size of a running transform.
  QHash<QUuid, std::pair<QSizeF, PixelImage>> shapeTransformPreviewCache;

signals:
  void guidesOnChanged();
  void extrasHideGuidesChanged();
  void locksGuidesChanged();
  void showsGridChanged();
  void layoutGridChanged();
  void gridAppearanceChanged();
  void snapEnabledChanged();
  void snapToGuidesChanged();
  void snapToGridChanged();
  void snapToLayersChanged();
  void snapToDocumentBoundsChanged();
  void hiddenSelectionEdgesChanged();
  void cropRatioChoiceChanged();
  void cropErrorChanged();
  void guideDragChanged();
  void transformEditChanged();
  void cropRectChanged();

private:
  bool guidesOn_ = true;
  bool extrasHideGuides_ = false;
  bool locksGuides_ = false;
  bool showsGrid_ = false;
  LayoutGrid layoutGrid_;
  GridAppearance gridAppearance_;
  bool snapEnabled_ = true;
  bool snapToGuides_ = true;
  bool snapToGrid_ = false;
  bool snapToLayers_ = true;
  bool snapToDocumentBounds_ = true;
  std::optional<DocumentSelection> hiddenSelectionEdges_;
  QString cropRatioChoice_ = QStringLiteral("Free");
  std::optional<QString> cropError_;
  std::optional<GuideDrag> guideDrag_;
  std::optional<TransformEdit> transformEdit_;
  std::optional<QRectF> cropRect_;

  // ---- Edits and drafts in progress ----
public:
  /// The open Levels edit. Every assignment notifies and runs the idle hook.
  const std::shared_ptr<LevelsEdit>& levels() const { return levels_; }
  void setLevels(std::shared_ptr<LevelsEdit> edit);
  /// The open Hue/Saturation edit. Notifies on every assignment.
  const std::shared_ptr<HueSaturationEdit>& hueSaturation() const { return hueSaturation_; }
  void setHueSaturation(std::shared_ptr<HueSaturationEdit> edit);
  /// The running targeted Hue/Saturation drag on the canvas.
  std::optional<HueTargetDrag> hueTargetDrag;
  /// The adjustment layer whose settings are being edited. Every assignment
  /// runs the idle hook.
  const std::optional<QUuid>& adjustmentEditingID() const { return adjustmentEditingID_; }
  void setAdjustmentEditingID(std::optional<QUuid> layerID);
  /// The open filter edit. Notifies on every assignment.
  const std::shared_ptr<FilterEdit>& filterEdit() const { return filterEdit_; }
  void setFilterEdit(std::shared_ptr<FilterEdit> edit);
  /// The re-edited adjustment's settings when editing began, restored on cancel.
  const std::optional<LayerAdjustment>& adjustmentOriginal() const { return adjustmentOriginal_; }
  void setAdjustmentOriginal(std::optional<LayerAdjustment> value);
  /// The depth model is being prepared for a filter.
  bool preparingDepth() const { return preparingDepth_; }
  void setPreparingDepth(bool value);
  /// The open Color Range edit. Every assignment notifies and runs the idle hook.
  const std::shared_ptr<ColorRangeEdit>& colorRange() const { return colorRange_; }
  void setColorRange(std::shared_ptr<ColorRangeEdit> edit);
  /// The open expand, contract or feather dialog. Every assignment runs the
  /// idle hook.
  const std::optional<SelectionAmountOperation>& selectionAmountOperation() const {
    return selectionAmountOperation_;
  }
  void setSelectionAmountOperation(std::optional<SelectionAmountOperation> operation);
  /// Layer and effect kind whose effect dialog is open.
  const std::optional<LayerEffectSelection>& effectsEditing() const { return effectsEditing_; }
  void setEffectsEditing(std::optional<LayerEffectSelection> selection);
  /// The layer's effects when the effect dialog opened, restored on cancel.
  const std::optional<LayerEffects>& effectsEditingOriginal() const {
    return effectsEditingOriginal_;
  }
  void setEffectsEditingOriginal(std::optional<LayerEffects> effects);
  /// Effect row selected in the layers panel.
  const std::optional<LayerEffectSelection>& effectSelection() const { return effectSelection_; }
  void setEffectSelection(std::optional<LayerEffectSelection> selection);
  /// The open shared colour picker. Notifies on every assignment.
  const std::shared_ptr<ColorPickerState>& colorPicker() const { return colorPicker_; }
  void setColorPicker(std::shared_ptr<ColorPickerState> picker);
  /// Installed while the colour picker edits a colour of a dialog; called
  /// with each new colour.
  std::function<void(const PaletteColor&)> dialogColorChange;
  /// The gradient being placed. Notifies on every assignment.
  const std::shared_ptr<GradientEdit>& gradientEdit() const { return gradientEdit_; }
  void setGradientEdit(std::shared_ptr<GradientEdit> edit);
  /// The running paint stroke.
  std::shared_ptr<BrushStroke> brushStroke;
  /// The running smudge or liquify stroke.
  std::shared_ptr<WarpStroke> warpStroke;
  /// End of the last stroke with its layer and target, for Shift-click lines.
  struct BrushPoint {
    QPointF point;
    QUuid layerID;
    bool mask = false;
  };
  std::optional<BrushPoint> lastBrushPoint;
  /// Smoothed and raw pointer positions of the running stroke.
  std::optional<QPointF> brushAnchor;
  std::optional<QPointF> brushPointer;
  /// Last pointer pressure.
  double brushPressure = 1;
  /// Counter that commands increase to make the canvas redraw what is not
  /// otherwise observed.
  int brushRevision() const { return brushRevision_; }
  void setBrushRevision(int revision);
  /// Message of a refused or failed paint action, or of another command
  /// without an alert of its own.
  const std::optional<QString>& brushError() const { return brushError_; }
  void setBrushError(std::optional<QString> message);
  /// The lasso outline being drawn. Notifies on every assignment.
  const std::optional<LassoDraft>& lassoDraft() const { return lassoDraft_; }
  void setLassoDraft(std::optional<LassoDraft> draft);
  /// The running move of selected pixels. Notifies on every assignment.
  const std::shared_ptr<PixelMove>& pixelMove() const { return pixelMove_; }
  void setPixelMove(std::shared_ptr<PixelMove> move);
  /// The text being typed on the canvas. Notifies on every assignment; ending
  /// a draft runs the idle hook.
  const std::optional<TextDraft>& textDraft() const { return textDraft_; }
  void setTextDraft(std::optional<TextDraft> draft);
  /// Text style before a font preview, restored when the preview ends.
  std::optional<LayerTextStyle> fontPreviewOriginal;
  /// The shape being dragged out.
  const std::optional<ShapeDraft>& shapeDraft() const { return shapeDraft_; }
  void setShapeDraft(std::optional<ShapeDraft> draft);

signals:
  void levelsChanged();
  void hueSaturationChanged();
  void adjustmentEditingIDChanged();
  void filterEditChanged();
  void adjustmentOriginalChanged();
  void preparingDepthChanged();
  void colorRangeChanged();
  void selectionAmountOperationChanged();
  void effectsEditingChanged();
  void effectsEditingOriginalChanged();
  void effectSelectionChanged();
  void colorPickerChanged();
  void gradientEditChanged();
  void brushRevisionChanged();
  void brushErrorChanged();
  void lassoDraftChanged();
  void pixelMoveChanged();
  void textDraftChanged();
  void shapeDraftChanged();

private:
  std::shared_ptr<LevelsEdit> levels_;
  std::shared_ptr<HueSaturationEdit> hueSaturation_;
  std::optional<QUuid> adjustmentEditingID_;
  std::shared_ptr<FilterEdit> filterEdit_;
  std::optional<LayerAdjustment> adjustmentOriginal_;
  bool preparingDepth_ = false;
  std::shared_ptr<ColorRangeEdit> colorRange_;
  std::optional<SelectionAmountOperation> selectionAmountOperation_;
  std::optional<LayerEffectSelection> effectsEditing_;
  std::optional<LayerEffects> effectsEditingOriginal_;
  std::optional<LayerEffectSelection> effectSelection_;
  std::shared_ptr<ColorPickerState> colorPicker_;
  std::shared_ptr<GradientEdit> gradientEdit_;
  int brushRevision_ = 0;
  std::optional<QString> brushError_;
  std::optional<LassoDraft> lassoDraft_;
  std::shared_ptr<PixelMove> pixelMove_;
  std::optional<TextDraft> textDraft_;
  std::optional<ShapeDraft> shapeDraft_;

  // ---- Copy and paste ----
public:
  /// Pixels copied by the copy command.
  std::optional<PixelClipboard> pixelClipboard;
  /// Layers copied by the copy command.
  std::optional<CopiedLayer> copiedLayer;

  // ---- Import, conversion and camera-raw dialogs ----
public:
  /// Every assignment of these flags and of `importError` runs the idle hook.
  bool isImporting() const { return isImporting_; }
  void setImporting(bool importing);
  bool showsImporter() const { return showsImporter_; }
  void setShowsImporter(bool shows);
  bool showsNewDocument() const { return showsNewDocument_; }
  void setShowsNewDocument(bool shows);
  bool showsConversionSheet() const { return showsConversionSheet_; }
  void setShowsConversionSheet(bool shows);
  bool showsRawDevelop() const { return showsRawDevelop_; }
  void setShowsRawDevelop(bool shows);
  /// Message of a failed import, shown in an alert.
  const std::optional<QString>& importError() const { return importError_; }
  void setImportError(std::optional<QString> message);
  /// Imports waiting to be processed one at a time. Notifies on every assignment.
  const QList<ImportRequest>& pendingImports() const { return pendingImports_; }
  void setPendingImports(QList<ImportRequest> value);
  /// The conversion question on display.
  const std::optional<PSDConversionRequest>& conversionRequest() const {
    return conversionRequest_;
  }
  void setConversionRequest(std::optional<PSDConversionRequest> value);
  /// File and settings shown in the camera-raw develop dialog. Notifies on every assignment.
  const std::optional<RawDevelop>& rawDevelop() const { return rawDevelop_; }
  void setRawDevelop(std::optional<RawDevelop> value);
  /// A camera-raw file is being imported.
  bool rawImporting() const { return rawImporting_; }
  void setRawImporting(bool value);

  /// The caller waiting for the conversion sheet's answer; taken out before
  /// it is called, so it runs at most once.
  std::function<void(bool)> conversionContinuation;
  /// The conversion sheet was cancelled.
  bool conversionCancelled = false;
  /// The import in progress opens the camera-raw filter on its new layer.
  bool rawOpensCameraRaw = false;
  /// The layer on which the camera-raw filter opens after the import.
  std::optional<QUuid> cameraRawAfterImport;
  /// The caller waiting for the develop sheet's answer; taken out before it
  /// is called, so it runs at most once.
  std::function<void(std::optional<RawDevelopSettings>)> rawContinuation;
  /// Installed by the workspace: opens an artboard of a Photoshop document
  /// as a new tab. Holds the workspace weakly.
  std::function<void(std::shared_ptr<const PSDDocument>, QString)> opensArtboard;
  /// Installed by the tab's project controller: exports the layers as files.
  /// Holds the controller weakly.
  std::function<void()> exportsLayers;

signals:
  void isImportingChanged();
  void showsImporterChanged();
  void showsNewDocumentChanged();
  void showsConversionSheetChanged();
  void showsRawDevelopChanged();
  void importErrorChanged();
  void pendingImportsChanged();
  void conversionRequestChanged();
  void rawDevelopChanged();
  void rawImportingChanged();

private:
  bool isImporting_ = false;
  bool showsImporter_ = false;
  bool showsNewDocument_ = false;
  bool showsConversionSheet_ = false;
  bool showsRawDevelop_ = false;
  std::optional<QString> importError_;
  QList<ImportRequest> pendingImports_;
  std::optional<PSDConversionRequest> conversionRequest_;
  std::optional<RawDevelop> rawDevelop_;
  bool rawImporting_ = false;

  // ---- Animated GIF layers ----
public:
  /// Timeline state of each animated layer shown. Notifies on every assignment.
  const QHash<QUuid, GIFLayerTimelineState>& gifTimelinesByLayerID() const {
    return gifTimelinesByLayerID_;
  }
  void setGifTimelinesByLayerID(QHash<QUuid, GIFLayerTimelineState> timelines);
  /// The newest request to load a GIF frame for editing.
  std::optional<QUuid> gifFrameSelectionRequestID;

signals:
  void gifTimelinesByLayerIDChanged();

private:
  QHash<QUuid, GIFLayerTimelineState> gifTimelinesByLayerID_;

  // ---- Active layer and mask-alone view (ActiveLayer.cpp) ----
public:
  /// The user's choice of layer (none for no layer): clears the effect
  /// selection, then, unless a stroke or Levels edit runs or an open text
  /// draft cannot be committed, commits an open transform or gradient when
  /// the layer changes, makes the layer active and selected alone and unfolds
  /// its folders. Refuses silently.
  void activateLayer(std::optional<QUuid> layerID);
  /// The layer whose mask the canvas draws alone instead of the document, or
  /// none: a copy of the active layer showing its displayed frame, while the
  /// mask is selected and viewed alone and the layer has a mask.
  std::optional<ImageLayer> maskAloneImage() const;

  // ---- GIF timelines (GIFTimelines.cpp) ----
  // The frame an animated layer shows is session state, not document state:
  // choosing a frame records no undo step.
public:
  /// The active layer when it is animated and its source has frames.
  std::optional<QUuid> activeAnimatedLayerID() const;
  /// The active layer's frames in play order with their effective delays,
  /// edited frames showing their edited thumbnails.
  std::vector<GIFTimelineFrame> activeGIFFrames() const;
  /// The frame commands and the timeline may change frames.
  bool canEditGIFFrames() const;
  /// The layer's timeline state: the stored one while it still matches the
  /// layer's animation (same source object and geometry, and its frame still
  /// shows the same file frame), else one derived from the layer and not
  /// stored. None for a layer without animation.
  std::optional<GIFLayerTimelineState> gifTimeline(const ImageLayer& layer) const;
  /// The pixels to draw or export for the layer now: the edited pixels of the
  /// selected frame, else the frame shown, else the layer's own asset.
  std::optional<ImportedImage> displayedImage(const ImageLayer& layer) const;
  /// The frame selected in the timeline of the document's layer `layerID`.
  std::optional<int> selectedFrameIndex(const QUuid& layerID) const;
  /// Selects frame `frameIndex` in the layer's timeline when the animation
  /// shows it; loading its pixels is the frame loader's business.
  void selectTimelineFrame(int frameIndex, const ImageLayer& layer);

private:
  /// The active layer when it is `layerID` and animated.
  const ImageLayer* activeAnimatedLayerWithID(const QUuid& layerID) const;
  /// Stores `state` as the timeline state of the layer `layerID`.
  void storeGIFTimeline(const QUuid& layerID, GIFLayerTimelineState state);

  // ---- Undo and redo (SessionUndo.cpp) ----
public:
  /// The modal-state gate of undo and redo: `isIdle` with the absence of a
  /// transform edit in place of the absence of an adjustment re-edit.
  bool canStepHistory() const;
  /// Undo is enabled: a step can be undone between groups, or a gradient
  /// placement is open (Undo then cancels it).
  bool canUndo() const;
  bool canRedo() const;
  /// Cancels an open gradient placement; otherwise undoes one step.
  void undo();
  void redo();
  /// Puts a snapshot of the history into effect: its document and active
  /// layer, keeping the mask selected only when the active layer stayed and
  /// still has a mask, and refitting the view when the document's identity
  /// or size changed. Records nothing.
  void applyHistorySnapshot(const DocumentHistory::Snapshot& snapshot);

  // ---- Viewport and zoom (ViewportZoom.cpp) ----
public:
  /// The View menu's zoom commands, as a dialog with its own zoomable preview
  /// receives them.
  enum class PreviewZoomCommand { zoomIn, zoomOut, fit, actual };

  /// Zoom, pan and fit state of the canvas.
  const CanvasViewport& viewport() const { return viewport_; }
  void setViewport(const CanvasViewport& viewport);
  /// Installed by a dialog with a zoomable preview while it is shown; the
  /// View menu's zoom commands go to it instead of the viewport.
  std::function<void(PreviewZoomCommand)> previewZoom;
  /// Fits the document into the view, enlarging a small one.
  void zoomToFit();
  /// Sets the zoom about `anchor` (view points), or about the view's centre.
  void setZoom(double scale, std::optional<QPointF> anchor = std::nullopt);
  /// Steps one rung of the zoom ladder in (positive) or out (negative).
  void stepZoom(int direction);

signals:
  void viewportChanged();

private:
  /// Changes the viewport in place; always notifies once.
  template <typename Change> void changeViewport(Change&& change) {
    std::forward<Change>(change)(viewport_);
    emit viewportChanged();
  }

  CanvasViewport viewport_;

  // ---- Gradient placement (GradientCommands.cpp) ----
public:
  /// Refreshes the pending gradient after a change of paint or gradient
  /// settings and advances `brushRevision`; nothing without a pending gradient.
  void updateGradientPreview();
  /// Commits the pending gradient.
  void commitGradient();
  /// With a pending gradient, commits it on a later turn of the main event
  /// loop; the caller does not wait.
  void commitGradientLater();
  /// Drops the gradient being placed and redraws.
  void cancelGradient();

  // ---- Deep pixels through edits (DeepPixelCommands.cpp) ----
public:
  /// Gives the layers that had deep pixels in `before` and whose edited
  /// 8-bit pixels now come without them deep pixels carrying the edit,
  /// rewriting `document` in place. Nothing while `convertsToEightBit` is set.
  void foldDeepImagesAfterEdit(const CanvasDocument& before);

  // ---- Layer pixel access and commit (PixelCommit.cpp) ----
  // Every edit that rewrites one layer's pixels keeps `editablePixels` of the
  // layer when it begins, renders its raster (often off the main thread),
  // and stores it with `storePixelEdit`: the edit is dropped when the layer
  // is gone or changed meanwhile, and a failure reaches `brushError`.
public:
  /// The layer as an edit sees it: for an animated layer, the frame its
  /// timeline shows (edited pixels first) in place of its own asset, and the
  /// timeline's frame as the selected frame.
  ImageLayer editablePixels(const ImageLayer& layer) const;
  /// Whether `current`, the layer now in the document, is still the one
  /// `captured` (its `editablePixels` when the edit began) showed: the same
  /// transform, the same shown image object and, for an animated layer, the
  /// same source and shown frame. Opacity, name, visibility and the like do
  /// not count.
  bool isLayerUnchanged(const ImageLayer& current, const ImageLayer& captured) const;
  /// The layer to store for `raster` placed at `placement` with `mask`: a
  /// pixel layer carrying the raster; for an animated layer of the document,
  /// the layer with the raster as the edited pixels of its shown frame,
  /// redrawn into the frame size through the two placements unless it already
  /// fits, without deep pixels. Throws ProjectError::tooLarge when the frame
  /// would exceed the document pixel budget, ExportError::render when a bitmap
  /// cannot be made.
  ImageLayer commitLayerPixels(const ImageLayer& layer, const ImportedImage& raster,
                               const LayerTransform& placement,
                               const std::optional<LayerMask>& mask) const;
  /// Stores an edit of the layer `captured` showed as one step named `name`.
  /// False, storing nothing, when the layer is gone or changed, or when the
  /// commit fails (its message then goes into `brushError`).
  bool storePixelEdit(const ImageLayer& captured, const ImportedImage& raster,
                      const LayerTransform& placement, const std::optional<LayerMask>& mask,
                      const QString& name);

  // ---- GIF frame loading (GIFFrameLoading.cpp) ----
  // One frame load is current at a time: `gifFrameSelectionRequestID` names
  // it, and a decode that finishes after another choice, an edit or a reset
  // is dropped unseen.
public:
  /// Shows frame `frameIndex` of the active animated layer: decodes it on
  /// the shared image importer and, when the layer still fits the result,
  /// makes it the frame the layer's timeline shows. Choosing the frame shown
  /// while nothing loads does nothing. A frame that cannot be read is
  /// reported in `importError`. The future finishes when the load has ended.
  QFuture<void> loadGIFFrame(int frameIndex);
  /// Ends the load `requestID` if it is still the current one.
  void finishGIFFrameLoad(const QUuid& requestID);
  /// Called before an edit takes a layer's pixels: stops its playback and,
  /// for the active layer, abandons a running frame load.
  void prepareGIFFrameForEditing(const QUuid& layerID);
  /// The timeline's play button: inverts playback of the active layer, which
  /// plays only with at least two frames in play order.
  void toggleGIFPlayback(const QUuid& layerID);
  void stopGIFPlayback(const QUuid& layerID);
  /// Forgets every layer's shown frame and ends any load (new canvas,
  /// restored snapshot, cleared document).
  void resetGIFTimelines();

private:
  void showLoadedFrame(const QUuid& layerID, const GIFAnimation& captured, int frameIndex,
                       int sourceFrame, ImportedImage frame);
  void reportUnreadableFrame(const QUuid& requestID, int frameIndex, const QString& message);

  // ---- GIF frame editing (GIFFrameCommands.cpp) ----
public:
  /// "Change GIF Delays" of the active animated layer `layerID`: a valid
  /// timing whose overrides name frames in play, differing from the current.
  void changeGIFDelays(const GIFFrameTiming& timing, const QUuid& layerID);
  /// "Duplicate GIF Frame": shows frame `frameIndex`, then inserts a copy of
  /// it (a fresh frame index showing the same file frame, with its edited
  /// pixels and delay) right after it and selects the copy.
  QFuture<void> duplicateGIFFrame(int frameIndex, const QUuid& layerID);
  /// "Delete GIF Frame(s)": shows the frame that stays selected, then takes
  /// the frames out of play; at least one frame must remain.
  QFuture<void> deleteGIFFrames(const std::set<int>& frameIndices, const QUuid& layerID);

private:
  bool frameCommandMayFinish(const QUuid& layerID, const GIFAnimation& read, int shown) const;
  QFuture<void> finishAfterFrameLoad(const QUuid& layerID, const GIFAnimation& read, int shown,
                                     std::function<void()> finish);
  void replaceAnimatedLayer(const ImageLayer& layer, const QString& name,
                            std::optional<int> selectFrame);
  void finishDuplicate(const QUuid& layerID, const GIFAnimation& read,
                       std::vector<GIFFrameReference> order, size_t position, int newIndex);
  void finishDelete(const QUuid& layerID, const GIFAnimation& read,
                    const std::set<int>& frameIndices, int shown);

  // ---- Bit depth of layers (BitDepthCommands.cpp) ----
public:
  /// The layers "Convert to 16-Bit" and "Convert to 8-Bit" act on, in
  /// document order: pixel and shape layers that are chosen (selected or
  /// active) themselves or through a chosen folder among their first 63
  /// ancestors; never folders, adjustment, text or animated layers. Empty
  /// while a free transform is open, when `canBeginEdit` fails or without a
  /// document.
  QList<ImageLayer> bitDepthTargetLayers() const;
  /// Some target lacks pixels, lacks a deep image or has a half-float one.
  bool canConvertToSixteenBit() const;
  /// Some target has a deep image.
  bool canConvertToEightBit() const;
  /// "Convert to 16-Bit" (true) or "Convert to 8-Bit" (false) of the target
  /// layers as one undo step. To 16 bits: a layer without pixels gets a
  /// transparent deep image covering the canvas, 8-bit pixels get their exact
  /// 16-bit widening (in a new image object, so the step is recorded), and
  /// half-float pixels are clamped to 16 bits. To 8 bits: deep pixels are
  /// brought up to date and reduced, the deep image dropped. Ends an open
  /// opacity drag first. A failure puts its message into `brushError` and
  /// changes nothing.
  void convertBitDepth(bool toSixteenBit);

  // ---- Free transform (TransformCommands.cpp) ----
public:
  /// Ends an open free transform as an undo step of its own ("Transform
  /// Layer", or "Transform Layers" for a group) and clears `transformEdit`;
  /// an open Option-drag duplication (`transformDuplicate`) is cleared and
  /// its edit group closed with it, so both make one step. Also clears the
  /// snap lines, withdraws the blend-mode preview and ends an open opacity
  /// drag. Never refuses; with nothing open it changes no document.
  void commitTransform();
  /// More than one layer is selected, or one is and the active layer is a folder.
  bool hasTransformTargets() const;
  /// With transform targets, the effectively visible non-folder layers with
  /// pixels that are selected or lie inside a selected folder (among their
  /// first 63 ancestors), in array order; otherwise empty.
  QList<ImageLayer> transformTargets() const;
  /// The unturned box around the turned rectangles of the transform targets
  /// (each side at least 1), absent without targets.
  std::optional<LayerTransform> transformTargetBounds() const;
  /// No transform is open, the edit guard holds, and there are transform
  /// targets or an effectively visible active pixel layer.
  bool canBeginTransform() const;

private:
  /// Applies the transform `edit`, already taken out of `transformEdit`.
  void commitTransformEdit(const TransformEdit& edit);

  // ---- Type tool (TextCommands.cpp) ----
public:
  /// Commits the open text draft; false when it cannot be committed.
  bool commitTextDraft();

  // ---- Layer selection and folder expansion (LayerSelectionCommands.cpp) ----
public:
  /// Selects the layers of `layerIDs` that are in the document, making
  /// `preferredActive` active when it is among them (else the lowest of
  /// them), and unfolds the folders around the active layer. Commits an open
  /// text draft, transform and gradient when the selection changes; does
  /// nothing during a brush stroke or when the text draft cannot be committed.
  void selectLayers(QSet<QUuid> layerIDs, std::optional<QUuid> preferredActive);
  /// Adds the layer to the selection and activates it, or takes it out when
  /// another layer stays selected.
  void toggleLayerSelection(const QUuid& layerID);
  /// Unfolds every folder that encloses the active layer.
  void revealActiveLayer();
  /// Folds or unfolds a folder row; folding a folder that holds the active
  /// layer activates the folder first.
  void toggleGroupExpansion(const QUuid& folderID);
  /// Every layer inside `layerID` at any depth in the current document.
  QSet<QUuid> layerIDsWithDescendants(const QUuid& layerID) const;

  // ---- Grouping and moving layers (LayerStackCommands.cpp) ----
public:
  /// "Group Layers": the selected layers go into a new folder, which becomes
  /// active.
  void groupLayers();
  /// "Ungroup Layers": dissolves the active folder; its members become the
  /// selection.
  void ungroupLayers();
  bool canUngroupLayers() const;
  /// Whether `layerID` may move into folder `targetParent` (none: the top level).
  bool canMoveLayer(const QUuid& layerID, const std::optional<QUuid>& targetParent) const;
  /// "Move Layer": moves the layer into `targetParent` directly above
  /// `anchor`, or to the top (bottom with `atBottom`) of its new siblings, and
  /// activates it. False when refused.
  bool moveLayer(const QUuid& layerID, const std::optional<QUuid>& targetParent,
                 const std::optional<QUuid>& anchor, bool atBottom);
  /// Moves the active layer directly above its folder.
  void moveOutOfFolder();

  // ---- Opacity and blend mode (OpacityCommands.cpp) ----
public:
  bool canEditBlendMode() const;
  bool canEditOpacity() const;
  /// Opens the "Layer Opacity" step of a slider drag on the active layer.
  void beginOpacityEdit();
  /// Sets the opacity (clamped to 0…1) of the drag's layer, or as a step of
  /// its own of the active layer; non-finite values are ignored.
  void setActiveLayerOpacity(double opacity);
  /// Closes an open opacity drag.
  void endOpacityEdit();
  /// One "Layer Opacity" step setting every selected layer's opacity.
  void setSelectedLayersOpacity(double opacity);
  /// "Layer Blend Mode" of the active layer.
  void setBlendMode(LayerBlendMode mode);
  /// The next (or previous) of the 24 modes, wrapping around.
  void stepBlendMode(bool forward);
  /// Shows `mode` on the active layer without changing the document, or
  /// withdraws the preview.
  void previewBlendMode(std::optional<LayerBlendMode> mode, std::optional<QUuid> layerID);
  /// The mode every renderer draws `layer` with.
  LayerBlendMode displayedBlendMode(const ImageLayer& layer) const;

  // ---- Flipping layers and the canvas (FlipCommands.cpp) ----
public:
  /// "Flip Horizontal" / "Flip Vertical" of the transform targets about their
  /// common centre, or of the active layer about its own.
  void flipLayers(bool horizontal);
  /// "Flip Canvas Horizontal" / "Flip Canvas Vertical": every layer, mask
  /// placement, the selection and the guides about the canvas centre.
  void flipCanvas(bool horizontal);

  // ---- Align and distribute (AlignCommands.cpp) ----
public:
  bool canArrangeLayers() const;
  void alignLayers(LayerAlignment alignment);
  void distributeLayers(LayerDistribution distribution);
  /// The blocks the selected layers move in; empty without a document, with
  /// an open transform or when the edit guard fails.
  QList<ArrangeUnit> arrangeUnits() const;
  /// The first selected ancestor of `layerID`, at most 64 up.
  std::optional<QUuid>
  nearestSelectedAncestor(const QUuid& layerID,
                          const QHash<QUuid, std::optional<QUuid>>& parentByID) const;
  /// Moves each unit by its offset, rounded to whole pixels, as one step
  /// named `undoName`; nothing when no unit moves, with an open transform or
  /// when the edit guard fails.
  void moveArrangeUnits(const QList<ArrangeUnit>& units, const QList<QPointF>& offsets,
                        const QString& undoName);

  // ---- Layer effects (EffectCommands.cpp) ----
  // Every change of a layer's effects goes through `applyEditedEffects`. The
  // commands are refused silently: a refused command changes nothing. Undo
  // names are the localized "Add %1", "Edit %1", "Copy %1", "Hide %1",
  // "Show %1", "Remove %1" and "Cancel %1" with the effect's title.
public:
  /// The active layer's effects; the empty set without an active layer or
  /// when it has none.
  LayerEffects activeLayerEffects() const;
  /// No free transform is open, `canBeginEdit` holds and the active layer is
  /// a layer with pixels that is not a folder.
  bool canAddEffect() const;
  /// `effectSelection` while it names an effect (shown or hidden) of the
  /// active layer; nothing otherwise.
  std::optional<LayerEffectSelection> validEffectSelection() const;
  /// Adds the effect of `kind` with its defaults to the active layer ("Add"),
  /// unless present, and opens its editor; an editor open on another effect
  /// is cancelled first. Cancel then removes the added effect again.
  void addEffect(LayerEffectKind kind);
  /// Selects the effect row of `kind` on layer `layerID`, making that layer
  /// active and selected alone; with `openEditor` also opens its editor,
  /// cancelling an editor open on another effect.
  void selectEffect(LayerEffectKind kind, const QUuid& layerID, bool openEditor);
  /// Closes the effect editor: OK (`apply`) keeps the edits; Cancel puts the
  /// edited effect back as it was when the editor opened ("Cancel"), the
  /// other effects keeping their current state. A colour pick aimed at an
  /// effect is finished the same way first.
  void endEffectEdit(bool apply);
  /// The one write path: checks every present effect, then writes `effects`
  /// (no effects when empty) into the layer `layerID` (the active layer when
  /// absent) as one undo step named `undoName`. Refused with a transform
  /// open, when `canBeginEdit` fails, for an invalid effect, a missing
  /// layer, a folder or a layer without pixels; records nothing when the
  /// layer already has these effects.
  void applyEditedEffects(const LayerEffects& effects, const std::optional<QUuid>& layerID,
                          const QString& undoName);
  /// Whether `copyEffect` may copy the effect of `kind` from `sourceID` onto
  /// `targetID` (also the test of a drag of an effect row).
  bool canCopyEffect(LayerEffectKind kind, const QUuid& sourceID, const QUuid& targetID) const;
  /// Copies the effect of `kind`, shown or hidden, onto the target layer,
  /// replacing its own ("Copy"), then selects the copied row. An editor open
  /// on the overwritten effect is closed with OK first.
  void copyEffect(LayerEffectKind kind, const QUuid& sourceID, const QUuid& targetID);
  /// Hides a shown effect ("Hide") or shows a hidden one ("Show").
  void toggleEffect(LayerEffectKind kind, const QUuid& layerID);
  /// Removes the selected effect ("Remove"); its editor, when open, closes
  /// without restoring.
  void removeEffect();

  /// The effects of the layer whose editor is open; the empty set when none
  /// is open or the layer or its effects are gone.
  LayerEffects effectEditTarget() const;
  // Parameter edits of the open editor's effect, each one "Edit" step. A
  // setter writes its own effect's field (opacities are given in percent),
  // only when the layer has the edited effect; out-of-range values are
  // refused by `applyEditedEffects`.
  void setStrokeSize(double value);
  void setStrokeOpacity(double percent);
  void setStrokeInside(bool inside);
  void setShadowOpacity(double percent);
  void setShadowAngle(double value);
  void setShadowDistance(double value);
  void setShadowBlur(double value);
  void setColorOverlayOpacity(double percent);
  void setInnerShadowOpacity(double percent);
  void setInnerShadowAngle(double value);
  void setInnerShadowDistance(double value);
  void setInnerShadowBlur(double value);
  void setOuterGlowSize(double value);
  void setOuterGlowOpacity(double percent);
  void setInnerGlowSize(double value);
  void setInnerGlowOpacity(double percent);
  /// Writes the colour of the effect of `kind` as given.
  void setEffectColor(LayerEffectKind kind, double red, double green, double blue);
  /// Writes the picker's colour, each channel rounded to a multiple of 1/255,
  /// into the effect of `kind`.
  void setEffectColorFromPicker(const ColorPickerState& picker, LayerEffectKind kind);

  // ---- Colour picker (EffectCommands.cpp) ----
public:
  /// Closes the open colour picker. For an effect colour it writes the chosen
  /// colour rounded to 1/255 (`apply`) or the colour the picker started from
  /// into the effect (`setEffectColor`). Nothing without an open picker.
  void finishColorPicker(bool apply);
};

template <typename T> bool EditorSession::assign(T& field, T value) {
  if (field == value)
    return false;
  field = std::move(value);
  return true;
}

template <typename Change> void EditorSession::modifyDocument(Change&& change) {
  assert(document_ && "modifyDocument needs an open document");
  assert(history_->depth() > 0 && "the document changes only inside an edit group");
  if (!document_)
    return;
  // Work on a copy (layers share their storage until changed) so a change
  // that throws leaves the document as it was.
  CanvasDocument changed = *document_;
  std::forward<Change>(change)(changed);
  *document_ = std::move(changed);
  emit documentChanged();
}

template <typename Change> void EditorSession::editDocument(const QString& name, Change&& change) {
  beginEdit(name);
  struct Closer {
    EditorSession* session;
    ~Closer() { session->endEdit(); }
  } closer{this};
  modifyDocument(std::forward<Change>(change));
}

} // namespace velmora
