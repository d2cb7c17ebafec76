// ColorManagement: converting decoded pixels from their embedded ICC profile into sRGB.
#pragma once

#include <QByteArray>
#include <QImage>

namespace velmora {

// The conversions run in place on straight-alpha pixels (before
// premultiplying), in the pixels' own depth, with Little CMS, relative
// colorimetric intent, in parallel row bands. Alpha is left as it is.

/// Converts `image` (Format_RGBA8888 or Format_RGBA64, straight alpha) from
/// the colour space of `iccProfile` into sRGB. An RGB profile maps the three
/// colours; a grey profile maps the red channel (the decoders spread grey
/// into all three) to RGB. An empty profile, one Little CMS cannot read, or
/// one of another colour space leaves the pixels unchanged (they count as
/// sRGB).
void convertProfileToSRGB(QImage& image, const QByteArray& iccProfile);

/// Converts `image` (Format_RGBA8888 whose four bytes hold C, M, Y, K, with
/// 0 = no ink, or with 255 = no ink when `inverted`, as Adobe writes them)
/// into sRGB RGBA with alpha 255. The profile used is `iccProfile` when it is
/// a CMYK profile, else the system's default CMYK profile (Ghostscript's
/// default_cmyk.icc), else the plain rule R = (255 − C)(255 − K) / 255.
void convertCMYKToSRGB(QImage& image, const QByteArray& iccProfile, bool inverted);

} // namespace velmora
