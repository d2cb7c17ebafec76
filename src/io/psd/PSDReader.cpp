#include "io/psd/PSDReader.h"

#include "io/import/ImageImportError.h"
#include "io/import/ImportFileKind.h"
#include "io/psd/PSDError.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/pixels/ImagePixelLimit.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmora {

namespace {

constexpr std::int64_t maxLayerCount = 10000;
constexpr int maxChannelCount = 56;
/// The fewest bytes a layer record can take: rectangle, channel count, blend
/// signature and key, four flag bytes and the extra data length.
constexpr std::int64_t smallestLayerRecord = 16 + 2 + 8 + 4 + 4;

/// Mac OS Roman's upper half as Unicode.
constexpr char16_t macRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

QString macRomanText(QByteArrayView bytes) {
  QString text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text.append(byte < 128 ? QChar(byte) : QChar(macRomanHigh[byte - 128]));
  }
  return text;
}

/// An 8-byte length of a PSB section or block; negative ones are refused.
std::int64_t readWideLength(PSDByteCursor& cursor) {
  const std::int64_t length = cursor.readUInt64();
  if (length < 0)
    throw ImageImportError::lengthLimit();
  return length;
}

/// `cursor.offset + length`, or the largest offset when that would overflow
/// (a position that far is past every file's end).
std::int64_t endAfter(const PSDByteCursor& cursor, std::int64_t length) {
  return length > INT64_MAX - cursor.offset ? INT64_MAX : cursor.offset + length;
}

struct Resources {
  double resolution = 72;
  QByteArrayView icc;
};

Resources readImageResources(PSDByteCursor& cursor) {
  Resources resources;
  const std::int64_t sectionEnd = endAfter(cursor, cursor.readUInt32());
  while (sectionEnd - 12 >= cursor.offset) {
    if (cursor.readString(4) != QLatin1String("8BIM"))
      break;
    const std::uint16_t id = cursor.readUInt16();
    const std::uint8_t nameLength = cursor.readUInt8();
    cursor.skip(nameLength + (nameLength % 2 == 0 ? 1 : 0));
    const std::int64_t size = cursor.readUInt32();
    PSDByteCursor data = cursor;
    if (id == 1005 && size >= 4) {
      const double r = data.readUInt32() / 65536.0;
      resources.resolution = !std::isfinite(r) || r < 1 ? 72 : r >= 9600 ? 9600 : r;
    } else if (id == 1039 && size > 0) {
      resources.icc = data.readBytes(size);
    }
    cursor.skip(size);
    if (size % 2 == 1)
      cursor.skip(1);
  }
  cursor.seek(sectionEnd);
  return resources;
}

std::optional<CMYKProfile> documentCMYKProfile(QByteArrayView icc, const CMYKProfileLocations& at) {
  if (std::optional<CMYKProfile> profile = CMYKProfile::forCMYKImage(icc.toByteArray(), at))
    return profile;
  // Linux has no generic CMYK profile of its own: the one in use stands in.
  if (std::optional<CMYKProfile> profile = CMYKProfile::selected(at))
    return profile;
  throw PSDError::unsupportedColorMode();
}

/// Narrows what a layer's user mask decodes to what the conversion keeps of
/// it: a layer that shows its own pixels keeps the part over them; one that
/// shows nothing at all keeps none.
void keepOnlyTheMaskShown(PSDRawLayer& layer) {
  const std::uint32_t section = layer.section.value_or(0);
  if (!layer.hasMask || layer.maskFromRender || section != 0)
    return;
  // Text, shapes and adjustments draw over a grid of their own, whatever
  // the layer's pixels.
  const PSDLayerKind kind = PSDReader::layerKind(layer, false);
  if (kind != PSDLayerKind::raster && kind != PSDLayerKind::smartObject &&
      kind != PSDLayerKind::effects)
    return;
  if (layer.width() >= 1 && layer.height() >= 1)
    layer.cropMaskToImage();
  else
    layer.maskOverNothing = layer.decodesMask();
}

} // namespace

bool PSDReader::isPSD(const QString& path) {
  return isPhotoshopFile(path);
}

