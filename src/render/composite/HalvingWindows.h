// HalvingWindows: the colour halving of the downsample cache, made window by window.
#pragma once

#include <QImage>

#include <cstddef>

namespace velmora {

/// DownsampleCache's halving of a premultiplied RGBA8 picture of `width` ×
/// `height` pixels: the picture with a transparent border of 8 pixels (and a
/// transparent column or row after an odd side) resampled to half its size,
/// then cut back to ((width + 1) / 2) × ((height + 1) / 2). Here it is made a
/// window of rows at a time: each window's source rows are padded into a
/// small scratch buffer and resampled to half on their own, and only the rows
/// whose kernel lies wholly inside the window are kept. At exactly half the
/// kernel's weights are the same for every such row, so the result is bit
/// for bit that of resampling the whole padded picture, without a padded
/// copy of the whole picture.
///
/// Windows are independent: any may run on any thread, in any order, once
/// the source rows it reads are final, which lets a picture be halved while
/// it is being decoded.
class HalvingWindows {
public:
  /// About this many bytes of padded source rows a window, unless the
  /// picture needs fewer: each window's scratch stays small, while the
  /// resampler's weights, worked out once a window, cost little beside it.
  static constexpr std::size_t defaultWindowBytes = std::size_t(16) << 20;

  /// Makes the halved bitmap, its pixels not yet written; windows of about
  /// `windowBytes` of padded source rows, at least 16 target rows. Throws
  /// ExportError::render when the bitmap cannot be made.
  HalvingWindows(int width, int height, std::size_t windowBytes = defaultWindowBytes);

  int windowCount() const { return windowCount_; }

  /// Window `window` reads source rows below this one (and no further).
  int sourceRowsRead(int window) const;

  /// The bytes of scratch a window needs.
  std::size_t scratchBytes() const;

  /// Writes the halved rows of window `window` from `source` (the picture's
  /// pixels, rows `rowBytes` apart), using `scratch` (scratchBytes() bytes).
  void halveWindow(int window, const uchar* source, std::size_t rowBytes, uchar* scratch);

  /// The halved picture: complete once every window has run.
  const QImage& halved() const { return halved_; }

  /// The whole halving of `picture` (premultiplied RGBA8), its windows in
  /// parallel row bands. Throws ExportError::render when a bitmap cannot be
  /// made, KernelError when the resampler fails.
  static QImage halve(const QImage& picture, std::size_t windowBytes = defaultWindowBytes);

private:
  int width_;
  int height_;
  /// Target rows a window resamples; the first 3 and last 3 are not kept.
  int windowRows_;
  int windowCount_;
  QImage halved_;
};

} // namespace velmora
