// KeptGreyPicture: a grey picture changed a few rectangles at a time while a stroke runs, each
// state handed out as a picture of its own with its halved copies carried along.
#pragma once

#include "platform/PixelImage.h"
#include "render/composite/RecycledBitmaps.h"

#include <QImage>
#include <QRect>

#include <vector>

namespace velmora {

/// A grey picture that a live stroke changes in a few rectangles a frame.
/// Changes are written into a bitmap no handed-out picture shares
/// (RecycledBitmaps), so the pictures handed out stay as they were while
/// composites on other threads draw them; each new picture gets the halved
/// copies of the last one that has them, carried over what changed since
/// (DownsampleCache::reuse), so a frame costs what its change reaches.
/// Main thread only.
class KeptGreyPicture {
public:
  /// Starts over from `picture`, whose halved copies (if a composite made
  /// them) are carried on.
  void start(const PixelImage& picture);
  /// The bitmap to change, nobody else holding it; null when none can be
  /// had or it is not 8-bit grey.
  QImage* writable();
  /// Hands out the bitmap as changed over `changed` (its pixels).
  void publish(const QRect& changed);
  /// The picture handed out last; null before `start`.
  const PixelImage& picture() const { return shown_; }

private:
  RecycledBitmaps bitmaps_{4};
  /// One per halved level, kept for DownsampleCache::reuse.
  std::vector<RecycledBitmaps> levels_;
  PixelImage shown_;
  /// The last picture whose halved copies are held (or none are), and
  /// what changed since it.
  PixelImage anchor_;
  QRect pending_;
};

} // namespace velmora
