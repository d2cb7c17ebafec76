// The channel image data of Photoshop layer records: budget checks, cutting to
// the canvas, raw and PackBits planes, CMYK conversion and premultiplying.
#include "io/psd/PSDReader.h"

#include "io/cmyk/LittleCMS.h"
#include "io/import/ImageImportError.h"
#include "io/psd/PSDError.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DocumentPixelBudget.h"

#include <QSize>
#include <QtEndian>

#include <lcms2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <set>

namespace velmora {

namespace {

using Plane = PSDReader::Plane;

constexpr int transparencyID = -1;
constexpr int userMaskID = -2;

/// Whether a layer or mask of `width` × `height` passes the side limit and
/// fits `remaining` pixels. Empty ones always pass.
bool fits(std::int64_t width, std::int64_t height, std::int64_t remaining) {
  if (width < 1 || height < 1)
    return true;
  return width <= documentSideLimit && height <= documentSideLimit && width * height <= remaining;
}

/// The pixels a decoded user mask of `layer` takes; none when none is decoded.
std::int64_t maskPixels(const PSDRawLayer& layer) {
  return layer.decodesMask() ? layer.maskWidth() * layer.maskHeight() : 0;
}

bool decodesChannel(int id, bool isCMYK) {
  return (id >= userMaskID && id <= 2) || (isCMYK && id == 3);
}

/// A plane of `size` bytes of `value`; memory that cannot be had is a file
/// that cannot be read.
Plane makePlane(std::int64_t size, std::uint8_t value = 0) {
  try {
    return Plane(std::size_t(size), value);
  } catch (const std::bad_alloc&) {
    throw PSDError::truncated();
  } catch (const std::length_error&) {
    throw PSDError::truncated();
  }
}

/// The fewest packed bytes that can expand to a row of `width` bytes: a
/// two-byte run per 128 pixels.
std::int64_t smallestPackedRow(std::int64_t width) {
  return 2 * ((width + 127) / 128);
}

/// Slack past the end of a row that unpackRow may write when told it is
/// there: runs and literals are moved 16 bytes at a time.
constexpr std::int64_t rowSlack = 16;

/// Expands one packed row into `out` (`width` bytes); every run and literal
/// must lie within both the row's packed bytes (`inLength`) and its width.
/// With `padded`, `out` has rowSlack bytes more that may be overwritten, and
/// `readable` bytes from `in` on may be read (at least `inLength`).
template <bool padded>
void unpackRow(const uchar* in, std::int64_t inLength, std::int64_t readable, uchar* out,
               std::int64_t width) {
  std::int64_t i = 0;
  std::int64_t o = 0;
  while (o < width) {
    if (i >= inLength)
      throw PSDError::truncated();
    const unsigned header = in[i++];
    if (header == 128)
      continue;
    if (header > 128) {
      const std::int64_t n = 257 - std::int64_t(header);
      if (i >= inLength || n > width - o)
        throw PSDError::truncated();
      const uchar value = in[i++];
      if constexpr (padded) {
        uchar run[16];
        std::memset(run, value, sizeof run);
        for (std::int64_t k = 0; k < n; k += 16)
          std::memcpy(out + o + k, run, 16);
      } else {
        std::memset(out + o, value, std::size_t(n));
      }
      o += n;
    } else {
      const std::int64_t n = std::int64_t(header) + 1;
      if (n > inLength - i || n > width - o)
        throw PSDError::truncated();
      if (padded && readable - i >= n + 15) {
        for (std::int64_t k = 0; k < n; k += 16)
          std::memcpy(out + o + k, in + i + k, 16);
      } else {
        std::memcpy(out + o, in + i, std::size_t(n));
      }
      i += n;
      o += n;
    }
  }
}

void unpackRow(const uchar* in, std::int64_t inLength, uchar* out, std::int64_t width) {
  unpackRow<false>(in, inLength, inLength, out, width);
}

/// The start offset of every row of a PackBits channel (and one past the
/// last), each row end tested against the data; rows `first` to `end` − 1
/// must also hold enough packed bytes for `width` pixels.
std::vector<std::int64_t> packedRowStarts(std::int64_t width, std::int64_t height,
                                          QByteArrayView data, bool isPSB, std::int64_t first,
                                          std::int64_t end) {
  const int entry = isPSB ? 4 : 2;
  if (height > data.size() / entry)
    throw PSDError::truncated();
  const auto* table = reinterpret_cast<const uchar*>(data.data());
  std::vector<std::int64_t> starts;
  starts.reserve(std::size_t(height) + 1);
  std::int64_t at = height * entry;
  starts.push_back(at);
  const std::int64_t smallest = smallestPackedRow(width);
  for (std::int64_t row = 0; row < height; ++row) {
    const std::int64_t count = isPSB ? std::int64_t(qFromBigEndian<quint32>(table + 4 * row))
                                     : std::int64_t(qFromBigEndian<quint16>(table + 2 * row));
    if (count > data.size() - at || (row >= first && row < end && count < smallest))
      throw PSDError::truncated();
    at += count;
    starts.push_back(at);
  }
  return starts;
}

/// Rows `first` … `first + rows − 1` of a PackBits channel of stored width
/// `width`, columns x … x + cropWidth − 1 of each, decoded in parallel bands
/// into `to`, a row every `stride` bytes.
void unpackRows(std::int64_t width, QByteArrayView data, const std::vector<std::int64_t>& starts,
                std::int64_t first, std::int64_t rows, std::int64_t x, std::int64_t cropWidth,
                uchar* to, std::size_t stride) {
  const auto* bytes = reinterpret_cast<const uchar*>(data.data());
  const bool whole = x == 0 && cropWidth == width;
  forEachRowBand(std::size_t(rows), [&](std::size_t begin, std::size_t end) {
    Plane scratch = whole ? Plane() : makePlane(width);
    for (std::size_t r = begin; r < end; ++r) {
      const std::int64_t row = first + std::int64_t(r);
      uchar* out = to + r * stride;
      const std::int64_t start = starts[std::size_t(row)];
      const std::int64_t length = starts[std::size_t(row) + 1] - start;
      if (whole) {
        unpackRow(bytes + start, length, out, width);
      } else {
        unpackRow(bytes + start, length, scratch.data(), width);
        std::memcpy(out, scratch.data() + x, std::size_t(cropWidth));
      }
    }
  });
}

Plane unpackRows(std::int64_t width, QByteArrayView data, const std::vector<std::int64_t>& starts,
                 std::int64_t first, std::int64_t rows, std::int64_t x, std::int64_t cropWidth) {
  Plane plane = makePlane(cropWidth * rows);
  unpackRows(width, data, starts, first, rows, x, cropWidth, plane.data(), std::size_t(cropWidth));
  return plane;
}

/// A layer image of `width` × `height`, its pixels not yet written: large
/// ones on huge pages, whose first touch costs far less than thousands of
/// small pages'. Memory that cannot be had is a file that cannot be read.
QImage layerImage(std::int64_t width, std::int64_t height) {
  try {
    return makeBitmap(QSize(int(width), int(height)), QImage::Format_RGBA8888_Premultiplied);
  } catch (const ExportError&) {
  } catch (const std::bad_alloc&) {
  }
  throw PSDError::truncated();
}

/// A colour or transparency channel whose bytes are expanded straight into
/// the layer image, row by row: raw rows or PackBits rows of a stored plane
/// `storedWidth` wide, of which columns x … x + width − 1 of rows
/// y … y + height − 1 are kept.
struct PendingChannel {
  QByteArrayView data;
  bool packed = false;
  std::vector<std::int64_t> starts;
  std::int64_t storedWidth = 0;
  std::int64_t x = 0, y = 0, width = 0, height = 0;
};

/// Expands a pending PackBits channel only to find whether its rows are
/// sound (throws PSDError::truncated where the plane would have).
void checkPacked(const PendingChannel& channel) {
  if (!channel.packed)
    return;
  const auto* bytes = reinterpret_cast<const uchar*>(channel.data.data());
  forEachRowBand(std::size_t(channel.height), [&](std::size_t begin, std::size_t end) {
    Plane scratch = makePlane(channel.storedWidth);
    for (std::size_t r = begin; r < end; ++r) {
      const std::size_t row = std::size_t(channel.y) + r;
      unpackRow(bytes + channel.starts[row], channel.starts[row + 1] - channel.starts[row],
                scratch.data(), channel.storedWidth);
    }
  });
}

/// (c × a + 127) ÷ 255 for every c, a in 0 … 255, and c itself when a is 255.
inline std::uint8_t premultiplied(unsigned c, unsigned a) {
  const unsigned t = c * a + 128;
  return std::uint8_t((t + (t >> 8)) >> 8);
}

/// Writes one row of `width` premultiplied RGBA pixels from the four channel rows.
void interleaveRow(const uchar* red, const uchar* green, const uchar* blue, const uchar* alpha,
                   uchar* out, std::size_t width) {
  std::size_t x = 0;
#if defined(__SSE2__)
  // Sixteen pixels a step, in 16-bit lanes (c × a + 128 stays below 2^16).
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(128);
  const auto scale = [&](__m128i c, __m128i a) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(c, a), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  const auto load = [](const uchar* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  for (; x + 16 <= width; x += 16) {
    const __m128i a = load(alpha + x);
    const __m128i aLow = _mm_unpacklo_epi8(a, zero);
    const __m128i aHigh = _mm_unpackhi_epi8(a, zero);
    const auto channel = [&](const uchar* in) {
      const __m128i c = load(in + x);
      return _mm_packus_epi16(scale(_mm_unpacklo_epi8(c, zero), aLow),
                              scale(_mm_unpackhi_epi8(c, zero), aHigh));
    };
    const __m128i r = channel(red);
    const __m128i g = channel(green);
    const __m128i b = channel(blue);
    const __m128i rgLow = _mm_unpacklo_epi8(r, g);
    const __m128i rgHigh = _mm_unpackhi_epi8(r, g);
    const __m128i baLow = _mm_unpacklo_epi8(b, a);
    const __m128i baHigh = _mm_unpackhi_epi8(b, a);
    auto* pixels = reinterpret_cast<__m128i*>(out + 4 * x);
    _mm_storeu_si128(pixels, _mm_unpacklo_epi16(rgLow, baLow));
    _mm_storeu_si128(pixels + 1, _mm_unpackhi_epi16(rgLow, baLow));
    _mm_storeu_si128(pixels + 2, _mm_unpacklo_epi16(rgHigh, baHigh));
    _mm_storeu_si128(pixels + 3, _mm_unpackhi_epi16(rgHigh, baHigh));
  }
#endif
  for (; x < width; ++x) {
    const unsigned a = alpha[x];
    out[4 * x] = premultiplied(red[x], a);
    out[4 * x + 1] = premultiplied(green[x], a);
    out[4 * x + 2] = premultiplied(blue[x], a);
    out[4 * x + 3] = uchar(a);
  }
}

/// One row of a layer's channel at a time: expanded PackBits rows, raw
/// rows in place, or the fill of an absent channel.
class ChannelRows {
public:
  ChannelRows(const PendingChannel* channel, std::int64_t width, std::uint8_t fill)
      : channel_(channel) {
    if (!channel_)
      row_ = makePlane(width, fill);
    else if (channel_->packed)
      row_ = makePlane(channel_->storedWidth + rowSlack);
  }

  /// The kept columns of row `y` of the layer.
  const uchar* row(std::size_t y) {
    if (!channel_)
      return row_.data();
    const std::size_t stored = std::size_t(channel_->y) + y;
    const auto* bytes = reinterpret_cast<const uchar*>(channel_->data.data());
    if (!channel_->packed)
      return bytes + stored * std::size_t(channel_->storedWidth) + std::size_t(channel_->x);
    const std::int64_t start = channel_->starts[stored];
    unpackRow<true>(bytes + start, channel_->starts[stored + 1] - start,
                    channel_->data.size() - start, row_.data(), channel_->storedWidth);
    return row_.data() + channel_->x;
  }

private:
  const PendingChannel* channel_;
  Plane row_;
};

/// Rows `top` … `bottom` − 1 of an RGB layer's image from its red, green,
/// blue and transparency channels, in row bands.
void interleaveRows(std::size_t w, std::size_t top, std::size_t bottom,
                    const std::vector<const PendingChannel*>& channels, uchar* bits,
                    std::size_t stride) {
  const std::int64_t width = std::int64_t(w);
  forEachRowBand(bottom - top, [&](std::size_t firstInChunk, std::size_t endInChunk) {
    std::array<ChannelRows, 4> rows{
        ChannelRows(channels[0], width, 0), ChannelRows(channels[1], width, 0),
        ChannelRows(channels[2], width, 0), ChannelRows(channels[3], width, 255)};
    for (std::size_t y = top + firstInChunk; y < top + endInChunk; ++y) {
      // Each channel's row is expanded in channel order.
      const uchar* red = rows[0].row(y);
      const uchar* green = rows[1].row(y);
      const uchar* blue = rows[2].row(y);
      const uchar* alpha = rows[3].row(y);
      interleaveRow(red, green, blue, alpha, bits + y * stride, w);
    }
  });
}

/// The same for a CMYK layer's cyan, magenta, yellow, black and
/// transparency channels (an absent ink is no ink), converted row by row
/// through `transform` (reversed CMYK to RGB, 8 bits).
void interleaveCMYKRows(std::size_t w, std::size_t top, std::size_t bottom,
                        const std::vector<const PendingChannel*>& channels, void* transform,
                        uchar* bits, std::size_t stride) {
  const std::int64_t width = std::int64_t(w);
  forEachRowBand(bottom - top, [&](std::size_t firstInChunk, std::size_t endInChunk) {
    std::array<ChannelRows, 5> rows{
        ChannelRows(channels[0], width, 255), ChannelRows(channels[1], width, 255),
        ChannelRows(channels[2], width, 255), ChannelRows(channels[3], width, 255),
        ChannelRows(channels[4], width, 255)};
    Plane cmyk = makePlane(4 * width);
    Plane rgb = makePlane(3 * width);
    std::array<Plane, 3> colors{makePlane(width), makePlane(width), makePlane(width)};
    for (std::size_t y = top + firstInChunk; y < top + endInChunk; ++y) {
      for (int c = 0; c < 4; ++c) {
        const uchar* ink = rows[std::size_t(c)].row(y);
        for (std::size_t x = 0; x < w; ++x)
          cmyk[4 * x + std::size_t(c)] = ink[x];
      }
      const uchar* alpha = rows[4].row(y);
      cmsDoTransform(transform, cmyk.data(), rgb.data(), cmsUInt32Number(w));
      for (std::size_t x = 0; x < w; ++x)
        for (std::size_t c = 0; c < 3; ++c)
          colors[c][x] = rgb[3 * x + c];
      interleaveRow(colors[0].data(), colors[1].data(), colors[2].data(), alpha, bits + y * stride,
                    w);
    }
  });
}

/// The pixels of a layer's image (or mask) expanded between two reports of
/// its share decoded: a large layer is stopped by a cancel within it.
constexpr std::int64_t decodeChunkPixels = 16'000'000;
/// The same for a CMYK image, whose colour conversion takes some twenty
/// times as long a pixel.
constexpr std::int64_t cmykChunkPixels = 2'000'000;

/// Calls `chunk(top, bottom)` over the rows of an image `width` × `height`
/// in chunks of about `chunkPixels`, after each of which `decoded`, when
/// given, hears `before` + `weight` × the share of the rows done (and may
/// throw to stop).
template <typename Chunk>
void inChunks(std::int64_t width, std::int64_t height, std::int64_t chunkPixels,
              const std::function<void(double)>& decoded, double before, double weight,
              const Chunk& chunk) {
  const std::int64_t chunkRows = std::max<std::int64_t>(64, chunkPixels / width);
  for (std::int64_t top = 0; top < height; top += chunkRows) {
    const std::int64_t bottom = std::min(top + chunkRows, height);
    chunk(std::size_t(top), std::size_t(bottom));
    if (decoded)
      decoded(before + weight * double(bottom) / double(height));
  }
}

/// The premultiplied RGBA image of `width` × `height` pixels from the
/// channels (null: absent), each of exactly that size, expanded and
/// interleaved band by band without a plane of their own: red, green, blue
/// and transparency, or with `cmykTransform` cyan, magenta, yellow, black
/// and transparency. In chunks of rows, as inChunks.
QImage interleavedImage(std::int64_t width, std::int64_t height,
                        const std::vector<const PendingChannel*>& channels, void* cmykTransform,
                        const std::function<void(double)>& decoded, double before, double weight) {
  QImage image = layerImage(width, height);
  const std::size_t w = std::size_t(width);
  uchar* const bits = image.bits();
  const std::size_t stride = std::size_t(image.bytesPerLine());
  const std::int64_t chunkPixels = cmykTransform ? cmykChunkPixels : decodeChunkPixels;
  inChunks(width, height, chunkPixels, decoded, before, weight,
           [&](std::size_t top, std::size_t bottom) {
             if (cmykTransform)
               interleaveCMYKRows(w, top, bottom, channels, cmykTransform, bits, stride);
             else
               interleaveRows(w, top, bottom, channels, bits, stride);
           });
  return image;
}

/// The 8-bit grey image of a pending mask channel, its rows expanded
/// straight into it, in chunks as inChunks. Memory that cannot be had is a
/// file that cannot be read.
QImage maskImageOf(const PendingChannel& channel, const std::function<void(double)>& decoded,
                   double weight) {
  QImage image;
  try {
    image = QImage(int(channel.width), int(channel.height), QImage::Format_Grayscale8);
  } catch (const std::bad_alloc&) {
  }
  if (image.isNull())
    throw PSDError::truncated();
  uchar* const bits = image.bits();
  const std::size_t stride = std::size_t(image.bytesPerLine());
  inChunks(channel.width, channel.height, decodeChunkPixels, decoded, 0, weight,
           [&](std::size_t top, std::size_t bottom) {
             uchar* const first = bits + top * stride;
             const std::int64_t rows = std::int64_t(bottom - top);
             const std::int64_t y = channel.y + std::int64_t(top);
             if (channel.packed) {
               unpackRows(channel.storedWidth, channel.data, channel.starts, y, rows, channel.x,
                          channel.width, first, stride);
               return;
             }
             for (std::int64_t r = 0; r < rows; ++r)
               std::memcpy(first + std::size_t(r) * stride,
                           channel.data.data() + (y + r) * channel.storedWidth + channel.x,
                           std::size_t(channel.width));
           });
  return image;
}

} // namespace

bool PSDReader::layersFitBudget(const std::vector<RawLayer>& layers, std::int64_t budget,
                                bool withMasks) {
  std::int64_t total = 0;
  const auto charge = [&](std::int64_t width, std::int64_t height) {
    if (!fits(width, height, std::max(budget - total, std::int64_t(0))))
      return false;
    if (width >= 1 && height >= 1)
      total += width * height;
    return true;
  };
  for (const RawLayer& layer : layers) {
    if (!charge(layer.width(), layer.height()))
      return false;
    if (withMasks && layer.decodesMask() && !charge(layer.maskWidth(), layer.maskHeight()))
      return false;
  }
  return true;
}

std::int64_t PSDReader::chargeMasks(std::vector<RawLayer>& layers, std::int64_t budget) {
  std::int64_t remaining = std::max(budget, std::int64_t(0));
  for (RawLayer& layer : layers) {
    const std::int64_t pixels = maskPixels(layer);
    if (pixels == 0)
      continue;
    if (pixels > remaining || !fits(layer.maskWidth(), layer.maskHeight(), pixels)) {
      layer.maskLeftOut = true;
      continue;
    }
    remaining -= pixels;
  }
  return std::max(budget, std::int64_t(0)) - remaining;
}

Plane PSDReader::decodePackBits(std::int64_t width, std::int64_t height, QByteArrayView data,
                                bool isPSB) {
  const std::vector<std::int64_t> starts = packedRowStarts(width, height, data, isPSB, 0, height);
  return unpackRows(width, data, starts, 0, height, 0, width);
}

Plane PSDReader::decodePackBitsCrop(std::int64_t width, std::int64_t height, QByteArrayView data,
                                    bool isPSB, std::int64_t x, std::int64_t y,
                                    std::int64_t cropWidth, std::int64_t cropHeight) {
  const std::vector<std::int64_t> starts =
      packedRowStarts(width, height, data, isPSB, y, y + cropHeight);
  return unpackRows(width, data, starts, y, cropHeight, x, cropWidth);
}

QImage PSDReader::greyImage(std::int64_t width, std::int64_t height, const Plane& plane) {
  if (width < 1 || height < 1 || std::int64_t(plane.size()) < width * height)
    throw PSDError::truncated();
  QImage image;
  try {
    image = QImage(int(width), int(height), QImage::Format_Grayscale8);
  } catch (const std::bad_alloc&) {
  }
  if (image.isNull())
    throw PSDError::truncated();
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(image.scanLine(y), plane.data() + std::size_t(y) * std::size_t(width),
                std::size_t(width));
  return image;
}

void PSDReader::convertCMYKPlanes(std::int64_t width, std::int64_t height,
                                  std::array<Plane*, 4> planes, const CMYKProfile& profile) {
  const std::size_t n = std::size_t(width) * std::size_t(height);
  for (const Plane* plane : planes)
    if (!plane || plane->size() < n)
      throw PSDError::truncated();
  const LittleCMSProfile srgb = littleCMSSRGBProfile();
  // The file stores 255 for no ink: the reversed CMYK layout reads it as is.
  const LittleCMSTransform transform = relativeColorimetricTransform(
      profile.space()->handle(), TYPE_CMYK_8_REV, srgb.get(), TYPE_RGB_8);
  if (!transform)
    throw PSDError::truncated();
  forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
    std::vector<uchar> cmyk(4 * std::size_t(width));
    std::vector<uchar> rgb(3 * std::size_t(width));
    for (std::size_t y = first; y < end; ++y) {
      const std::size_t base = y * std::size_t(width);
      for (std::size_t x = 0; x < std::size_t(width); ++x)
        for (int c = 0; c < 4; ++c)
          cmyk[4 * x + c] = (*planes[c])[base + x];
      cmsDoTransform(transform.get(), cmyk.data(), rgb.data(), cmsUInt32Number(width));
      for (std::size_t x = 0; x < std::size_t(width); ++x)
        for (int c = 0; c < 3; ++c)
          (*planes[c])[base + x] = rgb[3 * x + c];
    }
  });
}

