#include "workspace/ExportEncoding.h"

#include "io/ChannelPack.h"
#include "io/GIFExporter.h"
#include "model/ExportError.h"
#include "model/ProjectSnapshot.h"
#include "platform/CancellationError.h"

#include <QColor>

#include <algorithm>

namespace velmora {

std::vector<ExportFormat> ExportEncoding::availableFormats(const ExportSheetInput& input) {
  std::vector<ExportFormat> formats;
  for (ExportFormat format : allExportFormats) {
    if (format == ExportFormat::exr && !input.hdrRaster)
      continue;
    if ((format == ExportFormat::gif || format == ExportFormat::channelPack) && !input.snapshot)
      continue;
    formats.push_back(format);
  }
  return formats;
}

ExportSettings ExportEncoding::initialSettings(const ExportSheetInput& input) {
  ExportSettings settings;
  const std::vector<ExportFormat> offered = availableFormats(input);
  settings.format = std::find(offered.begin(), offered.end(), input.initialFormat) != offered.end()
                        ? input.initialFormat
                        : ExportFormat::png;
  settings.options.quality = 0.85;
  settings.gifOptions.loopsForever = true;
  settings.gifOptions.keepsTransparency = true;
  settings.width = input.raster.width();
  settings.height = input.raster.height();
  return settings;
}

static void throwIfStopped(const std::stop_token& stop) {
  if (stop.stop_requested())
    throw CancellationError();
}

/// The raster a still format encodes.
static const ExportRaster& sourceRaster(const ExportSheetInput& input,
                                        const ExportSettings& settings) {
  if (settings.format == ExportFormat::exr)
    return input.hdrRaster ? *input.hdrRaster : input.raster;
  const bool deep = settings.sixteenBit && settings.format == ExportFormat::png;
  return deep && input.deepRaster ? *input.deepRaster : input.raster;
}

QByteArray ExportEncoding::encode(const ExportSheetInput& input, const ExportSettings& settings,
                                  std::stop_token stop) {
  throwIfStopped(stop);
  if (settings.format == ExportFormat::channelPack && input.snapshot) {
    std::vector<ChannelPack::Source> sources;
    for (ChannelPack::Channel channel : ChannelPack::allChannels)
      sources.push_back(ChannelPack::defaultSource(channel, input.snapshot->manifest.layers));
    return ChannelPack::writePNG(*input.snapshot, sources, settings.width, settings.height, {},
                                 stop)
        .data;
  }
  if (settings.format == ExportFormat::gif) {
    if (!input.snapshot)
      throw ExportError::encode();
    return GIFExporter::exportAnimation(*input.snapshot, settings.width, settings.height,
                                        settings.gifOptions, {}, {}, stop)
        .data;
  }
  const ExportRaster& source = sourceRaster(input, settings);
  const ExportRaster raster = ImageExporter::resized(source.image, settings.width, settings.height,
                                                     source.resolution, stop);
  const QImage& image = raster.image.image();
  const JPEGOptions& options = settings.options;
  const QColor matte =
      QColor::fromRgbF(float(options.red), float(options.green), float(options.blue));
  switch (settings.format) {
  case ExportFormat::jpeg:
    return ImageExporter::encodeJPEG(image, std::nullopt, raster.resolution, options, stop).data;
  case ExportFormat::tiff:
    return ImageExporter::encodeTIFF(image, std::nullopt, matte, raster.resolution, stop).data;
  case ExportFormat::pdf:
    return ImageExporter::encodePDF(image, matte, std::nullopt, raster.resolution);
  case ExportFormat::exr:
    return ImageExporter::encodeEXR(image, raster.resolution);
  case ExportFormat::png:
  case ExportFormat::channelPack:
  case ExportFormat::gif:
    break;
  }
  return ImageExporter::encodePNG(image, raster.resolution);
}

} // namespace velmora
