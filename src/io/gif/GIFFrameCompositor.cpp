#include "io/gif/GIFFrameCompositor.h"

#include "io/decoders/DecodedPixels.h"
#include "io/gif/GIFLZWDecoder.h"
#include "io/import/ImageImportError.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/ImagePixelLimit.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

namespace velmora {

static constexpr QImage::Format canvasFormat = QImage::Format_RGBA8888_Premultiplied;
/// Pixels decompressed before a block of rows is drawn, and the least that is
/// drawn in parallel bands.
static constexpr size_t blockPixels = size_t(1) << 22;
static constexpr size_t parallelPixels = size_t(1) << 16;
/// Pixels of a canvas row that one bit of the ink map stands for.
static constexpr int inkGroup = 8;

static void checkScreen(int width, int height) {
  if (width < 1 || height < 1)
    throw ImageImportError::unreadable();
  if (width > decodeSideLimit || height > decodeSideLimit ||
      std::int64_t(width) * height > maxImagePixels)
    throw ImageImportError::tooLarge();
}

/// `size` bytes of pixels packed with zlib at its fastest level, streamed so
/// that no second copy of a large canvas is made. Empty when zlib fails.
static QByteArray packPixels(const uchar* pixels, std::int64_t size) {
  z_stream stream{};
  if (deflateInit(&stream, 1) != Z_OK)
    return {};
  QByteArray packed;
  constexpr qsizetype chunk = qsizetype(1) << 20;
  std::int64_t given = 0;
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    if (stream.avail_in == 0 && given < size) {
      const auto take = uInt(std::min<std::int64_t>(size - given, std::int64_t(1) << 30));
      stream.next_in = const_cast<Bytef*>(pixels + given);
      stream.avail_in = take;
      given += take;
    }
    const qsizetype used = packed.size();
    packed.resize(used + chunk);
    stream.next_out = reinterpret_cast<Bytef*>(packed.data() + used);
    stream.avail_out = uInt(chunk);
    result = deflate(&stream, given == size ? Z_FINISH : Z_NO_FLUSH);
    packed.resize(packed.size() - qsizetype(stream.avail_out));
    if (result == Z_STREAM_ERROR) {
      packed.clear();
      break;
    }
  }
  deflateEnd(&stream);
  packed.squeeze();
  return packed;
}

/// Unpacks what packPixels made into `size` bytes at `pixels`.
static bool unpackPixels(const QByteArray& packed, uchar* pixels, std::int64_t size) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
    return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
  stream.avail_in = uInt(packed.size());
  std::int64_t given = 0;
  int result = Z_OK;
  while (result == Z_OK) {
    if (stream.avail_out == 0 && given < size) {
      const auto take = uInt(std::min<std::int64_t>(size - given, std::int64_t(1) << 30));
      stream.next_out = pixels + given;
      stream.avail_out = take;
      given += take;
    }
    result = inflate(&stream, Z_NO_FLUSH);
  }
  const bool complete = result == Z_STREAM_END && std::int64_t(stream.total_out) == size;
  inflateEnd(&stream);
  return complete;
}

GIFFrameCompositor::GIFFrameCompositor(QByteArray data)
    : GIFFrameCompositor(data, indexGIF(data), Budget()) {}

GIFFrameCompositor::GIFFrameCompositor(QByteArray data, Budget budget)
    : GIFFrameCompositor(data, indexGIF(data), budget) {}

