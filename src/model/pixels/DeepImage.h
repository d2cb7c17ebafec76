// DeepImage: the bitmaps that deep (16-bit and half-float) pictures are drawn into.
#pragma once

#include "model/pixels/BitmapMemory.h" // writablePixels, used with every deep bitmap

#include <QImage>
#include <QRectF>

#include <cstdint>

namespace velmora {

// A deep image is Format_RGBA64_Premultiplied (16-bit integers, sRGB) or
// Format_RGBA16FPx4_Premultiplied (half floats, extended sRGB: colour may lie
// outside 0 … 1), 8 × width bytes a row. Every function here may run on any
// thread and throws ExportError::render when a bitmap cannot be made or
// reached, or an input is empty.

/// True when the image's channels are floating point; for a deep image, that
/// it is half-float.
bool isFloatingPointImage(const QImage& image);

/// A 16-bit integer bitmap of the image's size holding the image. 8-bit
/// pixels widen exactly (× 257); colour outside 0 … 1 (or above alpha) is
/// clamped.
QImage renderToSixteenBitContext(const QImage& image);

/// A half-float bitmap of the image's size holding the image, extended range kept.
QImage renderToHalfFloatContext(const QImage& image);

/// Turns the half-float `image` into the 16-bit one renderToSixteenBitContext
/// would make of it, in its own bitmap: no second picture is allocated, but
/// an image whose pixels are shared is detached first.
void clampHalfFloatToSixteenBitInPlace(QImage& image);

/// A transparent deep bitmap: half-float when `floatingPoint`, else 16-bit integer.
QImage makeDeepBitmapContext(int width, int height, bool floatingPoint);

/// A deep bitmap of `width` × `height` (finite, truncated) in the image's deep
/// format with the image drawn into `rect`.
QImage redrawDeepImage(const QImage& image, double width, double height, const QRectF& rect);

/// The 8-bit sRGB premultiplied RGBA picture of the image, dithered from 16
/// bits, so making it twice gives the same pixels.
QImage makeEightBitCopy(const QImage& image);

/// A copy of `image` in its own memory with tightly packed rows (an image
/// over someone else's memory, or with padded rows, becomes one the copy
/// owns). Throws ExportError::render.
QImage ownedPackedCopy(const QImage& image);

/// Draws `image` into `rect` of `target` in the target's format, replacing
/// what was there, without interpolation (each target pixel whose centre lies
/// in `rect` takes the nearest source pixel). `target` is a deep bitmap or an
/// 8-bit sRGB one (Format_RGBA8888_Premultiplied).
void drawImageCopy(QImage& target, const QImage& image, const QRectF& rect);

} // namespace velmora
