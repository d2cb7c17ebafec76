// ExportEncoding: the files the Export As dialog makes from a rendered project.
#pragma once

#include "io/cmyk/CMYKProfile.h"
#include "io/encoders/ChannelPack.h"
#include "io/encoders/ImageExporter.h"
#include "model/gif/GIFExportOptions.h"
#include "workspace/ExportFormat.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QUuid>
#include <QVariant>

#include <functional>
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

/// The choices that make one encoding. Two settings are equal only when every
/// field is: numbers by value (a NaN equals nothing), profiles by name and
/// bytes, channel sources one by one.
struct ExportSettings {
  ExportFormat format = ExportFormat::png;
  /// JPEG quality, and the matte under transparent pixels for JPEG, PDF and
  /// CMYK TIFF.
  JPEGOptions options;
  GIFExportOptions gifOptions;
  int width = 0;
  int height = 0;
  /// A 16-bit PNG from the deep raster, when there is one.
  bool sixteenBit = false;
  /// The CMYK profile a JPEG, TIFF or PDF is converted into; none for RGB.
  std::optional<CMYKProfile> cmyk;
  /// The sources of a Channel Pack's red, green, blue and alpha; empty for
  /// every other format.
  std::vector<ChannelPack::Source> channels;

  friend bool operator==(const ExportSettings&, const ExportSettings&) = default;
};

/// One finished encoding: the file and what the dialog shows of it.
struct ExportEncoded {
  QByteArray data;
  /// The picture to show: the file decoded again (JPEG), the picture as
  /// written (CMYK shown through its profile), the first frame (GIF).
  QImage preview;
  /// Seconds per frame of a GIF; empty for every other format.
  std::vector<double> durations;
};

/// The file the dialog confirmed.
struct ExportSheetResult {
  QByteArray data;
  ExportFormat format = ExportFormat::png;
};

/// The Export As dialog's encodings. Every function may run on any thread
/// unless it says otherwise.
class ExportEncoding {
public:
  /// The settings key of the JPEG quality the dialog last exported with.
  static constexpr const char* qualityKey = "jpegExportQuality";
  /// The JPEG quality when none usable is stored.
  static constexpr double defaultQuality = 0.85;

  /// Reports (frames done, frame count) of a GIF encoding.
  using Progress = std::function<void(int done, int total)>;

  /// The formats offered, in the order of allExportFormats; EXR only with a
  /// half-float raster, GIF and Channel Pack only with a snapshot.
  static std::vector<ExportFormat> availableFormats(const ExportSheetInput& input);

  /// The format the dialog opens on: the start format, PNG when it is not
  /// offered.
  static ExportFormat initialFormat(const ExportSheetInput& input);

  /// The JPEG quality a stored value gives: a finite number clamped to
  /// 0…1; `defaultQuality` for nothing, text or a value that is not finite.
  static double storedQuality(const QVariant& stored);

  /// The channel sources the dialog opens with: the remembered ones when
  /// every one of them is black, white or a layer the manifest still has;
  /// else ChannelPack::defaultSource of each channel over the manifest's
  /// layers (black, black, black, white without a snapshot).
  static std::vector<ChannelPack::Source>
  initialChannels(const ProjectSnapshot* snapshot,
                  const std::optional<std::vector<ChannelPack::Source>>& remembered);

  /// The sources last exported per project (manifest documentID), for this
  /// run of the program only. Main thread only.
  static QHash<QUuid, std::vector<ChannelPack::Source>>& rememberedChannels();

  /// The settings the dialog opens with: the initial format, the raster's
  /// size, JPEG quality 0.85 over white, GIFs looping with transparency over
  /// white, 8 bits, RGB, and the default channel sources for a Channel Pack.
  static ExportSettings initialSettings(const ExportSheetInput& input);

  /// The file `settings` make, with its preview. A GIF is the snapshot's
  /// animation (progress reported through `progress`); a Channel Pack takes
  /// each channel from its source (the default sources when the settings
  /// name none); every other format encodes the raster (EXR: the half-float
  /// one when present; a 16-bit PNG: the deep one) resized to the settings'
  /// size. Throws the encoders' errors, ExportError::encode for a GIF
  /// without a snapshot, and CancellationError when `stop` is requested.
  static ExportEncoded encode(const ExportSheetInput& input, const ExportSettings& settings,
                              std::stop_token stop = {}, const Progress& progress = {});
};

} // namespace velmora
