/*
 * Turns a finished picture into the bytes of a PNG, JPEG, TIFF, EXR or PDF file and puts such
 * bytes on disk. The JPEG and PDF paths, and TIFF with a CMYK profile, first bring the picture to
 * 8-bit premultiplied RGBA; PNG, EXR and RGBA TIFF hand it to their encoder as it came. JPEG
 * pictures are then laid over an opaque matte, and a CMYK profile adds one more conversion.
 * Encoding and writing are separate steps: the encoders return bytes, and the write swaps them in
 * for the target through a temporary file in the same folder.
 */
#include "io/encoders/ImageExporter.h"

#include "io/cmyk/CMYK.h"
#include "io/decoders/JPEGDecoder.h"
#include "io/encoders/EXREncoder.h"
#include "io/encoders/EncoderInput.h"
#include "io/encoders/JPEGEncoder.h"
#include "io/encoders/PDFWriter.h"
#include "io/encoders/PNGEncoder.h"
#include "io/encoders/TIFFEncoder.h"
#include "io/import/ImageImportError.h"
#include "io/import/ThumbnailScaling.h"
#include "kernels/blend/OpaqueFlatten.h"
#include "kernels/encode/StraightRows.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "model/pixels/DeepImage.h"
#include "platform/CancellationError.h"
#include "platform/FileError.h"
#include "platform/WorkerPools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

static constexpr int previewSideLimit = 8192;
static constexpr double quickLookQuality = 0.8;

// A second thread would let a later job overtake an earlier one, so the count must stay at 1.
ImageExporter::ImageExporter() {
  pool_.setMaxThreadCount(1);
  addWorkerPool(pool_);
}

// Waits for work still queued or running, since that work runs on pool_, which goes away with the
// instance.
ImageExporter::~ImageExporter() {
  removeWorkerPool(pool_);
  pool_.waitForDone();
}

// A function-local static: the first call makes it even when several threads ask at once, and at
// normal process exit its destructor waits for unfinished work.
ImageExporter& ImageExporter::shared() {
  static ImageExporter exporter;
  return exporter;
}

static void checkStop(const std::stop_token& stop) {
  if (stop.stop_requested())
    throw CancellationError();
}

// Turns a 0 … 1 channel into a byte, rounding half away from zero: 0.5 gives 127.5 and so 128. NaN
// fails the comparison and lands on 0 with the negatives, because lround of NaN has no defined
// result.
static std::uint8_t unitToByte(double v) {
  const double limited = v > 0 ? std::min(v, 1.0) : 0.0;
  return std::uint8_t(std::lround(limited * 255));
}

// Converts to RGB first, as a QColor may be held as HSV or CMYK. The colour's own alpha is
// dropped.
static OpaqueBackground backgroundOf(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return {unitToByte(rgb.redF()), unitToByte(rgb.greenF()), unitToByte(rgb.blueF())};
}

/// The picture as 8-bit premultiplied RGBA: itself when it is, else a
/// dithered copy.
static QImage eightBitPixels(const QImage& image) {
  // This call also refuses null and oversized pictures, so callers get those errors before they
  // allocate anything of their own.
  const QImage pixels = encoderPixels(image);
  if (pixels.format() == QImage::Format_RGBA8888_Premultiplied)
    return pixels;
  return makeEightBitCopy(pixels);
}

