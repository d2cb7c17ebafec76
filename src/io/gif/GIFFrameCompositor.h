// GIFFrameCompositor: the complete pictures of a GIF's frames, composed on demand.
#pragma once

#include "io/gif/GIFFileIndex.h"
#include "io/gif/GIFLZWDecoder.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <map>
#include <vector>

namespace velmora {

/// The picture of frame k is frame k drawn, with its transparency, over the
/// canvas that frames 0 … k − 1 and their disposal methods left; the canvas is
/// the logical screen, transparent at first.
///
/// Random access does not decompress the file again from frame 0. Each frame
/// changes the canvas only inside its own rectangle, so once a frame has been
/// decompressed its drawn pixels (and, for a frame that restores the previous
/// canvas, the pixels it covered) are kept as a patch, within a memory budget
/// that follows the changed rectangles, not the screen. Frames that cover the
/// screen opaquely, or follow a frame that clears the whole screen, start a
/// replay from a clear canvas. Frames that change too much for a patch leave
/// restart points instead: their whole picture, compressed (GIF canvases are
/// palette pictures and pack well). Restart points are kept on a grid of
/// `restartInterval()` frames: the timeline is cut into windows of that many
/// frames, and each window whose frames are not all patched keeps one, unless
/// the window ends on a frame that starts a replay itself, or the frames
/// since the point before wrote less than half the screen's pixels (a point
/// costs the whole screen to pack and unpack; replaying them costs less).
/// When the restart budget runs out the interval doubles and each pair of windows
/// keeps one point, so the points always fit the budget.
///
/// The bound: once frames 0 … k have been composed (a decode composes them
/// all for the thumbnails), composing frame k decompresses at most
/// 2 × (restartInterval() − 1) frames besides a frame that starts a replay
/// and besides frames that together wrote less than half the screen,
/// and besides unpacking one restart point and
/// copying patches (themselves within their budget). The interval is
/// the smallest power of two at which one point per window fits the budget:
/// at most twice frameCount × packed picture size ÷ restart budget, whatever
/// the screen size; on most files it stays 1. (A packed picture larger than
/// the whole budget leaves no point: frames then replay from their start.)
///
/// A frame costs the rows its data holds, not the rectangle it declares:
/// drawing writes the rows that arrived; disposing of a frame puts back only
/// the rows it drew (kept as they were before it drew them), or clears only
/// the pixels of its rectangle drawn since they were last clear, which the
/// compositor keeps a map of (a bit for every 8 pixels of a row, and a word
/// a row saying which of its words hold any, the one thing looked at for
/// each row of a rectangle cleared); and the change it reports is those
/// rows. Only a replay's start, and a restart point, cost the whole screen.
///
/// Frames asked for in order cost at most one decompression each, besides
/// replaying frames that together wrote less than half the screen: the
/// working canvas stays between calls when it fits its budget; on larger
/// screens the picture last handed out stays packed (outside the restart
/// budget) unless a restart point or patches already rebuild it, or the
/// frames that replaying it decompresses wrote less than half the screen.
///
/// Not thread-safe: the owner serialises calls (GIFSource::readerLock).
class GIFFrameCompositor {
public:
  /// How much memory one compositor keeps between calls.
  struct Budget {
    /// The working canvas is kept when it is at most this large.
    std::int64_t canvasBytes = 32 << 20;
    /// Frame patches; a single patch larger than a quarter of this is not
    /// kept, so one large frame cannot starve the rest.
    std::int64_t patchBytes = 64 << 20;
    /// Packed restart points.
    std::int64_t restartBytes = 64 << 20;
  };

  /// Indexes the file (indexGIF, whose errors pass on) and checks the screen:
  /// a side below 1 is `ImageImportError::unreadable`, a side above 30,000 or
  /// more than 200,000,000 pixels `ImageImportError::tooLarge`. Allocates
  /// nothing for pixels. Keeps the default budget.
  explicit GIFFrameCompositor(QByteArray data);
  /// As above, with `budget`.
  GIFFrameCompositor(QByteArray data, Budget budget);
  /// As above, over `index`, which indexGIF has already read from `data`.
  GIFFrameCompositor(QByteArray data, GIFFileIndex index, Budget budget);

  const GIFFileIndex& index() const { return index_; }
  int frameCount() const { return int(index_.frames.size()); }

  /// The picture of frame `k` (0 ≤ k < frameCount()) as a screen-sized
  /// Format_RGBA8888_Premultiplied image of its own. Pixel data that breaks
  /// off (a bad code, an early end, a cut file) keeps the whole rows that
  /// arrived. Throws `ImageImportError::unreadable` when not even the image's
  /// first row arrived, unless the file was cut inside it, and
  /// `ExportError::render` when a bitmap cannot be made.
  QImage frame(int k);

  /// As `frame`, but the compositor's own canvas, valid until the next call.
  const QImage& compose(int k);

  /// Frees the working canvas when the screen alone is over its budget, and
  /// the decompression memory frames share; `frame` does this itself,
  /// callers of `compose` do it when they are done.
  void releaseLargeCanvas();

  /// The part of the screen the last `compose` changed: the whole screen
  /// unless it went on from the picture the canvas held, and otherwise the
  /// pixels that disposing of frames cleared or restored and the pixels drawn
  /// that changed. Empty when it had nothing to do.
  const QRect& lastChange() const { return changed_; }
  /// The same pixels as rectangles (mostly row spans), which may overlap:
  /// as many as the rows the frames drew, cleared or restored, not one
  /// rectangle around them all.
  const std::vector<QRect>& lastChanges() const { return changes_; }

