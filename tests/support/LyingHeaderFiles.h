#pragma once

// Small picture files whose headers declare more than their data holds, and
// the small valid files they are made from, for the readers' tests and the
// Release tool that measures what opening them costs.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::testing {

/// A lossless WebP of `size` pixels of one colour, in a few dozen bytes:
/// every prefix code holds a single symbol, so no pixel costs a bit. Its
/// chunk holds `padding` zero bytes after the bitstream.
QByteArray uniformLosslessWebP(QSize size, qsizetype padding = 0);

/// One frame of an animated WebP: a rectangle of one straight-alpha RGBA
/// colour (its corner at even coordinates), drawn over the canvas or in
/// place of what it covers, and cleared away before the next frame or kept.
struct WebPTestFrame {
  QRect rect;
  QRgb color = 0;
  bool blends = false;
  bool clearsAfter = false;
};

/// An animated WebP of a `canvas`-sized canvas holding `frames`, each coded
/// losslessly in a few dozen bytes.
QByteArray animatedWebP(QSize canvas, const std::vector<WebPTestFrame>& frames);

/// An animated WebP of a `canvas`-sized canvas holding one frame, a 1 × 1
/// picture at the top-left corner.
QByteArray animatedWebPWithOnePixel(QSize canvas);

/// How a JPEG's blocks are coded.
enum class JPEGCoding { baseline, progressive, arithmetic, arithmeticProgressive };

/// A JPEG of `stored` pixels (a smooth pattern, with fine grain when
/// `grainy`) as libjpeg writes it at quality 90, with a restart marker
/// after every `restartRows` rows of blocks when that is not 0.
QByteArray encodedJPEG(QSize stored, JPEGCoding coding, bool grainy = false, int restartRows = 0);

/// A grey JPEG of `stored` pixels (the smooth pattern's first channel with
/// fine grain) as libjpeg writes it at quality 90.
QByteArray encodedGreyJPEG(QSize stored, JPEGCoding coding);

/// A JPEG of `size` black pixels as cjpeg writes it: quality 75, chroma
/// subsampled by two.
QByteArray flatJPEG(QSize size, JPEGCoding coding);

/// `jpeg` with `size` random bytes from `seed` in its last scan, before its
/// end marker, each 0xFF followed by a stuffed zero as an encoder writes it
/// (so no marker comes of them).
QByteArray withJunkBeforeEnd(QByteArray jpeg, qsizetype size, std::uint32_t seed);

/// `jpeg` with its last scan, header and data, written `times` more times
/// before its end marker.
QByteArray repeatingLastScan(const QByteArray& jpeg, int times);

/// `jpeg`, a grey JPEG in several scans of at most 32,767 blocks, with
/// `count` more scans of 3 bytes of data before its end marker: each passes
/// over the AC coefficients of every block in one end-of-band run.
QByteArray withEndOfBandScans(const QByteArray& jpeg, int count);

/// `jpeg` with its frame header set to declare `declared`.
QByteArray declaringJPEG(QByteArray jpeg, QSize declared);

/// A progressive JPEG of `stored` pixels as libjpeg writes it, its frame
/// header then set to declare `declared` (when given) instead.
QByteArray progressiveJPEG(QSize stored, std::optional<QSize> declared = std::nullopt);

/// A baseline JPEG with the tables of a `tablesOf` picture that declares
/// `declared`, restarts at every row of blocks, and holds in its scan the
/// restart markers and nothing else.
QByteArray jpegOfRestartMarkers(QSize tablesOf, QSize declared);

/// A GIF whose logical screen is `screen`, holding one opaque 1 × 1 frame at
/// the top-left corner.
QByteArray gifScreenWithOnePixel(QSize screen);

/// A real HEIF file of a 512 × 512 picture with alpha (smooth ramps, a few
/// kilobytes) as libheif's HEVC encoder writes it: its first item the
/// colour picture, its second that picture's alpha image, each one coded
/// tile. Empty when libheif has no HEVC encoder.
QByteArray encodedHEIFWithAlpha();

/// A GIF of `frames` frames on a `screen`-sized screen, each declaring the
/// whole screen while its data ends after the first row (one colour of
/// three, changing from frame to frame), each with GIF89a disposal method
/// `disposal` (1 keep, 2 clear to the background, 3 restore the previous
/// canvas) and, when `transparent`, a transparent colour it does not use.
/// A frame takes about the square root of twice the screen's width in bytes.
QByteArray gifOfBrokenOffFrames(QSize screen, int frames, int disposal, bool transparent);

