#include "io/gif/GIFFileIndex.h"

#include "io/gif/GIFReadHandle.h"
#include "io/import/ImageImportError.h"
#include "model/gif/GIFSource.h"

#include <gif_lib.h>

namespace velmora {

static GIFDisposal disposalFrom(int method) {
  switch (method) {
  case DISPOSE_BACKGROUND:
    return GIFDisposal::clearToTransparent;
  case DISPOSE_PREVIOUS:
    return GIFDisposal::restorePrevious;
  default:
    return GIFDisposal::keep;
  }
}

/// Reads the rest of an extension after its first block by its sub-block
/// chain, whatever length its first block declares. A graphic control
/// extension of the standard length sets the drawing rules of the next image;
/// one of another length is skipped. Returns false when the file ends inside
/// the chain.
static bool readExtension(GifFileType* gif, int code, GifByteType* block, GIFFrameRecord& pending) {
  if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
    GraphicsControlBlock control;
    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
      pending.disposal = disposalFrom(control.DisposalMode);
      pending.transparentIndex = control.TransparentColor;
      pending.delayCentiseconds = control.DelayTime;
    }
  }
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
      return false;
  }
  return true;
}

/// How reading one image's structure ended.
enum class ImageRead { complete, cutInPixels, cutBeforePixels };

/// The offset and entry count of a palette whose presence and size are given
/// by the packed fields byte at `packed`, or an empty palette when it has none.
static void paletteAt(const QByteArray& data, qsizetype packed, qsizetype offset,
                      GIFFrameRecord& record) {
  const auto fields = static_cast<unsigned char>(data[packed]);
  if (!(fields & 0x80))
    return;
  record.paletteOffset = offset;
  record.paletteSize = 2 << (fields & 7);
}

/// Reads an image descriptor and skips its compressed pixels block by block,
/// filling in where the image and its pixels are. Damage other than the end of
/// the data throws unreadable.
static ImageRead skipImage(GIFReadHandle& handle, const QByteArray& data, GIFFrameRecord& record) {
  GifFileType* gif = handle.gif();
  if (DGifGetImageDesc(gif) == GIF_ERROR) {
    if (handle.atEnd())
      return ImageRead::cutBeforePixels;
    throw ImageImportError::unreadable();
  }
  // giflib keeps a copy of every descriptor it reads; the index needs none.
  GifFreeSavedImages(gif);
  gif->ImageCount = 0;
  const GifImageDesc& image = gif->Image;
  if (!image.ColorMap && !gif->SColorMap)
    throw ImageImportError::unreadable();
  record.image = QRect(image.Left, image.Top, image.Width, image.Height);
  record.interlaced = image.Interlace;
  // The descriptor is 10 bytes, then any local palette, then the code size.
  const qsizetype descriptor = record.offset;
  qsizetype codeSizeOffset = descriptor + 10;
  if (image.ColorMap) {
    paletteAt(data, descriptor + 9, descriptor + 10, record);
    codeSizeOffset += 3 * qsizetype(record.paletteSize);
  } else {
    paletteAt(data, 10, 13, record);
  }
  if (codeSizeOffset >= data.size())
    return ImageRead::cutBeforePixels;
  record.codeSize = static_cast<unsigned char>(data[codeSizeOffset]);
  if (record.codeSize > 8)
    throw ImageImportError::unreadable();
  record.pixelsOffset = codeSizeOffset + 1;
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) {
    if (handle.atEnd())
      return ImageRead::cutInPixels;
    throw ImageImportError::unreadable();
  }
  while (block) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) {
      if (handle.atEnd())
        return ImageRead::cutInPixels;
      throw ImageImportError::unreadable();
    }
  }
  return ImageRead::complete;
}

GIFFileIndex indexGIF(const QByteArray& data) {
  GIFReadHandle handle(data);
  GifFileType* gif = handle.gif();
  GIFFileIndex index;
  index.width = gif->SWidth;
  index.height = gif->SHeight;
  const QRect screen(0, 0, index.width, index.height);
  GIFFrameRecord pending;
  // Readers end a file quietly where its images stop: at the trailer, at the
  // end of the data (an interrupted download), at bytes that start no record
  // (junk or a second header) or at an extension cut off by the end. Damage
  // before the first image leaves nothing to show.
  for (;;) {
    const qsizetype recordOffset = handle.position();
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == UNDEFINED_RECORD_TYPE)
      break;
    if (type == TERMINATE_RECORD_TYPE)
      break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
        if (handle.atEnd())
          break;
        throw ImageImportError::unreadable();
      }
      if (!readExtension(gif, code, block, pending))
        break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE)
      break;
    if (index.frames.size() == std::size_t(gifMaximumFileFrames))
      throw ImageImportError::tooManyFrames();
    pending.offset = recordOffset;
    const ImageRead read = skipImage(handle, data, pending);
    if (read == ImageRead::cutBeforePixels)
      break;
    pending.rect = pending.image & screen;
    pending.truncated = read == ImageRead::cutInPixels;
    index.frames.push_back(pending);
    if (pending.truncated)
      break;
    pending = GIFFrameRecord();
  }
  if (index.frames.empty())
    throw ImageImportError::unreadable();
  return index;
}

} // namespace velmora
