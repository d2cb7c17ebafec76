/*
 * Works out which frames a GIF layer plays, in what order and for how long. An explicit frame
 * order, when present, replaces the file's own sequence minus its deleted frames. The timeline is
 * built from the visible references, and the delays are then laid over that timeline. The validity
 * check covers the explicit order, tying it to the file's frame count and the deleted set.
 */
#include "model/gif/GIFAnimation.h"

#include <algorithm>

namespace velmora {

static bool sameFramePixels(const std::map<int, ImportedImage>& a,
                            const std::map<int, ImportedImage>& b) {
  // Compares frame index and image only; other fields of the stored images do not affect equality.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.first == y.first && x.second.image == y.second.image;
  });
}

bool operator==(const GIFAnimation& a, const GIFAnimation& b) {
  return a.source == b.source && a.selectedFrameIndex == b.selectedFrameIndex &&
         a.geometry == b.geometry && sameFramePixels(a.framePixels, b.framePixels) &&
         a.deletedFrameIndices == b.deletedFrameIndices && a.frameOrder == b.frameOrder &&
         a.timing == b.timing;
}

int GIFAnimation::fileFrameCount() const {
  return source ? source->frameCount() : 0;
}

std::optional<int> GIFAnimation::sourceFrameIndex(int frameIndex) const {
  // With an explicit order the deleted set is not consulted, and the source index is returned
  // without a range check.
  if (frameOrder) {
    for (const GIFFrameReference& reference : *frameOrder)
      if (reference.index == frameIndex)
        return reference.sourceIndex;
    return std::nullopt;
  }
  if (frameIndex < 0 || frameIndex >= fileFrameCount() || deletedFrameIndices.contains(frameIndex))
    return std::nullopt;
  return frameIndex;
}

std::vector<GIFFrameReference> GIFAnimation::visibleFrames() const {
  if (frameOrder)
    return *frameOrder;
  std::vector<GIFFrameReference> frames;
  for (int i = 0, count = fileFrameCount(); i < count; ++i)
    if (!deletedFrameIndices.contains(i))
      frames.push_back({i, i});
  return frames;
}

std::vector<GIFTimelineFrame> GIFAnimation::timelineFrames() const {
  std::vector<GIFTimelineFrame> frames;
  const int count = fileFrameCount();
  for (const GIFFrameReference& reference : visibleFrames()) {
    // Also covers a missing source: the count is then 0, so every reference is skipped before the
    // source is dereferenced.
    if (reference.sourceIndex < 0 || reference.sourceIndex >= count)
      continue;
    GIFTimelineFrame frame = source->frames()[reference.sourceIndex];
    // The copied frame takes the reference's index, so a reference {7, 2} shows file frame 2 but
    // looks up its delay under 7.
    frame.index = reference.index;
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::vector<GIFTimelineFrame> GIFAnimation::effectiveDelays() const {
  std::vector<GIFTimelineFrame> frames = timelineFrames();
  for (GIFTimelineFrame& frame : frames) {
    if (timing.mode == GIFDelayMode::uniform) {
      frame.duration = timing.uniformDelay;
      continue;
    }
    // A frame without an entry keeps the duration from the file.
    if (const auto it = timing.frameDelays.find(frame.index); it != timing.frameDelays.end())
      frame.duration = it->second;
  }
  return frames;
}

bool GIFAnimation::isValid() const {
  if (!frameOrder)
    return true;
  const std::vector<GIFFrameReference>& order = *frameOrder;
  if (order.empty() || order.size() > gifMaximumOrderLength)
    return false;
  const int count = fileFrameCount();
  std::vector<bool> seen(gifMaximumFrameIndex + 1, false);
  int fileFramesInOrder = 0;
  for (const GIFFrameReference& reference : order) {
    // The range test must come before the lookup, since the index addresses the vector directly; a
    // repeated index is rejected.
    if (reference.index < 0 || reference.index > gifMaximumFrameIndex || seen[reference.index])
      return false;
    seen[reference.index] = true;
    if (reference.sourceIndex < 0 || reference.sourceIndex >= count)
      return false;
    // Indices below the file's count are reserved for the file's own frames; higher ones may
    // repeat any file frame, even a deleted one.
    if (reference.index < count) {
      if (reference.index != reference.sourceIndex || deletedFrameIndices.contains(reference.index))
        return false;
      ++fileFramesInOrder;
    }
  }
  // Each file frame in the order occurs once, as itself, and is kept; so every
  // kept frame occurs exactly when the counts agree.
  const auto deleted = std::count_if(deletedFrameIndices.begin(), deletedFrameIndices.end(),
                                     [count](int index) { return index >= 0 && index < count; });
  // With 4 file frames and frame 2 deleted, the order must contain 0, 1 and 3, giving 3 == 4 - 1;
  // leaving out 3 gives 2 and fails. Extra frames with higher indices do not enter the count.
  return fileFramesInOrder == count - deleted;
}

} // namespace velmora