const QSet<QString>& PSDReader::wideLengthKeys() {
  static const QSet<QString> keys{"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                  "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
  return keys;
}

std::optional<QString> PSDReader::unicodeLayerName(QByteArrayView data) {
  if (data.size() < 4)
    return std::nullopt;
  const std::int64_t count = qFromBigEndian<quint32>(data.data());
  if (count == 0 || data.size() < 4 + 2 * count)
    return std::nullopt;
  QString name(qsizetype(count), Qt::Uninitialized);
  const auto* units = reinterpret_cast<const uchar*>(data.data()) + 4;
  for (qsizetype i = 0; i < count; ++i)
    name[i] = QChar(qFromBigEndian<quint16>(units + 2 * i));
  qsizetype first = 0;
  qsizetype last = name.size();
  while (first < last && name[first] == QChar(0))
    ++first;
  while (last > first && name[last - 1] == QChar(0))
    --last;
  return name.mid(first, last - first);
}

PSDReader::RawLayer PSDReader::readLayerRecord(ByteCursor& cursor, bool isPSB) {
  RawLayer layer;
  layer.top = layer.sourceTop = cursor.readInt32();
  layer.left = layer.sourceLeft = cursor.readInt32();
  layer.bottom = layer.sourceBottom = cursor.readInt32();
  layer.right = layer.sourceRight = cursor.readInt32();

  const int channelCount = cursor.readUInt16();
  if (channelCount > maxChannelCount)
    throw ImageImportError::channelLimit(channelCount);
  cursor.require(std::int64_t(channelCount) * (isPSB ? 10 : 6));
  layer.channels.reserve(channelCount);
  for (int i = 0; i < channelCount; ++i) {
    const int id = cursor.readInt16();
    const std::int64_t length = isPSB ? readWideLength(cursor) : cursor.readUInt32();
    layer.channels.push_back({id, length});
  }

  if (cursor.readString(4) != QLatin1String("8BIM"))
    throw PSDError::truncated();
  layer.blendKey = cursor.readString(4);
  layer.opacity = cursor.readUInt8();
  layer.clipping = cursor.readUInt8() != 0;
  layer.hidden = (cursor.readUInt8() & 0x02) != 0;
  cursor.skip(1);

  const std::int64_t extraEnd = endAfter(cursor, cursor.readUInt32());

  const std::int64_t maskLength = cursor.readUInt32();
  const std::int64_t maskStart = cursor.offset;
  if (maskLength >= 20) {
    layer.maskTop = layer.sourceMaskTop = cursor.readInt32();
    layer.maskLeft = layer.sourceMaskLeft = cursor.readInt32();
    layer.maskBottom = layer.sourceMaskBottom = cursor.readInt32();
    layer.maskRight = layer.sourceMaskRight = cursor.readInt32();
    layer.hasMask = true;
    layer.maskDefault = cursor.readUInt8();
    const std::uint8_t flags = cursor.readUInt8();
    layer.maskDisabled = (flags & 0x02) != 0;
    layer.maskLinked = (flags & 0x01) == 0;
    layer.maskFromRender = (flags & 0x08) != 0;
  }
  cursor.seek(maskStart);
  cursor.skip(maskLength);

  cursor.skip(cursor.readUInt32()); // blending ranges

  const int nameLength = cursor.readUInt8();
  layer.name = macRomanText(cursor.readBytes(nameLength));
  cursor.skip(((3 - nameLength) % 4 + 4) % 4);

  while (extraEnd - 12 >= cursor.offset) {
    const std::int64_t blockStart = cursor.offset;
    const QString signature = cursor.readString(4);
    if (signature != QLatin1String("8BIM") && signature != QLatin1String("8B64"))
      break;
    const QString key = cursor.readString(4);
    std::int64_t length = 0;
    if (signature == QLatin1String("8B64") || (isPSB && wideLengthKeys().contains(key))) {
      if (extraEnd - 16 < blockStart)
        break;
      length = readWideLength(cursor);
    } else {
      length = cursor.readUInt32();
    }
    const QByteArrayView data = cursor.readBytes(length);
    if (length % 2 == 1)
      cursor.skip(1);
    layer.extra.insert(key, data);
    if (key == QLatin1String("luni")) {
      if (std::optional<QString> name = unicodeLayerName(data))
        layer.name = *std::move(name);
    } else if (key == QLatin1String("iOpa")) {
      if (!data.isEmpty())
        layer.fill = static_cast<std::uint8_t>(data[0]);
    } else if (key == QLatin1String("lsct") || key == QLatin1String("lsdk")) {
      if (data.size() >= 4)
        layer.section = qFromBigEndian<quint32>(data.data());
    }
  }
  cursor.seek(extraEnd);
  return layer;
}

PSDDocument PSDReader::read(QByteArrayView data, std::int64_t pixelBudget,
                            const CMYKProfileLocations& at, PSDImportProgress* progress) {
  if (data.size() <= 3)
    throw PSDError::truncated();
  if (data.first(4) != QByteArrayView("8BPS"))
    throw ImageImportError::unreadable();
  ByteCursor cursor{data, 4};
  const std::uint16_t version = cursor.readUInt16();
  if (version != 1 && version != 2)
    throw PSDError::unsupportedVersion();
  const bool isPSB = version == 2;

  cursor.skip(6);
  cursor.readUInt16(); // channel count, not used
  const std::int64_t height = cursor.readUInt32();
  const std::int64_t width = cursor.readUInt32();
  const std::uint16_t depth = cursor.readUInt16();
  const std::uint16_t colorMode = cursor.readUInt16();
  if (width < 1 || width > documentSideLimit || height < 1 || height > documentSideLimit)
    throw ImageImportError::sideLimit(width, height);
  if (width * height > maxImagePixels)
    throw ImageImportError::imagePixelLimit(width, height);
  if (depth != 8)
    throw PSDError::unsupportedDepth();
  if (colorMode != 3 && colorMode != 4)
    throw PSDError::unsupportedColorMode();

  cursor.skip(cursor.readUInt32()); // colour mode data
  const Resources resources = readImageResources(cursor);

  PSDDocument document;
  document.width = int(width);
  document.height = int(height);
  document.resolution = resources.resolution;
  if (colorMode == 4)
    document.cmykProfile = documentCMYKProfile(resources.icc, at);

  const std::int64_t sectionLength = isPSB ? readWideLength(cursor) : cursor.readUInt32();
  if (sectionLength < 4)
    return document;
  if (isPSB)
    readWideLength(cursor);
  else
    cursor.readUInt32();
  const std::int64_t count = std::abs(int(cursor.readInt16()));
  if (count > maxLayerCount)
    throw ImageImportError::layerLimit();
  cursor.require(count * smallestLayerRecord);

  if (progress)
    progress->expect(PSDImportProgress::stagesPerRecord * count);
  std::vector<RawLayer> layers;
  layers.reserve(std::size_t(count));
  for (std::int64_t i = 0; i < count; ++i) {
    layers.push_back(readLayerRecord(cursor, isPSB));
    // A rectangle without channel bytes this document decodes to fill it is
    // an empty layer: it neither counts against the budget nor becomes
    // opaque pixels.
    RawLayer& layer = layers.back();
    if (!layer.hasPixelData(colorMode == 4)) {
      layer.unreadChannels =
          layer.width() >= 1 && layer.height() >= 1 && layer.hasChannelsNotRead(colorMode == 4);
      layer.right = layer.left;
      layer.bottom = layer.top;
    }
    keepOnlyTheMaskShown(layer);
  }
  // A folder's closing divider becomes no record: it has neither an asset
  // nor a conversion to count.
  if (progress) {
    const auto dividers = std::count_if(layers.begin(), layers.end(), [](const RawLayer& layer) {
      return layer.section.value_or(0) == 3;
    });
    progress->expect(-2 * std::int64_t(dividers));
  }

  // Layers and masks past the side limit or the budget are cut to the
  // canvas; layers that still do not fit refuse the file, masks that do not
  // are left out before any is decoded.
  if (!layersFitBudget(layers, pixelBudget, true)) {
    for (RawLayer& layer : layers)
      layer.cropToCanvas(width, height);
    if (!layersFitBudget(layers, pixelBudget, false))
      throw ImageImportError::pixelBudget();
  }
  std::int64_t layerPixels = 0;
  for (const RawLayer& layer : layers)
    if (layer.width() >= 1 && layer.height() >= 1)
      layerPixels += layer.width() * layer.height();
  std::int64_t used = chargeMasks(layers, pixelBudget - layerPixels);

  for (RawLayer& layer : layers) {
    // A large layer moves the share within its step as its rows are
    // expanded, and a cancel stops it between two chunks of them.
    const PSDImportProgress::Step step(progress);
    readChannelData(cursor, layer, pixelBudget - used, isPSB, document.cmykProfile,
                    [&step](double share) { step.reach(share); });
    if (!layer.image.isNull())
      used += layer.width() * layer.height();
  }

  document.layers =
      makeRecords(layers, pixelBudget - used, double(width), double(height), progress);
  return document;
}

} // namespace velmora
