/*
 * Opens a picture file or a byte array, recognises the format from the leading bytes and forwards
 * requests to the decoder for it. A source of unknown type, or of a type without a decoder, still
 * exists: it reports no images and no properties, and throws when a picture is asked for. Most
 * header errors become an empty result, while errors of decoding pass to the caller. The decoder
 * reads the source's own bytes, which for a mapped file are only a view, so mapping, bytes and
 * decoder must live together. Turning a picture upright is a separate step for the caller.
 */
#include "io/import/ImageSource.h"

#include "io/decoders/EXRDecoder.h"
#include "io/decoders/HEIFDecoder.h"
#include "io/decoders/JPEGDecoder.h"
#include "io/decoders/PNGDecoder.h"
#include "io/decoders/RadianceDecoder.h"
#include "io/decoders/TIFFDecoder.h"
#include "io/decoders/WebPDecoder.h"
#include "io/gif/GIFStillDecoder.h"
#include "io/import/ImageImportError.h"
#include "io/psd/PSDMergedImageDecoder.h"
#include "kernels/resample/PixelOrientation.h"
#include "model/pixels/BitmapMemory.h"

#include <QFile>

#include <sys/stat.h>

namespace velmora {

namespace {

std::unique_ptr<ImageDecoder> decoderFor(const std::optional<UniformType>& type,
                                         const QByteArray& data) {
  if (!type)
    return nullptr;
  const QString& id = type->identifier();
  if (id == QLatin1String(UniformType::jpeg))
    return std::make_unique<JPEGDecoder>(data);
  if (id == QLatin1String(UniformType::png))
    return std::make_unique<PNGDecoder>(data);
  if (id == QLatin1String(UniformType::gif))
    return std::make_unique<GIFStillDecoder>(data);
  // Tested by conformance and not by identifier, so that subtypes of HEIF reach the same decoder.
  if (type->conformsTo(*UniformType::withIdentifier(UniformType::heif)))
    return std::make_unique<HEIFDecoder>(data);
  if (id == QLatin1String(UniformType::tiff))
    return std::make_unique<TIFFDecoder>(data);
  if (id == QLatin1String(UniformType::webP))
    return std::make_unique<WebPDecoder>(data);
  if (id == QLatin1String(UniformType::openEXR))
    return std::make_unique<EXRDecoder>(data);
  if (id == QLatin1String(UniformType::radiance))
    return std::make_unique<RadianceDecoder>(data);
  if (id == QLatin1String(UniformType::photoshop) ||
      id == QLatin1String(UniformType::photoshopLarge))
    return std::make_unique<PSDMergedImageDecoder>(data);
  return nullptr;
}

} // namespace

std::unique_ptr<ImageSource> ImageSource::open(const QString& path) {
  // Only a regular file is opened: opening a FIFO or a device could wait
  // for ever or read without end.
  struct stat status {};
  // stat follows symbolic links, so a link to a regular file is accepted and one to a device is
  // not.
  if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
    return nullptr;
  auto file = std::make_shared<QFile>(path);
  if (!file->open(QIODevice::ReadOnly) || file->size() <= 0)
    return nullptr;
  uchar* mapped = file->map(0, file->size());
  // Not every file can be mapped. The bytes are then read into memory, and the source no longer
  // needs the open file.
  if (!mapped) {
    QByteArray bytes = file->readAll();
    return fromData(std::move(bytes));
  }
  // fromRawData copies nothing, and the mapping ends when the QFile is destroyed. The file is
  // therefore handed over as the mapping that the source keeps alive.
  QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file->size());
  return std::unique_ptr<ImageSource>(new ImageSource(std::move(view), std::move(file)));
}

std::unique_ptr<ImageSource> ImageSource::fromData(QByteArray data) {
  if (data.isEmpty())
    return nullptr;
  return std::unique_ptr<ImageSource>(new ImageSource(std::move(data), nullptr));
}

// The initialisers run in the order the members are declared, and that order matters: the type is
// read from data_, and the decoder needs both. The mapping is null for bytes held in memory.
ImageSource::ImageSource(QByteArray data, std::shared_ptr<void> mapping)
    : mapping_(std::move(mapping)), data_(std::move(data)),
      type_(UniformType::forContent(data_.left(32))), decoder_(decoderFor(type_, data_)) {}

// Defined here because the header only declares ImageDecoder, and deleting it through unique_ptr
// needs the complete type.
ImageSource::~ImageSource() = default;

int ImageSource::imageCount() {
  if (!imageCount_)
    imageCount_ = decoder_ ? decoder_->imageCount() : 0;
  return *imageCount_;
}

std::optional<ImageProperties> ImageSource::properties(int index) {
  if (!decoder_ || index < 0)
    return std::nullopt;
  try {
    return decoder_->properties(index);
  } catch (const ImageImportError& error) {
    // This one case is passed on so the user learns the real reason; the other import errors
    // become an empty result.
    if (error.errorCase() == ImageImportError::Case::declaresMoreThanHeld)
      throw;
    return std::nullopt;
  }
}

std::optional<ImageProperties> ImageSource::headerProperties(int index) {
  if (!decoder_ || index < 0)
    return std::nullopt;
  try {
    return decoder_->headerProperties(index);
  } catch (const ImageImportError&) {
    // Here even declaresMoreThanHeld gives none, unlike in properties().
    return std::nullopt;
  }
}

QImage ImageSource::createImage(int index, RowFollower* follower) {
  if (!decoder_ || index < 0 || index >= imageCount())
    throw ImageImportError::unreadable();
  return decoder_->decodeFollowed(index, follower);
}

QImage orientedImage(const QImage& image, int orientation) {
  if (orientation < 2 || orientation > 8 || image.isNull())
    return image;
  // A 4000 × 3000 image with orientation 6, a quarter turn, needs a 3000 × 4000 bitmap.
  const QSize size = orientationSwapsSides(orientation) ? image.size().transposed() : image.size();
  QImage upright = makeBitmap(size, image.format());
  // Each image brings its own bytes per line, since the two widths can differ. Depth / 8 is the
  // size of a pixel, 4, 8 or 16 bytes for the source's three formats, so whole pixels are moved
  // whatever their components.
  orientPixels(image.constBits(), size_t(image.bytesPerLine()), writablePixels(upright),
               size_t(upright.bytesPerLine()), image.width(), image.height(), image.depth() / 8,
               orientation);
  return upright;
}

} // namespace velmora
