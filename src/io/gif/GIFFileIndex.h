// GIFFileIndex: the layout of a GIF file, read without decoding any pixels.
#pragma once

#include "io/gif/GIFFrameRecord.h"

#include <QByteArray>

#include <vector>

namespace velmora {

/// The logical screen and every image of a file, in file order.
struct GIFFileIndex {
  int width = 0;
  int height = 0;
  std::vector<GIFFrameRecord> frames;
};

/// Reads the structure of `data` and skips every image's compressed pixels
/// without decompressing them, so the frame count and screen size are known
/// before anything costly happens. Each image's rectangle is clipped to the
/// screen, and where its palette and compressed pixels lie is noted. The file
/// ends quietly, keeping the images before, at its trailer, at the end of the
/// data (an image cut inside its pixels is kept and marked truncated), or at
/// bytes that start no record. Stops at the 4,097th image. Throws
/// ImageImportError: unreadable for data that is not a GIF, without any image,
/// with damaged structure inside the data, an image without any palette or with
/// a code size above 8 bits; tooManyFrames above 4,096 images. The screen size
/// is not checked here.
GIFFileIndex indexGIF(const QByteArray& data);

} // namespace velmora
