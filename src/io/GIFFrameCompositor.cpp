#include "io/GIFFrameCompositor.h"

#include "io/GIFReadHandle.h"
#include "io/ImageImportError.h"
#include "model/BitmapMemory.h"
#include "model/ExportError.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <limits>
#include <utility>

namespace velmora {

static constexpr int maximumSide = 30000;
static constexpr std::int64_t maximumArea = 200'000'000;
static constexpr QImage::Format canvasFormat = QImage::Format_RGBA8888_Premultiplied;

static void checkScreen(int width, int height) {
  if (width < 1 || height < 1)
    throw ImageImportError::unreadable();
  if (width > maximumSide || height > maximumSide || std::int64_t(width) * height > maximumArea)
    throw ImageImportError::tooLarge();
}

GIFFrameCompositor::GIFFrameCompositor(QByteArray data)
    : data_(std::move(data)), index_(indexGIF(data_)) {
  checkScreen(index_.width, index_.height);
  screen_ = QRect(0, 0, index_.width, index_.height);
  frameBytes_ = std::int64_t(index_.width) * index_.height * 4;

  const int count = frameCount();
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
  return frame.rect.contains(screen_) && frame.transparentIndex < 0 &&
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

void GIFFrameCompositor::draw(int j) {
  const GIFFrameRecord& record = index_.frames[size_t(j)];
  const QRect visible = record.rect & screen_;
  underFrame_ = QImage();
  if (record.disposal == GIFDisposal::restorePrevious && !visible.isEmpty()) {
    underFrame_ = canvas_.copy(visible);
    if (underFrame_.isNull())
      throw ExportError::render();
  }
  if (visible.isEmpty())
    return;

  GIFReadHandle handle(data_);
  GifFileType* gif = handle.gif();
  handle.seek(record.offset);
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  if (DGifGetRecordType(gif, &type) == GIF_ERROR || type != IMAGE_DESC_RECORD_TYPE ||
      DGifGetImageDesc(gif) == GIF_ERROR)
    throw ImageImportError::unreadable();
  const GifImageDesc& image = gif->Image;
  const ColorMapObject* palette = image.ColorMap ? image.ColorMap : gif->SColorMap;
  if (!palette)
    throw ImageImportError::unreadable();
  const std::array<std::uint32_t, 256> colors = paletteColors(*palette, record.transparentIndex);

  // LZW data is one serial stream, so rows are drawn as giflib delivers them.
  std::vector<GifPixelType> line(size_t(image.Width));
  const int skip = visible.left() - image.Left;
  uchar* bits = writablePixels(canvas_);
  const qsizetype bytesPerLine = canvas_.bytesPerLine();
  for (int r = 0; r < image.Height; ++r) {
    if (DGifGetLine(gif, line.data(), image.Width) == GIF_ERROR)
      throw ImageImportError::unreadable();
    const int y = image.Top + (image.Interlace ? interlacedRow(r, image.Height) : r);
    if (y < visible.top() || y > visible.bottom())
      continue;
    auto* row = reinterpret_cast<std::uint32_t*>(bits + qsizetype(y) * bytesPerLine);
    drawRow(row + visible.left(), line.data() + skip, visible.width(), colors);
  }
  ++decodedFrames_;
}

void GIFFrameCompositor::dispose(int j) {
  const GIFFrameRecord& record = index_.frames[size_t(j)];
  const QRect visible = record.rect & screen_;
  if (visible.isEmpty() || record.disposal == GIFDisposal::keep)
    return;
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
