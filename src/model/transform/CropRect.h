// CropRect: the limits, the rounding and the aspect-ratio texts of the crop rectangle.
#pragma once

#include <QRectF>
#include <QString>

#include <optional>

namespace velmora {

/// A rectangle the crop tool may hold: every number finite, each side 1 …
/// 30000 pixels, the origin at most 1,000,000 pixels from 0 either way.
bool isValidCropRect(const QRectF& rect);

/// `rect` standardised, with its edges rounded to whole pixels (halves away
/// from zero) and each side at least 1.
QRectF wholePixelCropRect(const QRectF& rect);

/// The width-to-height ratio a text such as "4:5" or " 2.39 : 1 " names:
/// exactly two numbers around one ":", each in the plain decimal form ("."
/// separator, no grouping, whatever the locale) with spaces and tabs around
/// it, both finite and above 0, their quotient within 1/30000 … 30000. None
/// for anything else ("Free", "0:5", "4/5", "1:2:3", "").
std::optional<double> parseCropRatio(const QString& text);

} // namespace velmora
