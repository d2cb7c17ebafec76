// GIFTimelineFrame: one frame of a GIF file as the timeline lists it.
#pragma once

#include "platform/PixelImage.h"

namespace velmora {

struct GIFTimelineFrame {
  /// The frame's index: its position in the file, or the fresh index of a
  /// duplicated frame.
  int index = 0;
  /// Longest side at most 96 pixels (less for files of many frames).
  PixelImage thumbnail;
  /// Seconds, at least 0.02.
  double duration = 0.1;

  friend bool operator==(const GIFTimelineFrame&, const GIFTimelineFrame&) = default;
};

} // namespace velmora
