/*
 * Turns picture files into layer assets, lists the files a folder import takes, and owns the
 * one-thread pool for queued work. A still from a path or from bytes goes through decodeStill:
 * type and header size are checked first, then the pixels are decoded, turned upright, measured
 * again and wrapped as an asset. For an upright JPEG the thumbnail and halved copies can be
 * gathered during decoding, and the copies then go to the shared downsample cache. The decoding
 * functions use no state of the importer and run on the thread that calls them; only work queued
 * through run reaches the pool.
 */
#include "io/import/ImageImporter.h"

#include "io/decoders/DecodedPixels.h"
#include "io/import/FileNameOrder.h"
#include "io/import/ImageImportError.h"
#include "io/import/ImageSource.h"
#include "io/import/ReducedCopies.h"
#include "io/import/ThumbnailScaling.h"
#include "io/import/UniformType.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "platform/WorkerPools.h"
#include "render/composite/DownsampleCache.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace velmora {

ImageImporter::ImageImporter() {
  // A single thread is what makes the pool serial: queued work waits for the one before it.
  pool_.setMaxThreadCount(1);
  addWorkerPool(pool_);
}

ImageImporter::~ImageImporter() {
  removeWorkerPool(pool_);
  // Blocks until running and queued work has ended, so destroying the importer can take as long as
  // the decodes still waiting.
  pool_.waitForDone();
}

ImageImporter& ImageImporter::shared() {
  // A function-local static is built once even when several threads make the first call, and is
  // destroyed at program exit, where the destructor waits for the pool.
  static ImageImporter importer;
  return importer;
}

static bool conformsToAny(const UniformType& type, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* identifier) {
    // An identifier the type table does not know gives no type and is passed over, so it can never
    // count as a match.
    const std::optional<UniformType> accepted = UniformType::withIdentifier(identifier);
    return accepted && type.conformsTo(*accepted);
  });
}

// Accepts by conformance, so subtypes of the listed types pass too. PDF, SVG and camera raw are
// importable but not accepted here.
static bool isAcceptedStillType(const UniformType& type, bool allowsPhotoshop) {
  if (conformsToAny(type, {UniformType::jpeg, UniformType::png, UniformType::gif, UniformType::heic,
                           UniformType::heif, UniformType::tiff, UniformType::webP,
                           UniformType::openEXR, UniformType::radiance}))
    return true;
  return allowsPhotoshop &&
         conformsToAny(type, {UniformType::photoshop, UniformType::photoshopLarge});
}

static bool storesPartOfPicture(const UniformType& type) {
  return conformsToAny(type, {UniformType::openEXR});
}

/// The size of the 8-bit thumbnail: the picture scaled by s = min(96 /
/// longer side, 1), each side rounded up (the longer one is exactly
/// min(96, side)).
static QSize thumbnailSize(std::int64_t width, std::int64_t height) {
  const std::int64_t longer = std::max(width, height);
  if (longer <= thumbnailSide)
    return QSize(int(width), int(height));
  const auto scaledSide = [&](std::int64_t side) {
    // Integer division rounded up. With a thumbnail side of 96, a 1000 × 333 picture gives (96,000
    // + 999) / 1000 = 96 and (31,968 + 999) / 1000 = 32.
    return int(std::max<std::int64_t>((side * thumbnailSide + longer - 1) / longer, 1));
  };
  return QSize(scaledSide(width), scaledSide(height));
}

/// The 8-bit thumbnail of `image`.
static QImage eightBitThumbnail(const QImage& image) {
  return scaledThumbnail(image, thumbnailSize(image.width(), image.height()));
}

