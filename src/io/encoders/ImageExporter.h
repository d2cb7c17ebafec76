// ImageExporter: the encoders that turn export pictures into file bytes, and the one file write.
#pragma once

#include "io/cmyk/CMYKImage.h"
#include "io/cmyk/CMYKProfile.h"
#include "model/export/ExportRaster.h"

#include <QByteArray>
#include <QColor>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include "platform/PoolFuture.h"

#include <optional>
#include <stop_token>

namespace velmora {

struct ProjectSnapshot;

/// JPEG settings of an export.
struct JPEGOptions {
  /// Compression quality; limited to 0 … 1 when encoding, NaN counting as 0.
  double quality = 0.9;
  /// The sRGB matte (0 … 1) laid under the picture, opaque.
  double red = 1;
  double green = 1;
  double blue = 1;

  friend bool operator==(const JPEGOptions&, const JPEGOptions&) = default;
};

/// The encoders of export pictures. A picture is an export raster's image
/// (ExportRaster.h: 8-bit, 16-bit or half-float premultiplied RGBA in sRGB or
/// extended sRGB) or any QImage, which encoderPixels brings into one of those
/// formats; the resolution is in pixels per inch, and only finite values above
/// 0 are written into files. Every function is stateless and may run on any
/// thread; the export runs them off the main thread. Encoders return whole
/// files or throw ExportError (tooLarge for a picture beyond the export
/// limits, render when a bitmap cannot be made, encode when a codec fails)
/// or CancellationError where `stop` is taken; only `write` touches the disk.
///
/// The export's renders, encodes and writes are queued on the one shared
/// instance, which runs them one at a time, in order, on a thread of its own.
class ImageExporter {
public:
  ImageExporter();
  ~ImageExporter();
  ImageExporter(const ImageExporter&) = delete;
  ImageExporter& operator=(const ImageExporter&) = delete;

  /// The instance of the process, made on first use.
  static ImageExporter& shared();

  /// Queues `work`; the future gives its result, or the exception it threw
  /// (rethrown by QFuture::result()).
  template <typename Work> auto run(Work work) -> QFuture<decltype(work())> {
    return runOnPool(pool_, std::move(work));
  }

  /// The canvas of `snapshot` flattened as the canvas shows it (every
  /// visible layer with its folders' masks, live masks, clipping runs,
  /// adjustments, masks, effects, opacity and blend mode) into a raster of
  /// the manifest's size and resolution (72 when it states none), of the kind
  /// ExportRaster::kindFor(sixteenBit, hdr) makes. A deep raster draws each
  /// layer from its deep pixels brought up to date with its 8-bit edits, so
  /// 16-bit and half-float pixels never pass through 8 bits. Exports queue it
  /// on the shared instance (`run`). Throws ExportError::tooLarge for a canvas beyond the raster
  /// limits (before anything is allocated), ProjectError::missingImage when a
  /// record, visible or not, names an image or mask the snapshot lacks, the
  /// error of validateLayerHierarchy, and ExportError::render when the bitmap
  /// cannot be made.
  static ExportRaster makeRaster(const ProjectSnapshot& snapshot, bool sixteenBit, bool hdr);

  /// `image` (an export raster's image) scaled to `width` × `height` through
  /// the resampler, in its own format, with `resolution`; the same image when
  /// the size is unchanged. Throws ExportError::tooLarge for a size beyond
  /// the raster limits, CancellationError when `stop` is taken before the
  /// pixel work, ExportError::render when a bitmap cannot be made.
  static ExportRaster resized(const PixelImage& image, int width, int height, double resolution,
                              std::stop_token stop = {});

  /// `snapshot` with visibility changed so that layer `layerID` shows on its
  /// own: it and its folders visible, its contents as they are, layers
  /// masked by or clipped to it or its contents as they are, every other
  /// layer hidden. Images, masks and animations are kept.
  static ProjectSnapshot snapshotShowingLayer(const ProjectSnapshot& snapshot,
                                              const QUuid& layerID);

  /// Layer `layerID` alone (snapshotShowingLayer), rendered at 8 bits,
  /// cropped to its pixels that are not fully transparent and encoded as PNG
  /// at the document's resolution; none when the layer shows nothing. Passes
  /// on the errors of makeRaster and encodePNG.
  static std::optional<QByteArray> layerPNG(const ProjectSnapshot& snapshot, const QUuid& layerID);

