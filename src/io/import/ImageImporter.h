// ImageImporter: the one serial worker that reads picture files off the main thread.
#pragma once

#include "io/import/UniformType.h"
#include "model/gif/GIFAnimation.h"
#include "model/pixels/ImportedImage.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QThreadPool>

#include "platform/CancellationError.h"
#include "platform/PoolFuture.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

/// A series of requests of which only the latest matters, such as the frame
/// loads of one timeline: work queued through a lane is skipped, unstarted,
/// once later work was queued through the same lane or the lane was
/// superseded. Shared between the caller and the queued work.
class ImageImporterLane {
public:
  /// A new ticket; every ticket handed out before it becomes stale.
  std::uint64_t next() { return ++latest_; }
  /// Makes every ticket handed out so far stale.
  void supersede() { ++latest_; }
  bool isLatest(std::uint64_t ticket) const { return latest_.load() == ticket; }

private:
  std::atomic<std::uint64_t> latest_{0};
};

/// Runs its work one call at a time, in the order given, on a thread of its
/// own, so file reading and frame decoding never block the main thread and
/// never run two at once. The frame loader and the import share the one
/// instance.
class ImageImporter {
public:
  ImageImporter();
  ~ImageImporter();
  ImageImporter(const ImageImporter&) = delete;
  ImageImporter& operator=(const ImageImporter&) = delete;

  /// The instance of the process, made on first use.
  static ImageImporter& shared();

  /// Queues `work`; the future gives its result, or the exception it threw
  /// (rethrown by QFuture::result()).
  template <typename Work> auto run(Work work) -> QFuture<decltype(work())>;

  /// Queues `work` and hands its finished future to `done` on the thread of
  /// `context`, always on a later turn of that thread's event loop (never
  /// inside this call), and not at all once `context` is destroyed.
  template <typename Work, typename Done> void run(Work work, QObject* context, Done done);

  /// A still picture read from a file: the pixels the file holds as an
  /// asset, and where they lie in the picture's frame. They fill the frame
  /// but for an OpenEXR file whose data window holds less than its display
  /// window: the frame is then the display window, the asset the part of
  /// the data window inside it, and the rest of the frame is transparent.
  struct Still {
    ImportedImage asset;
    QSize frame;
    QPoint offset;
  };

  /// The still picture in the file at `path` as an asset named after the
  /// file (its name without the last extension). Runs on the calling thread;
  /// the import queues it with `run`. In order, the first failing step ends
  /// the call:
  /// 1. the file cannot be opened or is empty: ImageImportError::unreadable;
  /// 2. its content matches no known signature: unreadable;
  /// 3. its type is none of JPEG, PNG, GIF, HEIC, HEIF, TIFF, WebP, OpenEXR,
  ///    Radiance HDR (and Photoshop when `allowsPhotoshop`): unsupported;
  /// 4. no image, or no size of at least 1 × 1 in image 0's headers: unreadable;
  /// 5. a stored side above 30,000 or width × height above `pixelBudget`
  ///    (which may be zero or negative): tooLarge, before any pixel is decoded
  ///    (the frame's size counts, whatever part of it the file holds);
  /// 6. image 0 cannot be decoded: unreadable (ExportError::render when no
  ///    bitmap can be had).
  /// The picture is then turned upright by its EXIF orientation. 8-bit
  /// content gives an 8-bit asset with a thumbnail scaled by
  /// min(96 / longer side, 1), sides rounded up; 16-bit content a 16-bit
  /// deep image and floating-point content a half-float or 16-bit one
  /// (ImportedImage::fromDecodedImage, whose ExportError passes on). An
  /// upright JPEG gets its thumbnail made from its rows while it decodes;
  /// with `halvesForDrawing` (a picture about to be shown), one large enough
  /// to be drawn reduced also gets its halved copies made so, for the
  /// downsample cache to hold for its picture.
  Still decodeImage(const QString& path, bool allowsPhotoshop, std::int64_t pixelBudget,
                    bool halvesForDrawing = false) const;

  /// The still picture held in `data` (a pasted picture) named `name`, by
  /// the steps of decodeImage from the second on: the size in the headers is
  /// checked against the side limit and `pixelBudget` before any pixel is
  /// decoded. Photoshop content is unsupported. Any thread.
  static Still decodeImageData(QByteArray data, const QString& name, std::int64_t pixelBudget);

  /// Largest page side, and largest SVG bitmap side, in pixels.
  static constexpr std::int64_t sideLimit = 30000;

  /// An animated layer read from a GIF file: frame 0 as the layer's pixels
  /// and the animation that refers to the decoded file.
  struct GIFImport {
    ImportedImage asset;
    GIFAnimation animation;
  };

