// Animated layers over small GIF files and a session showing one, for the GIF frame tests.
#pragma once

#include "PixelFixtures.h"
#include "io/gif/GIFDecoder.h"
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/LayerSelectionController.h"
#include "support/EventLoopWait.h"
#include "support/GIFTestFile.h"

#include <QCoreApplication>
#include <QFuture>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {

/// Runs the event loop until `future` has finished.
template <typename T> void waitFor(const QFuture<T>& future) {
  waitUntil([&] { return future.isFinished(); });
}

/// A decoded GIF of `count` frames of w × h; frame i is filled with palette
/// colour i % 4 (red, green, blue, white).
inline std::shared_ptr<const GIFSource> gifSourceOf(int count, int w = 2, int h = 1) {
  std::vector<GIFTestFrame> frames;
  for (int i = 0; i < count; ++i)
    frames.push_back(solidGIFFrame({0, 0, w, h}, static_cast<unsigned char>(i % 4)));
  return decodeGIF(makeGIF(w, h, basicGIFPalette(), frames));
}

/// An animation over `gifSourceOf(count)` showing frame `selected`.
inline GIFAnimation animationOf(int count, int selected = 0) {
  GIFAnimation animation;
  animation.source = gifSourceOf(count);
  animation.selectedFrameIndex = selected;
  return animation;
}

/// A layer named "Animated" carrying `animation`, its asset the selected frame.
inline ImageLayer animatedLayer(GIFAnimation animation) {
  ImageLayer layer =
      pixelLayer("Animated", renderGIFFrame(animation, animation.selectedFrameIndex, "Animated"));
  layer.gifAnimation = std::move(animation);
  return layer;
}

/// A session whose only layer is animated and active.
struct AnimatedSession {
  EditorSession session;
  explicit AnimatedSession(ImageLayer layer) {
    session.setDocument(documentOf({layer}));
    session.layerSelection().setActiveLayerID(layer.id);
  }
  const ImageLayer& layer() const { return session.document()->layers[0]; }
  const GIFAnimation& animation() const { return *layer().gifAnimation; }
  QUuid id() const { return layer().id; }
  /// The pixels the layer shows now, as `gifPixelText` spells them.
  std::string shownPixels() const {
    return gifPixelText(session.gifTimelines().displayedImage(layer())->image.image());
  }
  int shownFrame() const { return *session.gifTimelines().selectedFrameIndex(layer().id); }
};

} // namespace velmora::testing
