// The file work of importing a GIF file as an animated layer.
#include "io/import/ImageImporter.h"

#include "io/gif/GIFDecoder.h"
#include "io/import/ImageImportError.h"
#include "platform/FileError.h"

#include <QFile>
#include <QFileInfo>

namespace velmora {

// Measures the file, reads it within the size limit, decodes it and pairs the animation with an
// image of its first frame.
ImageImporter::GIFImport ImageImporter::importGIFFile(const QString& path,
                                                      std::int64_t pixelBudget) {
  const QFileInfo info(path);
  // A missing file counts as 0 bytes and is refused by the same test as an empty one.
  const qint64 size = info.exists() ? info.size() : 0;
  if (size <= 0 || size > gifMaximumFileBytes)
    throw ImageImportError::tooLarge();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw FileError::read(path);
  QByteArray data = file.read(gifFileReadBytes(size));
  // A file that grew since it was measured is read on, no further than the
  // limit.
  if (data.size() > size && data.size() <= gifMaximumFileBytes)
    data += file.read(gifMaximumFileBytes + 1 - data.size());
  // QFile reports a failed read through error() and may return short data, so this comes before
  // decoding.
  if (file.error() != QFileDevice::NoError)
    throw FileError::read(path);
  // The follow-up read asks for one byte beyond the limit, so a file that grew past it shows up
  // here instead of being silently cut.
  if (data.size() > gifMaximumFileBytes)
    throw ImageImportError::tooLarge();

  GIFAnimation animation;
  QImage picture;
  animation.source = decodeGIF(data, pixelBudget, {}, &picture);
  // Widened to 64 bits before multiplying, so large sides cannot overflow int.
  if (std::int64_t(animation.source->width()) * animation.source->height() > pixelBudget)
    throw ImageImportError::tooLarge();
  animation.timing.mode = GIFDelayMode::perFrame;
  animation.timing.uniformDelay = GIFFrameTiming::defaultUniformDelay(animation.source->frames());
  const QString name = info.completeBaseName();
  // The picture from decoding is reused when there is one; otherwise frame 0 is rendered from the
  // source.
  ImportedImage first = picture.isNull() ? renderGIFFrame(animation, 0, name)
                                         : gifFrameAsset(std::move(picture), name);
  return {std::move(first), std::move(animation)};
}

} // namespace velmora
