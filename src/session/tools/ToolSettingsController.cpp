// The tool and view settings of a session and their change handlers.
#include "session/tools/ToolSettingsController.h"

#include "model/transform/CropRect.h"
#include "session/core/Assign.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/ProjectBusy.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolPreferences.h"

#include <cmath>

namespace velmora {

namespace {

/// The group whose tip a painting tool uses: 1 for the clone stamp, 2 for
/// the blur tool, 0 for every other tool.
int brushTipGroup(NavigationTool tool) {
  // The numbers are the keys of parkedBrushTips. Tools that do not paint share group 0 with the
  // brush, so going from brush to crop keeps the tip, while going from clone stamp to crop changes
  // groups.
  switch (tool) {
  case NavigationTool::cloneStamp:
    return 1;
  case NavigationTool::blur:
    return 2;
  default:
    return 0;
  }
}

/// The smallest rectangle with whole-number edges that holds `rect`.
QRectF integralRect(const QRectF& rect) {
  // The edges are rounded, not the size: a span from 10.3 to 20.6 becomes 10 to 21, width 11.
  // Rounding origin and width separately could cut off the far edge.
  const double left = std::floor(rect.left()), top = std::floor(rect.top());
  return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

/// The value after `value` in an enumeration of `count` cases, wrapping.
template <typename Enum> Enum nextCase(Enum value, int count) {
  // With a count of 3 the values run 0, 1, 2, 0. The cases must be numbered from 0 without gaps,
  // and a caller's count must grow with its enumeration.
  return Enum((int(value) + 1) % count);
}

} // namespace

// The persisted values go straight into the members rather than through the setters, so starting a
// session writes nothing back and emits nothing.
ToolSettingsController::ToolSettingsController(SessionCore& core, ProjectBusy& busy,
                                               OpenEdits& opens, CanvasFeedback& feedback,
                                               LayerChoice& layers, TextDraftController& texts,
                                               ToolPreferences& preferences,
                                               const PersistedToolSettings& persisted,
                                               QObject* parent)
    : QObject(parent), core_(core), busy_(busy), opens_(opens), feedback_(feedback),
      layers_(layers), texts_(texts), preferences_(preferences),
      showsTransformControls_(persisted.showsTransformControls),
      transformAutoSelect_(persisted.transformAutoSelect), guidesOn_(persisted.guidesOn),
      locksGuides_(persisted.locksGuides), showsGrid_(persisted.showsGrid),
      layoutGrid_(persisted.layoutGrid), gridAppearance_(persisted.gridAppearance),
      snapEnabled_(persisted.snapEnabled), snapToGuides_(persisted.snapToGuides),
      snapToGrid_(persisted.snapToGrid), snapToLayers_(persisted.snapToLayers),
      snapToDocumentBounds_(persisted.snapToDocumentBounds) {}

// Writes the preference even when the value is unchanged, but signals only a real change. The
// signal comes after the write, so a slot that reads the preferences finds the new value. `name`
// is given without the "tool." prefix, which ToolPreferences adds.
void ToolSettingsController::assignPersisted(bool& field, bool value, const char* name,
                                             void (ToolSettingsController::*changed)()) {
  const bool differs = assignChanged(field, value);
  preferences_.writeBool(QLatin1String(name), value);
  if (differs)
    emit(this->*changed)();
}

// Changes the current tool and nothing else. Settling open edits, exchanging brush tips and
// starting a crop are done by selectTool().
void ToolSettingsController::setTool(NavigationTool value) {
  if (assignChanged(tool_, value))
    emit toolChanged();
}

// The selection's bounds, rounded outward and clipped to the canvas; the whole canvas when there
// is no usable selection. On a canvas 100 wide, bounds from 90.5 to 120 round to 90 to 120 and are
// clipped to 90 to 100. A result that isValidCropRect() rejects also gives the whole canvas.
QRectF ToolSettingsController::defaultCropRect(const CanvasDocument& document) const {
  const QRectF canvas(0, 0, document.width, document.height);
  if (!document.selection || document.selection->path.isEmpty())
    return canvas;
  const QRectF bounds = document.selection->path.boundingRect();
  if (bounds.isNull() || bounds.isEmpty())
    return canvas;
  const QRectF cropped = integralRect(bounds).intersected(canvas);
  return isValidCropRect(cropped) ? cropped : canvas;
}

void ToolSettingsController::selectTool(NavigationTool requested) {
  // Choosing the current tool again is not a no-op: it skips the steps that settle edits, but
  // choosing crop again still starts a crop rectangle when none is open.
  const bool switches = requested != tool_;
  // A draft that cannot be committed stays open and keeps its tool. This comes before the busy
  // test, so the text may be committed even when the switch is then refused.
  if (switches && opens_.hasTextDraft() && !opens_.commitTextDraft())
    return;
  if (busy_.isProjectBusy() || opens_.isStrokeRunning() || opens_.isLevelsOpen())
    return;
  if (switches) {
    // The old tool's edits are settled while tool_ still names that tool: the transform and
    // gradient are committed, the crop rectangle and the lasso and shape drafts are dropped.
    opens_.commitTransform();
    opens_.clearCropRect();
    if (opens_.hasGradient())
      opens_.commitGradientLater();
    opens_.clearLassoDraft();
    opens_.cancelShapeDraft();
  }

  // Must be read before setTool() below, while tool_ is still the tool being left.
  const int oldGroup = brushTipGroup(tool_);
  const int newGroup = brushTipGroup(requested);
  if (oldGroup != newGroup) {
    // Tips are exchanged only when the group being entered has one parked; otherwise the current
    // tip carries over and nothing is parked.
    if (const auto parked = parkedBrushTips.find(newGroup); parked != parkedBrushTips.end()) {
      // Copied first because the assignment below may insert an entry, which in some containers
      // invalidates `parked`.
      const BrushTip incoming = parked->second;
      parkedBrushTips[oldGroup] =
          BrushTip{brushSettings_.diameter, brushSettings_.hardness, brushSettings_.opacity};
      // Only diameter, hardness and opacity belong to a group; the colour and the other brush
      // settings are shared. Going from a brush of diameter 40 to a clone stamp parked at 20 parks
      // 40 under group 0 and makes the diameter 20.
      BrushSettings settings = brushSettings_;
      settings.diameter = incoming.diameter;
      settings.hardness = incoming.hardness;
      settings.opacity = incoming.opacity;
      setBrushSettings(std::move(settings));
    }
  }

  // Comes after the tip exchange, so slots on toolChanged() already see the new tool's brush
  // settings.
  if (switches)
    setTool(requested);
  // Brush tips are drawn by the CPU coverage kernels, which need no set-up.
  if (requested != NavigationTool::crop || opens_.hasCropRect())
    return;
  const std::optional<CanvasDocument>& document = core_.document();
  // Without a document the crop tool is still selected, only without a rectangle.
  if (!document)
    return;
  opens_.startCrop(defaultCropRect(*document));
}

void ToolSettingsController::cycleMarqueeKind() {
  // Marquee and lasso share one draft. It is cleared before the kind changes, so a draft begun in
  // one kind is never continued in the other.
  opens_.clearLassoDraft();
  setMarqueeKind(marqueeKind_ == LassoKind::rectangle ? LassoKind::ellipse : LassoKind::rectangle);
}

void ToolSettingsController::cycleLassoKind() {
  opens_.clearLassoDraft();
  setLassoKind(lassoKind_ == LassoKind::freehand ? LassoKind::polygonal : LassoKind::freehand);
}

void ToolSettingsController::cycleShapeKind() {
  // Dropped first, so a shape half dragged out does not change kind midway.
  opens_.cancelShapeDraft();
  setShapeKind(nextCase(shapeKind_, 3));
}

// Steps the current tool to its next mode and does nothing for a tool without one. It is refused
// during a stroke, which would otherwise change mode partway.
void ToolSettingsController::cycleToolMode() {
  if (busy_.isProjectBusy() || opens_.isStrokeRunning())
    return;
  switch (tool_) {
  case NavigationTool::marquee:
    cycleMarqueeKind();
    break;
  case NavigationTool::lasso:
    cycleLassoKind();
    break;
  case NavigationTool::wand:
    setWandMode(nextCase(wandMode_, 2));
    break;
  case NavigationTool::brush:
    setBrushMode(nextCase(brushMode_, 2));
    break;
  case NavigationTool::spotHealing:
    setSpotHealingMode(nextCase(spotHealingMode_, 3));
    break;
  // The clone stamp has no mode enumeration, so the step toggles sampling from all layers. The
  // settings are changed in a copy and passed to the setter, which needs the old value to detect a
  // change.
  case NavigationTool::cloneStamp: {
    CloneSettings settings = cloneSettings_;
    settings.sampleAllLayers = !settings.sampleAllLayers;
    setCloneSettings(std::move(settings));
    break;
  }
  case NavigationTool::blur:
    setBlurMode(nextCase(blurMode_, 3));
    break;
  case NavigationTool::gradient: {
    GradientSettings settings = gradientSettings_;
    settings.shape = settings.shape == GradientSettings::Shape::linear
                         ? GradientSettings::Shape::radial
                         : GradientSettings::Shape::linear;
    setGradientSettings(std::move(settings));
    break;
  }
  case NavigationTool::shape:
    cycleShapeKind();
    break;
  default:
    break;
  }
}

QString ToolSettingsController::toolSymbolName(NavigationTool tool) const {
  // The result depends on the brush mode as well as the tool, so whoever shows it must ask again
  // after brushModeChanged().
  return toolSymbol(tool, brushMode_);
}

// Unlike most setters here, this one signals on every call, even for equal settings. The
// foreground colour is part of these settings, so the gradient preview is updated too, before the
// signal.
void ToolSettingsController::setBrushSettings(BrushSettings value) {
  brushSettings_ = std::move(value);
  opens_.updateGradientPreview();
  emit brushSettingsChanged();
}

void ToolSettingsController::setBrushMode(BrushToolMode value) {
  if (assignChanged(brushMode_, value))
    emit brushModeChanged();
}

void ToolSettingsController::setSpotHealingMode(SpotHealingMode value) {
  if (assignChanged(spotHealingMode_, value))
    emit spotHealingModeChanged();
}

void ToolSettingsController::setBlurMode(BlurToolMode value) {
  if (assignChanged(blurMode_, value))
    emit blurModeChanged();
}

void ToolSettingsController::setCloneSource(std::optional<QPointF> value) {
  if (assignChanged(cloneSource_, std::move(value)))
    emit cloneSourceChanged();
}

void ToolSettingsController::setCloneSettings(CloneSettings value) {
  if (assignChanged(cloneSettings_, std::move(value)))
    emit cloneSettingsChanged();
}

void ToolSettingsController::setMaskPaintWhite(bool value) {
  // The preview is updated even when the value is unchanged; only the signal depends on a change.
  const bool changed = assignChanged(maskPaintWhite_, value);
  opens_.updateGradientPreview();
  if (changed)
    emit maskPaintWhiteChanged();
}

void ToolSettingsController::setBackgroundColor(PaletteColor value) {
  const bool changed = assignChanged(backgroundColor_, std::move(value));
  opens_.updateGradientPreview();
  if (changed)
    emit backgroundColorChanged();
}

// ---- The painting colours ----

PaletteColor ToolSettingsController::paletteColor(bool background) const {
  // On a mask the two colours are always white and black, in an order set by one flag. With
  // maskPaintWhite_ true, the foreground (`background` false) is white and the background black;
  // with it false they trade places.
  if (layers_.isMaskSelected())
    return maskPaintWhite_ != background ? PaletteColor{1, 1, 1} : PaletteColor{0, 0, 0};
  if (background)
    return backgroundColor_;
  return {brushSettings_.red, brushSettings_.green, brushSettings_.blue};
}

void ToolSettingsController::setBrushColor(const PaletteColor& color) {
  // Starts from the current settings so that the tip and everything else but the colour is kept.
  BrushSettings settings = brushSettings_;
  settings.red = color.red;
  settings.green = color.green;
  settings.blue = color.blue;
  setBrushSettings(std::move(settings));
}

void ToolSettingsController::setPaletteColor(bool background, const PaletteColor& color) {
  if (busy_.isProjectBusy() || opens_.isBrushStrokeRunning())
    return;
  if (layers_.isMaskSelected()) {
    // Only exact white counts as white; any other colour counts as black. Grey as foreground
    // therefore paints black, and grey as background makes the background black and so the
    // foreground white.
    const bool white = color == PaletteColor{1, 1, 1};
    setMaskPaintWhite(background ? !white : white);
    return;
  }
  if (background) {
    setBackgroundColor(color);
    return;
  }
  setBrushColor(color);
  // Picking a foreground colour while typing colours the selected text.
  if (tool_ == NavigationTool::type)
    if (const std::optional<TextDraft>& draft = texts_.textDraft())
      texts_.setTextColor(draft->selection, color);
}

void ToolSettingsController::swapColors() {
  if (busy_.isProjectBusy() || opens_.isBrushStrokeRunning())
    return;
  if (layers_.isMaskSelected()) {
    // A flip always changes the value, so the signal needs no comparison.
    maskPaintWhite_ = !maskPaintWhite_;
    opens_.updateGradientPreview();
    emit maskPaintWhiteChanged();
    return;
  }
  // Saved before the next line overwrites it: with red over blue, the foreground becomes blue and
  // the background then takes the saved red. As the foreground goes through setPaletteColor(),
  // swapping while typing also recolours the selected text.
  const PaletteColor foreground = paletteColor(false);
  setPaletteColor(false, backgroundColor_);
  setBackgroundColor(foreground);
}

void ToolSettingsController::resetColors() {
  if (busy_.isProjectBusy() || opens_.isBrushStrokeRunning())
    return;
  if (layers_.isMaskSelected()) {
    // False means a black foreground on a white background, the same pair that is set below when
    // no mask is selected.
    setMaskPaintWhite(false);
    return;
  }
  setPaletteColor(false, PaletteColor{0, 0, 0});
  setBackgroundColor(PaletteColor{1, 1, 1});
}

void ToolSettingsController::setGradientSettings(GradientSettings value) {
  const bool changed = assignChanged(gradientSettings_, std::move(value));
  opens_.updateGradientPreview();
  if (changed)
    emit gradientSettingsChanged();
}

// From here down to setHueTargeting() the setters follow one pattern: they signal only a real
// change and write no preference. Setting an equal value does nothing, so a control that echoes
// the value back starts no loop.
void ToolSettingsController::setLassoKind(LassoKind value) {
  if (assignChanged(lassoKind_, value))
    emit lassoKindChanged();
}

void ToolSettingsController::setMarqueeKind(LassoKind value) {
  if (assignChanged(marqueeKind_, value))
    emit marqueeKindChanged();
}

void ToolSettingsController::setSelectionModeChoice(SelectionMode value) {
  if (assignChanged(selectionModeChoice_, value))
    emit selectionModeChoiceChanged();
}

void ToolSettingsController::setHeldSelectionMode(std::optional<SelectionMode> value) {
  if (assignChanged(heldSelectionMode_, std::move(value)))
    emit heldSelectionModeChanged();
}

void ToolSettingsController::setSelectionAntialiased(bool value) {
  if (assignChanged(selectionAntialiased_, value))
    emit selectionAntialiasedChanged();
}

void ToolSettingsController::setWandMode(WandMode value) {
  if (assignChanged(wandMode_, value))
    emit wandModeChanged();
}

void ToolSettingsController::setWandSettings(WandSettings value) {
  if (assignChanged(wandSettings_, std::move(value)))
    emit wandSettingsChanged();
}

void ToolSettingsController::setObjectSelectionSettings(ObjectSelectionSettings value) {
  if (assignChanged(objectSelectionSettings_, std::move(value)))
    emit objectSelectionSettingsChanged();
}

void ToolSettingsController::setSelectionFeatherAmount(int value) {
  if (assignChanged(selectionFeatherAmount_, value))
    emit selectionFeatherAmountChanged();
}

void ToolSettingsController::setSelectionExpandAmount(int value) {
  if (assignChanged(selectionExpandAmount_, value))
    emit selectionExpandAmountChanged();
}

void ToolSettingsController::setSelectionContractAmount(int value) {
  if (assignChanged(selectionContractAmount_, value))
    emit selectionContractAmountChanged();
}

void ToolSettingsController::setTextDefaults(LayerTextStyle value) {
  if (assignChanged(textDefaults_, std::move(value)))
    emit textDefaultsChanged();
}

void ToolSettingsController::setShapeKind(ShapeKind value) {
  if (assignChanged(shapeKind_, value))
    emit shapeKindChanged();
}

// Takes the radius as given; any limit has to be applied by the caller.
void ToolSettingsController::setShapeCornerRadius(double value) {
  if (assignChanged(shapeCornerRadius_, value))
    emit shapeCornerRadiusChanged();
}

void ToolSettingsController::setShapeSmoothing(bool value) {
  if (assignChanged(shapeSmoothing_, value))
    emit shapeSmoothingChanged();
}

void ToolSettingsController::setShapeLineWidth(double value) {
  if (assignChanged(shapeLineWidth_, value))
    emit shapeLineWidthChanged();
}

void ToolSettingsController::setShapeLineStyle(ShapeLineStyle value) {
  if (assignChanged(shapeLineStyle_, value))
    emit shapeLineStyleChanged();
}

void ToolSettingsController::setShapeLineCap(ShapeLineCap value) {
  if (assignChanged(shapeLineCap_, value))
    emit shapeLineCapChanged();
}

void ToolSettingsController::setHueSampleMode(std::optional<HueSampleMode> value) {
  if (assignChanged(hueSampleMode_, std::move(value)))
    emit hueSampleModeChanged();
}

void ToolSettingsController::setHueTargeting(bool value) {
  if (assignChanged(hueTargeting_, value))
    emit hueTargetingChanged();
}

void ToolSettingsController::setShowsTransformControls(bool value) {
  // The key must be the one ToolPreferences::read() looks up, which differs from the member's
  // name; a mismatch would lose the choice at the next start.
  assignPersisted(showsTransformControls_, value, "transformControls",
                  &ToolSettingsController::showsTransformControlsChanged);
}

void ToolSettingsController::setTransformAutoSelect(bool value) {
  assignPersisted(transformAutoSelect_, value, "autoSelect",
                  &ToolSettingsController::transformAutoSelectChanged);
}

// Not written to the preferences, unlike the two settings above.
void ToolSettingsController::setLocksTransformRatio(bool value) {
  if (assignChanged(locksTransformRatio_, value))
    emit locksTransformRatioChanged();
}

void ToolSettingsController::setGuidesOn(bool value) {
  assignPersisted(guidesOn_, value, "guides", &ToolSettingsController::guidesOnChanged);
}

// An explicit choice also lifts the separate hiding by extrasHideGuides_, which would otherwise
// remain set after guides are turned on.
void ToolSettingsController::setGuidesVisible(bool visible) {
  setGuidesOn(visible);
  setExtrasHideGuides(false);
}

// Kept apart from guidesOn_ and not written, so hiding guides this way leaves the stored "guides"
// choice alone.
void ToolSettingsController::setExtrasHideGuides(bool value) {
  if (assignChanged(extrasHideGuides_, value))
    emit extrasHideGuidesChanged();
}

void ToolSettingsController::setLocksGuides(bool value) {
  assignPersisted(locksGuides_, value, "lockGuides", &ToolSettingsController::locksGuidesChanged);
}

void ToolSettingsController::setShowsGrid(bool value) {
  assignPersisted(showsGrid_, value, "grid", &ToolSettingsController::showsGridChanged);
}

void ToolSettingsController::setLayoutGrid(LayoutGrid value) {
  const bool changed = assignChanged(layoutGrid_, std::move(value));
  // Writes the member, because `value` has been moved from by now.
  preferences_.writeLayoutGrid(layoutGrid_);
  if (changed)
    emit layoutGridChanged();
}

void ToolSettingsController::setGridAppearance(GridAppearance value) {
  const bool changed = assignChanged(gridAppearance_, std::move(value));
  preferences_.writeGridAppearance(gridAppearance_);
  if (changed)
    emit gridAppearanceChanged();
}

// Does by hand what assignPersisted() does, because the snap guides and the canvas have to be
// brought up to date between the write and the signal.
void ToolSettingsController::setSnapEnabled(bool value) {
  const bool changed = assignChanged(snapEnabled_, value);
  preferences_.writeBool(QStringLiteral("snap"), value);
  if (!value)
    opens_.clearSnapGuides();
  // Runs on every call, after any guides are cleared, so that the refreshed preview no longer has
  // them.
  feedback_.refreshCanvasPreview();
  if (changed)
    emit snapEnabledChanged();
}

// The snap targets are stored independently of the main switch: turning snapping off leaves them
// as they are, and turning it on again brings back the same choice.
void ToolSettingsController::setSnapToGuides(bool value) {
  assignPersisted(snapToGuides_, value, "snapGuides", &ToolSettingsController::snapToGuidesChanged);
}

void ToolSettingsController::setSnapToGrid(bool value) {
  assignPersisted(snapToGrid_, value, "snapGrid", &ToolSettingsController::snapToGridChanged);
}

void ToolSettingsController::setSnapToLayers(bool value) {
  assignPersisted(snapToLayers_, value, "snapLayers", &ToolSettingsController::snapToLayersChanged);
}

void ToolSettingsController::setSnapToDocumentBounds(bool value) {
  assignPersisted(snapToDocumentBounds_, value, "snapBounds",
                  &ToolSettingsController::snapToDocumentBoundsChanged);
}

} // namespace velmora
