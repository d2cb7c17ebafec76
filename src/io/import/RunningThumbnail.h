// RunningThumbnail: the thumbnail of a picture that changes a few rectangles at a time.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

namespace velmora {

/// The thumbnail `scaledThumbnail` makes of a picture whose pixels change a
/// few rectangles at a time, as an animation's frames change its canvas.
/// Each thumbnail pixel is the mean of a block of picture pixels; from the
/// first update on, the sums of each picture row's part of every block are
/// kept (16 bytes a picture row and thumbnail column), so a change costs the
/// picture rows it spans, each summed again across the blocks it meets, and a
/// sum of row sums for each block it meets: a change of one row does not
/// average again the whole of the blocks it passes through. Integer sums: the
/// thumbnail always equals the one scaledThumbnail makes of the picture.
class RunningThumbnail {
public:
  /// The thumbnail of `image` (Format_RGBA8888_Premultiplied) that
  /// scaledThumbnail(image, side) makes. Throws ExportError::render when the
  /// bitmap cannot be made.
  RunningThumbnail(const QImage& image, int side);

  /// Brings the thumbnail up to date after the pixels inside `changed` (in
  /// picture pixels; they may overlap) changed in `image`, the picture it
  /// was made from, at the same size. The thumbnail bitmap is written in
  /// place: a copy handed out before keeps its pixels.
  void update(const QImage& image, const std::vector<QRect>& changed);

  const QImage& thumbnail() const { return thumbnail_; }

  /// Picture pixels read since construction, the first reduction included;
  /// lets tests bound the work of updates.
  std::int64_t readPixelCount() const { return readPixels_; }

private:
  void sumRows(const QImage& image, int top, int bottom, int firstColumn, int endColumn);
  void average(int column, int row);

  QSize picture_;
  QImage thumbnail_;
  /// Per picture row and thumbnail column, the four channel sums of the
  /// row's part of the column's blocks; empty until the first update.
  std::vector<std::uint32_t> rowSums_;
  /// The thumbnail pixels an update marked to be averaged again.
  std::vector<std::uint8_t> stale_;
  std::vector<int> staleList_;
  std::int64_t readPixels_ = 0;
};

} // namespace velmora
