/*
 * Turns a project snapshot into an animated GIF held in memory, one output frame at a time. Each
 * scheduled frame moves the tracks to its sample moment, renders the resulting snapshot, brings
 * the picture to the output size, settles its alpha and passes it to the encoder. One working
 * snapshot is changed in place from frame to frame, so only tracks that moved on load pixels
 * again. Limits are tested before the encoder exists, and again on the bytes as they grow. Errors
 * and cancellation leave by exception, so a caller gets a complete result or none.
 */
#include "io/gif/GIFExporter.h"

#include "io/encoders/ImageExporter.h"
#include "io/gif/GIFDecoder.h"
#include "io/gif/GIFEncoder.h"
#include "io/gif/GIFFrameCompositor.h"
#include "io/import/ThumbnailScaling.h"
#include "kernels/blend/OpaqueFlatten.h"
#include "kernels/planes/AlphaThreshold.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "model/gif/GIFExportError.h"
#include "model/gif/GIFExportSchedule.h"
#include "model/pixels/ImageResampling.h"
#include "platform/CancellationError.h"

#include <QSize>

#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>

namespace velmora {

namespace {

/// Longest side of a decoded preview frame.
constexpr int previewSide = 1120;

void checkCancellation(const std::stop_token& stop) {
  if (stop.stop_requested())
    throw CancellationError();
}

/// An 8-bit premultiplied RGBA copy of `picture` that this code may write.
QImage writableEightBitCopy(const QImage& picture) {
  QImage copy = picture.convertedTo(QImage::Format_RGBA8888_Premultiplied);
  // The conversion may share pixels with `picture` when the format already matches. The non-const
  // bits() detaches the copy, so later writes cannot reach the caller's image, and it gives null
  // when that allocation fails.
  if (copy.isNull() || copy.bits() == nullptr)
    throw ExportError::render();
  return copy;
}

// The negated comparison also sends not-a-number to 0, which a plain `component <= 0` would let
// through to lround. Values above 1 are capped: 0.5 gives 127.5 and rounds to 128, 1.7 gives 255.
std::uint8_t matteByte(double component) {
  if (!(component > 0))
    return 0;
  return std::uint8_t(std::lround(std::min(component, 1.0) * 255));
}

/// The timeline states the tracks show, carried from frame to frame.
class TrackStates {
public:
  // The -1 start value is no position in a track's frames, so the first position a track reports
  // counts as a change and is loaded.
  TrackStates(const ProjectSnapshot& snapshot, const GIFExportSchedule& schedule,
              const GIFExporter::FrameLoader& load)
      : schedule_(schedule), load_(load), frame_(snapshot), shown_(schedule.tracks.size(), -1) {}

  /// Moves every track to the frame it shows at `sample`, loading only the
  /// frames that changed.
  void moveTo(int sample, const std::stop_token& stop) {
    for (std::size_t t = 0; t < schedule_.tracks.size(); ++t) {
      const GIFExportSchedule::Track& track = schedule_.tracks[t];
      const int shown = track.shownFrame(sample, shown_[t]);
      if (shown == shown_[t])
        continue;
      checkCancellation(stop);
      // `shown` is a position in the track's own list; the loader and the animation need the
      // timeline index stored there.
      const int index = track.frames[std::size_t(shown)].index;
      frame_.images.insert(track.layer.id, load_(track.animation, index, track.layer.name));
      // The schedule is const, so a copy carries the new selection. It has to name the same index
      // as the image just inserted, or the snapshot would contradict itself.
      GIFAnimation animation = track.animation;
      animation.selectedFrameIndex = index;
      frame_.animations.insert(track.layer.id, std::move(animation));
      // Recorded last: if loading throws, the track still counts as showing its former frame.
      shown_[t] = shown;
    }
  }