void PSDReader::readChannelData(ByteCursor& cursor, RawLayer& layer, std::int64_t budget,
                                bool isPSB, const std::optional<CMYKProfile>& cmykProfile,
                                const std::function<void(double)>& decoded) {
  const std::int64_t w = std::max(layer.width(), std::int64_t(0));
  const std::int64_t h = std::max(layer.height(), std::int64_t(0));
  const std::int64_t mw = std::max(layer.maskWidth(), std::int64_t(0));
  const std::int64_t mh = std::max(layer.maskHeight(), std::int64_t(0));
  // The mask was charged with every other mask before any layer was read:
  // only its sides are checked here.
  const bool decodesMask = layer.decodesMask();
  if (!fits(w, h, std::max(budget, std::int64_t(0))) || (decodesMask && !fits(mw, mh, mw * mh)))
    throw ImageImportError::pixelBudget();

  const bool isCMYK = cmykProfile.has_value();
  // Channels without rows, which a layer with rows cannot use.
  std::set<int> withoutRows;
  // The colour and transparency channels wait here to be expanded and
  // converted straight into the image.
  std::map<int, PendingChannel> pending;
  // The user mask waits too, to be expanded straight into its image.
  std::optional<PendingChannel> mask;
  const auto checkPending = [&] {
    if (mask)
      checkPacked(*mask);
    for (const auto& [id, channel] : pending)
      checkPacked(channel);
  };
  // A later channel of an id replaces an earlier one, whose rows must still be sound.
  const auto replace = [&](int id) {
    if (const auto found = pending.find(id); found != pending.end()) {
      checkPacked(found->second);
      pending.erase(found);
    }
    withoutRows.erase(id);
  };
  const auto refuseCompression = [&] {
    checkPending(); // channels before this one fail first
    throw PSDError::unsupportedCompression();
  };
  for (const RawLayer::Channel& channel : layer.channels) {
    if (!decodesChannel(channel.id, isCMYK) || channel.length < 2 ||
        (channel.id == userMaskID && !decodesMask)) {
      cursor.skip(std::max(channel.length, std::int64_t(0)));
      continue;
    }
    const std::uint16_t compression = cursor.readUInt16();
    const QByteArrayView data = cursor.readBytes(channel.length - 2);

    const bool isMask = channel.id == userMaskID;
    const std::int64_t targetWidth = isMask ? mw : w;
    const std::int64_t targetHeight = isMask ? mh : h;
    if (targetWidth == 0 || targetHeight == 0)
      continue;
    const std::int64_t storedWidth = isMask ? layer.sourceMaskRight - layer.sourceMaskLeft
                                            : layer.sourceRight - layer.sourceLeft;
    const std::int64_t storedHeight = isMask ? layer.sourceMaskBottom - layer.sourceMaskTop
                                             : layer.sourceBottom - layer.sourceTop;
    const std::optional<PSDCrop>& cut = isMask ? layer.maskCrop : layer.imageCrop;

    const auto rawHolds = [&] { return storedHeight <= data.size() / storedWidth; };
    PendingChannel part{data, compression == 1, {}, storedWidth, 0, 0, storedWidth, storedHeight};
    bool empty = false;
    if (storedWidth < 1 || storedHeight < 1) {
      empty = true;
    } else if (!cut) {
      if (compression == 0) {
        if (!rawHolds())
          throw PSDError::truncated();
      } else if (compression == 1) {
        part.starts = packedRowStarts(storedWidth, storedHeight, data, isPSB, 0, storedHeight);
      } else {
        refuseCompression();
      }
    } else {
      if (cut->x < 0 || cut->y < 0 || cut->width < 0 || cut->height < 0 ||
          cut->x + cut->width > storedWidth || cut->y + cut->height > storedHeight)
        throw PSDError::truncated();
      if (cut->width == 0 || cut->height == 0) {
        empty = true;
      } else if (compression != 0 && compression != 1) {
        refuseCompression();
      } else {
        if (compression == 1)
          part.starts =
              packedRowStarts(storedWidth, storedHeight, data, isPSB, cut->y, cut->y + cut->height);
        else if (!rawHolds())
          throw PSDError::truncated();
        part.x = cut->x;
        part.y = cut->y;
        part.width = cut->width;
        part.height = cut->height;
      }
    }
    if (isMask) {
      if (mask)
        checkPacked(*mask);
      mask.reset();
      if (!empty)
        mask = std::move(part);
      continue;
    }
    replace(channel.id);
    if (empty)
      withoutRows.insert(channel.id);
    else
      pending[channel.id] = std::move(part);
  }

  // The layer's step is shared between its mask and its image by their pixels.
  const std::int64_t n = w >= 1 && h >= 1 ? w * h : 0;
  const bool wholeMask = mask && mask->width == mw && mask->height == mh;
  const double maskShare = wholeMask ? double(mw * mh) / double(mw * mh + n) : 0;
  if (mask) {
    if (wholeMask)
      layer.maskImage = maskImageOf(*mask, decoded, maskShare);
    else
      checkPacked(*mask);
    mask.reset();
  }

  if (n == 0) {
    checkPending();
    return;
  }
  // Channels of exactly the layer's size, and no plane among them, go
  // straight into the image.
  const std::vector<int> ids = isCMYK ? std::vector<int>{0, 1, 2, 3, transparencyID}
                                      : std::vector<int>{0, 1, 2, transparencyID};
  std::vector<const PendingChannel*> straight(ids.size(), nullptr);
  bool direct = true;
  for (std::size_t slot = 0; slot < ids.size(); ++slot) {
    if (withoutRows.count(ids[slot]) != 0) {
      direct = false;
    } else if (const auto found = pending.find(ids[slot]); found != pending.end()) {
      direct = direct && found->second.width == w && found->second.height == h;
      straight[slot] = &found->second;
    }
  }
  if (direct) {
    const LittleCMSProfile srgb = isCMYK ? littleCMSSRGBProfile() : LittleCMSProfile();
    // The file stores 255 for no ink: the reversed CMYK layout reads it as is.
    const LittleCMSTransform transform =
        isCMYK ? relativeColorimetricTransform(cmykProfile->space()->handle(), TYPE_CMYK_8_REV,
                                               srgb.get(), TYPE_RGB_8)
               : LittleCMSTransform();
    if (isCMYK && !transform)
      throw PSDError::truncated();
    layer.image =
        interleavedImage(w, h, straight, transform.get(), decoded, maskShare, 1 - maskShare);
    return;
  }
  // A channel without rows where the layer has some.
  checkPending();
  throw PSDError::truncated();
}

} // namespace velmora
