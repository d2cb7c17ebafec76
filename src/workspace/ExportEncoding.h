// ExportEncoding: the files the Export As dialog makes from a rendered project.
#pragma once

#include "io/ImageExporter.h"
#include "model/GIFExportOptions.h"
#include "workspace/ExportFormat.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace velmora {

struct ProjectSnapshot;

/// What the Export As dialog is opened with: the canvas rendered at 8 bits,
/// at 16 bits when a layer has deep pixels, in half floats when a deep layer
/// is floating point; the project it was rendered from; the format to start
/// on.
struct ExportSheetInput {
  ExportRaster raster;
  std::optional<ExportRaster> deepRaster;
  std::optional<ExportRaster> hdrRaster;
  /// The standard raster's resolution, in pixels per inch.
  double resolution = ExportRaster::defaultResolution;
  std::shared_ptr<const ProjectSnapshot> snapshot;
  ExportFormat initialFormat = ExportFormat::png;
};

/// The choices that make one encoding.
struct ExportSettings {
  ExportFormat format = ExportFormat::png;
  /// JPEG quality, and the matte under transparent pixels for JPEG, TIFF
  /// and PDF.
  JPEGOptions options;
  GIFExportOptions gifOptions;
  int width = 0;
  int height = 0;
  /// A 16-bit PNG from the deep raster, when there is one.
  bool sixteenBit = false;

  friend bool operator==(const ExportSettings&, const ExportSettings&) = default;
};

/// The file the dialog confirmed.
struct ExportSheetResult {
  QByteArray data;
  ExportFormat format = ExportFormat::png;
};

/// The Export As dialog's encodings. Every function may run on any thread.
class ExportEncoding {
public:
  /// The formats offered, in the order of allExportFormats; EXR only with a
  /// half-float raster, GIF and Channel Pack only with a snapshot.
  static std::vector<ExportFormat> availableFormats(const ExportSheetInput& input);

  /// The settings the dialog opens with: the start format (PNG when it is
  /// not offered), the raster's size, JPEG quality 0.85 over white, GIFs
  /// looping with transparency, 8 bits. Other sizes come from
  /// ExportRaster::scaledSize.
  static ExportSettings initialSettings(const ExportSheetInput& input);

  /// The file `settings` make. A GIF is the snapshot's animation; a Channel
  /// Pack takes each channel from the layer its name suggests
  /// (ChannelPack::defaultSource); every other format encodes the raster
  /// (EXR: the half-float one when present; a 16-bit PNG: the deep one)
  /// resized to the settings' size. Throws the encoders' errors, and
  /// CancellationError when `stop` is requested.
  static QByteArray encode(const ExportSheetInput& input, const ExportSettings& settings,
                           std::stop_token stop = {});
};

} // namespace velmora
