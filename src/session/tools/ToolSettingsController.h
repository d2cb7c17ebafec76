// ToolSettingsController: the active tool and the tool and view settings of a session.
#pragma once

#include "kernels/retouch/SpotHealingMode.h"
#include "model/document/CanvasDocument.h"
#include "model/shapes/ShapeKind.h"
#include "model/shapes/ShapeLineCap.h"
#include "model/shapes/ShapeLineStyle.h"
#include "model/text/LayerTextStyle.h"
#include "model/tools/BrushSettings.h"
#include "model/tools/BrushToolMode.h"
#include "model/tools/GradientSettings.h"
#include "model/tools/NavigationTool.h"
#include "model/tools/PaletteColor.h"
#include "session/adjustments/HueSampleMode.h"
#include "session/color/PaintColors.h"
#include "session/paint/BlurToolMode.h"
#include "session/paint/BrushTip.h"
#include "session/paint/CloneSettings.h"
#include "session/selection/LassoKind.h"
#include "session/selection/ObjectSelectionSettings.h"
#include "session/selection/SelectionMode.h"
#include "session/selection/SelectionOptions.h"
#include "session/selection/WandMode.h"
#include "session/selection/WandSettings.h"
#include "session/view/GridAppearance.h"
#include "session/view/LayoutGrid.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <map>
#include <optional>

namespace velmora {

class CanvasFeedback;
class LayerChoice;
class OpenEdits;
class ProjectBusy;
class SessionCore;
class TextDraftController;
class ToolPreferences;
struct PersistedToolSettings;

/// The tool the canvas works with, the options of every tool and the guide,
/// grid and snapping settings of the view. Main thread only.
///
/// The settings kept in the user's preferences (automatic layer pick,
/// transform controls, grid, guides, snapping, guide lock) start as the
/// session read them when it was made; every assignment of one writes it
/// back, changed or not.
class ToolSettingsController : public QObject, public PaintColors, public SelectionOptions {
  Q_OBJECT

public:
  ToolSettingsController(SessionCore& core, ProjectBusy& busy, OpenEdits& opens,
                         CanvasFeedback& feedback, LayerChoice& layers, TextDraftController& texts,
                         ToolPreferences& preferences, const PersistedToolSettings& persisted,
                         QObject* parent = nullptr);

  // ---- Tools ----
  /// The active tool. A direct assignment only stores it; the user's
  /// switches go through `selectTool`.
  NavigationTool tool() const { return tool_; }
  void setTool(NavigationTool value);
  /// Switches to `requested` as the user does. A different tool first gets
  /// an open text draft committed (a refused commit keeps the old tool).
  /// Nothing more happens while the project is busy, a stroke runs or Levels
  /// is open. Otherwise a different tool commits the free transform, drops
  /// the crop rectangle, the lasso and shape drafts and commits a pending
  /// gradient on a later turn of the event loop; the tips of the painting
  /// tool groups are exchanged through `parkedBrushTips`; and the crop tool,
  /// without a crop rectangle, starts one around the selection (or the whole
  /// canvas). Refusals are silent.
  void selectTool(NavigationTool requested);
  /// Steps the current tool's mode: marquee and lasso kind, wand, brush,
  /// spot-healing and blur modes, the clone stamp's all-layers sampling, the
  /// gradient shape and the shape kind. Nothing while the project is busy or
  /// a stroke runs, nor for tools without modes.
  void cycleToolMode();
  /// Drops the lasso draft; rectangle becomes ellipse, anything else rectangle.
  void cycleMarqueeKind();
  /// Drops the lasso draft; freehand becomes polygonal, anything else freehand.
  void cycleLassoKind();
  /// Drops the shape draft; rectangle, ellipse, line, rectangle.
  void cycleShapeKind();
  /// The icon to show for `tool` in this session: "eraser" for the brush in
  /// erase mode, else the tool's own symbol.
  QString toolSymbolName(NavigationTool tool) const;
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
  const PaletteColor& backgroundColor() const override { return backgroundColor_; }
  void setBackgroundColor(PaletteColor value);

  // ---- The painting colours ----
  // The foreground colour is the colour of `brushSettings`; while a mask is
  // the paint target the two colours are white and black, opposite to each
  // other, as `maskPaintWhite` says, and the stored RGB pair is left alone.
  // `setPaletteColor`, `swapColors` and `resetColors` do nothing while the
  // project is busy or a brush stroke runs; their refusals are silent.
  /// The colour a swatch shows and painting uses: with a mask selected white
  /// when `maskPaintWhite` differs from `background`, else black; otherwise
  /// the background colour or the foreground colour.
  PaletteColor paletteColor(bool background) const;
  /// Writes the foreground colour into `brushSettings` as given, unguarded.
  void setBrushColor(const PaletteColor& color);
  /// Sets the foreground or background colour as given (no rounding). With a
  /// mask selected only `maskPaintWhite` changes: the chosen swatch becomes
  /// white exactly for pure white (1, 1, 1), black for any other colour.
  /// With the type tool and a text draft, a new foreground colour also
  /// colours the draft's selected text.
  void setPaletteColor(bool background, const PaletteColor& color);
  /// Exchanges the two colours (X); with a mask selected inverts `maskPaintWhite`.
  void swapColors();
  /// Black foreground and white background (D); with a mask selected
  /// `maskPaintWhite` becomes false, which means the same.
  void resetColors();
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
  bool selectionAntialiased() const override { return selectionAntialiased_; }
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

  // ---- Guides, grid and snapping ----
  /// Guides are shown.
  bool guidesOn() const { return guidesOn_; }
  void setGuidesOn(bool value);
  /// Shows or hides the guides; showing them also brings them back from
  /// behind the hidden canvas extras.
  void setGuidesVisible(bool visible);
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
  /// Snapping as a whole. Every assignment asks an installed canvas view to
  /// refresh; switching it off also drops the snap lines shown.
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

private:
  /// The crop rectangle a newly chosen crop tool starts with.
  QRectF defaultCropRect(const CanvasDocument& document) const;

  /// Stores a persisted flag, writes it under "tool." + `name`, and
  /// notifies with `changed` when the value differed.
  void assignPersisted(bool& field, bool value, const char* name,
                       void (ToolSettingsController::*changed)());

  SessionCore& core_;
  ProjectBusy& busy_;
  OpenEdits& opens_;
  CanvasFeedback& feedback_;
  LayerChoice& layers_;
  TextDraftController& texts_;
  ToolPreferences& preferences_;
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
};

} // namespace velmora
