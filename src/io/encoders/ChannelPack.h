// ChannelPack: the luma of up to four layers packed into the channels of one PNG.
#pragma once

#include "model/export/ExportRaster.h"
#include "model/project/ProjectLayerRecord.h"
#include "model/project/ProjectSnapshot.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace velmora::ChannelPack {

/// The channels of an 8-bit RGBA PNG, in pixel byte order.
enum class Channel { red, green, blue, alpha };

inline constexpr std::array<Channel, 4> allChannels{Channel::red, Channel::green, Channel::blue,
                                                    Channel::alpha};

/// The display title: "Red", "Green", "Blue", "Alpha".
QString rawValue(Channel channel);
/// The channel whose title is exactly `title` (case-sensitive), or nothing.
std::optional<Channel> channelFromRawValue(const QString& title);

/// What fills one channel: every byte 0, every byte 255, or the luma of one
/// layer rendered alone.
class Source {
public:
  enum class Kind { black, white, layer };

  static Source black() { return Source(Kind::black, {}); }
  static Source white() { return Source(Kind::white, {}); }
  static Source layer(const QUuid& id) { return Source(Kind::layer, id); }

  Kind kind() const { return kind_; }
  /// The layer of a `layer` source; null otherwise.
  const QUuid& layerID() const { return layerID_; }

  friend bool operator==(const Source&, const Source&) = default;

private:
  Source(Kind kind, const QUuid& id) : kind_(kind), layerID_(id) {}
  Kind kind_;
  QUuid layerID_;
};

std::size_t qHash(const Source& source, std::size_t seed = 0);

/// The source a channel starts from: the last layer record in `layers` whose
/// name, trimmed of spaces and tabs and lowercased, is the channel's letter
/// or word ("r"/"red", "g"/"green", "b"/"blue", "a"/"alpha"); else white for
/// alpha and black for the others.
Source defaultSource(Channel channel, const QList<ProjectLayerRecord>& layers);

/// The snapshot with only `layerID` shown: it and its ancestors become
/// visible, the layers inside it keep their own visibility, every other layer
/// is hidden. Images and masks stay; animations are dropped, so animated
/// layers show their layer image. Parent chains that loop or name missing
/// layers end the walk.
ProjectSnapshot isolatedSnapshot(const ProjectSnapshot& snapshot, const QUuid& layerID);

/// Renders a snapshot as an 8-bit export raster of the document's size
/// (empty: ImageExporter::makeRaster).
using SnapshotRenderer = std::function<ExportRaster(const ProjectSnapshot& snapshot)>;

struct PackedPNG {
  QByteArray data;
  /// The packed red, green and blue bytes shown opaque (Format_RGBX8888).
  QImage preview;
};

/// The channel-packed PNG of `snapshot`, one source per channel in order
/// red, green, blue, alpha, at `width` × `height`, with the manifest's
/// resolution (72 pixels per inch when none). Each layer source is the luma
/// of its isolated snapshot; a layer named by several channels is rendered
/// once. Throws ExportError::tooLarge unless
/// there are four sources and the size fits the export limits (before any
/// work); whatever `render` throws; ExportError::render or ::encode; and
/// CancellationError when `stop` is requested, tested before each channel.
PackedPNG writePNG(const ProjectSnapshot& snapshot, const std::vector<Source>& sources, int width,
                   int height, const SnapshotRenderer& render = {}, std::stop_token stop = {});

/// The luma of `image` laid over opaque black and resized to `width` ×
/// `height` with the high-quality resampler, one byte a pixel, rows from the
/// top. Throws ExportError::render.
std::vector<std::uint8_t> lumaPlane(const QImage& image, int width, int height);

/// Four planes of `width` × `height` bytes as interleaved RGBA bytes.
std::vector<std::uint8_t> interleave(const std::array<const std::vector<std::uint8_t>*, 4>& planes,
                                     int width, int height);

/// The pixels per metre written for `pixelsPerInch`: ppi ÷ 0.0254 rounded
/// half away from zero, within 1…2,147,483,647 (PNG's largest value); 2835
/// (72 ppi) when it is not a number.
std::uint32_t pixelsPerMetre(double pixelsPerInch);

/// The PNG stream of straight RGBA bytes: signature, IHDR (8 bits, colour
/// type 6), sRGB (perceptual), pHYs, one IDAT with every row unfiltered,
/// IEND. Throws ExportError::encode when compression fails or the data does
/// not fit one chunk.
QByteArray encodePNG(const std::uint8_t* rgba, int width, int height, double pixelsPerInch,
                     std::stop_token stop = {});

/// Appends one chunk to `out`: the data length, the four type letters, the
/// data and the CRC-32 of type and data, numbers big-endian.
void appendChunk(const char (&type)[5], const QByteArray& data, QByteArray& out);

/// The CRC-32 of PNG chunks.
std::uint32_t crc32(const QByteArray& bytes);

} // namespace velmora::ChannelPack