  /// The GIF file at `path` as an animated layer named after the file.
  /// Checked before the file is read: its size (unknown, 0 or above 512 MiB:
  /// ImageImportError::tooLarge). Then decodeGIF's checks against
  /// `pixelBudget`; the animation shows the file's frames in order with
  /// per-frame timing and the uniform delay already filled in, and frame 0
  /// is rendered as the asset. Errors of the decoder and of rendering pass on.
  static GIFImport importGIFFile(const QString& path, std::int64_t pixelBudget);

  /// Every page of the PDF file at `path` as a picture, in page order. Pages
  /// are drawn at 300 pixels per inch without `documentSize`, else scaled to
  /// fit into it (enlarging small pages too); a page's size is its crop box,
  /// turned by the page's rotation, and each side rounds half away from
  /// zero. Unpainted areas stay transparent. One page is named after the
  /// file, several "Page 1", "Page 2", …. In order:
  /// 1. the file is no PDF or has no page: ImageImportError::unreadable; it
  ///    is encrypted and cannot be opened without a password: locked;
  /// 2. more pages than `pageLimit`, the layers the document can still take:
  ///    tooLarge, before any page is drawn;
  /// 3. per page, before its bitmap is made: a side outside 1 … 30,000, or
  ///    the pages so far above `pixelBudget`: tooLarge; nothing is returned.
  /// A page that cannot be drawn is unreadable; a thumbnail that cannot be
  /// made ExportError::render.
  static QList<ImportedImage> pdfPages(const QString& path, std::optional<QSizeF> documentSize,
                                       std::int64_t pixelBudget, qsizetype pageLimit);

  /// The SVG drawing at `path` drawn once into an 8-bit asset named after
  /// the file: at its natural size (its width and height, or its view box)
  /// when `keepsNaturalSize`, else scaled by min(fit width ÷ w, fit height ÷
  /// h), up or down. Sides round half away from zero; above 30,000 is
  /// ImageImportError::tooLarge; a side that rounds to 0 becomes 1; more
  /// pixels than `pixelBudget` is tooLarge, before the bitmap is made. A file
  /// that is not a readable drawing, or one without a positive natural size,
  /// is unreadable; a bitmap or thumbnail that cannot be made ExportError::render.
  static ImportedImage rasterizeSVG(const QString& path, double fitWidth, double fitHeight,
                                    bool keepsNaturalSize, std::int64_t pixelBudget);

  /// The types a folder import and the Import panel accept, in this order:
  /// JPEG, PNG, GIF, HEIC, HEIF, TIFF, WebP, OpenEXR, Radiance, Photoshop,
  /// large Photoshop, camera raw, SVG, PDF. Built once; a file is importable
  /// when its type conforms to one of them.
  static const QList<UniformType>& importableContentTypes();

  /// The file-name extensions of `importableContentTypes` and their subtypes,
  /// in list order, each once: what the Import panel's filter shows.
  static QStringList importableExtensions();

  /// The files directly inside `folder` (not in subfolders, not hidden) whose
  /// extension names a type that conforms to one of `importableContentTypes`. Their content is not
  /// read here. Sorted by file name as a file browser sorts (case-insensitive, digit runs by
  /// value), ties in listing order. A folder that cannot be read gives an empty list.
  static QStringList importableFiles(const QString& folder);

  /// As `run` with `done`, but the work is queued through `lane`: when its
  /// turn comes and later work has been queued through the lane meanwhile
  /// (or the lane was superseded), it is skipped and its future holds a
  /// CancellationError, so a stale request never delays the ones behind it.
  template <typename Work, typename Done>
  void runLatest(const std::shared_ptr<ImageImporterLane>& lane, Work work, QObject* context,
                 Done done);

private:
  QThreadPool pool_;
};

template <typename Work> auto ImageImporter::run(Work work) -> QFuture<decltype(work())> {
  return runOnPool(pool_, std::move(work));
}

template <typename Work, typename Done>
void ImageImporter::run(Work work, QObject* context, Done done) {
  whenFinished(context, run(std::move(work)), std::move(done));
}

template <typename Work, typename Done>
void ImageImporter::runLatest(const std::shared_ptr<ImageImporterLane>& lane, Work work,
                              QObject* context, Done done) {
  const std::uint64_t ticket = lane->next();
  run(
      [lane, ticket, work = std::move(work)]() mutable {
        if (!lane->isLatest(ticket))
          throw CancellationError();
        return work();
      },
      context, std::move(done));
}

} // namespace velmora
