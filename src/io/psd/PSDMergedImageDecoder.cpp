/*
 * Decodes the flattened picture stored after a Photoshop file's layer section. The constructor
 * walks the sections once and keeps the resulting header; the other methods answer from it, and
 * without one the image count is 0 and decoding throws. Decoding fills one plane per colour
 * channel, raw or unpacked, converts CMYK planes through a profile, then interleaves the first
 * three into opaque RGBA. Failures while reading the header become an empty header, those while
 * reading planes an unreadable-image error.
 */
#include "io/psd/PSDMergedImageDecoder.h"

#include "io/cmyk/CMYKProfile.h"
#include "io/import/ImageImportError.h"
#include "io/psd/PSDByteCursor.h"
#include "io/psd/PSDReader.h"
#include "model/pixels/BitmapMemory.h"

#include <QtEndian>

#include <array>

namespace velmora {

namespace {

constexpr int maxChannels = 56;

// Section lengths take 8 bytes in a PSB and 4 in a PSD. Only the 8-byte form can come out
// negative, and it is refused here before it can be used as a distance.
std::int64_t readLength(PSDByteCursor& cursor, bool wide) {
  const std::int64_t length = wide ? cursor.readUInt64() : cursor.readUInt32();
  if (length < 0)
    throw ImageImportError::unreadable();
  return length;
}

} // namespace

// `data_` is a reference, so the caller's array must outlive the decoder and stay unchanged: the
// header's offsets point into it.
PSDMergedImageDecoder::PSDMergedImageDecoder(const QByteArray& data) : data_(data) {
  header_ = readHeader();
}

std::optional<PSDMergedImageDecoder::Header> PSDMergedImageDecoder::readHeader() const {
  try {
    PSDByteCursor cursor{QByteArrayView(data_), 0};
    if (cursor.readString(4) != QLatin1String("8BPS"))
      return std::nullopt;
    Header header;
    const std::uint16_t version = cursor.readUInt16();
    if (version != 1 && version != 2)
      return std::nullopt;
    header.isPSB = version == 2;
    cursor.skip(6);
    header.channels = cursor.readUInt16();
    header.height = cursor.readUInt32();
    header.width = cursor.readUInt32();
    const std::uint16_t depth = cursor.readUInt16();
    const std::uint16_t mode = cursor.readUInt16();
    // Mode 3 is RGB and mode 4 CMYK. Fewer channels than colours are refused because decode reads
    // three or four planes without checking the count again.
    if (depth != 8 || (mode != 3 && mode != 4) || header.channels > maxChannels ||
        header.channels < (mode == 4 ? 4 : 3) || header.width < 1 || header.height < 1)
      return std::nullopt;
    header.isCMYK = mode == 4;
    cursor.skip(cursor.readUInt32()); // colour mode data

    const std::int64_t resourcesLength = cursor.readUInt32();
    const std::int64_t resourcesEnd = cursor.offset + cursor.require(resourcesLength);
    // The smallest resource takes 12 bytes: signature 4, id 2, empty name with its padding 2, size
    // 4.
    while (resourcesEnd - cursor.offset >= 12) {
      if (cursor.readString(4) != QLatin1String("8BIM"))
        break;
      const std::uint16_t id = cursor.readUInt16();
      const std::uint8_t nameLength = cursor.readUInt8();
      // The length byte and the name together fill an even number of bytes: a name of 3 skips 3 (1
      // + 3 = 4), a name of 4 skips 5 (1 + 4 + 1 = 6).
      cursor.skip(nameLength + (nameLength % 2 == 0 ? 1 : 0));
      const std::int64_t size = cursor.readUInt32();
      const QByteArrayView bytes = cursor.readBytes(size);
      // Resource 1039 holds the embedded ICC profile; if it occurs twice, the later one wins.
      if (id == 1039)
        header.icc = bytes.toByteArray();
      if (size % 2 == 1 && cursor.offset < resourcesEnd)
        cursor.skip(1);
    }
    // The declared end decides where the next section starts, wherever the loop stopped, so an
    // unknown signature costs only the remaining resources.
    cursor.seek(resourcesEnd);
    cursor.skip(readLength(cursor, header.isPSB)); // layer and mask information
    header.imageData = cursor.offset;
    cursor.require(2);
    return header;
  } catch (...) {
    return std::nullopt;
  }
}

int PSDMergedImageDecoder::imageCount() {
  return header_ ? 1 : 0;
}

ImageProperties PSDMergedImageDecoder::properties(int) {
  ImageProperties properties;
  if (!header_)
    return properties;
  // Sides past what an int holds are reported as the largest, for the caller to refuse.
  properties.pixelWidth = int(std::min<std::int64_t>(header_->width, INT32_MAX));
  properties.pixelHeight = int(std::min<std::int64_t>(header_->height, INT32_MAX));
  properties.colorModel = header_->isCMYK ? ImageColorModel::cmyk : ImageColorModel::rgb;
  properties.iccProfile = header_->icc;
  return properties;
}

QImage PSDMergedImageDecoder::decode(int) {
  if (!header_)
    throw ImageImportError::unreadable();
  const Header& h = *header_;
  const std::int64_t width = h.width;
  const std::int64_t height = h.height;
  const int used = h.isCMYK ? 4 : 3;
  const std::int64_t planeSize = width * height;
  PSDByteCursor cursor{QByteArrayView(data_), h.imageData};
  std::array<PSDReader::Plane, 4> planes;
  try {
    const std::uint16_t compression = cursor.readUInt16();
    if (compression == 0) {
      // Every plane's bytes must be there before any is allocated.
      cursor.require(planeSize * used);
      for (int c = 0; c < used; ++c) {
        const QByteArrayView bytes = cursor.readBytes(planeSize);
        planes[std::size_t(c)].assign(bytes.begin(), bytes.end());
      }
    } else if (compression == 1) {
      const std::int64_t countSize = h.isPSB ? 4 : 2;
      const std::int64_t tableStart = cursor.offset;
      // The row-count table covers every channel, the ignored ones too, and the packed rows start
      // after all of it. For a PSD 100 rows high with 4 channels it takes 2 × 100 × 4 = 800 bytes,
      // and the counts of channel 2 begin 400 bytes in.
      cursor.require(countSize * height * h.channels);
      std::int64_t rowData = tableStart + countSize * height * h.channels;
      for (int c = 0; c < used; ++c) {
        const std::int64_t counts = tableStart + countSize * height * c;
        std::int64_t packed = 0;
        for (std::int64_t row = 0; row < height; ++row) {
          const char* at = data_.constData() + counts + countSize * row;
          packed += h.isPSB ? std::int64_t(qFromBigEndian<quint32>(at))
                            : std::int64_t(qFromBigEndian<quint16>(at));
        }
        // `packed` is the sum of counts from the file, so readBytes tests it against the bytes
        // present before the buffer below is reserved.
        PSDByteCursor rows{QByteArrayView(data_), rowData};
        const QByteArrayView packedRows = rows.readBytes(packed);
        // The file keeps the counts of all channels together, while decodePackBits is given one
        // channel's counts directly followed by its rows, so that layout is put together here.
        QByteArray channel;
        channel.reserve(qsizetype(countSize * height + packed));
        channel.append(data_.constData() + counts, qsizetype(countSize * height));
        channel.append(packedRows.data(), packedRows.size());
        planes[std::size_t(c)] = PSDReader::decodePackBits(width, height, channel, h.isPSB);
        rowData += packed;
      }
    } else {
      throw ImageImportError::unreadable();
    }
  } catch (const ImageImportError&) {
    throw;
  } catch (...) {
    // Truncation errors from the cursor leave as the import error that callers of this decoder get
    // for its other failures.
    throw ImageImportError::unreadable();
  }

  if (h.isCMYK) {
    // The embedded profile comes first, then the selected one; with neither, the CMYK picture
    // cannot be decoded.
    std::optional<CMYKProfile> profile = CMYKProfile::forCMYKImage(h.icc);
    if (!profile)
      profile = CMYKProfile::selected();
    if (!profile)
      throw ImageImportError::unreadable();
    PSDReader::convertCMYKPlanes(width, height, {&planes[0], &planes[1], &planes[2], &planes[3]},
                                 *profile);
  }
  // With alpha at 255 premultiplied and plain colours are equal, so plane bytes are copied
  // unscaled.
  QImage image = makeBitmap(QSize(int(width), int(height)), QImage::Format_RGBA8888_Premultiplied);
  for (std::int64_t y = 0; y < height; ++y) {
    uchar* out = image.scanLine(int(y));
    // Planes are packed without row padding, unlike the bitmap, whose rows are found through
    // scanLine.
    const std::size_t row = std::size_t(y * width);
    for (std::int64_t x = 0; x < width; ++x) {
      out[4 * x] = planes[0][row + std::size_t(x)];
      out[4 * x + 1] = planes[1][row + std::size_t(x)];
      out[4 * x + 2] = planes[2][row + std::size_t(x)];
      out[4 * x + 3] = 255;
    }
  }
  return image;
}

} // namespace velmora