/// `heif` with every image-size box set to declare `declared`.
QByteArray heifDeclaring(QByteArray heif, QSize declared);

/// A HEIF file made of the coded tiles of `heif` (a 512 × 512 picture with
/// alpha: encodedHEIFWithAlpha, or the shared corpus's): a grid of `grid` pixels in `tiles`
/// columns and rows, each its one colour tile, behind a size box of
/// `sizeBox`; or, when `asAlpha`, its real 512 × 512 picture whose alpha
/// image is such a grid of its alpha tile.
QByteArray heifGridOfOneTile(const QByteArray& heif, QSize grid, QSize tiles, QSize sizeBox,
                             bool asAlpha);

/// A 1-bit grey PNG declaring `declared` whose image data holds two white
/// rows of its width and no more.
QByteArray bilevelPNGOfTwoRows(QSize declared);

/// The header of a scanline OpenEXR file of half-float RGBA declaring
/// `declared` as its data and display window, coded by `compression` (3
/// ZIP, 9 DWAB …), and its table of block offsets, every one 0; no block
/// follows.
QByteArray exrOfNoBlocks(QSize declared, int compression);

/// A little-endian TIFF whose strips or tiles all name the same bytes: the
/// data of one block of zero samples, stored once (deflated when `deflate`,
/// else as it is) and named by every block. The picture is `size` pixels of
/// `samples` samples (1 grey, 3 RGB) of `bits` bits, in tiles of `tile`
/// pixels when that is not empty, else in strips of `rowsPerStrip` rows.
/// Offsets and counts are stored as 16-bit values where they fit (the data
/// lies before them), and `padding` zero bytes end the file.
struct SharedBlockTIFF {
  QSize size;
  int samples = 3;
  int bits = 8;
  bool deflate = true;
  QSize tile;
  int rowsPerStrip = 1;
  qsizetype padding = 0;
};
QByteArray tiffOfSharedBlocks(const SharedBlockTIFF& layout);

/// A little-endian TIFF as libtiff writes it: the pixels of `picture`
/// (Format_Grayscale8 as 8-bit grey, Format_RGB888 as 8-bit RGB, Format_Mono
/// as min-is-white bilevel, index 1 black) coded by `compression` (a libtiff
/// COMPRESSION_ value; WebP and LERC without loss), in strips of
/// `rowsPerStrip` rows, or in one strip when that is 0. Empty when libtiff
/// cannot write it.
QByteArray tiffCodedByLibtiff(const QImage& picture, int compression, int rowsPerStrip = 0);

/// `tiff`, a little-endian TIFF as libtiff writes it, with its first
/// directory set to declare `rows` rows: in its one strip when it has one,
/// else in strips of the rows they had, those past its data named nowhere.
QByteArray tiffDeclaringRows(QByteArray tiff, quint32 rows);

/// A little-endian TIFF as libtiff writes it of `size` pixels of 8-bit grey
/// in one strip whose data is `strip` as it is, said to be coded by
/// `compression`.
QByteArray tiffOfRawStrip(QSize size, int compression, const QByteArray& strip);

/// A ZSTD frame of `blocks` blocks that each repeat one byte 128 KiB times
/// (4 bytes each), followed by a block of the reserved kind, which no
/// decoder reads, and `junk` bytes after it.
QByteArray zstdRepeatedBytes(int blocks, qsizetype junk);

/// Rows of `size` pixels that no coding makes much smaller: noise, from a
/// fixed seed, in `format` (as tiffCodedByLibtiff takes).
QImage noisePicture(QSize size, QImage::Format format);

/// A HEIF file whose picture is an overlay of `canvas` pixels behind a size
/// box of `sizeBox`, filled with one colour, with a copy of the coded
/// 512 × 512 colour picture of `heif` (the shared corpus's picture with
/// alpha) at each of `offsets`, every copy an image with data of its own.
QByteArray heifOverlayOfCopies(const QByteArray& heif, QSize canvas,
                               const std::vector<QPoint>& offsets, QSize sizeBox);

/// A HEIF file of the coded 512 × 512 colour picture of `heif` (the shared
/// corpus's picture with alpha) behind a size box of 512 × 512, its
/// sequence parameters rewritten to declare a picture of `coded` pixels.
QByteArray heifCodedAs(const QByteArray& heif, QSize coded);

} // namespace velmora::testing
