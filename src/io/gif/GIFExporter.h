// GIFExporter: the animated layers of a project written out as one animated GIF.
#pragma once

#include "model/export/ExportRaster.h"
#include "model/gif/GIFAnimation.h"
#include "model/gif/GIFExportOptions.h"
#include "model/pixels/ImportedImage.h"
#include "model/project/ProjectSnapshot.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <stop_token>
#include <vector>

namespace velmora {

struct GIFExportResult {
  QByteArray data;
  /// The first frame of the written file (GIFExporter::previewFrame).
  QImage preview;
  /// Each frame's delay in seconds.
  std::vector<double> durations;
};

/// Every output frame is the whole canvas rendered with each animated layer
/// showing the timeline frame it has at the frame's sample moment
/// (GIFExportSchedule), resized to the output size, thresholded or laid over
/// the matte, and added to one GIFEncoder. Exports run one at a time; any
/// failure abandons the whole file.
class GIFExporter {
public:
  /// Renders one frame's snapshot (the export's snapshot with the working
  /// images and animations of the frame) as an 8-bit export raster of the
  /// canvas; empty: ImageExporter::makeRaster.
  using FrameRenderer = std::function<ExportRaster(const ProjectSnapshot& frame)>;
  /// The pixels of the timeline frame `index` of an animation, for the layer
  /// named `name` (renderGIFFrame).
  using FrameLoader =
      std::function<ImportedImage(const GIFAnimation& animation, int index, const QString& name)>;
  /// Called with (completed frames, total frames) before the first frame,
  /// after each and at the end.
  using Progress = std::function<void(int completed, int total)>;

  /// The file of the snapshot's animation at `width` × `height`. Throws
  /// ExportError::tooLarge for a side outside 1…30000 or more than
  /// 200,000,000 pixels; GIFExportError::tooLarge for more than 4,096 frames,
  /// more than 200,000,000 pixels over all frames or more than 512 MiB of
  /// data; GIFExportError::invalidTimeline; ExportError::encode when the file
  /// cannot be written or its preview decoded; whatever rendering, loading
  /// or resizing a frame throws; CancellationError when `stop` is requested,
  /// tested before and during the schedule, before each frame and each track
  /// change, after each frame picture and around finishing.
  static GIFExportResult exportAnimation(const ProjectSnapshot& snapshot, int width, int height,
                                         const GIFExportOptions& options,
                                         const FrameRenderer& render = {},
                                         const Progress& progress = {}, std::stop_token stop = {},
                                         const FrameLoader& load = {});

  /// Frame `index` of GIF `data`, composed with the frames before it and
  /// reduced to at most 1,120 pixels on its longer side. Throws
  /// ExportError::encode for data that cannot be decoded or an index out of
  /// range.
  static QImage previewFrame(const QByteArray& data, int index);

  /// `picture` (8-bit RGBA) with every pixel fully opaque or fully
  /// transparent (thresholdAlphaRow), Format_RGBA8888_Premultiplied. Throws
  /// ExportError::render when the bitmap cannot be made, CancellationError
  /// when `stop` is requested.
  static QImage thresholdAlpha(const QImage& picture, std::stop_token stop = {});

  /// `picture` (8-bit RGBA) laid over the opaque sRGB matte of `options`,
  /// each component clamped to 0…1 (not a number counts as 0). Throws
  /// ExportError::render when the bitmap cannot be made.
  static QImage flattened(const QImage& picture, const GIFExportOptions& options);
};

} // namespace velmora
