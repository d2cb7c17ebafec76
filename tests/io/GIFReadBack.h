// GIFReadBack: written GIF files read back with giflib's decoder.
#pragma once

#include <QByteArray>
#include <QImage>

#include <gif_lib.h>

#include <cstring>
#include <optional>
#include <vector>

namespace velmora::test {

// One image of the file, copied out of giflib's memory. Without a control block the delay and
// disposal stay -1 and no index is transparent.
struct ReadBackFrame {
  /// The frame's own pixels as straight RGBA, transparent pixels (0, 0, 0, 0).
  QImage image;
  std::vector<unsigned char> indices;
  // The frame's own palette, or the global one when it has none.
  std::vector<GifColorType> colors;
  int delay = -1;
  int disposal = -1;
  int transparentIndex = NO_TRANSPARENT_COLOR;
  bool fullScreen = false;
};

// Only `ok` tells success from failure: when it is false, the other members keep their defaults.
struct ReadBackGIF {
  bool ok = false;
  int width = 0;
  int height = 0;
  bool globalColorMap = false;
  /// The NETSCAPE2.0 loop count, when the file has one.
  std::optional<int> loopCount;
  std::vector<ReadBackFrame> frames;
};

// Decodes the whole file in one go and accepts it only if giflib used all of `data`, so bytes left
// after the trailer make it fail.
inline ReadBackGIF readBackGIF(const QByteArray& data) {
  struct Input {
    const QByteArray* data;
    qsizetype position = 0;
  } input{&data};
  // Captures nothing, because giflib takes a plain function pointer; the read position travels in
  // `UserData`.
  auto read = [](GifFileType* gif, GifByteType* buffer, int length) {
    auto* in = static_cast<Input*>(gif->UserData);
    // Shortened to what is left, so a truncated file gives a short count, down to 0, and not a
    // read past the end.
    const int n = int(std::min<qsizetype>(length, in->data->size() - in->position));
    std::memcpy(buffer, in->data->constData() + in->position, std::size_t(std::max(n, 0)));
    in->position += std::max(n, 0);
    return std::max(n, 0);
  };
  ReadBackGIF result;
  int error = 0;
  GifFileType* gif = DGifOpen(&input, read, &error);
  if (!gif)
    return result;
  if (DGifSlurp(gif) != GIF_OK || input.position != data.size()) {
    DGifCloseFile(gif, &error);
    return result;
  }
  result.ok = true;
  result.width = gif->SWidth;
  result.height = gif->SHeight;
  result.globalColorMap = gif->SColorMap != nullptr;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& saved = gif->SavedImages[i];
    // The loop count sits in the block after the NETSCAPE2.0 name, so blocks are examined in
    // pairs: one lead byte, then the count with its low byte first, as 5 and 1 giving 261.
    for (int e = 0; e + 1 < saved.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = saved.ExtensionBlocks[e];
      const ExtensionBlock& next = saved.ExtensionBlocks[e + 1];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3)
        result.loopCount = next.Bytes[1] | (next.Bytes[2] << 8);
    }
    ReadBackFrame frame;
    GraphicsControlBlock control;
    if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
      frame.delay = control.DelayTime;
      frame.disposal = control.DisposalMode;
      frame.transparentIndex = control.TransparentColor;
    }
    const GifImageDesc& desc = saved.ImageDesc;
    frame.fullScreen =
        desc.Left == 0 && desc.Top == 0 && desc.Width == gif->SWidth && desc.Height == gif->SHeight;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (map)
      frame.colors.assign(map->Colors, map->Colors + map->ColorCount);
    // Copied before DGifCloseFile frees the raster.
    frame.indices.assign(saved.RasterBits, saved.RasterBits + desc.Width * desc.Height);
    frame.image = QImage(desc.Width, desc.Height, QImage::Format_RGBA8888);
    for (int y = 0; y < desc.Height; ++y)
      for (int x = 0; x < desc.Width; ++x) {
        const int index = frame.indices[std::size_t(y * desc.Width + x)];
        uchar* p = frame.image.scanLine(y) + 4 * x;
        // An index beyond the palette becomes transparent too and reads no colour.
        // NO_TRANSPARENT_COLOR is negative and matches no index.
        if (index == frame.transparentIndex || index >= int(frame.colors.size())) {
          std::memset(p, 0, 4);
          continue;
        }
        const GifColorType& c = frame.colors[std::size_t(index)];
        p[0] = c.Red;
        p[1] = c.Green;
        p[2] = c.Blue;
        p[3] = 255;
      }
    result.frames.push_back(std::move(frame));
  }
  DGifCloseFile(gif, &error);
  return result;
}

} // namespace velmora::test
