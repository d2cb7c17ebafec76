// DecodedPixels: the bitmap every decoder writes into and the steps that finish it.
#pragma once

#include "model/pixels/DocumentPixelBudget.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <vector>

namespace velmora {

/// The longest side any decoder accepts, in pixels: a document's.
inline constexpr int decodeSideLimit = documentSideLimit;
/// The most pixels any decoder allocates for one image: the largest document
/// budget. Callers check their own, usually smaller, budget first.
inline constexpr std::int64_t decodePixelLimit = largestDocumentPixelBudget;

/// Checks a size read from a header before anything is allocated for it: a
/// side below 1 throws ImageImportError::unreadable, a side above
/// decodeSideLimit or more than decodePixelLimit pixels
/// ImageImportError::tooLarge.
void checkDecodeSize(std::int64_t width, std::int64_t height);

/// Whether `storedBytes` of compressed data can hold `decodedBytes` when the
/// compression expands each byte at most `largestRatio` times, give or take
/// a few kilobytes of headers and padding.
bool dataCanHold(std::uint64_t storedBytes, std::uint64_t decodedBytes, std::uint64_t largestRatio);

/// Checks, before a bitmap is allocated, that `storedBytes` of compressed
/// data can hold `decodedBytes` when the compression expands each byte at
/// most `largestRatio` times: a tiny file that declares a huge picture is
/// ImageImportError::unreadable, not an allocation of what its header says.
void checkDataCanHold(std::uint64_t storedBytes, std::uint64_t decodedBytes,
                      std::uint64_t largestRatio);

/// The most pixels of a picture that costs no more than an ordinary photo.
/// A rule that bends for data a file may lawfully name more than once
/// (strips or tiles that share their bytes, an overlay or grid whose
/// pictures leave much of it empty) bends up to this size and no further.
inline constexpr std::int64_t ordinaryPhotoPixels = 50'000'000;

/// A run of a file's bytes that a picture's data names: `size` bytes from
/// `offset`.
struct StoredRange {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

/// How many bytes of a file of `fileBytes` `ranges` hold between them: each
/// byte counted once however many ranges name it, and none past the end of
/// the file. Sorts a copy of the ranges (n log n in their number).
std::uint64_t bytesHeldOnce(std::vector<StoredRange> ranges, std::uint64_t fileBytes);

/// A new bitmap of a checked size in a straight-alpha decode format
/// (Format_RGBA8888, Format_RGBA64 or Format_RGBA32FPx4), its pixels not yet
/// written. Throws as checkDecodeSize, and ExportError::render when the memory
/// cannot be had.
QImage makeDecodeBitmap(std::int64_t width, std::int64_t height, QImage::Format format);

/// The picture of the size `frame` that a decoded `part` stands for: `part`
/// when it fills the frame, else a transparent bitmap of `part`'s format
/// with `part` copied at its offset() (a part that does not lie inside the
/// frame is ImageImportError::unreadable; ExportError::render when no
/// bitmap can be had).
QImage placedInFrame(const QImage& part, QSize frame);

/// The last steps of a decode: converts integer pixels from `iccProfile` into
/// sRGB (ColorManagement), premultiplies when `hasAlpha`, and gives the
/// bitmap its premultiplied format. The pixels are changed in place; no copy
/// is made.
QImage finishDecodedPixels(QImage straight, const QByteArray& iccProfile, bool hasAlpha);

} // namespace velmora
