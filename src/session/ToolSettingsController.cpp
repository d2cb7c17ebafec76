// The tool and view settings of a session and their change handlers.
#include "session/ToolSettingsController.h"

#include "session/Assign.h"
#include "session/OpenEdits.h"

namespace velmora {

// Keeps the tool and view settings of a session and tells listeners when they change. Each setter
// stores the value first and emits afterwards, so a slot reading the setting back gets the new
// one. Apart from the brush settings, which notify on every assignment, a signal is sent only when
// the value changed. Settings that bear on a pending gradient also ask `opens_` to refresh its
// preview, between the store and the signal. `opens_` is a reference and must outlive this object.
ToolSettingsController::ToolSettingsController(OpenEdits& opens, QObject* parent)
    : QObject(parent), opens_(opens) {}

void ToolSettingsController::setTool(NavigationTool value) {
  if (assignChanged(tool_, value))
    emit toolChanged();
}

// There is no comparison here, so assigning equal settings still refreshes the preview and
// notifies; a slot that writes the settings back unconditionally would therefore loop.
void ToolSettingsController::setBrushSettings(BrushSettings value) {
  brushSettings_ = std::move(value);
  // Must follow the store, so that a redraw reads the new brush.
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

// An absent value clears the source, and going from a point to none counts as a change.
void ToolSettingsController::setCloneSource(std::optional<QPointF> value) {
  if (assignChanged(cloneSource_, std::move(value)))
    emit cloneSourceChanged();
}

void ToolSettingsController::setCloneSettings(CloneSettings value) {
  if (assignChanged(cloneSettings_, std::move(value)))
    emit cloneSettingsChanged();
}

void ToolSettingsController::setMaskPaintWhite(bool value) {
  const bool changed = assignChanged(maskPaintWhite_, value);
  // Called even when the value is unchanged. The session's updateGradientPreview raises the brush
  // revision only while a gradient edit is pending, so at other times the call does nothing.
  opens_.updateGradientPreview();
  if (changed)
    emit maskPaintWhiteChanged();
}

void ToolSettingsController::setBackgroundColor(PaletteColor value) {
  // The result is kept rather than tested at once, because the preview refresh has to come between
  // the store and the signal.
  const bool changed = assignChanged(backgroundColor_, std::move(value));
  opens_.updateGradientPreview();
  if (changed)
    emit backgroundColorChanged();
}

void ToolSettingsController::setGradientSettings(GradientSettings value) {
  const bool changed = assignChanged(gradientSettings_, std::move(value));
  // Dragging a gradient setting during a pending gradient thus raises the brush revision once per
  // call, repeated values included.
  opens_.updateGradientPreview();
  if (changed)
    emit gradientSettingsChanged();
}

void ToolSettingsController::setLassoKind(LassoKind value) {
  if (assignChanged(lassoKind_, value))
    emit lassoKindChanged();
}

// Shares the LassoKind type with the lasso but has its own field and signal, so changing one tool
// leaves the other as it was.
void ToolSettingsController::setMarqueeKind(LassoKind value) {
  if (assignChanged(marqueeKind_, value))
    emit marqueeKindChanged();
}

void ToolSettingsController::setSelectionModeChoice(SelectionMode value) {
  if (assignChanged(selectionModeChoice_, value))
    emit selectionModeChoiceChanged();
}

// Kept apart from `selectionModeChoice_`: setting or clearing the held mode never overwrites the
// chosen one, which is still there once the held mode is empty.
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

// This amount and the expand and contract amounts below are only stored; no selection is altered
// here, and the number is kept as given without a range check.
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

// Changes the stored defaults alone; neither a text layer nor an open text draft is touched.
void ToolSettingsController::setTextDefaults(LayerTextStyle value) {
  if (assignChanged(textDefaults_, std::move(value)))
    emit textDefaultsChanged();
}

void ToolSettingsController::setShapeKind(ShapeKind value) {
  if (assignChanged(shapeKind_, value))
    emit shapeKindChanged();
}

// Stored as given, without limiting it to the size of a shape. A ShapeDraft carries its own
// radius, so one that already exists is not altered by this call.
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

// Empty means no sample mode is set. `hueTargeting_` is a separate flag and is not reset along
// with it.
void ToolSettingsController::setHueSampleMode(std::optional<HueSampleMode> value) {
  if (assignChanged(hueSampleMode_, std::move(value)))
    emit hueSampleModeChanged();
}

void ToolSettingsController::setHueTargeting(bool value) {
  if (assignChanged(hueTargeting_, value))
    emit hueTargetingChanged();
}

void ToolSettingsController::setShowsTransformControls(bool value) {
  if (assignChanged(showsTransformControls_, value))
    emit showsTransformControlsChanged();
}

void ToolSettingsController::setTransformAutoSelect(bool value) {
  if (assignChanged(transformAutoSelect_, value))
    emit transformAutoSelectChanged();
}

void ToolSettingsController::setLocksTransformRatio(bool value) {
  if (assignChanged(locksTransformRatio_, value))
    emit locksTransformRatioChanged();
}

void ToolSettingsController::setGuidesOn(bool value) {
  if (assignChanged(guidesOn_, value))
    emit guidesOnChanged();
}

// Leaves `guidesOn_` alone, so the user's own choice for guides survives this flag being switched
// on and off.
void ToolSettingsController::setExtrasHideGuides(bool value) {
  if (assignChanged(extrasHideGuides_, value))
    emit extrasHideGuidesChanged();
}

void ToolSettingsController::setLocksGuides(bool value) {
  if (assignChanged(locksGuides_, value))
    emit locksGuidesChanged();
}

void ToolSettingsController::setShowsGrid(bool value) {
  if (assignChanged(showsGrid_, value))
    emit showsGridChanged();
}

// LayoutGrid compares both its fields, so going from 64 with 8 subdivisions to 64 with 4 notifies,
// and the line step grows from 8 to 16 pixels. A spacing of 0 is stored too; linePositions then
// gives no lines.
void ToolSettingsController::setLayoutGrid(LayoutGrid value) {
  if (assignChanged(layoutGrid_, std::move(value)))
    emit layoutGridChanged();
}

void ToolSettingsController::setGridAppearance(GridAppearance value) {
  if (assignChanged(gridAppearance_, std::move(value)))
    emit gridAppearanceChanged();
}

// Does not touch the flags for the single snap targets below, so switching snapping off and on
// again brings back the same combination.
void ToolSettingsController::setSnapEnabled(bool value) {
  if (assignChanged(snapEnabled_, value))
    emit snapEnabledChanged();
}

void ToolSettingsController::setSnapToGuides(bool value) {
  if (assignChanged(snapToGuides_, value))
    emit snapToGuidesChanged();
}

void ToolSettingsController::setSnapToGrid(bool value) {
  if (assignChanged(snapToGrid_, value))
    emit snapToGridChanged();
}

void ToolSettingsController::setSnapToLayers(bool value) {
  if (assignChanged(snapToLayers_, value))
    emit snapToLayersChanged();
}

// Independent of the layer, grid and guide targets: changing it sends its own signal and none of
// theirs.
void ToolSettingsController::setSnapToDocumentBounds(bool value) {
  if (assignChanged(snapToDocumentBounds_, value))
    emit snapToDocumentBoundsChanged();
}

} // namespace velmora
