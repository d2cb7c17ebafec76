// The zoom commands of the View menu, the window's buttons and the canvas, and
// the canvas presentation options.
#include "session/view/ViewportController.h"

#include "session/core/Assign.h"
#include "session/core/SessionCore.h"
#include "session/tools/ToolPreferences.h"

namespace velmora {

ViewportController::ViewportController(SessionCore& core, ToolPreferences& preferences,
                                       const PersistedToolSettings& persisted, QObject* parent)
    : QObject(parent), core_(core), preferences_(preferences),
      showsPixelGrid_(persisted.showsPixelGrid), showsRulers_(persisted.showsRulers) {}

// Listeners hear of this only when assignChanged reports a difference, whereas the zoom commands
// below go through changeViewport, which notifies every time.
void ViewportController::setViewport(const CanvasViewport& viewport) {
  if (assignChanged(viewport_, viewport))
    emit viewportChanged();
}

void ViewportController::fitView(bool enlarges) {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document)
    return;
  const double width = document->width, height = document->height;
  changeViewport([&](CanvasViewport& v) { v.zoomToFit(enlarges, width, height); });
}

void ViewportController::zoomToFit() {
  fitView(true);
}

void ViewportController::refitView() {
  fitView(false);
}

void ViewportController::setZoom(double scale, std::optional<QPointF> anchor) {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document)
    return;
  const double width = document->width, height = document->height;
  // The default anchor is the middle of the view in view points, so a view of 800 by 600 zooms
  // about (400, 300).
  const QPointF centre(viewport_.viewSize.width() / 2, viewport_.viewSize.height() / 2);
  changeViewport(
      [&](CanvasViewport& v) { v.setZoom(scale, anchor.value_or(centre), width, height); });
}

void ViewportController::stepZoom(int direction) {
  if (!core_.document() || direction == 0)
    return;
  // Where the step leads nowhere, the zoom comes back equal to the current one. Stopping there
  // matters because setZoom notifies even when nothing has changed.
  const double next = viewport_.steppedZoom(direction);
  if (next == viewport_.zoom)
    return;
  setZoom(next);
}

void ViewportController::requestCanvasPreview() const {
  if (refreshCanvasPreview)
    refreshCanvasPreview();
}

void ViewportController::setBrushRevision(int revision) {
  if (assignChanged(brushRevision_, revision))
    emit brushRevisionChanged();
}

void ViewportController::setCanvasFocusRequest(int value) {
  if (assignChanged(canvasFocusRequest_, value))
    emit canvasFocusRequestChanged();
}

void ViewportController::setCanvasOnly(bool value) {
  if (assignChanged(canvasOnly_, value))
    emit canvasOnlyChanged();
}

void ViewportController::setShowsSampleRing(bool value) {
  if (assignChanged(showsSampleRing_, value))
    emit showsSampleRingChanged();
}

void ViewportController::setShowsPixelGrid(bool value) {
  // The preference is written before the signal goes out, so listeners find the new value already
  // stored. The write also happens when the value stays the same.
  const bool changed = assignChanged(showsPixelGrid_, value);
  preferences_.writeBool(QStringLiteral("pixelGrid"), value);
  if (changed)
    emit showsPixelGridChanged();
}

void ViewportController::setShowsRulers(bool value) {
  const bool changed = assignChanged(showsRulers_, value);
  preferences_.writeBool(QStringLiteral("rulers"), value);
  if (changed)
    emit showsRulersChanged();
}

// A profile once set is kept when proofing is switched off, so the lookup runs only while none is
// held. setProofProfile advances the revision itself, so switching on without a profile advances
// it twice, for example from 4 to 6, and otherwise once.
void ViewportController::proofFlagAssigned(bool flag) {
  if (flag && !proofProfile_)
    setProofProfile(CMYKProfile::selected(profileLocations));
  setBrushRevision(brushRevision_ + 1);
}

void ViewportController::setProofsColors(bool value) {
  const bool changed = assignChanged(proofsColors_, value);
  // This goes out before proofFlagAssigned picks a profile, so a listener may still see proofing
  // on with no profile. proofProfileChanged follows once one is taken.
  if (changed)
    emit proofsColorsChanged();
  proofFlagAssigned(value);
}

void ViewportController::setShowsGamutWarning(bool value) {
  const bool changed = assignChanged(showsGamutWarning_, value);
  if (changed)
    emit showsGamutWarningChanged();
  proofFlagAssigned(value);
}

void ViewportController::setProofProfile(std::optional<CMYKProfile> value) {
  // The argument is moved from here, so the name stored below must be read from the member.
  const bool changed = assignChanged(proofProfile_, std::move(value));
  if (changed)
    emit proofProfileChanged();
  preferences_.writeCMYKProfileName(proofProfile_ ? std::optional(proofProfile_->name())
                                                  : std::nullopt);
  setBrushRevision(brushRevision_ + 1);
}

} // namespace velmora
