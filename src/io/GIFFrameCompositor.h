// GIFFrameCompositor: the complete pictures of a GIF's frames, composed on demand.
#pragma once

#include "io/GIFFileIndex.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <map>
#include <vector>

namespace velmora {

/// The picture of frame k is frame k drawn, with its transparency, over the
/// canvas that frames 0 … k − 1 and their disposal methods left; the canvas is
/// the logical screen, transparent at first. giflib only decompresses; the
/// drawing and disposal are done here.
///
/// Random access does not decompress the file again from frame 0. Each frame
/// changes the canvas only inside its own rectangle, so once a frame has been
/// decompressed its drawn pixels (and, for a frame that restores the previous
/// canvas, the pixels it covered) are kept as a patch, within a memory budget
/// that follows the changed rectangles, not the screen. Any frame whose
/// predecessors all have patches is then rebuilt by copying patches, without
/// decompressing anything. Frames that cover the screen opaquely, or follow a
/// frame that clears the whole screen, start a replay from a clear canvas;
/// on small screens whole canvases are also kept as keyframes. The working
/// canvas stays between calls when it fits the budget, so frames asked for in
/// order cost at most one decompression each.
///
/// Not thread-safe: the owner serialises calls (GIFSource::readerLock).
class GIFFrameCompositor {
public:
  /// Bytes of pixels one compositor keeps between calls: the working canvas
  /// and the keyframes. A screen larger than this keeps nothing.
  static constexpr std::int64_t retainedBytesBudget = 32 << 20;
  /// Bytes of frame patches one compositor keeps. A single patch larger than a
  /// quarter of this is not kept, so one large frame cannot starve the rest.
  static constexpr std::int64_t patchBytesBudget = 64 << 20;

  /// Indexes the file (indexGIF, whose errors pass on) and checks the screen:
  /// a side below 1 is `ImageImportError::unreadable`, a side above 30,000 or
  /// more than 200,000,000 pixels `ImageImportError::tooLarge`. Allocates
  /// nothing for pixels.
  explicit GIFFrameCompositor(QByteArray data);
  /// As above, over `index`, which indexGIF has already read from `data`.
  GIFFrameCompositor(QByteArray data, GIFFileIndex index);

  const GIFFileIndex& index() const { return index_; }
  int frameCount() const { return int(index_.frames.size()); }

  /// The picture of frame `k` (0 ≤ k < frameCount()) as a screen-sized
  /// Format_RGBA8888_Premultiplied image of its own. Throws
  /// `ImageImportError::unreadable` for damaged pixel data and
  /// `ExportError::render` when a bitmap cannot be made.
  QImage frame(int k);

  /// As `frame`, but the compositor's own canvas, valid until the next call.
  const QImage& compose(int k);

  /// Frees the working canvas when the screen alone is over the budget; `frame`
  /// does this itself, callers of `compose` do it when they are done.
  void releaseLargeCanvas();

  /// Frames decompressed since construction; lets tests see replay lengths.
  int decodedFrameCount() const { return decodedFrames_; }
  /// Image rows decompressed since construction; lets tests bound the work of
  /// frames that reach past the screen.
  std::int64_t decodedRowCount() const { return decodedRows_; }

private:
  bool isStartFrame(int j) const;
  int replayStart(int k) const;
  void loadStart(int j);
  void recordKeyframe(int j);
  void draw(int j);
  void decompress(int j);
  void keepPatch(int j);
  void dispose(int j);

  /// What frame j did to the canvas inside its rectangle, row by row.
  struct Patch {
    bool kept = false;
    /// The canvas inside the rectangle once the frame was drawn.
    std::vector<std::uint32_t> drawn;
    /// The canvas inside the rectangle before, for a frame that restores it.
    std::vector<std::uint32_t> under;
  };

  QByteArray data_;
  GIFFileIndex index_;
  QRect screen_;
  std::int64_t frameBytes_ = 0;
  /// For each frame, the latest frame at or before it that starts from a
  /// clear canvas.
  std::vector<int> lastStartFrame_;
  int keyframeInterval_ = 0;
  std::int64_t keyframeBytes_ = 0;
  /// The canvas before frame j is drawn, by j.
  std::map<int, QImage> keyframes_;
  QImage canvas_;
  /// The frame whose picture `canvas_` holds, its disposal not yet applied;
  /// -1 when the canvas holds nothing usable.
  int composed_ = -1;
  /// What lay under the composed frame's rectangle before it was drawn, kept
  /// for a frame that restores the previous canvas.
  QImage underFrame_;
  std::vector<Patch> patches_;
  std::int64_t patchBytes_ = 0;
  int decodedFrames_ = 0;
  std::int64_t decodedRows_ = 0;
};

} // namespace velmora