  /// Frames between restart points; see the class comment.
  int restartInterval() const { return restartInterval_; }
  /// Bytes the packed restart points hold.
  std::int64_t restartBytes() const { return restartBytes_; }

  /// Frames decompressed since construction; lets tests see replay lengths.
  int decodedFrameCount() const { return decodedFrames_; }
  /// LZW codes read since construction; lets tests bound the work of frames
  /// that reach past the screen.
  std::int64_t decodedCodeCount() const { return decodedCodes_; }
  /// Pixels expanded from LZW strings since construction: those drawn, and the
  /// few that straddle the edges of skipped runs.
  std::int64_t expandedPixelCount() const { return expandedPixels_; }
  /// Canvas pixels written since construction by drawing frames and by
  /// disposing of them, besides the whole canvas a replay starts from (made
  /// clear, or unpacked from a restart point): lets tests see that a frame
  /// costs the rows its data holds, not the rectangle it declares.
  std::int64_t writtenPixelCount() const { return writtenPixels_; }

private:
  bool isStartFrame(int j) const;
  std::int64_t replayWork(int k) const;
  void keepHandedOutPicture(int k);
  void recordRestart(int j);
  bool windowNeedsRestart(int j) const;
  void widenRestartGrid();
  void clearCanvas();
  void releaseDecompressionMemory();
  void draw(int j);
  void decompress(int j);
  void keepPatch(int j);
  void dispose(int j);
  void noteChange(const QRect& rect);
  void markAllInked(bool inked);
  void markInked(int y, int left, int right);
  void clearInked(int y, int left, int right);

  /// Canvas rows as they were before a frame that restores the previous
  /// canvas drew over them: the rows it drew (in the order drawn) and, for
  /// each, the pixels of the frame's columns.
  struct SavedRows {
    std::vector<int> y;
    std::vector<std::uint32_t> pixels;
  };
  void saveRows(int j, const int* y, std::size_t count);
  void restoreRows(int j, const SavedRows& rows);

  /// What frame j did to the canvas inside its rectangle, row by row.
  struct Patch {
    bool kept = false;
    /// The canvas inside the rectangle once the frame was drawn.
    std::vector<std::uint32_t> drawn;
    /// The rows it drew as they were before, for a frame that restores them.
    SavedRows under;
  };

  /// The picture of a frame, packed, and for a frame that restores the
  /// previous canvas without a patch, the rows it drew as they were before
  /// (their pixels packed).
  struct RestartPoint {
    QByteArray picture;
    QByteArray under;
    std::vector<int> underRows;
  };
  bool packPicture(int j, RestartPoint& point) const;
  void loadRestart(const RestartPoint& point, int j);

  QByteArray data_;
  Budget budget_;
  GIFFileIndex index_;
  QRect screen_;
  std::int64_t frameBytes_ = 0;
  /// For each frame, the latest frame at or before it that starts from a
  /// clear canvas.
  std::vector<int> lastStartFrame_;
  std::map<int, RestartPoint> restarts_;
  std::int64_t restartBytes_ = 0;
  int restartInterval_ = 1;
  /// The frame last handed out by `frame` on a screen whose canvas is not
  /// kept, packed when no restart point serves the frame after it; -1: none.
  int handedOut_ = -1;
  RestartPoint handedOutPicture_;
  QImage canvas_;
  /// The frame whose picture `canvas_` holds, its disposal not yet applied;
  /// -1 when the canvas holds nothing usable.
  int composed_ = -1;
  /// The rows the composed frame drew as they were before, kept for a frame
  /// that restores the previous canvas.
  SavedRows under_;
  /// The canvas holds no picture yet: the frame about to be drawn writes
  /// every pixel, or clears those it does not reach.
  bool unwritten_ = false;
  /// See lastChange() and lastChanges().
  QRect changed_;
  std::vector<QRect> changes_;
  /// Which groups of `inkGroup` pixels of each canvas row may hold pixels
  /// other than transparent, a bit each (`inkWords_` words a row), and for
  /// each row which of those words are not zero: disposal clears only what
  /// was drawn since the canvas was last clear, so a frame that declares the
  /// whole screen but draws one row costs that row to clear.
  std::vector<std::uint64_t> ink_;
  std::vector<std::uint64_t> inkedWords_;
  int inkWords_ = 0;
  /// The canvas pixels drawing each frame wrote when it was last drawn (the
  /// whole screen until then): what replaying it costs.
  std::vector<std::int64_t> frameWork_;
  /// A block of decompressed rows: their palette indices, canvas rows and
  /// the columns each changed.
  std::vector<std::uint8_t> blockIndices_;
  std::vector<int> blockY_;
  std::vector<std::pair<int, int>> blockChanges_;
  /// The LZW string history, shared by the frames decompressed one after
  /// another (at most 16 MiB).
  GIFLZWHistory lzwHistory_;
  std::vector<Patch> patches_;
  std::int64_t patchBytes_ = 0;
  int decodedFrames_ = 0;
  std::int64_t decodedCodes_ = 0;
  std::int64_t expandedPixels_ = 0;
  std::int64_t writtenPixels_ = 0;
};

} // namespace velmora