/// For a JPEG whose rows are stored upright, the follower that makes its
/// thumbnail while it is decoded, and with `halves` the halved copies worth
/// making for drawing it reduced; none otherwise, or when their bitmaps
/// cannot be had (they are then made when needed).
static std::optional<ReducedCopies>
copiesWhileDecoding(const ImageSource& source, const ImageProperties& properties, bool halves) {
  const int width = properties.pixelWidth;
  const int height = properties.pixelHeight;
  // The follower sees rows as they are stored, so for a picture that still has to be turned its
  // thumbnail would lie on its side.
  if (source.type()->identifier() != QLatin1String(UniformType::jpeg) ||
      properties.orientation.value_or(1) != 1)
    return std::nullopt;
  const int levels = halves ? ReducedCopies::levelsWorthMaking(width, height) : 0;
  try {
    return std::make_optional<ReducedCopies>(width, height, thumbnailSize(width, height), levels);
  } catch (const ExportError&) {
    return std::nullopt;
  }
}

/// The still picture of `source` as an asset named `name`, by the steps of
/// decodeImage from the second on.
static ImageImporter::Still decodeStill(ImageSource* source, const QString& name,
                                        bool allowsPhotoshop, std::int64_t pixelBudget,
                                        bool halvesForDrawing) {
  // Both ways of making a source give null for input that cannot be opened or is empty, so this
  // one test covers them together with an unknown signature.
  if (!source || !source->type())
    throw ImageImportError::unreadable();
  if (!isAcceptedStillType(*source->type(), allowsPhotoshop))
    throw ImageImportError::unsupported();
  // Damaged headers give no properties and end as unreadable, but properties() can itself throw
  // declaresMoreThanHeld, which passes through to the caller.
  const std::optional<ImageProperties> properties =
      source->imageCount() > 0 ? source->properties(0) : std::nullopt;
  if (!properties || properties->pixelWidth < 1 || properties->pixelHeight < 1)
    throw ImageImportError::unreadable();
  const std::int64_t width = properties->pixelWidth;
  const std::int64_t height = properties->pixelHeight;
  // The product is taken in 64 bits, so it cannot overflow. Both sides are at least 1 here, so a
  // budget of zero or less refuses every picture.
  if (width > decodeSideLimit || height > decodeSideLimit || width * height > pixelBudget)
    throw ImageImportError::tooLarge();

  std::optional<ReducedCopies> copies = copiesWhileDecoding(*source, *properties, halvesForDrawing);
  // The copies must exist before this call, since they are fed while the decoder runs. Whenever
  // they exist the orientation is 1, and orientedImage returns the picture unchanged.
  QImage picture = orientedImage(source->createImage(0, copies ? &*copies : nullptr),
                                 properties->orientation.value_or(1));
  // The picture is what the decoder gives: a header that declared another
  // size is not believed, and the limits hold for what was decoded.
  if (picture.width() > decodeSideLimit || picture.height() > decodeSideLimit ||
      std::int64_t(picture.width()) * picture.height() > pixelBudget)
    throw ImageImportError::tooLarge();
  ImageImporter::Still still;
  still.frame = picture.size();
  // Only an OpenEXR file stores the pixels of part of its picture (its data
  // window), which its decoder places by the image's offset.
  const QRect held(picture.offset(), picture.size());
  const QRect stored(0, 0, int(width), int(height));
  // For a display window of 1920 × 1080 whose stored part is 800 × 600 at (100, 50), the frame
  // becomes 1920 × 1080 and the offset (100, 50). The part must lie inside the frame, and the
  // picture must not have been turned, because the offset and header size are in stored
  // coordinates. Otherwise the frame stays the size of the decoded picture.
  if (held != stored && storesPartOfPicture(*source->type()) && stored.contains(held) &&
      properties->orientation.value_or(1) == 1) {
    still.frame = stored.size();
    still.offset = held.topLeft();
  }
  // The position is now carried by the still, so the image must not report it a second time.
  if (!picture.offset().isNull())
    picture.setOffset(QPoint());
  // Deeper and floating-point content takes its own path; everything below handles 8-bit pixels
  // only.
  if (picture.format() != QImage::Format_RGBA8888_Premultiplied) {
    still.asset = ImportedImage::fromDecodedImage(std::move(picture), name);
    return still;
  }
  ImportedImage& asset = still.asset;
  asset.image = PixelImage(picture);
  asset.name = name;
  // Copies made during decoding count only when they are complete and fit the size that was really
  // decoded. They were laid out from the header size, so after a mismatch the thumbnail is made
  // anew and the halved copies are dropped.
  if (!copies || !copies->complete() ||
      copies->thumbnail().size() != thumbnailSize(picture.width(), picture.height())) {
    asset.thumbnail = PixelImage(eightBitThumbnail(picture));
    return still;
  }
  asset.thumbnail = PixelImage(copies->thumbnail());
  std::vector<PixelImage> levels;
  for (const QImage& level : copies->levels())
    levels.emplace_back(level);
  // The cache receives the levels together with the asset's own image, the one they were made
  // from.
  if (!levels.empty())
    DownsampleCache::shared().adopt(asset.image, std::move(levels));
  return still;
}

