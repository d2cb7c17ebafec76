// ReducedCopies: a picture's thumbnail and halved copies, made while it is decoded.
#pragma once

#include "io/decoders/RowPipeline.h"
#include "render/composite/HalvingWindows.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <vector>

namespace velmora {

/// Follows the decode of an 8-bit picture of `width` × `height` (opaque, or
/// premultiplied) and makes from its rows as they are final: its thumbnail
/// of `thumbnailSize`, as scaledThumbnail makes it, a thumbnail row a piece;
/// and its first `levels` halvings, as DownsampleCache::halve makes them,
/// each from the one before, a window of rows a piece (HalvingWindows). The
/// deepest level's pieces go first as soon as their rows exist, so the
/// chain keeps up with the decode.
class ReducedCopies : public RowFollower {
public:
  /// Makes the bitmaps, their pixels not yet written. Throws
  /// ExportError::render when one cannot be made.
  ReducedCopies(int width, int height, QSize thumbnailSize, int levels);

  /// The halvings worth making for a picture of `width` × `height` drawn on
  /// a screen: those whose longer side is at least 512 pixels, at most 6.
  static int levelsWorthMaking(int width, int height);

  void begin(const uchar* pixels, std::size_t rowBytes) override;
  int claim(int finalRows) override;
  void run(int piece) noexcept override;
  void finish(int piece) override;
  bool exhausted() const override;

  /// Whether every piece has run, and none failed.
  bool complete() const;
  const QImage& thumbnail() const { return thumbnail_; }
  /// Levels 1, 2, … in order.
  std::vector<QImage> levels() const;

private:
  struct Level {
    HalvingWindows windows;
    int next = 0;
    /// Windows 0 … done − 1 have all run.
    int done = 0;
    std::vector<char> ran;
  };
  /// The rows of level `level`'s input (the decoded picture, or the level
  /// above) that are final.
  int inputRows(std::size_t level, int finalRows) const;

  int width_;
  int height_;
  const uchar* pixels_ = nullptr;
  std::size_t rowBytes_ = 0;
  QImage thumbnail_;
  uchar* thumbnailBits_ = nullptr;
  int nextThumbnailRow_ = 0;
  std::vector<Level> levels_;
  int claimed_ = 0;
  int finished_ = 0;
  int pieceCount_ = 0;
  std::atomic<bool> failed_{false};
};

} // namespace velmora
