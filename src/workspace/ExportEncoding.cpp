/*
 * Chooses what the export dialog starts with and turns its settings into file bytes and a preview.
 * Channel packs and animations are made straight from the project snapshot and return early. The
 * other formats pick one of the rendered rasters, resize it and hand it to their encoder. The stop
 * token is passed to the longer steps and also checked between them, so a cancelled encoding ends
 * in an exception rather than a partial result.
 */
#include "workspace/ExportEncoding.h"

#include "io/cmyk/CMYK.h"
#include "io/decoders/ColorManagement.h"
#include "io/gif/GIFExporter.h"
#include "model/export/ExportError.h"
#include "model/pixels/DeepImage.h"
#include "model/project/ProjectSnapshot.h"
#include "platform/CancellationError.h"

#include <QColor>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

std::vector<ExportFormat> ExportEncoding::availableFormats(const ExportSheetInput& input) {
  std::vector<ExportFormat> formats;
  for (ExportFormat format : allExportFormats) {
    // EXR needs the half-float raster; the next test drops the two formats that are built from
    // layers rather than from a finished raster.
    if (format == ExportFormat::exr && !input.hdrRaster)
      continue;
    if ((format == ExportFormat::gif || format == ExportFormat::channelPack) && !input.snapshot)
      continue;
    formats.push_back(format);
  }
  return formats;
}

ExportFormat ExportEncoding::initialFormat(const ExportSheetInput& input) {
  const std::vector<ExportFormat> offered = availableFormats(input);
  // The requested format can be missing when its raster or snapshot is. PNG is the fallback
  // because availableFormats sets no condition on it.
  return std::find(offered.begin(), offered.end(), input.initialFormat) != offered.end()
             ? input.initialFormat
             : ExportFormat::png;
}

double ExportEncoding::storedQuality(const QVariant& stored) {
  if (!stored.isValid())
    return defaultQuality;
  // Numbers count, and text that reads wholly as one (the settings file
  // keeps no types); anything else does not.
  switch (stored.typeId()) {
  case QMetaType::Double:
  case QMetaType::Float:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
    break;
  // Text must be a number as a whole once trimmed: " 0.9 " gives 0.9 and "90" is clamped to 1,
  // while "high" and "nan" give the default.
  case QMetaType::QString: {
    bool ok = false;
    const double value = stored.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
      return defaultQuality;
    return std::clamp(value, 0.0, 1.0);
  }
  // A stored bool ends here too, so true is not read as quality 1.
  default:
    return defaultQuality;
  }
  const double value = stored.toDouble();
  // Tested before the clamp, which would turn infinity into 1 and let NaN through.
  if (!std::isfinite(value))
    return defaultQuality;
  return std::clamp(value, 0.0, 1.0);
}

// Remembered sources are taken whole or not at all; otherwise each channel gets its default.
std::vector<ChannelPack::Source>
ExportEncoding::initialChannels(const ProjectSnapshot* snapshot,
                                const std::optional<std::vector<ChannelPack::Source>>& remembered) {
  const QList<ProjectLayerRecord> layers =
      snapshot ? snapshot->manifest.layers : QList<ProjectLayerRecord>();
  if (snapshot && remembered) {
    QSet<QUuid> ids;
    for (const ProjectLayerRecord& record : layers)
      ids.insert(record.id);
    std::vector<ChannelPack::Source> kept;
    // Only layer sources can go stale, when their layer has left the manifest; the other kinds are
    // kept without a lookup.
    for (const ChannelPack::Source& source : *remembered)
      if (source.kind() != ChannelPack::Source::Kind::layer || ids.contains(source.layerID()))
        kept.push_back(source);
    // Sources are matched to channels by position. If green's layer is gone, the shorter list
    // would move blue's source into green's place, so the whole list is given up.
    if (kept.size() == ChannelPack::allChannels.size())
      return kept;
  }
  std::vector<ChannelPack::Source> sources;
  for (ChannelPack::Channel channel : ChannelPack::allChannels)
    sources.push_back(ChannelPack::defaultSource(channel, layers));
  return sources;
}

// Hands out the map itself, so callers read and change entries in place, with no lock around them.
QHash<QUuid, std::vector<ChannelPack::Source>>& ExportEncoding::rememberedChannels() {
  static QHash<QUuid, std::vector<ChannelPack::Source>> remembered;
  return remembered;
}

ExportSettings ExportEncoding::initialSettings(const ExportSheetInput& input) {
  ExportSettings settings;
  settings.format = initialFormat(input);
  settings.options.quality = defaultQuality;
  settings.gifOptions.loopsForever = true;
  settings.gifOptions.keepsTransparency = true;
  settings.width = input.raster.width();
  settings.height = input.raster.height();
  // Passing no remembered sources gives the defaults. For other formats the list stays empty,
  // which encode also reads as the defaults if the format later becomes a channel pack.
  if (settings.format == ExportFormat::channelPack)
    settings.channels = initialChannels(input.snapshot.get(), std::nullopt);
  return settings;
}

// Called between stages, so a stop request takes effect before the next piece of work begins.
static void throwIfStopped(const std::stop_token& stop) {
  if (stop.stop_requested())
    throw CancellationError();
}

/// The raster a still format encodes.
static const ExportRaster& sourceRaster(const ExportSheetInput& input,
                                        const ExportSettings& settings) {
  // The result refers into `input`, which must therefore outlive it. Without a half-float raster,
  // EXR is encoded from the standard one.
  if (settings.format == ExportFormat::exr)
    return input.hdrRaster ? *input.hdrRaster : input.raster;
  // The 16-bit choice counts for PNG alone; left on with another format it has no effect, and
  // without a deep raster the standard one is used.
  const bool deep = settings.sixteenBit && settings.format == ExportFormat::png;
  return deep && input.deepRaster ? *input.deepRaster : input.raster;
}

