#include "io/GIFFrameCompositor.h"

#include "io/DecodedPixels.h"
#include "io/GIFReadHandle.h"
#include "io/ImageImportError.h"
#include "model/BitmapMemory.h"
#include "model/ExportError.h"
#include "model/ImagePixelLimit.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <limits>
#include <utility>

namespace velmora {

static constexpr QImage::Format canvasFormat = QImage::Format_RGBA8888_Premultiplied;

static void checkScreen(int width, int height) {
  if (width < 1 || height < 1)
    throw ImageImportError::unreadable();
  if (width > decodeSideLimit || height > decodeSideLimit ||
      std::int64_t(width) * height > maxImagePixels)
    throw ImageImportError::tooLarge();
}

GIFFrameCompositor::GIFFrameCompositor(QByteArray data)
    : GIFFrameCompositor(data, indexGIF(data)) {}

GIFFrameCompositor::GIFFrameCompositor(QByteArray data, GIFFileIndex index)
    : data_(std::move(data)), index_(std::move(index)) {
  checkScreen(index_.width, index_.height);
  screen_ = QRect(0, 0, index_.width, index_.height);
  frameBytes_ = std::int64_t(index_.width) * index_.height * 4;

  const int count = frameCount();
  patches_.resize(size_t(count));
  lastStartFrame_.resize(size_t(count));
  for (int j = 0; j < count; ++j)
    lastStartFrame_[size_t(j)] = isStartFrame(j) ? j : lastStartFrame_[size_t(j - 1)];

  // Keyframes share the budget with the working canvas; they are spaced so
  // that a whole playback fills at most the rest of it.
  const std::int64_t keyframeBudget = retainedBytesBudget - frameBytes_;
  keyframeInterval_ = std::numeric_limits<int>::max();
  if (keyframeBudget >= frameBytes_) {
    const std::int64_t all = frameBytes_ * count;
    keyframeInterval_ = int(std::max<std::int64_t>(1, (all + keyframeBudget - 1) / keyframeBudget));
  }
}

/// Whether the picture of frame j and the canvas it leaves depend on nothing
/// drawn before it, so a replay can start at j from a clear canvas.
bool GIFFrameCompositor::isStartFrame(int j) const {
  if (j == 0)
    return true;
  const GIFFrameRecord& previous = index_.frames[size_t(j - 1)];
  if (previous.disposal == GIFDisposal::clearToTransparent && previous.rect.contains(screen_))
    return true;
  const GIFFrameRecord& frame = index_.frames[size_t(j)];
  return frame.rect.contains(screen_) && frame.transparentIndex < 0 && !frame.truncated &&
         frame.disposal != GIFDisposal::restorePrevious;
}

int GIFFrameCompositor::replayStart(int k) const {
  int start = lastStartFrame_[size_t(k)];
  const auto after = keyframes_.upper_bound(k);
  if (after != keyframes_.begin())
    start = std::max(start, std::prev(after)->first);
  return start;
}

QImage GIFFrameCompositor::frame(int k) {
  compose(k);
  if (frameBytes_ > retainedBytesBudget) {
    // The canvas is not kept anyway: hand it out instead of copying it.
    QImage picture = std::exchange(canvas_, QImage());
    releaseLargeCanvas();
    return picture;
  }
  QImage picture = canvas_.copy();
  if (picture.isNull())
    throw ExportError::render();
  return picture;
}

const QImage& GIFFrameCompositor::compose(int k) {
  assert(k >= 0 && k < frameCount() && "frame index out of range");
  if (composed_ == k)
    return canvas_;
  const int start = replayStart(k);
  int first = start;
  const bool continues = composed_ >= 0 && composed_ < k && composed_ + 1 >= start;
  const int previous = composed_;
  composed_ = -1;
  if (continues) {
    dispose(previous);
    first = previous + 1;
  } else {
    loadStart(start);
  }
  for (int j = first; j <= k; ++j) {
    recordKeyframe(j);
    draw(j);
    if (j < k)
      dispose(j);
  }
  composed_ = k;
  return canvas_;
}

void GIFFrameCompositor::loadStart(int j) {
  if (canvas_.isNull())
    canvas_ = makeBitmap(screen_.size(), canvasFormat);
  const auto keyframe = keyframes_.find(j);
  if (keyframe == keyframes_.end()) {
    canvas_.fill(Qt::transparent);
    return;
  }
  const QImage& source = keyframe->second;
  assert(source.sizeInBytes() == canvas_.sizeInBytes() && "keyframes match the canvas");
  std::memcpy(writablePixels(canvas_), source.constBits(), size_t(source.sizeInBytes()));
}

void GIFFrameCompositor::recordKeyframe(int j) {
  if (j % keyframeInterval_ != 0 || lastStartFrame_[size_t(j)] == j || keyframes_.count(j))
    return;
  if (keyframeBytes_ + frameBytes_ > retainedBytesBudget - frameBytes_)
    return;
  QImage copy = canvas_.copy();
  if (copy.isNull())
    return;
  keyframes_.emplace(j, std::move(copy));
  keyframeBytes_ += frameBytes_;
}

void GIFFrameCompositor::releaseLargeCanvas() {
  if (frameBytes_ <= retainedBytesBudget)
    return;
  canvas_ = QImage();
  underFrame_ = QImage();
  composed_ = -1;
}

/// The row of the image that the r-th stored row of an interlaced image fills:
/// every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
static int interlacedRow(int r, int height) {
  static constexpr std::array<int, 4> starts{0, 4, 2, 1};
  static constexpr std::array<int, 4> steps{8, 8, 4, 2};
  for (size_t pass = 0; pass < 4; ++pass) {
    const int count =
        height > starts[pass] ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
    if (r < count)
      return starts[pass] + r * steps[pass];
    r -= count;
  }
  return -1;
}

/// RGBA8888 pixels of a palette, opaque; the transparent entry is 0 and so is
/// never drawn. Entries past the palette's end draw black.
static std::array<std::uint32_t, 256> paletteColors(const ColorMapObject& palette,
                                                    int transparentIndex) {
  std::array<std::uint32_t, 256> colors;
  const unsigned char black[4] = {0, 0, 0, 255};
  std::uint32_t opaqueBlack;
  std::memcpy(&opaqueBlack, black, 4);
  colors.fill(opaqueBlack);
  const int count = std::clamp(palette.ColorCount, 0, 256);
  for (int i = 0; i < count; ++i) {
    const GifColorType& c = palette.Colors[i];
    const unsigned char rgba[4] = {c.Red, c.Green, c.Blue, 255};
    std::memcpy(&colors[size_t(i)], rgba, 4);
  }
  if (transparentIndex >= 0 && transparentIndex < 256)
    colors[size_t(transparentIndex)] = 0;
  return colors;
}

/// Draws one decompressed row: every pixel whose colour is not transparent.
static void drawRow(std::uint32_t* destination, const GifPixelType* indices, int count,
                    const std::array<std::uint32_t, 256>& colors) {
  for (int x = 0; x < count; ++x) {
    const std::uint32_t color = colors[indices[x]];
    destination[x] = color != 0 ? color : destination[x];
  }
}

/// Copies `rect` of the canvas to or from a row-by-row pixel buffer.
static void copyRect(QImage& canvas, const QRect& rect, std::vector<std::uint32_t>& pixels,
                     bool toCanvas) {
  uchar* bits = writablePixels(canvas);
  const qsizetype bytesPerLine = canvas.bytesPerLine();
  const size_t rowBytes = size_t(rect.width()) * 4;
  std::uint32_t* buffer = pixels.data();
  for (int y = rect.top(); y <= rect.bottom(); ++y, buffer += rect.width()) {
    uchar* row = bits + qsizetype(y) * bytesPerLine + qsizetype(rect.left()) * 4;
    if (toCanvas)
      std::memcpy(row, buffer, rowBytes);
    else
      std::memcpy(buffer, row, rowBytes);
  }
}

void GIFFrameCompositor::draw(int j) {
  const GIFFrameRecord& record = index_.frames[size_t(j)];
  const QRect& visible = record.rect;
  underFrame_ = QImage();
  if (visible.isEmpty())
    return;
  Patch& patch = patches_[size_t(j)];
  if (patch.kept) {
    copyRect(canvas_, visible, patch.drawn, true);
    return;
  }
  if (record.disposal == GIFDisposal::restorePrevious) {
    underFrame_ = canvas_.copy(visible);
    if (underFrame_.isNull())
      throw ExportError::render();
  }
  decompress(j);
  keepPatch(j);
}

void GIFFrameCompositor::keepPatch(int j) {
  const GIFFrameRecord& record = index_.frames[size_t(j)];
  const QRect& visible = record.rect;
  const bool restores = record.disposal == GIFDisposal::restorePrevious;
  const std::int64_t bytes =
      std::int64_t(visible.width()) * visible.height() * 4 * (restores ? 2 : 1);
  if (bytes > patchBytesBudget / 4 || patchBytes_ + bytes > patchBytesBudget)
    return;
  Patch& patch = patches_[size_t(j)];
  const size_t count = size_t(visible.width()) * size_t(visible.height());
  patch.drawn.resize(count);
  copyRect(canvas_, visible, patch.drawn, false);
  if (restores) {
    patch.under.resize(count);
    for (int y = 0; y < visible.height(); ++y)
      std::memcpy(patch.under.data() + size_t(y) * size_t(visible.width()),
                  underFrame_.constScanLine(y), size_t(visible.width()) * 4);
  }
  patch.kept = true;
  patchBytes_ += bytes;
}

/// The last stored row of an image of `height` rows whose display rows from
/// `firstRow` to `lastRow` are wanted: rows are stored top to bottom, or in
/// the four interlace passes.
static int lastStoredRowNeeded(int firstRow, int lastRow, int height, bool interlaced) {
  if (!interlaced)
    return lastRow;
  static constexpr std::array<int, 4> starts{0, 4, 2, 1};
  static constexpr std::array<int, 4> steps{8, 8, 4, 2};
  int passStart = 0;
  int last = -1;
  for (size_t pass = 0; pass < 4; ++pass) {
    const int start = starts[pass];
    const int step = steps[pass];
    const int count = height > start ? (height - start + step - 1) / step : 0;
    // The last row of this pass at or below lastRow, if it is at or below firstRow.
    if (lastRow >= start) {
      const int r = (lastRow - start) / step;
      if (start + r * step >= firstRow && r < count)
        last = std::max(last, passStart + r);
    }
    passStart += count;
  }
  return last;
}

/// The bytes of a file cut inside the pixels of the image whose data starts
/// at `pixels` (its first sub-block), with the cut sub-block shortened to the
/// bytes that arrived and closed by a terminator, so the decompressor reads
/// every byte that arrived instead of dropping the cut sub-block whole.
static QByteArray closedAtCut(const QByteArray& data, qsizetype pixels) {
  QByteArray closed = data;
  qsizetype position = pixels;
  while (position < closed.size()) {
    const qsizetype length = static_cast<unsigned char>(closed[position]);
    if (length == 0)
      return closed;
    if (position + 1 + length > closed.size()) {
      closed[position] = char(closed.size() - position - 1);
      break;
    }
    position += 1 + length;
  }
  closed.append('\0');
  return closed;
}

/// Moves `handle` to the image whose separator is at `offset` and reads its
/// descriptor and code size, so its compressed sub-blocks come next.
static void openImage(GIFReadHandle& handle, qsizetype offset) {
  handle.seek(offset);
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  if (DGifGetRecordType(handle.gif(), &type) == GIF_ERROR || type != IMAGE_DESC_RECORD_TYPE ||
      DGifGetImageDesc(handle.gif()) == GIF_ERROR)
    throw ImageImportError::unreadable();
}

void GIFFrameCompositor::decompress(int j) {
  const GIFFrameRecord& record = index_.frames[size_t(j)];
  const QRect& visible = record.rect;
  QByteArray bytes = data_;
  if (record.truncated) {
    GIFReadHandle probe(data_);
    openImage(probe, record.offset);
    bytes = closedAtCut(data_, probe.position());
  }
  GIFReadHandle handle(bytes);
  GifFileType* gif = handle.gif();
  openImage(handle, record.offset);
  const GifImageDesc& image = gif->Image;
  const ColorMapObject* palette = image.ColorMap ? image.ColorMap : gif->SColorMap;
  if (!palette)
    throw ImageImportError::unreadable();
  const std::array<std::uint32_t, 256> colors = paletteColors(*palette, record.transparentIndex);

  // LZW data is one serial stream, so rows are drawn as giflib delivers them,
  // and decompression stops at the last stored row that reaches the screen.
  const int lastRow = lastStoredRowNeeded(visible.top() - image.Top, visible.bottom() - image.Top,
                                          image.Height, image.Interlace);
  std::vector<GifPixelType> line(size_t(image.Width));
  const int skip = visible.left() - image.Left;
  uchar* bits = writablePixels(canvas_);
  const qsizetype bytesPerLine = canvas_.bytesPerLine();
  ++decodedFrames_;
  for (int r = 0; r <= lastRow; ++r) {
    ++decodedRows_;
    if (DGifGetLine(gif, line.data(), image.Width) == GIF_ERROR) {
      // A file cut inside its last image keeps the rows that arrived.
      if (record.truncated)
        return;
      throw ImageImportError::unreadable();
    }
    const int y = image.Top + (image.Interlace ? interlacedRow(r, image.Height) : r);
    if (y < visible.top() || y > visible.bottom())
      continue;
    auto* row = reinterpret_cast<std::uint32_t*>(bits + qsizetype(y) * bytesPerLine);
    drawRow(row + visible.left(), line.data() + skip, visible.width(), colors);
  }
}

void GIFFrameCompositor::dispose(int j) {
  const GIFFrameRecord& record = index_.frames[size_t(j)];
  const QRect& visible = record.rect;
  if (visible.isEmpty() || record.disposal == GIFDisposal::keep)
    return;
  if (record.disposal == GIFDisposal::restorePrevious && patches_[size_t(j)].kept) {
    copyRect(canvas_, visible, patches_[size_t(j)].under, true);
    return;
  }
  uchar* bits = writablePixels(canvas_);
  const qsizetype bytesPerLine = canvas_.bytesPerLine();
  const size_t rowBytes = size_t(visible.width()) * 4;
  for (int y = visible.top(); y <= visible.bottom(); ++y) {
    uchar* row = bits + qsizetype(y) * bytesPerLine + qsizetype(visible.left()) * 4;
    if (record.disposal == GIFDisposal::clearToTransparent)
      std::memset(row, 0, rowBytes);
    else
      std::memcpy(row, underFrame_.constScanLine(y - visible.top()), rowBytes);
  }
}

} // namespace velmora