ImageImporter::Still ImageImporter::decodeImage(const QString& path, bool allowsPhotoshop,
                                                std::int64_t pixelBudget,
                                                bool halvesForDrawing) const {
  const std::unique_ptr<ImageSource> source = ImageSource::open(path);
  return decodeStill(source.get(), QFileInfo(path).completeBaseName(), allowsPhotoshop, pixelBudget,
                     halvesForDrawing);
}

ImageImporter::Still ImageImporter::decodeImageData(QByteArray data, const QString& name,
                                                    std::int64_t pixelBudget) {
  const std::unique_ptr<ImageSource> source = ImageSource::fromData(std::move(data));
  // Pasted content is decoded without Photoshop support and without halved copies, as the two
  // fixed arguments say.
  return decodeStill(source.get(), name, false, pixelBudget, false);
}

const QList<UniformType>& ImageImporter::importableContentTypes() {
  static const QList<UniformType> types = [] {
    // A type the table does not know stands as the general image type.
    const auto known = [](const char* identifier) {
      // value_or takes its fallback ready made, so the general image type is looked up on each
      // call and must be in the table. Where the fallback is used it widens the list: any type
      // conforming to the general image type then counts as importable.
      return UniformType::withIdentifier(QString::fromLatin1(identifier))
          .value_or(*UniformType::withIdentifier(QString::fromLatin1(UniformType::image)));
    };
    QList<UniformType> list;
    for (const char* identifier :
         {UniformType::jpeg, UniformType::png, UniformType::gif, UniformType::heic,
          UniformType::heif, UniformType::tiff, UniformType::webP, UniformType::openEXR,
          UniformType::radiance, UniformType::photoshop, UniformType::photoshopLarge,
          UniformType::rawImage, UniformType::svg, UniformType::pdf})
      list.append(known(identifier));
    return list;
  }();
  return types;
}

QStringList ImageImporter::importableExtensions() {
  QStringList extensions;
  for (const UniformType& type : importableContentTypes())
    for (const QString& extension : type.extensions())
      if (!extensions.contains(extension))
        extensions.append(extension);
  return extensions;
}

QStringList ImageImporter::importableFiles(const QString& folder) {
  const QList<UniformType>& importable = importableContentTypes();
  // Left unsorted because the kept files get their own order below; files with equal names keep
  // this listing order.
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
  QList<QFileInfo> kept;
  for (const QFileInfo& entry : entries) {
    // Leaving out QDir::Hidden already drops hidden entries. The test for a leading dot also holds
    // where hiding is a file attribute and not a matter of the name.
    if (!entry.isFile() || entry.fileName().startsWith(u'.'))
      continue;
    // Only the part after the last dot counts, "png" for "scan.tar.png". Decoding later goes by
    // content, so a file listed here can still be refused.
    const std::optional<UniformType> type = UniformType::forExtension(entry.suffix());
    if (!type)
      continue;
    const bool accepted =
        std::any_of(importable.cbegin(), importable.cend(),
                    [&](const UniformType& each) { return type->conformsTo(each); });
    if (accepted)
      kept.append(entry);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const QFileInfo& a, const QFileInfo& b) {
    return compareFileNames(a.fileName(), b.fileName()) < 0;
  });
  QStringList files;
  for (const QFileInfo& entry : kept)
    files.append(entry.filePath());
  return files;
}

} // namespace velmora