static QImage flattenedOver(const QImage& image, OpaqueBackground background) {
  const QImage pixels = eightBitPixels(image);
  QImage out;
  try {
    out = QImage(pixels.size(), QImage::Format_RGBX8888);
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
  // QImage signals failed pixel memory by being null, not by throwing, so this test is needed
  // beside the catch above.
  if (out.isNull())
    throw ExportError::render();
  const std::size_t width = std::size_t(pixels.width());
  // Each call reads and writes row y alone, so no row depends on the result of another.
  forEachRow(std::size_t(pixels.height()), [&](std::size_t y) {
    flattenRowOverOpaque(pixels.constScanLine(int(y)), out.scanLine(int(y)), width, background);
  });
  return out;
}

QImage ImageExporter::flattened(const QImage& image, const QColor& colour) {
  return flattenedOver(image, backgroundOf(colour));
}

QByteArray ImageExporter::encodePNG(const QImage& image, double resolution) {
  return PNGEncoder::encode(image, resolution);
}

/// The JPEG decoded again, reduced to at most 8192 pixels a side.
static QImage decodedPreview(const QByteArray& data) {
  QImage decoded;
  try {
    JPEGDecoder decoder(data);
    if (decoder.imageCount() < 1)
      throw ExportError::encode();
    decoded = decoder.decode(0);
  } catch (const ImageImportError&) {
    // The data was encoded just before, so a decoder error counts as a failed encode and the
    // import error type does not leak to export callers.
    throw ExportError::encode();
  }
  if (decoded.isNull())
    throw ExportError::encode();
  // The limit is inclusive: 8192 × 4096 comes back at full size, 8193 × 4096 is reduced.
  if (std::max(decoded.width(), decoded.height()) <= previewSideLimit)
    return decoded;
  return scaledThumbnail(decoded.convertToFormat(QImage::Format_RGBA8888_Premultiplied),
                         previewSideLimit);
}

ImageExporter::JPEG ImageExporter::encodeJPEG(const QImage& image,
                                              const std::optional<CMYKProfile>& cmyk,
                                              double resolution, const JPEGOptions& options,
                                              std::stop_token stop) {
  // The matte is rounded to bytes once, so the flattening and the CMYK conversion work with the
  // same colour.
  const OpaqueBackground matte{unitToByte(options.red), unitToByte(options.green),
                               unitToByte(options.blue)};
  const QImage flat = flattenedOver(image, matte);
  JPEG result;
  if (cmyk) {
    const CMYKImage converted =
        CMYK::convertedImage(flat, *cmyk, QColor(matte.red, matte.green, matte.blue));
    // A stop that came during flattening or conversion takes effect here; the compression that
    // follows is not given the token.
    checkStop(stop);
    result.data = JPEGEncoder::encodeCMYK(converted, cmyk->data(), options.quality, resolution);
  } else {
    checkStop(stop);
    result.data = JPEGEncoder::encodeRGB(flat, options.quality, resolution);
  }
  // A stop that came during compression spares the decoding of the preview.
  checkStop(stop);
  result.preview = decodedPreview(result.data);
  return result;
}

ImageExporter::TIFF ImageExporter::encodeTIFF(const QImage& image,
                                              const std::optional<CMYKProfile>& cmyk,
                                              const QColor& background, double resolution,
                                              std::stop_token stop) {
  checkStop(stop);
  TIFFEncoder::Options options;
  options.stop = stop;
  TIFF result;
  if (cmyk) {
    // Only this branch reduces a deep picture to 8 bits; the RGBA branch passes the original on
    // with its depth.
    CMYKImage converted = CMYK::convertedImage(eightBitPixels(image), *cmyk, background);
    result.data = TIFFEncoder::encodeCMYK(converted, cmyk->data(), resolution, options);
    // Moved only after encoding, which still reads the converted picture.
    result.writtenCMYK = std::move(converted);
    return result;
  }
  result.data = TIFFEncoder::encode(image, resolution, options);
  // QImage shares its pixels, so this keeps the picture for the caller without copying them.
  result.written = image;
  return result;
}

QByteArray ImageExporter::encodeEXR(const QImage& image, double resolution) {
  return EXREncoder::encode(image, resolution);
}

// A point is 1/72 inch, so 3000 × 2400 pixels at 300 per inch scale by 0.24 to a page of 720 × 576
// points.
QSizeF ImageExporter::pdfPageSize(int width, int height, double resolution) {
  const auto usable = writableResolution(resolution);
  const double scale = usable ? 72.0 / *usable : 1.0;
  const double pageWidth = width * scale;
  const double pageHeight = height * scale;
  // PDF reals reach about ±3.4 × 10³⁸; a side that prints as 0 is no page.
  const auto fits = [](double side) {
    // The side is tested as the text PDFWriter makes of it, since a value above 0 can still print
    // as 0.
    return std::isfinite(side) && side <= 3.4e38 && PDFWriter::number(side) != "0";
  };
  // One side that does not fit drops the scale for both, which keeps the picture's proportions.
  if (!fits(pageWidth) || !fits(pageHeight))
    return QSizeF(width, height);
  return QSizeF(pageWidth, pageHeight);
}

/// The picture's straight RGB samples and alpha, the alpha left empty when
/// every pixel is opaque.
static void splitRGBAndAlpha(const QImage& pixels, PDFWriter::Image& out) {
  const std::size_t width = std::size_t(pixels.width());
  const std::size_t height = std::size_t(pixels.height());
  // Both buffers may start uninitialised because the loops below fill every byte: three samples
  // and one alpha value a pixel.
  out.samples = QByteArray(qsizetype(width * height * 3), Qt::Uninitialized);
  out.alpha = QByteArray(qsizetype(width * height), Qt::Uninitialized);
  std::atomic<bool> translucent = false;
  forEachRowBand(height, [&](std::size_t first, std::size_t end) {
    // Each band has its own scratch row, so bands never write into each other's.
    std::vector<std::uint8_t> straight(width * 4);
    // Gathered locally so that the shared flag is set at most once a band instead of once a pixel.
    bool bandTranslucent = false;
    for (std::size_t y = first; y < end; ++y) {
      straightRowRGBA8(pixels.constScanLine(int(y)), straight.data(), width);
      auto* rgb = reinterpret_cast<std::uint8_t*>(out.samples.data()) + y * width * 3;
      auto* alpha = reinterpret_cast<std::uint8_t*>(out.alpha.data()) + y * width;
      for (std::size_t x = 0; x < width; ++x) {
        rgb[3 * x] = straight[4 * x];
        rgb[3 * x + 1] = straight[4 * x + 1];
        rgb[3 * x + 2] = straight[4 * x + 2];
        alpha[x] = straight[4 * x + 3];
        bandTranslucent |= alpha[x] != 255;
      }
    }
    if (bandTranslucent)
      translucent = true;
  });
  if (!translucent)
    out.alpha.clear();
}

QByteArray ImageExporter::encodePDF(const QImage& image, const std::optional<QColor>& matte,
                                    const std::optional<CMYKProfile>& cmyk, double resolution) {
  const QImage pixels = eightBitPixels(image);
  const QSizeF page = pdfPageSize(pixels.width(), pixels.height(), resolution);
  std::optional<std::array<double, 3>> fill;
  if (matte) {
    const QColor rgb = matte->toRgb();
    fill = std::array<double, 3>{rgb.redF(), rgb.greenF(), rgb.blueF()};
  }
  PDFWriter::Image picture;
  picture.width = pixels.width();
  picture.height = pixels.height();
  try {
    if (cmyk) {
      // The conversion already lays the picture over the matte or white, so the alpha stays empty
      // and the page gets no soft mask.
      const CMYKImage converted =
          CMYK::convertedImage(pixels, *cmyk, matte ? *matte : QColor(Qt::white));
      picture.components = 4;
      picture.samples = converted.pixels;
      picture.iccProfile = cmyk->data();
    } else {
      picture.components = 3;
      splitRGBAndAlpha(pixels, picture);
      picture.iccProfile = PDFWriter::sRGBProfile();
      // Without a profile the RGB samples would have no stated colour space, so the export fails
      // instead.
      if (picture.iccProfile.isEmpty())
        throw ExportError::encode();
    }
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
  return PDFWriter::write(picture, page.width(), page.height(), fill);
}

QSize ImageExporter::quickLookSize(int width, int height, double maxSide) {
  const double side = maxSide >= 1 ? maxSide : 1.0; // NaN lands on 1 as well
  // The cap of 1 means a small picture is never enlarged. For 5000 × 2 and a maxSide of 500 the
  // factor is 0.1: the width becomes 500, and the height of 0.2 rounds to 0 and is lifted to 1.
  const double factor = std::min(side / std::max(width, height), 1.0);
  const auto scaled = [&](int v) { return std::max(1, int(std::round(v * factor))); };
  return QSize(scaled(width), scaled(height));
}

QByteArray ImageExporter::quickLookJPEG(const QImage& image, double maxSide) {
  const QImage pixels = eightBitPixels(image);
  const QSize size = quickLookSize(pixels.width(), pixels.height(), maxSide);
  // Reducing comes before flattening, so only the pixels that remain are laid over white.
  const QImage reduced = size == pixels.size() ? pixels : scaledThumbnail(pixels, size);
  const QImage flat = flattenedOver(reduced, OpaqueBackground{255, 255, 255});
  // NaN is no writable resolution, so the JPEG states no density.
  return JPEGEncoder::encodeRGB(flat, quickLookQuality, std::numeric_limits<double>::quiet_NaN());
}

namespace {

/// The place a chain of symbolic links at `path` leads to; `path` itself
/// when it is no link; none when the chain loops or runs past 40 links. The
/// text is never cleaned: the kernel resolves a ".." after a linked folder.
std::optional<QString> linkedPath(const QString& path) {
  QString current = path;
  for (int hop = 0; hop <= 40; ++hop) {
    QByteArray target(4096, Qt::Uninitialized);
    // readlink fails on a path that is no link or does not exist, which ends the walk. A link to a
    // missing file thus yields the place where that file will be made.
    const ssize_t length = ::readlink(QFile::encodeName(current).constData(), target.data(),
                                      std::size_t(target.size()));
    if (length < 0 || length >= target.size())
      return current;
    // readlink adds no terminating zero; the returned length alone marks the end of the target.
    target.truncate(length);
    const QString next = QFile::decodeName(target);
    // A relative target counts from the folder of the link, not from the working directory:
    // /a/link leading to ../b/c.png becomes /a/../b/c.png.
    current = QDir::isAbsolutePath(next) ? next : QFileInfo(current).path() + u'/' + next;
  }
  return std::nullopt;
}

constexpr char exportTemporaryPrefix[] = ".velmora-export.";

/// The check an export's temporary name ends with: eight hex digits of the
/// SHA-256 of the rest of the name, so a name someone else chose is never
/// taken for one this program made.
QByteArray exportTemporaryCheck(const QByteArray& stem) {
  return QCryptographicHash::hash("velmora export temporary:" + stem, QCryptographicHash::Sha256)
      .left(4)
      .toHex();
}

/// Whether `name` is an export's temporary file, with its check, made by a
/// process other than this one that has ended.
bool isEndedExportTemporary(const char* name) {
  if (std::strncmp(name, exportTemporaryPrefix, sizeof exportTemporaryPrefix - 1) != 0)
    return false;
  const QByteArray text(name);
  const QList<QByteArray> parts = text.mid(sizeof exportTemporaryPrefix - 1).split('.');
  // The shape must match what temporaryName makes: a pid of at most ten digits, 16 hex digits and
  // an 8-digit check. The length bound also keeps the pid within long long for the conversion
  // below.
  if (parts.size() != 3 || parts[0].isEmpty() || parts[0].size() > 10 || parts[1].size() != 16 ||
      parts[2].size() != 8)
    return false;
  const auto isDigits = [](const QByteArray& part, bool hex) {
    return std::all_of(part.begin(), part.end(), [hex](char c) {
      return (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f');
    });
  };
  if (!isDigits(parts[0], false) || !isDigits(parts[1], true) || !isDigits(parts[2], true))
    return false;
  const long long pid = parts[0].toLongLong();
  // kill treats 0 and negative numbers as process groups, so they must not get that far. This
  // process's own temporaries are left alone.
  if (pid <= 0 || pid > 0x7fffffff || pid_t(pid) == ::getpid())
    return false;
  // Cutting 9 characters, the last dot and the 8-digit check, leaves the stem that temporaryName
  // hashed.
  if (exportTemporaryCheck(text.left(text.size() - 9)) != parts[2])
    return false;
  // Signal 0 sends nothing and only asks whether the process exists. A live process of another
  // user fails with EPERM rather than ESRCH, so its file stays.
  return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

/// Removes from the folder open as `folder` the temporary files that exports
/// of ended processes left there when they were killed. Only regular files
/// of that exact name go; failures are ignored.
void removeEndedExportTemporaries(int folder) {
  // The listing gets a descriptor of its own because closedir closes it, while the caller goes on
  // using folder.
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!listing) {
    if (fd >= 0)
      ::close(fd);
    return;
  }
  // Names are collected first and removed after the listing is closed, so the folder does not
  // change while it is being read.
  std::vector<QByteArray> ended;
  while (const dirent* entry = ::readdir(listing)) {
    if (isEndedExportTemporary(entry->d_name))
      ended.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const QByteArray& name : ended) {
    struct stat status {};
    // Links are not followed here, so a symbolic link with a fitting name is seen as a link and
    // kept.
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode))
      ::unlinkat(folder, name.constData(), 0);
  }
}

} // namespace

// For pid 1234 and random 255 the stem is .velmora-export.1234.00000000000000ff. The padding to 16
// digits matters: isEndedExportTemporary refuses any other length.
QByteArray ImageExporter::temporaryName(qint64 pid, quint64 random) {
  const QByteArray stem = exportTemporaryPrefix + QByteArray::number(pid) + '.' +
                          QByteArray::number(random, 16).rightJustified(16, '0');
  return stem + '.' + exportTemporaryCheck(stem);
}

void ImageExporter::write(const QByteArray& data, const QString& path) {
  // Messages name the file the user chose and give the system's reason.
  const auto fail = [&path](int error) { throw FileError(FileError::Case::write, path, error); };
  // A link that loops is refused: writing through it would replace a link
  // with a file.
  const std::optional<QString> linked = linkedPath(path);
  if (!linked)
    fail(ELOOP);
  const QFileInfo target(*linked);
  const QByteArray folderName = QFile::encodeName(target.path());
  const QByteArray name = QFile::encodeName(target.fileName());
  // The folder stays open and the later steps name files relative to it, so they all act on this
  // one folder even if its path is renamed meanwhile.
  const int folder = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0)
    fail(errno);
  const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
  removeEndedExportTemporaries(folder);
  // A hidden temporary file of this program beside the target.
  QByteArray temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = temporaryName(::getpid(), QRandomGenerator::global()->generate64());
    // O_EXCL makes the call fail on a name that exists, so no other file is ever opened and
    // overwritten here.
    fd = ::openat(folder, temporary.constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a taken name is worth another random one; other errors fail at once, and so does the
    // 102nd collision in a row.
    if (fd < 0 && (errno != EEXIST || attempt > 100))
      fail(errno);
  }
  int error = 0;
  struct stat existing {};
  // The new file replaces the old one, so it must take over its permission bits before the rename.
  // A failure here does not stop the write.
  if (::fstatat(folder, name.constData(), &existing, 0) == 0 && S_ISREG(existing.st_mode))
    ::fchmod(fd, existing.st_mode & 07777);
  // write may take only part of the data, so the loop goes on from done; an interrupted call is
  // simply repeated.
  for (qsizetype done = 0; !error && done < data.size();) {
    const ssize_t n = ::write(fd, data.constData() + done, std::size_t(data.size() - done));
    if (n < 0 && errno != EINTR)
      error = errno;
    else if (n > 0)
      done += n;
  }
  // Synced before the rename, so that the target's name does not come to stand for data that has
  // not reached the disk.
  if (!error && ::fsync(fd) != 0)
    error = errno;
  // Some file systems report a failed write only on close. An earlier error is kept, as it is
  // nearer to the cause.
  if (::close(fd) != 0 && !error)
    error = errno;
  // Both names are in one folder, so the rename replaces the target in a single step: readers see
  // the old file or the new one.
  if (!error && ::renameat(folder, temporary.constData(), folder, name.constData()) != 0)
    error = errno;
  // The reason was saved in error, so the unlink may change errno without spoiling the message.
  if (error) {
    ::unlinkat(folder, temporary.constData(), 0);
    fail(error);
  }
}

} // namespace velmora
