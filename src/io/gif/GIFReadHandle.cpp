/*
 * Feeds giflib from bytes in memory: each callback copies the next bytes and moves position_ on,
 * so position_ tracks how far giflib has read.
 */
#include "io/gif/GIFReadHandle.h"

#include "io/import/ImageImportError.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace velmora {

static bool hasGIFHeader(const QByteArray& data) {
  return data.startsWith("GIF87a") || data.startsWith("GIF89a");
}

GIFReadHandle::GIFReadHandle(const QByteArray& data) : data_(data) {
  if (!hasGIFHeader(data_))
    throw ImageImportError::unreadable();
  int error = 0;
  gif_ = DGifOpen(this, &GIFReadHandle::read, &error);
  // A throw here skips the destructor, so DGifCloseFile never gets a null gif_.
  if (!gif_)
    throw ImageImportError::unreadable();
}

GIFReadHandle::~GIFReadHandle() {
  int error = 0;
  DGifCloseFile(gif_, &error);
}

int GIFReadHandle::read(GifFileType* gif, unsigned char* buffer, int length) {
  // DGifOpen already reads while gif_ is still null, so the object comes from UserData.
  auto* self = static_cast<GIFReadHandle*>(gif->UserData);
  const qsizetype available = std::max<qsizetype>(self->data_.size() - self->position_, 0);
  // With 10 bytes left, a request for 16 returns 10.
  const qsizetype count = std::clamp<qsizetype>(length, 0, available);
  if (count > 0)
    std::memcpy(buffer, self->data_.constData() + self->position_, size_t(count));
  self->position_ += count;
  return int(count);
}

} // namespace velmora