/// A CMYK picture shown on screen: converted back to sRGB through its profile.
static QImage shownCMYK(const CMYKImage& cmyk, const CMYKProfile& profile) {
  // The RGBA format first serves as plain storage of four bytes per pixel: the CMYK bytes are
  // copied in, then converted to sRGB in place.
  QImage shown(cmyk.width, cmyk.height, QImage::Format_RGBA8888);
  if (shown.isNull())
    throw ExportError::render();
  // Copied row by row because the two images may pad their rows differently. A source row must not
  // be longer than a row of `shown`, or the copy would run past it.
  for (int y = 0; y < cmyk.height; ++y)
    std::memcpy(shown.scanLine(y), cmyk.pixels.constData() + qsizetype(y) * cmyk.bytesPerLine(),
                std::size_t(cmyk.bytesPerLine()));
  convertCMYKToSRGB(shown, profile.data(), false);
  return shown;
}

ExportEncoded ExportEncoding::encode(const ExportSheetInput& input, const ExportSettings& settings,
                                     std::stop_token stop, const Progress& progress) {
  throwIfStopped(stop);
  ExportEncoded encoded;
  // Without a snapshot a channel pack skips this branch and ends as an ordinary PNG of the raster
  // at the bottom.
  if (settings.format == ExportFormat::channelPack && input.snapshot) {
    const std::vector<ChannelPack::Source> sources =
        settings.channels.empty() ? initialChannels(input.snapshot.get(), std::nullopt)
                                  : settings.channels;
    ChannelPack::PackedPNG packed =
        ChannelPack::writePNG(*input.snapshot, sources, settings.width, settings.height, {}, stop);
    encoded.data = std::move(packed.data);
    encoded.preview = std::move(packed.preview);
    return encoded;
  }
  if (settings.format == ExportFormat::gif) {
    // An animation cannot be made from a single raster, so unlike a channel pack it has no
    // fallback.
    if (!input.snapshot)
      throw ExportError::encode();
    GIFExportResult gif = GIFExporter::exportAnimation(
        *input.snapshot, settings.width, settings.height, settings.gifOptions, {}, progress, stop);
    encoded.data = std::move(gif.data);
    encoded.preview = std::move(gif.preview);
    encoded.durations = std::move(gif.durations);
    return encoded;
  }
  const ExportRaster& source = sourceRaster(input, settings);
  // The source's resolution goes along with the resize, and the encoders below write the one the
  // resized raster carries.
  const ExportRaster raster = ImageExporter::resized(source.image, settings.width, settings.height,
                                                     source.resolution, stop);
  throwIfStopped(stop);
  const QImage& image = raster.image.image();
  const JPEGOptions& options = settings.options;
  // The matte fills in behind transparent pixels. NaN becomes 0 first because clamp would pass it
  // on; a red of 1.3 becomes 1 and one of -0.2 becomes 0.
  const QColor matte =
      QColor::fromRgbF(float(std::clamp(std::isnan(options.red) ? 0.0 : options.red, 0.0, 1.0)),
                       float(std::clamp(std::isnan(options.green) ? 0.0 : options.green, 0.0, 1.0)),
                       float(std::clamp(std::isnan(options.blue) ? 0.0 : options.blue, 0.0, 1.0)));
  switch (settings.format) {
  case ExportFormat::jpeg: {
    // JPEG receives the whole options, quality and matte colour together, so the clamped matte
    // above is not used here.
    ImageExporter::JPEG jpeg =
        ImageExporter::encodeJPEG(image, settings.cmyk, raster.resolution, options, stop);
    encoded.data = std::move(jpeg.data);
    encoded.preview = std::move(jpeg.preview);
    return encoded;
  }
  case ExportFormat::tiff: {
    ImageExporter::TIFF tiff =
        ImageExporter::encodeTIFF(image, settings.cmyk, matte, raster.resolution, stop);
    encoded.data = std::move(tiff.data);
    // The file is finished, but converting the preview can still take time; a stop request here
    // discards both.
    throwIfStopped(stop);
    // The profile conversion is needed only if the encoder really wrote CMYK; otherwise the
    // picture it wrote can be shown directly.
    encoded.preview = tiff.writtenCMYK && settings.cmyk
                          ? shownCMYK(*tiff.writtenCMYK, *settings.cmyk)
                          : tiff.written;
    return encoded;
  }
  case ExportFormat::pdf: {
    encoded.data = ImageExporter::encodePDF(image, matte, settings.cmyk, raster.resolution);
    throwIfStopped(stop);
    // encodePDF returns only bytes, so the preview repeats the flattening over the matte and, with
    // a profile, the trip to CMYK and back to show its colours.
    encoded.preview = settings.cmyk
                          ? shownCMYK(CMYK::convertedImage(ImageExporter::flattened(image, matte),
                                                           *settings.cmyk, matte),
                                      *settings.cmyk)
                          : ImageExporter::flattened(image, matte);
    return encoded;
  }
  case ExportFormat::exr:
    encoded.data = ImageExporter::encodeEXR(image, raster.resolution);
    throwIfStopped(stop);
    // The preview is reduced to 8 bits for showing; the file keeps the samples of `image`.
    encoded.preview = makeEightBitCopy(image);
    return encoded;
  // Only PNG and a channel pack without a snapshot get this far, since GIF has returned or thrown
  // above.
  case ExportFormat::png:
  case ExportFormat::channelPack:
  case ExportFormat::gif:
    break;
  }
  encoded.data = ImageExporter::encodePNG(image, raster.resolution);
  // Shows the resized picture itself instead of decoding the file again.
  encoded.preview = image;
  return encoded;
}

} // namespace velmora
