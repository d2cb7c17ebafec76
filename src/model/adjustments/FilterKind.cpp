/*
 * Lists the filter kinds, converts them to and from titles, and answers how each is previewed and
 * applied. The list comes from counting through the enum's values, and the title lookup walks that
 * list, so both need the enumerators to run without gaps from zero and filterKindCount to be
 * derived from the last one.
 */
#include "model/adjustments/FilterKind.h"

namespace velmora {

const std::array<FilterKind, filterKindCount>& allFilterKinds() {
  // The static is initialised once, on first use, so the returned reference stays valid for later
  // callers.
  static const std::array<FilterKind, filterKindCount> kinds = [] {
    std::array<FilterKind, filterKindCount> all{};
    // The enumerators have no explicit values, so 0 gives gaussianBlur and 24 gives colorBalance.
    // A kind added after colorBalance is left out until filterKindCount names it.
    for (int i = 0; i < filterKindCount; ++i)
      all[i] = static_cast<FilterKind>(i);
    return all;
  }();
  return kinds;
}

QString title(FilterKind kind) {
  switch (kind) {
  case FilterKind::gaussianBlur:
    return QStringLiteral("Gaussian Blur");
  case FilterKind::motionBlur:
    return QStringLiteral("Motion Blur");
  case FilterKind::progressiveBlur:
    return QStringLiteral("Progressive Blur");
  case FilterKind::sharpen:
    return QStringLiteral("Sharpen");
  case FilterKind::reduceNoise:
    return QStringLiteral("Reduce Noise");
  case FilterKind::addNoise:
    return QStringLiteral("Add Noise");
  case FilterKind::vignette:
    return QStringLiteral("Vignette");
  case FilterKind::bloomGlow:
    return QStringLiteral("Bloom / Glow");
  case FilterKind::dither:
    return QStringLiteral("Dither");
  case FilterKind::scanlines:
    return QStringLiteral("Scanlines");
  case FilterKind::rgbSplit:
    return QStringLiteral("RGB Split");
  case FilterKind::lensEffects:
    return QStringLiteral("Lens Effects");
  case FilterKind::tonalContrast:
    return QStringLiteral("Tonal Contrast");
  case FilterKind::volumetricLight:
    return QStringLiteral("Volumetric Light");
  case FilterKind::rimLight:
    return QStringLiteral("Rim Light");
  case FilterKind::lensCorrection:
    return QStringLiteral("Lens Correction");
  case FilterKind::cameraRaw:
    return QStringLiteral("Camera Raw Filter");
  case FilterKind::removeBackground:
    return QStringLiteral("Remove Background");
  case FilterKind::contentAwareFill:
    return QStringLiteral("Content-Aware Fill");
  case FilterKind::curves:
    return QStringLiteral("Curves");
  case FilterKind::exposure:
    return QStringLiteral("Exposure");
  case FilterKind::gradientMap:
    return QStringLiteral("Gradient Map");
  case FilterKind::grain:
    return QStringLiteral("Grain");
  case FilterKind::blackWhite:
    return QStringLiteral("Black & White");
  case FilterKind::colorBalance:
    return QStringLiteral("Color Balance");
  }
  // Reached only by a value outside the enum. The switch has no default, which lets a compiler
  // warn when a new kind lacks a title.
  return {};
}

// The comparison is case-sensitive and trims nothing: "Sharpen" is found, "sharpen" is not.
// Changing a title therefore stops the old text from being recognised.
std::optional<FilterKind> filterKindFromTitle(const QString& text) {
  for (FilterKind kind : allFilterKinds())
    if (title(kind) == text)
      return kind;
  return std::nullopt;
}

bool commitsPreparedPreview(FilterKind kind) {
  return kind == FilterKind::removeBackground || kind == FilterKind::contentAwareFill;
}

bool previewsAtFullSize(FilterKind kind) {
  switch (kind) {
  case FilterKind::addNoise:
  case FilterKind::dither:
  case FilterKind::scanlines:
  case FilterKind::cameraRaw:
  case FilterKind::removeBackground:
  case FilterKind::contentAwareFill:
  case FilterKind::grain:
    return true;
  // A new kind lands here, on the reduced preview, unless it is added to the list above.
  default:
    return false;
  }
}

// Phrased as exclusions, so a new kind counts as keeping deep pixels unless it is named here.
bool filterKeepsDeepPixels(FilterKind kind) {
  return kind != FilterKind::removeBackground && kind != FilterKind::contentAwareFill &&
         kind != FilterKind::dither;
}

} // namespace velmora
