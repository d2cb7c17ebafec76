// GIFAnimation: the frames, order, edits and timing of an animated layer.
#pragma once

#include "model/gif/GIFFrameGeometry.h"
#include "model/gif/GIFFrameReference.h"
#include "model/gif/GIFFrameTiming.h"
#include "model/gif/GIFSource.h"
#include "model/pixels/ImportedImage.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmora {

/// Frame indices lie in 0…8191: file frames keep their file position, a
/// duplicated frame gets a fresh index at or above the file's frame count.
inline constexpr int gifMaximumFrameIndex = 8191;
/// An explicit play order holds 1 to this many references.
inline constexpr std::size_t gifMaximumOrderLength = 4096;

/// Frames are named by frame indices that stay with a frame when frames are
/// reordered; the selected frame, edited pixels and delay overrides are keyed
/// by frame index, never by position. The source is shared and compared by
/// identity; everything else is a plain value. All operations are pure and
/// tolerate any field values, a missing source included (it has no frames).
struct GIFAnimation {
  std::shared_ptr<const GIFSource> source;
  int selectedFrameIndex = 0;
  std::optional<GIFFrameGeometry> geometry;
  /// Edited frames, keyed by frame index; compared by image identity.
  std::map<int, ImportedImage> framePixels;
  std::set<int> deletedFrameIndices;
  /// Absent: the file's frames in file order without the deleted ones.
  std::optional<std::vector<GIFFrameReference>> frameOrder;
  GIFFrameTiming timing;

  friend bool operator==(const GIFAnimation& a, const GIFAnimation& b);

  /// The number of frames of the source file.
  int fileFrameCount() const;

  /// The file frame a frame index shows: through the explicit order (the
  /// first reference with that index, unchecked), else the index itself when
  /// it is a file frame that is not deleted.
  std::optional<int> sourceFrameIndex(int frameIndex) const;

  /// The frames in play order.
  std::vector<GIFFrameReference> visibleFrames() const;

  /// For each frame in play order that shows a frame of the file: its frame
  /// index with the file frame's thumbnail and duration.
  std::vector<GIFTimelineFrame> timelineFrames() const;

  /// `timelineFrames` with each duration replaced by the delay that applies:
  /// the uniform delay, or in per-frame mode the frame's override, else its
  /// own duration. Nothing is clamped.
  std::vector<GIFTimelineFrame> effectiveDelays() const;

  /// Always true without an explicit order. With one: 1 to 4096 references;
  /// each with an index in 0…8191 not seen before and a source frame of the
  /// file; a file frame's reference shows itself and is not deleted; and every
  /// kept frame of the file occurs. A duplicate may show a deleted file frame.
  bool isValid() const;
};

} // namespace velmora
