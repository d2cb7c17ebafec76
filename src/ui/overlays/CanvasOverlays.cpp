/*
 * Creates, removes and positions the small widgets floating over a canvas. Signals from the
 * session, its viewport and its layer selection lead to reloadPills or reloadNavigator, which
 * compare the wanted state with the pointers held here and act only on a difference. Creating an
 * overlay or removing a pill ends in place(), which lays out everything from the canvas geometry.
 * An event filter on the canvas and on each overlay calls place() again when sizes or the canvas
 * position change.
 */
#include "ui/overlays/CanvasOverlays.h"

#include "model/layers/ImageLayer.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PixelCommitController.h"
#include "session/view/ViewportController.h"
#include "ui/overlays/MaskAloneBadge.h"
#include "ui/overlays/NavigatorMinimap.h"
#include "ui/overlays/NavigatorPreference.h"
#include "ui/overlays/ProofBadge.h"

#include <QEvent>
#include <QSettings>
#include <QWidget>

namespace velmora {

/// Hides `overlay` at once and lets it go once the event it may be handling
/// (a click on its own close button) is over.
template <typename Overlay> static void dismiss(QPointer<Overlay>& overlay) {
  if (!overlay)
    return;
  overlay->hide();
  // Deletion waits for the event loop, but the pointer is cleared right away. The slot then counts
  // as empty at once, and a new overlay can be made before the old one is gone.
  overlay->deleteLater();
  overlay = nullptr;
}

// The host becomes the parent of this object and of each overlay, so destroying the host ends them
// all.
CanvasOverlays::CanvasOverlays(EditorSession& session, QWidget& host, QWidget& canvas)
    : QObject(&host), session_(session), host_(host), canvas_(canvas),
      settings_(std::make_unique<QSettings>()) {
  connect(&session_, &EditorSession::documentChanged, this, [this] {
    reloadPills();
    reloadNavigator();
  });
  ViewportController& viewport = session_.viewport();
  connect(&viewport, &ViewportController::proofsColorsChanged, this, &CanvasOverlays::reloadPills);
  connect(&viewport, &ViewportController::showsGamutWarningChanged, this,
          &CanvasOverlays::reloadPills);
  connect(&viewport, &ViewportController::viewportChanged, this, &CanvasOverlays::reloadNavigator);
  connect(&viewport, &ViewportController::canvasOnlyChanged, this,
          &CanvasOverlays::reloadNavigator);
  LayerSelectionController& layers = session_.layerSelection();
  connect(&layers, &LayerSelectionController::activeLayerIDChanged, this,
          &CanvasOverlays::reloadPills);
  connect(&layers, &LayerSelectionController::isMaskSelectedChanged, this,
          &CanvasOverlays::reloadPills);
  connect(&layers, &LayerSelectionController::viewsMaskAloneChanged, this,
          &CanvasOverlays::reloadPills);
  connect(&NavigatorPreference::shared(), &NavigatorPreference::changed, this,
          &CanvasOverlays::reloadNavigator);
  canvas_.installEventFilter(this);
  // The signals cover only later changes; these calls show what already applies at construction.
  reloadPills();
  reloadNavigator();
}

// Defined here because the header only forward-declares QSettings, and the unique_ptr needs the
// full type to delete it.
CanvasOverlays::~CanvasOverlays() = default;

ProofBadge* CanvasOverlays::proofBadge() const {
  return proof_;
}

ProofBadge* CanvasOverlays::gamutBadge() const {
  return gamut_;
}

MaskAloneBadge* CanvasOverlays::maskBadge() const {
  return mask_;
}

NavigatorMinimap* CanvasOverlays::navigator() const {
  return navigator_;
}

void CanvasOverlays::reloadPills() {
  const bool document = session_.document().has_value();
  ViewportController& viewport = session_.viewport();
  bool changed = false;
  const auto follow = [&](QPointer<ProofBadge>& badge, bool wanted, bool gamut) {
    // Nothing to do when the badge already exists as wanted or is absent as wanted, so repeated
    // signals do not recreate it.
    if (wanted == bool(badge))
      return;
    changed = true;
    if (!wanted) {
      dismiss(badge);
      return;
    }
    badge = new ProofBadge(session_, gamut, &host_);
    badge->installEventFilter(this);
    badge->show();
  };
  follow(proof_, document && viewport.proofsColors(), false);
  follow(gamut_, document && viewport.showsGamutWarning(), true);

  const std::optional<ImageLayer> maskLayer = session_.pixelCommit().maskAloneImage();
  if (!maskLayer) {
    // Must be read before dismiss, which clears mask_ and would hide that a pill went away.
    changed = changed || mask_;
    dismiss(mask_);
  } else if (mask_) {
    // The pill is reused when another layer's mask is shown. If its size changes, the resize event
    // reaches eventFilter, which places the pills again.
    mask_->setLayer(*maskLayer);
  } else {
    mask_ = new MaskAloneBadge(session_, *maskLayer, &host_);
    mask_->installEventFilter(this);
    mask_->show();
    changed = true;
  }
  if (changed)
    place();
}

// Runs on each viewport change, so it returns early unless the answer flips. The limit is
// inclusive: a zoom of 3 shows the minimap, 2.99 does not.
void CanvasOverlays::reloadNavigator() {
  const bool wanted = session_.document() && NavigatorPreference::isOn(settings_.get()) &&
                      !session_.viewport().canvasOnly() &&
                      session_.viewport().viewport().zoom >= navigatorZoom;
  if (wanted == bool(navigator_))
    return;
  if (!wanted) {
    // No placing is needed after removal, as no pill's position depends on the minimap.
    dismiss(navigator_);
    return;
  }
  navigator_ = new NavigatorMinimap(session_, &host_);
  navigator_->installEventFilter(this);
  navigator_->show();
  place();
}

void CanvasOverlays::place() {
  const QRect frame = canvas_.geometry();
  if (navigator_) {
    // QRect::right() is left + width - 1, hence the + 1. A canvas at x 100 and 800 wide has its
    // edge at 900, so a minimap 160 wide goes to x 728.
    navigator_->move(frame.right() + 1 - navigatorInset - navigator_->width(),
                     frame.top() + navigatorInset);
    navigator_->raise();
  }
  int bottom = frame.bottom() + 1 - pillBottomInset;
  // Bottom up: the mask pill lowest, the gamut pill above it, the proof pill on top.
  for (QWidget* pill : {static_cast<QWidget*>(mask_.data()), static_cast<QWidget*>(gamut_.data()),
                        static_cast<QWidget*>(proof_.data())}) {
    // A missing pill is skipped before the height is subtracted, so those above close the gap.
    if (!pill)
      continue;
    const QSize size = pill->sizeHint();
    pill->setGeometry(frame.left() + (frame.width() - size.width()) / 2, bottom - size.height(),
                      size.width(), size.height());
    pill->raise();
    // For a canvas from y 0 to 600, the first bottom is 586. A pill 26 high then starts at 560,
    // and the next one ends at 552.
    bottom -= size.height() + pillSpacing;
  }
}

// Moves count only for the canvas, because place() itself moves the overlays. Events are observed
// and passed on, not consumed.
bool CanvasOverlays::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The canvas moving or resizing, or an overlay taking a new size (placing
  // them again gives the same geometry, which sends no further event).
  if (type == QEvent::Resize || (type == QEvent::Move && watched == &canvas_))
    place();
  return QObject::eventFilter(watched, event);
}

} // namespace velmora
