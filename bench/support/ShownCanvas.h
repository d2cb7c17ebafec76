// A canvas shown over the 20-layer benchmark document, for benchmarks that
// press and drag on it.
#pragma once

#include "canvas/CanvasView.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "support/TwentyLayerDocument.h"

#include <QApplication>
#include <QMouseEvent>

namespace velmora::bench {

/// A shown 1,400 × 900 canvas over the benchmark document at 100 %, its
/// picture ready.
struct ShownCanvas {
  ShownCanvas() : view(session) {
    session.setDocument(sharedDocument());
    view.resize(1400, 900);
    view.show();
    while (session.viewport().viewport().viewSize != QSizeF(1400, 900))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    session.viewport().setZoom(1);
    waitForPicture();
  }
  /// Runs the event loop until the view's composite is shown.
  void waitForPicture() {
    while (!view.isPictureReady())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  /// Sends a left-button mouse event at `at` in view coordinates.
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
  }
  EditorSession session;
  CanvasView view;
};

} // namespace velmora::bench
