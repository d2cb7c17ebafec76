// FilterKind: the kinds of filter the filter engine applies.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace velmora {

/// The filter kinds in their listing order.
enum class FilterKind {
  gaussianBlur,
  motionBlur,
  progressiveBlur,
  sharpen,
  reduceNoise,
  addNoise,
  vignette,
  bloomGlow,
  dither,
  scanlines,
  rgbSplit,
  lensEffects,
  tonalContrast,
  volumetricLight,
  rimLight,
  lensCorrection,
  cameraRaw,
  removeBackground,
  contentAwareFill,
  curves,
  exposure,
  gradientMap,
  grain,
  blackWhite,
  colorBalance,
};

inline constexpr int filterKindCount = int(FilterKind::colorBalance) + 1;

/// Every kind in listing order.
const std::array<FilterKind, filterKindCount>& allFilterKinds();

/// The kind's display title ("Gaussian Blur", "Bloom / Glow", …), also its
/// stored name.
QString title(FilterKind kind);
/// The kind whose title is exactly `text`, or nothing.
std::optional<FilterKind> filterKindFromTitle(const QString& text);
/// Remove Background and Content-Aware Fill: their preview is rendered once
/// at full size and applying commits that prepared result.
bool commitsPreparedPreview(FilterKind kind);
/// The preview renders from the layer's full-size pixels (Add Noise,
/// Dither, Scanlines, Camera Raw, Remove Background, Content-Aware Fill,
/// Grain); every other kind previews from pixels reduced to 2048 on their
/// longer side.
bool previewsAtFullSize(FilterKind kind);
/// The kind renders a deep (16-bit or floating-point) layer from its deep
/// pixels, as its preview and its apply alike; false for Remove Background
/// and Content-Aware Fill, which work on the layer's 8-bit pixels and never
/// read deep ones, and for Dither, whose 8-bit levels are its result: a
/// deep layer it is applied to becomes an 8-bit layer.
bool filterKeepsDeepPixels(FilterKind kind);

} // namespace velmora
