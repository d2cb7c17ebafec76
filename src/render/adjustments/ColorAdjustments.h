// ColorAdjustments: the adjustments of adjustment layers that work on colours alone, applied
// directly to 8-bit pixels; what the colour tables of the layer stage are made from.
#pragma once

#include <QPointF>
#include <QSizeF>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmora {

struct CurvesSettings;
struct LayerAdjustment;

/// Where pixels handed to an adjustment lie in the document: the document
/// point at the top-left corner of pixel (0, 0), and how many pixels one
/// document unit spans. Position-keyed adjustments (grain, noise, blurs,
/// vignettes) read it; colour adjustments ignore it.
struct AdjustmentFrame {
  QPointF origin;
  double scale = 1;
  /// The document's size; none when the pixels belong to no document.
  std::optional<QSizeF> documentSize;

  friend bool operator==(const AdjustmentFrame&, const AdjustmentFrame&) = default;
};

/// The per-channel tables of valid Curves settings: 768 floats in 0 … 1,
/// red 0–255, green 256–511, blue 512–767, entry L of a channel being the
/// master curve at the value of that channel's own curve at level L,
/// divided by 255. None for settings that are not valid.
std::optional<std::array<float, 768>> curvesChannelTables(const CurvesSettings& curves);

/// Whether applyColorAdjustment takes the settings of `adjustment`: its kind
/// is one of the colour kinds it applies and every setting it reads lies in
/// its valid range.
bool acceptsColorAdjustment(const LayerAdjustment& adjustment);

/// Applies `adjustment` to 8-bit premultiplied RGBA pixels (bytes R, G, B,
/// A; `width` × `height`, rows `rowBytes` apart) in place, in row bands, when
/// its kind is one of levels, curves, exposure, gradientMap, invert,
/// blackWhite and colorBalance. Absent settings take their defaults. Returns
/// false, with the pixels untouched, for the other kinds and for settings out
/// of their valid ranges (a curve that is not valid, an exposure beyond ±20,
/// a colour component beyond 0 … 1, …). Identity levels and colour balance
/// without any shift return true at once.
bool applyColorAdjustment(const LayerAdjustment& adjustment, std::uint8_t* pixels,
                          std::size_t rowBytes, int width, int height);

} // namespace velmora
