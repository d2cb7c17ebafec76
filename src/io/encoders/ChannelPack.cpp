/*
 * Builds one RGBA PNG whose four channels are independent planes, plus an opaque preview of the
 * same bytes. writePNG drives the work: each source becomes a constant plane or the luma of a
 * snapshot that isolatedSnapshot has reduced to one layer and its contents; interleave then merges
 * the planes and encodePNG wraps them in chunks. Planes are immutable and shared by pointer, so a
 * layer used twice costs one render, and they are released before compression to limit peak
 * memory. Planes and the packed buffer have no row padding, whereas QImage rows are addressed
 * through bytesPerLine.
 */
#include "io/encoders/ChannelPack.h"

#include "io/encoders/ImageExporter.h"
#include "io/encoders/ParallelDeflate.h"
#include "kernels/planes/ChannelPlanes.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "model/pixels/ImageResampling.h"
#include "platform/CancellationError.h"

#include <QHash>
#include <QSet>
#include <QSize>

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace velmora::ChannelPack {

namespace {

using Plane = std::shared_ptr<const std::vector<std::uint8_t>>;

/// PNG numbers (lengths, sizes, pixels per unit) are at most 2^31 − 1.
constexpr std::uint32_t largestPNGNumber = 0x7FFF'FFFF;

// Shifting makes the result independent of the host's byte order: 2835 is 0x0B13 and is appended
// as 00 00 0B 13.
void appendBigEndian(QByteArray& out, std::uint32_t value) {
  const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  out.append(bytes, 4);
}

// Strips only spaces and tabs, unlike QString::trimmed, which also drops line breaks. A name made
// wholly of blanks ends with first equal to end and gives an empty string.
QString trimmedOfSpacesAndTabs(const QString& name) {
  qsizetype first = 0;
  qsizetype end = name.size();
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (first < end && blank(name[first]))
    ++first;
  while (end > first && blank(name[end - 1]))
    --end;
  return name.mid(first, end - first);
}

std::array<const char*, 2> channelNames(Channel channel) {
  switch (channel) {
  case Channel::red:
    return {"r", "red"};
  case Channel::green:
    return {"g", "green"};
  case Channel::blue:
    return {"b", "blue"};
  case Channel::alpha:
    return {"a", "alpha"};
  }
  return {"", ""};
}

/// The parents of `layers`, and walks up them that end on a loop.
class ParentTable {
public:
  explicit ParentTable(const QList<ProjectLayerRecord>& layers) {
    for (const ProjectLayerRecord& record : layers)
      parents_.insert(record.id, record.parentID);
  }

  /// Calls `visit` with each ancestor of `id`, nearest first, until a layer
  /// without parent, a missing layer, a layer already visited, or `visit`
  /// returning false.
  template <typename Visit> void forEachAncestor(const QUuid& id, Visit visit) const {
    // Seeding the set with the start ends a loop before the start itself is visited: with A inside
    // B and B inside A, a walk from A visits B and stops.
    QSet<QUuid> seen{id};
    std::optional<QUuid> next = parents_.value(id);
    while (next && !seen.contains(*next)) {
      seen.insert(*next);
      if (!visit(*next))
        return;
      // A parent that has no record has already been visited here; there is just no entry to
      // continue from.
      const auto it = parents_.constFind(*next);
      if (it == parents_.constEnd())
        return;
      next = *it;
    }
  }

private:
  QHash<QUuid, std::optional<QUuid>> parents_;
};

/// zlib's CRC-32 is the one PNG specifies: reflected polynomial EDB88320,
/// preset to all ones, complemented; its table is built once.
uLong updatedCRC(uLong crc, const char* bytes, qsizetype size) {
  const auto* data = reinterpret_cast<const Bytef*>(bytes);
  for (qsizetype done = 0; done < size;) {
    // zlib takes the length as a uInt, so large data is fed in pieces of at most 2^30 bytes, each
    // continuing the running CRC. Empty data leaves it unchanged.
    const uInt length = uInt(std::min<qsizetype>(size - done, qsizetype(1) << 30));
    crc = ::crc32(crc, data + done, length);
    done += length;
  }
  return crc;
}

void checkCancellation(const std::stop_token& stop) {
  if (stop.stop_requested())
    throw CancellationError();
}

Plane filledPlane(std::size_t size, std::uint8_t value) {
  return std::make_shared<const std::vector<std::uint8_t>>(size, value);
}

/// The packed bytes shown opaque: red, green and blue with the fourth byte 255.
QImage previewImage(const std::vector<std::uint8_t>& rgba, int width, int height) {
  QImage preview(width, height, QImage::Format_RGBX8888);
  if (preview.isNull())
    throw ExportError::render();
  // The non-const bits() can detach the image, so the pointer is taken once here and not inside
  // the row callback.
  std::uint8_t* out = preview.bits();
  const std::size_t rowBytes = std::size_t(preview.bytesPerLine());
  const std::size_t packedRowBytes = 4 * std::size_t(width);
  forEachRow(std::size_t(height), [&](std::size_t y) {
    std::uint8_t* row = out + y * rowBytes;
    std::memcpy(row, rgba.data() + y * packedRowBytes, packedRowBytes);
    for (std::size_t x = 3; x < packedRowBytes; x += 4)
      row[x] = 255;
  });
  return preview;
}

/// The layer records with only `layerID` shown (isolatedSnapshot).
QList<ProjectLayerRecord> isolatedLayers(const QList<ProjectLayerRecord>& layers,
                                         const QUuid& layerID) {
  const ParentTable parents(layers);
  QSet<QUuid> shown{layerID};
  parents.forEachAncestor(layerID, [&shown](const QUuid& ancestor) {
    shown.insert(ancestor);
    return true;
  });
  QList<ProjectLayerRecord> isolated = layers;
  for (ProjectLayerRecord& record : isolated) {
    if (shown.contains(record.id)) {
      record.isVisible = true;
      continue;
    }
    // With group G holding layer L, isolating G walks up from L, meets G and stops with
    // insideTarget true, so L keeps its own flag. Isolating L instead puts G in the shown set, and
    // a sibling of L reaches G without meeting L and is hidden.
    bool insideTarget = false;
    parents.forEachAncestor(record.id, [&](const QUuid& ancestor) {
      insideTarget = ancestor == layerID;
      return !insideTarget;
    });
    if (!insideTarget)
      record.isVisible = false;
  }
  return isolated;
}

} // namespace

QString rawValue(Channel channel) {
  switch (channel) {
  case Channel::red:
    return QStringLiteral("Red");
  case Channel::green:
    return QStringLiteral("Green");
  case Channel::blue:
    return QStringLiteral("Blue");
  case Channel::alpha:
    return QStringLiteral("Alpha");
  }
  return {};
}

// Compares against rawValue, so both directions share one set of titles.
std::optional<Channel> channelFromRawValue(const QString& title) {
  for (Channel channel : allChannels)
    if (rawValue(channel) == title)
      return channel;
  return std::nullopt;
}

// Equal sources must hash alike. Black and white carry a null id, so their kind is enough; the id
// is mixed in only for layers.
std::size_t qHash(const Source& source, std::size_t seed) {
  const std::size_t kind = std::size_t(source.kind());
  if (source.kind() != Source::Kind::layer)
    return ::qHash(kind, seed);
  return qHashMulti(seed, kind, source.layerID());
}

Source defaultSource(Channel channel, const QList<ProjectLayerRecord>& layers) {
  const auto names = channelNames(channel);
  // Runs from the back so that the last matching record wins; a layer named " Red" followed by a
  // tab is compared as "red".
  for (auto it = layers.crbegin(); it != layers.crend(); ++it) {
    const QString name = trimmedOfSpacesAndTabs(it->name).toLower();
    if (name == QLatin1String(names[0]) || name == QLatin1String(names[1]))
      return Source::layer(it->id);
  }
  return channel == Channel::alpha ? Source::white() : Source::black();
}

ProjectSnapshot isolatedSnapshot(const ProjectSnapshot& snapshot, const QUuid& layerID) {
  // Starts from a default snapshot and copies selected members, which is how animations are left
  // out. A new ProjectSnapshot member that rendering needs has to be copied here too.
  ProjectSnapshot isolated;
  isolated.manifest = snapshot.manifest;
  isolated.manifest.layers = isolatedLayers(snapshot.manifest.layers, layerID);
  isolated.images = snapshot.images;
  isolated.masks = snapshot.masks;
  return isolated;
}

PackedPNG writePNG(const ProjectSnapshot& snapshot, const std::vector<Source>& sources, int width,
                   int height, const SnapshotRenderer& render, std::stop_token stop) {
  // Has to come first: the loop indexes sources by channel, and planeSize multiplies the
  // dimensions.
  if (sources.size() != allChannels.size() || !ExportRaster::sizeFits(width, height))
    throw ExportError::tooLarge();
  const std::size_t planeSize = std::size_t(width) * std::size_t(height);
  // Filled on first use and keyed by layer id. With the sources A, A, black, A, layer A is
  // rendered once and planes 0, 1 and 3 point to the same bytes.
  QHash<QUuid, Plane> made;
  std::array<Plane, 4> planes;
  for (std::size_t c = 0; c < allChannels.size(); ++c) {
    checkCancellation(stop);
    const Source& source = sources[c];
    switch (source.kind()) {
    case Source::Kind::black:
      planes[c] = filledPlane(planeSize, 0);
      break;
    case Source::Kind::white:
      planes[c] = filledPlane(planeSize, 255);
      break;
    case Source::Kind::layer:
      if (!made.contains(source.layerID())) {
        // The isolated snapshot and its raster end with this block, so only the plane of one byte
        // a pixel is kept from the render.
        const ProjectSnapshot isolated = isolatedSnapshot(snapshot, source.layerID());
        const ExportRaster raster =
            render ? render(isolated) : ImageExporter::makeRaster(isolated, false, false);
        made.insert(source.layerID(), std::make_shared<const std::vector<std::uint8_t>>(
                                          lumaPlane(raster.image.image(), width, height)));
      }
      planes[c] = made.value(source.layerID());
      break;
    }
  }
  // The map and the array both own the planes, so both must let go before the memory is freed, and
  // the array has to last until interleave has read its raw pointers. At 4000 × 3000, four
  // distinct planes are 48 MB that would otherwise stay through compression.
  made.clear();
  const std::vector<std::uint8_t> packed = interleave(
      {planes[0].get(), planes[1].get(), planes[2].get(), planes[3].get()}, width, height);
  planes = {};
  PackedPNG result;
  result.data =
      encodePNG(packed.data(), width, height,
                snapshot.manifest.resolution.value_or(ExportRaster::defaultResolution), stop);
  result.preview = previewImage(packed, width, height);
  return result;
}

std::vector<std::uint8_t> lumaPlane(const QImage& image, int width, int height) {
  if (image.isNull() || width < 1 || height < 1)
    throw ExportError::render();
  // Premultiplied colour keeps transparent pixels from bleeding into their neighbours when
  // averaged, and it already equals the colour laid over black.
  QImage picture = image.convertedTo(QImage::Format_RGBA8888_Premultiplied);
  picture = resampleImage(picture, QSize(width, height));
  // The row kernel is given raw bytes in this layout, so a result in another format is refused
  // rather than misread.
  if (picture.isNull() || picture.format() != QImage::Format_RGBA8888_Premultiplied)
    throw ExportError::render();
  std::vector<std::uint8_t> plane(std::size_t(width) * std::size_t(height));
  const std::uint8_t* pixels = picture.constBits();
  const std::size_t rowBytes = std::size_t(picture.bytesPerLine());
  forEachRow(std::size_t(height), [&](std::size_t y) {
    lumaRowOverBlack(pixels + y * rowBytes, plane.data() + y * std::size_t(width),
                     std::size_t(width));
  });
  return plane;
}

std::vector<std::uint8_t> interleave(const std::array<const std::vector<std::uint8_t>*, 4>& planes,
                                     int width, int height) {
  const std::size_t w = std::size_t(width);
  const std::size_t size = w * std::size_t(height);
  // Asserts vanish when NDEBUG is defined, so the caller must itself guarantee non-null planes of
  // sufficient size.
  for ([[maybe_unused]] const auto* plane : planes)
    assert(plane && plane->size() >= size && "a plane holds width × height bytes");
  std::vector<std::uint8_t> rgba(4 * size);
  forEachRow(std::size_t(height), [&](std::size_t y) {
    // The offset counts pixels, so the packed buffer needs it times 4: at width 100, row 2 starts
    // at 200 in a plane and at 800 in the result.
    const std::size_t at = y * w;
    interleavePlanesRow(planes[0]->data() + at, planes[1]->data() + at, planes[2]->data() + at,
                        planes[3]->data() + at, rgba.data() + 4 * at, w);
  });
  return rgba;
}

std::uint32_t pixelsPerMetre(double pixelsPerInch) {
  // NaN is replaced first because clamp would not bring it into range, and converting it to an
  // integer is undefined. Infinity ends at the upper limit, zero and negative values at 1; 300 ppi
  // gives 11811.02, stored as 11811.
  if (std::isnan(pixelsPerInch))
    pixelsPerInch = ExportRaster::defaultResolution;
  const double perMetre = std::round(pixelsPerInch / 0.0254);
  return std::uint32_t(std::clamp(perMetre, 1.0, double(largestPNGNumber)));
}

QByteArray encodePNG(const std::uint8_t* rgba, int width, int height, double pixelsPerInch,
                     std::stop_token stop) {
  if (width < 1 || height < 1)
    throw ExportError::encode();
  const std::size_t pixelRowBytes = 4 * std::size_t(width);
  ParallelDeflate::Options options;
  options.level = 6;
  options.strategy = Z_DEFAULT_STRATEGY;
  options.stop = stop;
  // Each row is one filter byte followed by its pixels, so width 3 makes 13 bytes. The callback
  // fills rows from first up to, but not including, end, starting at out.
  const QByteArray compressed = ParallelDeflate::compress(
      std::size_t(height), pixelRowBytes + 1,
      [rgba, pixelRowBytes](std::size_t first, std::size_t end, std::uint8_t* out) {
        for (std::size_t y = first; y < end; ++y, out += pixelRowBytes + 1) {
          out[0] = 0; // filter None
          std::memcpy(out + 1, rgba + y * pixelRowBytes, pixelRowBytes);
        }
      },
      options);
  // appendChunk narrows the size to 32 bits without a check, so the limit is enforced here.
  if (compressed.isEmpty() || std::size_t(compressed.size()) > largestPNGNumber)
    throw ExportError::encode();

  QByteArray header;
  appendBigEndian(header, std::uint32_t(width));
  appendBigEndian(header, std::uint32_t(height));
  // The explicit length keeps the zero bytes, at which a C string would end. They select the
  // compression, filter and interlace methods.
  header.append("\x08\x06\x00\x00\x00", 5);
  QByteArray physical;
  const std::uint32_t perMetre = pixelsPerMetre(pixelsPerInch);
  appendBigEndian(physical, perMetre);
  appendBigEndian(physical, perMetre);
  // Unit 1 is the metre.
  physical.append(char(1));

  QByteArray file("\x89PNG\r\n\x1a\n", 8);
  // Everything besides the compressed data takes 91 bytes: 8 of signature, 12 of framing for each
  // of five chunks and 23 of contents. The reserve therefore covers all appends.
  file.reserve(compressed.size() + 128);
  // PNG requires IHDR first, sRGB and pHYs ahead of IDAT, and IEND last.
  appendChunk("IHDR", header, file);
  appendChunk("sRGB", QByteArray(1, char(0)), file);
  appendChunk("pHYs", physical, file);
  appendChunk("IDAT", compressed, file);
  appendChunk("IEND", QByteArray(), file);
  return file;
}

void appendChunk(const char (&type)[5], const QByteArray& data, QByteArray& out) {
  appendBigEndian(out, std::uint32_t(data.size()));
  out.append(type, 4);
  out.append(data);
  // The length field is outside the CRC. Chaining two updates avoids joining type and data in a
  // temporary buffer.
  const uLong crc =
      updatedCRC(updatedCRC(::crc32(0L, Z_NULL, 0), type, 4), data.constData(), data.size());
  appendBigEndian(out, std::uint32_t(crc));
}

std::uint32_t crc32(const QByteArray& bytes) {
  return std::uint32_t(updatedCRC(::crc32(0L, Z_NULL, 0), bytes.constData(), bytes.size()));
}

} // namespace velmora::ChannelPack
