// EXRDecoder: OpenEXR files read with the OpenEXR library.
#pragma once

#include "io/decoders/ImageDecoder.h"

#include <cstdint>

namespace velmora {

/// One image: the first part of the file, as RGBA (luminance-chroma and
/// RGB-only files included; a missing alpha is opaque). Its size is the
/// display window's; `decode` gives only the pixels the file holds, the part
/// of the data window inside the display window, with the QImage offset of
/// that part in the display window (the rest of the picture is transparent;
/// when the windows do not meet, one transparent pixel at 0, 0). The pixels
/// are premultiplied half floats (Format_RGBA16FPx4_Premultiplied), their
/// linear light encoded as extended-range sRGB (colour above 1 is kept).
/// The header's attribute sizes and the data windows (checkEXRDataWindows)
/// are checked before the library allocates anything; the library's
/// exceptions end in ImageImportError::unreadable.
class EXRDecoder : public ImageDecoder {
public:
  explicit EXRDecoder(QByteArray data) : data_(std::move(data)) {}

  int imageCount() override;
  ImageProperties properties(int index) override;
  QImage decode(int index) override;

private:
  QByteArray data_;
};

/// The largest header attribute an OpenEXR file may declare, in bytes.
inline constexpr std::int32_t largestEXRAttribute = 64 << 20;

/// Walks the header (or, in a multi-part file, every header) of an OpenEXR
/// file before the library reads it: the magic number, then each attribute's
/// name, type and declared size, which must be no more than the bytes left
/// in `data` and largestEXRAttribute. A file that fails is
/// ImageImportError::unreadable, before anything of the declared size is
/// allocated.
void checkEXRHeaderSizes(const QByteArray& data);

/// Checks the headers as checkEXRHeaderSizes does, then each part's data
/// window, from which the library sizes its line and tile buffers and its
/// table of block offsets when it opens the file: a side beyond
/// decodeSideLimit is ImageImportError::sideLimit; a file too short to hold
/// the offsets of the blocks its windows declare (8 bytes each), or a part
/// without a data window, is ImageImportError::unreadable. So is a file whose
/// bytes after the tables cannot hold its data windows' pixels (their
/// channels' bytes, deep parts aside) at the largest expansion of each
/// part's compression: 1 uncompressed, 64 RLE, 1,032 ZIP and PIZ, 1,376
/// PXR24, 3 B44, 11 B44A, 66,048 DWAA and DWAB and any unknown method.
void checkEXRDataWindows(const QByteArray& data);

} // namespace velmora
