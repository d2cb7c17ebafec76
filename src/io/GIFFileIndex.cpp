#include "io/GIFFileIndex.h"

#include "io/GIFReadHandle.h"
#include "io/ImageImportError.h"
#include "model/GIFSource.h"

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

/// Reads the rest of an extension after its first block. A graphic control
/// extension sets the drawing rules of the next image.
static void readExtension(GifFileType* gif, int code, GifByteType* block, GIFFrameRecord& pending) {
  if (code == GRAPHICS_EXT_FUNC_CODE && block) {
    GraphicsControlBlock control;
    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
      pending.disposal = disposalFrom(control.DisposalMode);
      pending.transparentIndex = control.TransparentColor;
      pending.delayCentiseconds = control.DelayTime;
    }
  }
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
      throw ImageImportError::unreadable();
  }
}

/// Reads an image descriptor and skips its compressed pixels block by block.
static QRect skipImage(GifFileType* gif) {
  if (DGifGetImageDesc(gif) == GIF_ERROR)
    throw ImageImportError::unreadable();
  // giflib keeps a copy of every descriptor it reads; the index needs none.
  GifFreeSavedImages(gif);
  gif->ImageCount = 0;
  const GifImageDesc& image = gif->Image;
  if (!image.ColorMap && !gif->SColorMap)
    throw ImageImportError::unreadable();
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
    throw ImageImportError::unreadable();
  while (block) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
      throw ImageImportError::unreadable();
  }
  return {image.Left, image.Top, image.Width, image.Height};
}

GIFFileIndex indexGIF(const QByteArray& data) {
  GIFReadHandle handle(data);
  GifFileType* gif = handle.gif();
  GIFFileIndex index;
  index.width = gif->SWidth;
  index.height = gif->SHeight;
  GIFFrameRecord pending;
  for (;;) {
    const qsizetype recordOffset = handle.position();
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      // A file that simply ends after its last complete image lacks only the
      // trailer byte; anything else is damage.
      if (handle.atEnd() && recordOffset == data.size() && !index.frames.empty())
        break;
      throw ImageImportError::unreadable();
    }
    if (type == TERMINATE_RECORD_TYPE)
      break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        throw ImageImportError::unreadable();
      readExtension(gif, code, block, pending);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE)
      throw ImageImportError::unreadable();
    if (index.frames.size() == std::size_t(gifMaximumFileFrames))
      throw ImageImportError::tooManyFrames();
    pending.offset = recordOffset;
    pending.rect = skipImage(gif);
    index.frames.push_back(pending);
    pending = GIFFrameRecord();
  }
  if (index.frames.empty())
    throw ImageImportError::unreadable();
  return index;
}

} // namespace velmora