GIFFrameCompositor::GIFFrameCompositor(QByteArray data, GIFFileIndex index, Budget budget)
    : data_(std::move(data)), budget_(budget), index_(std::move(index)) {
  checkScreen(index_.width, index_.height);
  screen_ = QRect(0, 0, index_.width, index_.height);
  frameBytes_ = std::int64_t(index_.width) * index_.height * 4;

  const int count = frameCount();
  patches_.resize(size_t(count));
  frameWork_.assign(size_t(count), std::int64_t(index_.width) * index_.height);
  lastStartFrame_.resize(size_t(count));
  for (int j = 0; j < count; ++j)
    lastStartFrame_[size_t(j)] = isStartFrame(j) ? j : lastStartFrame_[size_t(j - 1)];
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

QImage GIFFrameCompositor::frame(int k) {
  compose(k);
  // Frames asked for one at a time keep no decompression memory between calls.
  releaseDecompressionMemory();
  if (frameBytes_ > budget_.canvasBytes) {
    keepHandedOutPicture(k);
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
  if (composed_ == k) {
    changed_ = QRect();
    changes_.clear();
    return canvas_;
  }
  // Replay from the latest of: the last frame that starts from a clear
  // canvas, the picture the canvas holds, and the restart points.
  enum class Origin { clear, canvas, restart };
  Origin origin = Origin::clear;
  int from = lastStartFrame_[size_t(k)] - 1;
  if (composed_ >= 0 && composed_ < k && composed_ >= from) {
    origin = Origin::canvas;
    from = composed_;
  }
  const RestartPoint* restart = nullptr;
  if (const auto after = restarts_.upper_bound(k);
      after != restarts_.begin() && std::prev(after)->first > from) {
    from = std::prev(after)->first;
    restart = &std::prev(after)->second;
  }
  if (handedOut_ > from && handedOut_ <= k) {
    from = handedOut_;
    restart = &handedOutPicture_;
  }
  if (restart)
    origin = Origin::restart;
  composed_ = -1;
  changed_ = origin == Origin::canvas ? QRect() : screen_;
  changes_.clear();
  if (origin != Origin::canvas)
    changes_.push_back(screen_);
  if (canvas_.isNull()) {
    canvas_ = makeBitmap(screen_.size(), canvasFormat);
    inkWords_ = ((index_.width + inkGroup - 1) / inkGroup + 63) / 64;
    ink_.assign(size_t(index_.height) * size_t(inkWords_), 0);
    inkedWords_.assign(size_t(index_.height), 0);
  }
  if (origin == Origin::clear) {
    // A frame that will write every pixel of the screen is drawn straight
    // onto the canvas as it is, so a large screen's memory is touched once,
    // by the bands that draw it; any other starts from a clear screen.
    const GIFFrameRecord& first = index_.frames[size_t(from + 1)];
    unwritten_ = first.rect.contains(screen_) && first.transparentIndex < 0 &&
                 first.disposal != GIFDisposal::restorePrevious;
    if (!unwritten_)
      clearCanvas();
    // A frame that writes every pixel clears those its data does not reach.
    markAllInked(false);
    under_ = {};
  } else if (origin == Origin::restart) {
    loadRestart(*restart, from);
  }
  if (from == k) {
    composed_ = k;
    return canvas_;
  }
  if (origin != Origin::clear)
    dispose(from);
  for (int j = from + 1; j <= k; ++j) {
    const std::int64_t written = writtenPixels_;
    draw(j);
    frameWork_[size_t(j)] = writtenPixels_ - written;
    recordRestart(j);
    if (j < k)
      dispose(j);
  }
  composed_ = k;
  return canvas_;
}

/// The canvas pixels that composing frame k + 1 from the restart points,
/// patches and start frames would write decompressing frames up to k
/// again: 0 when it would decompress none.
std::int64_t GIFFrameCompositor::replayWork(int k) const {
  if (k + 1 >= frameCount() || lastStartFrame_[size_t(k + 1)] == k + 1)
    return 0;
  const auto after = restarts_.upper_bound(k);
  const int restart = after == restarts_.begin() ? -1 : std::prev(after)->first;
  std::int64_t work = 0;
  for (int j = k; j > restart; --j) {
    if (!patches_[size_t(j)].kept)
      work += frameWork_[size_t(j)];
    if (j == lastStartFrame_[size_t(j)])
      break;
  }
  return work;
}

/// Packs the picture of frame k, about to be handed out, when it has no
/// restart point of its own and frame k + 1 could not be composed without
/// writing at least half the screen decompressing earlier frames again: so
/// frames asked for in order cost one decompression each on screens whose
/// canvas is not kept, besides frames that cost less to replay than the
/// picture to pack.
void GIFFrameCompositor::keepHandedOutPicture(int k) {
  if (handedOut_ == k || restarts_.count(k) ||
      2 * replayWork(k) < std::int64_t(index_.width) * index_.height)
    return;
  handedOut_ = -1;
  handedOutPicture_ = RestartPoint();
  if (!packPicture(k, handedOutPicture_))
    return;
  handedOut_ = k;
}

/// Packs the canvas, holding the picture of frame j, into `point`, with what
/// lay under the frame when it restores the previous canvas without a patch.
/// False when zlib fails.
bool GIFFrameCompositor::packPicture(int j, RestartPoint& point) const {
  point.picture = packPixels(canvas_.constBits(), frameBytes_);
  if (point.picture.isEmpty())
    return false;
  const GIFFrameRecord& record = index_.frames[size_t(j)];
  if (record.disposal != GIFDisposal::restorePrevious || patches_[size_t(j)].kept ||
      under_.y.empty())
    return true;
  point.under = packPixels(reinterpret_cast<const uchar*>(under_.pixels.data()),
                           std::int64_t(under_.pixels.size()) * 4);
  point.underRows = under_.y;
  return !point.under.isEmpty();
}

void GIFFrameCompositor::loadRestart(const RestartPoint& point, int j) {
  if (!unpackPixels(point.picture, writablePixels(canvas_), frameBytes_))
    throw ExportError::render();
  markAllInked(true);
  under_ = {};
  if (point.underRows.empty())
    return;
  under_.y = point.underRows;
  under_.pixels.resize(under_.y.size() * size_t(index_.frames[size_t(j)].rect.width()));
  if (!unpackPixels(point.under, reinterpret_cast<uchar*>(under_.pixels.data()),
                    std::int64_t(under_.pixels.size()) * 4))
    throw ExportError::render();
}

/// Whether frame j ends a window of the restart grid that needs a point: one
/// of the window's frames (from its last start frame on) has no patch, and no
/// point lies in the window yet.
bool GIFFrameCompositor::windowNeedsRestart(int j) const {
  // A frame that starts from a clear canvas is replayed by decompressing it
  // alone: a point would save no more than that, at the cost of packing the
  // whole screen.
  if (j % restartInterval_ != 0 || j == lastStartFrame_[size_t(j)])
    return false;
  // Frames that together wrote less than half the screen since the last
  // point (or the frame a replay starts from) are replayed for less than a
  // point costs to pack and unpack.
  const auto after = restarts_.upper_bound(j);
  const int previous = std::max(after == restarts_.begin() ? -1 : std::prev(after)->first,
                                lastStartFrame_[size_t(j)] - 1);
  std::int64_t work = 0;
  for (int f = previous + 1; f <= j; ++f)
    work += frameWork_[size_t(f)];
  if (2 * work < std::int64_t(index_.width) * index_.height)
    return false;
  const int begin = std::max(j - restartInterval_ + 1, lastStartFrame_[size_t(j)]);
  bool decodes = false;
  for (int f = begin; f <= j && !decodes; ++f)
    decodes = !patches_[size_t(f)].kept;
  if (!decodes)
    return false;
  const auto point = restarts_.lower_bound(j - restartInterval_ + 1);
  return point == restarts_.end() || point->first > j;
}

/// Doubles the interval; of each two windows that become one, the later point
/// stays.
void GIFFrameCompositor::widenRestartGrid() {
  restartInterval_ *= 2;
  std::vector<int> dropped;
  std::int64_t window = -1;
  for (auto point = restarts_.rbegin(); point != restarts_.rend(); ++point) {
    const std::int64_t pointWindow =
        (std::int64_t(point->first) + restartInterval_ - 1) / restartInterval_;
    if (pointWindow == window)
      dropped.push_back(point->first);
    window = pointWindow;
  }
  for (int j : dropped) {
    const RestartPoint& point = restarts_.at(j);
    restartBytes_ -= point.picture.size() + point.under.size();
    restarts_.erase(j);
  }
}

void GIFFrameCompositor::recordRestart(int j) {
  if (!windowNeedsRestart(j))
    return;
  RestartPoint point;
  if (!packPicture(j, point))
    return;
  const std::int64_t bytes = point.picture.size() + point.under.size();
  while (restartBytes_ + bytes > budget_.restartBytes) {
    if (restartInterval_ >= frameCount())
      return;
    widenRestartGrid();
    if (!windowNeedsRestart(j))
      return;
  }
  restartBytes_ += bytes;
  restarts_.emplace(j, std::move(point));
}

/// Transparent is all zero bytes (QImage::fill goes pixel by pixel): the
/// rows are cleared in parallel bands, so a large screen's fresh pages are
/// first touched on every core.
void GIFFrameCompositor::clearCanvas() {
  uchar* bits = writablePixels(canvas_);
  const size_t bytesPerLine = size_t(canvas_.bytesPerLine());
  forEachRowBand(size_t(canvas_.height()), [&](size_t first, size_t end) {
    std::memset(bits + first * bytesPerLine, 0, (end - first) * bytesPerLine);
  });
}

void GIFFrameCompositor::releaseDecompressionMemory() {
  lzwHistory_ = GIFLZWHistory();
  blockIndices_ = {};
}

void GIFFrameCompositor::releaseLargeCanvas() {
  releaseDecompressionMemory();
  if (frameBytes_ <= budget_.canvasBytes)
    return;
  canvas_ = QImage();
  under_ = {};
  ink_ = {};
  inkedWords_ = {};
  composed_ = -1;
}

/// RGBA8888 pixels of the palette of `record`, opaque; the transparent entry
/// is 0 and so is never drawn. Entries past the palette's end draw black.
static std::array<std::uint32_t, 256> paletteColors(const QByteArray& data,
                                                    const GIFFrameRecord& record) {
  std::array<std::uint32_t, 256> colors;
  const unsigned char black[4] = {0, 0, 0, 255};
  std::uint32_t opaqueBlack;
  std::memcpy(&opaqueBlack, black, 4);
  colors.fill(opaqueBlack);
  const qsizetype available = (data.size() - record.paletteOffset) / 3;
  const int count =
      int(std::clamp<qsizetype>(std::min<qsizetype>(record.paletteSize, available), 0, 256));
  const auto* entries =
      reinterpret_cast<const unsigned char*>(data.constData()) + record.paletteOffset;
  for (int i = 0; i < count; ++i) {
    const unsigned char rgba[4] = {entries[3 * i], entries[3 * i + 1], entries[3 * i + 2], 255};
    std::memcpy(&colors[size_t(i)], rgba, 4);
  }
  if (record.transparentIndex >= 0 && record.transparentIndex < 256)
    colors[size_t(record.transparentIndex)] = 0;
  return colors;
}

/// Draws one decompressed row: every pixel whose colour is not transparent.
/// Returns the columns [first, end) it changed, found from both ends before
/// anything is written, so a row that repeats what the canvas shows is only
/// read (first == end when nothing changed).
static std::pair<int, int> drawRow(std::uint32_t* destination, const std::uint8_t* indices,
                                   int count, const std::array<std::uint32_t, 256>& colors) {
  const auto changes = [&](int x) {
    const std::uint32_t color = colors[indices[x]];
    return color != 0 && color != destination[x];
  };
  int first = 0;
  while (first < count && !changes(first))
    ++first;
  if (first == count)
    return {0, 0};
  int end = count;
  while (!changes(end - 1))
    --end;
  for (int x = first; x < end; ++x) {
    const std::uint32_t color = colors[indices[x]];
    destination[x] = color != 0 ? color : destination[x];
  }
  return {first, end};
}

/// Draws one row of an opaque frame over pixels that hold nothing yet.
static void fillRow(std::uint32_t* destination, const std::uint8_t* indices, int count,
                    const std::array<std::uint32_t, 256>& colors) {
  for (int x = 0; x < count; ++x)
    destination[x] = colors[indices[x]];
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
  under_ = {};
  if (visible.isEmpty())
    return;
  Patch& patch = patches_[size_t(j)];
  if (patch.kept) {
    copyRect(canvas_, visible, patch.drawn, true);
    noteChange(visible);
    for (int y = visible.top(); y <= visible.bottom(); ++y)
      markInked(y, visible.left(), visible.right() + 1);
    writtenPixels_ += std::int64_t(visible.width()) * visible.height();
    unwritten_ = false;
    return;
  }
  decompress(j);
  keepPatch(j);
}

void GIFFrameCompositor::keepPatch(int j) {
  const GIFFrameRecord& record = index_.frames[size_t(j)];
  const QRect& visible = record.rect;
  const bool restores = record.disposal == GIFDisposal::restorePrevious;
  const std::int64_t bytes = std::int64_t(visible.width()) * visible.height() * 4 +
                             (restores ? std::int64_t(under_.pixels.size()) * 4 : 0);
  if (bytes > budget_.patchBytes / 4 || patchBytes_ + bytes > budget_.patchBytes)
    return;
  Patch& patch = patches_[size_t(j)];
  const size_t count = size_t(visible.width()) * size_t(visible.height());
  patch.drawn.resize(count);
  copyRect(canvas_, visible, patch.drawn, false);
  if (restores)
    patch.under = under_;
  patch.kept = true;
  patchBytes_ += bytes;
}

/// Keeps rows `y`[0 … count) of the canvas, inside the columns of frame j,
/// as they are before the frame draws them.
void GIFFrameCompositor::saveRows(int j, const int* y, size_t count) {
  const QRect& visible = index_.frames[size_t(j)].rect;
  const size_t width = size_t(visible.width());
  const uchar* bits = canvas_.constBits();
  const qsizetype bytesPerLine = canvas_.bytesPerLine();
  under_.pixels.resize(under_.pixels.size() + count * width);
  std::uint32_t* saved = under_.pixels.data() + under_.y.size() * width;
  for (size_t r = 0; r < count; ++r, saved += width)
    std::memcpy(saved, bits + qsizetype(y[r]) * bytesPerLine + qsizetype(visible.left()) * 4,
                width * 4);
  under_.y.insert(under_.y.end(), y, y + count);
}

/// Puts back the rows frame j drew as `rows` kept them; the rest of its
/// rectangle it never changed.
void GIFFrameCompositor::restoreRows(int j, const SavedRows& rows) {
  const QRect& visible = index_.frames[size_t(j)].rect;
  const size_t width = size_t(visible.width());
  uchar* bits = writablePixels(canvas_);
  const qsizetype bytesPerLine = canvas_.bytesPerLine();
  const std::uint32_t* saved = rows.pixels.data();
  for (size_t r = 0; r < rows.y.size(); ++r, saved += width) {
    const int y = rows.y[r];
    std::memcpy(bits + qsizetype(y) * bytesPerLine + qsizetype(visible.left()) * 4, saved,
                width * 4);
    markInked(y, visible.left(), visible.right() + 1);
    noteChange(QRect(visible.left(), y, visible.width(), 1));
  }
  writtenPixels_ += std::int64_t(rows.pixels.size());
}

/// Records that `rect` changed; consecutive rows of the same columns join
/// one rectangle.
void GIFFrameCompositor::noteChange(const QRect& rect) {
  if (!changes_.empty() && changes_.front() == screen_)
    return;
  changed_ |= rect;
  if (!changes_.empty()) {
    QRect& last = changes_.back();
    if (last.left() == rect.left() && last.right() == rect.right() &&
        last.bottom() + 1 == rect.top()) {
      last.setBottom(rect.bottom());
      return;
    }
  }
  changes_.push_back(rect);
}

/// Bits lo … hi (0 ≤ lo ≤ hi < 64) of a word.
static std::uint64_t bitRange(int lo, int hi) {
  return (~std::uint64_t(0) >> (63 - hi)) & (~std::uint64_t(0) << lo);
}

void GIFFrameCompositor::markAllInked(bool inked) {
  std::fill(ink_.begin(), ink_.end(), inked ? ~std::uint64_t(0) : 0);
  std::fill(inkedWords_.begin(), inkedWords_.end(),
            inked && inkWords_ > 0 ? bitRange(0, inkWords_ - 1) : 0);
}

/// Marks pixels [left, right) of canvas row y as possibly drawn.
void GIFFrameCompositor::markInked(int y, int left, int right) {
  if (left >= right)
    return;
  const int first = left / inkGroup;
  const int last = (right - 1) / inkGroup;
  std::uint64_t* words = ink_.data() + size_t(y) * size_t(inkWords_);
  for (int w = first / 64; w <= last / 64; ++w) {
    words[w] |= bitRange(std::max(first - w * 64, 0), std::min(last - w * 64, 63));
    inkedWords_[size_t(y)] |= std::uint64_t(1) << w;
  }
}

/// Makes pixels [left, right) of canvas row y transparent, writing only the
/// groups of them drawn since they were last cleared, and forgets the
/// groups that lie wholly inside.
void GIFFrameCompositor::clearInked(int y, int left, int right) {
  const int first = left / inkGroup;
  const int last = (right - 1) / inkGroup;
  std::uint64_t pending = inkedWords_[size_t(y)] & bitRange(first / 64, last / 64);
  if (!pending)
    return;
  const int firstWhole = (left + inkGroup - 1) / inkGroup;
  const int lastWhole = right / inkGroup - 1;
  std::uint64_t* words = ink_.data() + size_t(y) * size_t(inkWords_);
  uchar* row = writablePixels(canvas_) + qsizetype(y) * canvas_.bytesPerLine();
  while (pending) {
    const int w = std::countr_zero(pending);
    pending &= pending - 1;
    std::uint64_t groups =
        words[w] & bitRange(std::max(first - w * 64, 0), std::min(last - w * 64, 63));
    while (groups) {
      const int start = std::countr_zero(groups);
      const int run = std::countr_one(groups >> start);
      groups &= ~bitRange(start, start + run - 1);
      const int x0 = std::max(left, (w * 64 + start) * inkGroup);
      const int x1 = std::min(right, (w * 64 + start + run) * inkGroup);
      if (x0 >= x1)
        continue;
      std::memset(row + qsizetype(x0) * 4, 0, size_t(x1 - x0) * 4);
      noteChange(QRect(x0, y, x1 - x0, 1));
      writtenPixels_ += x1 - x0;
    }
    const int lo = std::max(firstWhole - w * 64, 0);
    const int hi = std::min(lastWhole - w * 64, 63);
    if (lo <= hi)
      words[w] &= ~bitRange(lo, hi);
    if (!words[w])
      inkedWords_[size_t(y)] &= ~(std::uint64_t(1) << w);
  }
}

/// Rows of an image stored in one interlace pass (or the only pass of an
/// image stored top to bottom): every `step`-th row from `start`.
struct RowPass {
  int start;
  int step;
};
static constexpr std::array<RowPass, 4> interlacePasses{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
static constexpr std::array<RowPass, 1> singlePass{{{0, 1}}};

void GIFFrameCompositor::decompress(int j) {
  const GIFFrameRecord& record = index_.frames[size_t(j)];
  const QRect& visible = record.rect;
  const QRect& image = record.image;
  const std::array<std::uint32_t, 256> colors = paletteColors(data_, record);
  GIFLZWDecoder lzw(data_.constData(), data_.size(), record.pixelsOffset, record.codeSize,
                    &lzwHistory_);
  ++decodedFrames_;

  // LZW data is one serial stream: every code up to the last visible pixel is
  // read, but the pixels of rows and columns off the screen are skipped
  // without being written, and the stream is left after the last visible row
  // of the last pass that shows any.
  const std::int64_t width = image.width();
  const int left = visible.left() - image.left();
  const int span = visible.width();
  const int top = visible.top() - image.top();
  const int bottom = visible.bottom() - image.top();
  const RowPass* passes = record.interlaced ? interlacePasses.data() : singlePass.data();
  const int passCount = record.interlaced ? int(interlacePasses.size()) : 1;
  // Rows are decompressed (one serial stream) into a block of rows, which
  // is then drawn in parallel bands.
  const size_t blockRows =
      std::clamp<size_t>(blockPixels / size_t(span), 1, size_t(visible.height()));
  blockIndices_.resize(blockRows * size_t(span));
  blockY_.resize(blockRows);
  blockChanges_.resize(blockRows);
  size_t filled = 0;
  uchar* bits = writablePixels(canvas_);
  const qsizetype bytesPerLine = canvas_.bytesPerLine();
  const bool fresh = std::exchange(unwritten_, false);
  std::vector<std::uint8_t> drawnRows(fresh ? size_t(screen_.height()) : 0);
  const auto drawRows = [&](size_t first, size_t end) {
    for (size_t r = first; r < end; ++r) {
      auto* row = reinterpret_cast<std::uint32_t*>(bits + qsizetype(blockY_[r]) * bytesPerLine) +
                  visible.left();
      const std::uint8_t* indices = blockIndices_.data() + r * size_t(span);
      if (fresh)
        fillRow(row, indices, span, colors);
      else
        blockChanges_[r] = drawRow(row, indices, span, colors);
    }
  };
  const bool restores = record.disposal == GIFDisposal::restorePrevious;
  const auto flush = [&] {
    if (restores)
      saveRows(j, blockY_.data(), filled);
    if (filled * size_t(span) >= parallelPixels)
      forEachRowBand(filled, drawRows);
    else
      drawRows(0, filled);
    for (size_t r = 0; r < filled; ++r) {
      if (fresh) {
        drawnRows[size_t(blockY_[r])] = 1;
        markInked(blockY_[r], visible.left(), visible.right() + 1);
        continue;
      }
      const auto [first, end] = blockChanges_[r];
      if (first < end) {
        noteChange(QRect(visible.left() + first, blockY_[r], end - first, 1));
        markInked(blockY_[r], visible.left() + first, visible.left() + end);
      }
    }
    writtenPixels_ += std::int64_t(filled) * span;
    filled = 0;
  };
  std::int64_t toSkip = 0; // pixels to pass over before the next visible span
  bool arrived = true;
  const auto rowsOf = [&](const RowPass& p) {
    return image.height() > p.start ? (image.height() - p.start + p.step - 1) / p.step : 0;
  };
  int lastPass = -1;
  for (int p = 0; p < passCount; ++p) {
    const int count = rowsOf(passes[p]);
    const int firstShown =
        std::max(0, (top - passes[p].start + passes[p].step - 1) / passes[p].step);
    if (count > 0 && firstShown < count && passes[p].start + firstShown * passes[p].step <= bottom)
      lastPass = p;
  }
  for (int p = 0; p <= lastPass && arrived; ++p) {
    const RowPass& rows = passes[p];
    const int count = rowsOf(rows);
    // Stored rows firstShown … lastShown of this pass lie on the screen.
    const int firstShown = std::max(0, (top - rows.start + rows.step - 1) / rows.step);
    const int lastShown =
        bottom >= rows.start ? std::min(count - 1, (bottom - rows.start) / rows.step) : -1;
    if (firstShown > lastShown) {
      toSkip += std::int64_t(count) * width;
      continue;
    }
    toSkip += std::int64_t(firstShown) * width;
    for (int r = firstShown; r <= lastShown; ++r) {
      toSkip += left;
      if (lzw.skip(toSkip) != toSkip ||
          lzw.read(blockIndices_.data() + filled * size_t(span), span) != span) {
        arrived = false;
        break;
      }
      toSkip = width - left - span;
      blockY_[filled] = image.top() + rows.start + r * rows.step;
      if (++filled == blockRows)
        flush();
    }
    toSkip += std::int64_t(count - 1 - lastShown) * width;
  }
  flush();
  if (fresh && !arrived) {
    // The rows that did not arrive show the clear screen.
    forEachRowBand(drawnRows.size(), [&](size_t first, size_t end) {
      for (size_t y = first; y < end; ++y)
        if (!drawnRows[y])
          std::memset(bits + qsizetype(y) * bytesPerLine, 0, size_t(bytesPerLine));
    });
  }
  decodedCodes_ += lzw.codeCount();
  expandedPixels_ += lzw.expandedPixelCount();
  // Damaged or cut data keeps the rows that arrived; data that does not hold
  // even the image's first row is not an image.
  if (!arrived && !record.truncated && lzw.position() < width)
    throw ImageImportError::unreadable();
}

/// Disposing of a frame writes only what was drawn: the rows it drew are put
/// back, or the pixels of its rectangle drawn since they were last clear are
/// cleared, so a frame that declares the whole screen but whose data breaks
/// off after a row costs that row again, not the screen.
void GIFFrameCompositor::dispose(int j) {
  const GIFFrameRecord& record = index_.frames[size_t(j)];
  const QRect& visible = record.rect;
  if (visible.isEmpty() || record.disposal == GIFDisposal::keep)
    return;
  if (record.disposal == GIFDisposal::restorePrevious) {
    const Patch& patch = patches_[size_t(j)];
    restoreRows(j, patch.kept ? patch.under : under_);
    return;
  }
  for (int y = visible.top(); y <= visible.bottom(); ++y)
    clearInked(y, visible.left(), visible.right() + 1);
}

} // namespace velmora
