#pragma once

// Small picture files whose headers declare more than their data holds, and
// the small valid files they are made from, for the readers' tests and the
// Release tool that measures what opening them costs.

#include <QByteArray>
#include <QColor>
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

/// `heif` with every image-size box set to declare `declared`.
QByteArray heifDeclaring(QByteArray heif, QSize declared);

/// A HEIF file made of the coded tiles of `heif` (the shared corpus's
/// 512 × 512 picture with alpha): a grid of `grid` pixels in `tiles`
/// columns and rows, each its one colour tile, behind a size box of
/// `sizeBox`; or, when `asAlpha`, its real 512 × 512 picture whose alpha
/// image is such a grid of its alpha tile.
QByteArray heifGridOfOneTile(const QByteArray& heif, QSize grid, QSize tiles, QSize sizeBox,
                             bool asAlpha);

} // namespace velmora::testing