  /// An RGBA PNG: 8-bit from an 8-bit picture, 16-bit from a deeper one,
  /// alpha kept (PNGEncoder).
  static QByteArray encodePNG(const QImage& image, double resolution);

  struct JPEG {
    QByteArray data;
    /// The file decoded again, at most 8192 pixels on its longer side, so a
    /// dialog shows the compression as it will look.
    QImage preview;
  };

  /// An 8-bit JPEG of the picture laid over the options' matte, with the
  /// quality and resolution; with a CMYK profile, the flattened picture
  /// converted into it (relative colorimetric) and written as CMYK with the
  /// profile embedded. `stop` is tested before and after compressing. A
  /// preview that cannot be decoded is ExportError::encode.
  static JPEG encodeJPEG(const QImage& image, const std::optional<CMYKProfile>& cmyk,
                         double resolution, const JPEGOptions& options, std::stop_token stop = {});

  struct TIFF {
    QByteArray data;
    /// The picture written when it was RGBA, else null.
    QImage written;
    /// The picture written when it was converted to CMYK.
    std::optional<CMYKImage> writtenCMYK;
  };

  /// An LZW-compressed TIFF of the picture, 8 or 16 bits with alpha; with a
  /// CMYK profile, the picture laid over `background` and converted into it,
  /// 8-bit CMYK without alpha. `stop` is tested first and between strips.
  static TIFF encodeTIFF(const QImage& image, const std::optional<CMYKProfile>& cmyk,
                         const QColor& background, double resolution, std::stop_token stop = {});

  /// A ZIP-compressed half-float OpenEXR file; colour above 1 is kept.
  static QByteArray encodeEXR(const QImage& image, double resolution);

  /// A one-page PDF: the page is width × height points scaled by 72 ÷
  /// resolution, or one point a pixel when the resolution cannot be used (not
  /// finite, not above 0, or a scale that gives a page side that PDF cannot
  /// hold, beyond its largest real, or that rounds to nothing). The matte, when given, fills the
  /// page under the picture; with a CMYK profile the picture is laid over the matte (or opaque
  /// white) and converted into it. Without either the picture keeps its transparency as a soft
  /// mask.
  static QByteArray encodePDF(const QImage& image, const std::optional<QColor>& matte,
                              const std::optional<CMYKProfile>& cmyk, double resolution);

  /// The page size, in points, of a PDF of `width` × `height` pixels at
  /// `resolution` (see encodePDF).
  static QSizeF pdfPageSize(int width, int height, double resolution);

  /// The small JPEG a project package carries: the picture over white,
  /// reduced by min(maxSide ÷ longer side, 1) with each side rounded half
  /// away from zero and at least 1, quality 0.8, no resolution. A `maxSide`
  /// that is not a number of at least 1 counts as 1.
  static QByteArray quickLookJPEG(const QImage& image, double maxSide);

  /// The pixel size quickLookJPEG reduces a picture of `width` × `height` to.
  static QSize quickLookSize(int width, int height, double maxSide);

  /// The picture laid over an opaque colour: an 8-bit sRGB picture
  /// (Format_RGBX8888) of the same size; deep pictures are first reduced to
  /// 8 bits with dithering. Throws ExportError (tooLarge, render).
  static QImage flattened(const QImage& image, const QColor& colour);

  /// Writes `data` to the file at `path` atomically: into a hidden temporary
  /// file beside it (".velmora-export.<pid>.<random>.<check>", the check
  /// a hash of the rest of the name) that replaces the
  /// target only once everything is written and synced, so a failed write
  /// leaves the target as it was. A symbolic link is written where it leads
  /// (a chain that loops is refused with ELOOP) and an existing file keeps
  /// its permissions. Temporaries that killed exports of ended processes
  /// left in the folder are removed first: only regular files whose name
  /// has that shape and a check that fits. Throws FileError::write naming
  /// `path` with the system's reason.
  static void write(const QByteArray& data, const QString& path);
  /// The name of the temporary file an export by the process `pid` writes,
  /// told apart by `random`.
  static QByteArray temporaryName(qint64 pid, quint64 random);

private:
  QThreadPool pool_;
};

} // namespace velmora
