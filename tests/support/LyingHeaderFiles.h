#pragma once

// Small picture files whose headers declare more than their data holds, and
// the small valid files they are made from, for the readers' tests and the
// Release tool that measures what opening them costs.

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace velmora::testing {

/// A lossless WebP of `size` pixels of one colour, in a few dozen bytes:
/// every prefix code holds a single symbol, so no pixel costs a bit.
QByteArray uniformLosslessWebP(QSize size);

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

/// A progressive JPEG of `stored` pixels as libjpeg writes it, its frame
/// header then set to declare `declared` (when given) instead.
QByteArray progressiveJPEG(QSize stored, std::optional<QSize> declared = std::nullopt);

/// A GIF whose logical screen is `screen`, holding one opaque 1 × 1 frame at
/// the top-left corner.
QByteArray gifScreenWithOnePixel(QSize screen);

/// `heif` with every image-size box set to declare `declared`.
QByteArray heifDeclaring(QByteArray heif, QSize declared);

} // namespace velmora::testing