  /// The snapshot of the current frame: the export's, with the working
  /// images and animations.
  const ProjectSnapshot& frame() const { return frame_; }

private:
  // Held by reference, so the schedule must outlive this object. The loader is copied instead,
  // because exportAnimation may pass a temporary.
  const GIFExportSchedule& schedule_;
  GIFExporter::FrameLoader load_;
  ProjectSnapshot frame_;
  std::vector<int> shown_;
};

/// The frame picture at the output size: rendered, resized when the canvas
/// differs, then thresholded or laid over the matte.
QImage framePicture(const TrackStates& states, const GIFExporter::FrameRenderer& render, QSize size,
                    const GIFExportOptions& options, const std::stop_token& stop) {
  const ExportRaster raster =
      render ? render(states.frame()) : ImageExporter::makeRaster(states.frame(), false, false);
  if (raster.image.isNull())
    throw ExportError::render();
  QImage picture = raster.image.image();
  if (picture.format() != QImage::Format_RGBA8888_Premultiplied)
    picture = picture.convertedTo(QImage::Format_RGBA8888_Premultiplied);
  // Resizing is skipped when the canvas already has the output size; otherwise a stop request is
  // honoured before that work starts.
  if (picture.size() != size) {
    checkCancellation(stop);
    picture = resampleImage(picture, size);
  }
  if (options.keepsTransparency)
    return GIFExporter::thresholdAlpha(picture, stop);
  return GIFExporter::flattened(picture, options);
}

} // namespace

GIFExportResult GIFExporter::exportAnimation(const ProjectSnapshot& snapshot, int width, int height,
                                             const GIFExportOptions& options,
                                             const FrameRenderer& render, const Progress& progress,
                                             std::stop_token stop, const FrameLoader& load) {
  // Shared by all callers in the process. A second export blocks here and notices its own stop
  // request only once it holds the lock, at the check below.
  static std::mutex oneExportAtATime;
  const std::lock_guard lock(oneExportAtATime);
  const auto report = [&progress](int completed, int total) {
    if (progress)
      progress(completed, total);
  };

  checkCancellation(stop);
  ExportRaster::checkSize(width, height);
  const GIFExportSchedule schedule = GIFExportSchedule::make(snapshot, stop);
  const int frameCount = int(schedule.frames.size());
  // Dividing the pixel limit by the frame count avoids a three-way product. With a limit of
  // 200,000,000, a 1000 × 1000 output passes at 200 frames (1,000,000 allowed each) and is refused
  // at 201 (995,024).
  if (frameCount > gifExportMaximumFrames ||
      std::int64_t(width) * height > gifExportMaximumPixels / frameCount)
    throw GIFExportError::tooLarge();

  GIFExportResult result;
  result.durations = GIFExportSchedule::delays(schedule.frames);
  GIFEncoder encoder(width, height, frameCount, options.loopsForever);
  TrackStates states(snapshot, schedule, load ? load : FrameLoader(renderGIFFrame));
  checkCancellation(stop);
  report(0, frameCount);

  for (int i = 0; i < frameCount; ++i) {
    const GIFExportSchedule::Frame& frame = schedule.frames[std::size_t(i)];
    checkCancellation(stop);
    states.moveTo(frame.sample, stop);
    const QImage picture = framePicture(states, render, QSize(width, height), options, stop);
    checkCancellation(stop);
    encoder.addFrame(picture, frame.ticks);
    // This count leaves out frames still being compressed, so it can lag behind; the size test
    // after finish() covers the complete file.
    if (encoder.bytesWritten() > gifExportMaximumBytes)
      throw GIFExportError::tooLarge();
    checkCancellation(stop);
    // The last frame is not reported here, since finishing and the preview are still to come.
    // Three frames report 0, 1 and 2, then 3 just before returning.
    if (i + 1 < frameCount)
      report(i + 1, frameCount);
  }
  result.data = encoder.finish();
  if (result.data.size() > gifExportMaximumBytes)
    throw GIFExportError::tooLarge();
  checkCancellation(stop);
  // Decoding the finished bytes, rather than reusing the first picture, shows what was really
  // written and fails the export if the file cannot be read back.
  result.preview = previewFrame(result.data, 0);
  report(frameCount, frameCount);
  return result;
}

QImage GIFExporter::previewFrame(const QByteArray& data, int index) {
  try {
    GIFFrameCompositor compositor(data);
    if (index < 0 || index >= compositor.frameCount())
      throw ExportError::encode();
    const QImage frame = compositor.frame(index);
    if (std::max(frame.width(), frame.height()) <= previewSide)
      return frame;
    return scaledThumbnail(frame, previewSide);
  } catch (const CancellationError&) {
    // Rethrown unchanged so that a cancellation is not reported as an encoding error by the
    // handler below.
    throw;
  } catch (const std::exception&) {
    throw ExportError::encode();
  }
}

QImage GIFExporter::thresholdAlpha(const QImage& picture, std::stop_token stop) {
  QImage bitmap = writableEightBitCopy(picture);
  // Rows may run on several threads, so the flag is atomic. A row that sees a stop sets it and
  // returns, the remaining rows return early, and the exception is thrown only after the loop, on
  // the calling thread.
  std::atomic<bool> cancelled = false;
  const std::size_t width = std::size_t(bitmap.width());
  const std::size_t rowBytes = std::size_t(bitmap.bytesPerLine());
  std::uint8_t* pixels = bitmap.bits();
  forEachRow(std::size_t(bitmap.height()), [&](std::size_t y) {
    if (cancelled.load(std::memory_order_relaxed) || stop.stop_requested()) {
      cancelled = true;
      return;
    }
    thresholdAlphaRow(pixels + y * rowBytes, width);
  });
  if (cancelled)
    throw CancellationError();
  return bitmap;
}

QImage GIFExporter::flattened(const QImage& picture, const GIFExportOptions& options) {
  const QImage source = picture.convertedTo(QImage::Format_RGBA8888_Premultiplied);
  // The result gets a bitmap of its own and the source is only read, so sharing pixels with
  // `picture` does no harm here.
  QImage bitmap(source.size(), QImage::Format_RGBA8888_Premultiplied);
  if (source.isNull() || bitmap.isNull())
    throw ExportError::render();
  const OpaqueBackground matte{matteByte(options.red), matteByte(options.green),
                               matteByte(options.blue)};
  const std::size_t width = std::size_t(source.width());
  const std::uint8_t* from = source.constBits();
  std::uint8_t* to = bitmap.bits();
  // Each image's row length is asked for separately, because the two need not have the same
  // padding.
  const std::size_t fromRowBytes = std::size_t(source.bytesPerLine());
  const std::size_t toRowBytes = std::size_t(bitmap.bytesPerLine());
  forEachRow(std::size_t(source.height()), [&](std::size_t y) {
    flattenRowOverOpaque(from + y * fromRowBytes, to + y * toRowBytes, width, matte);
  });
  return bitmap;
}

} // namespace velmora
