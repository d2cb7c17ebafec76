// CameraRawEffects: the presence-and-effects stage of the camera-raw develop
// pipeline (texture, clarity, dehaze, glow and the post-crop vignette) in one
// pass over the image.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The settings of the effects stage, on the panels' scales (−100 … 100 or
/// 0 … 100). Glow styles: 0 diffusion, 1 bloom, 2 halation. Vignette styles:
/// 0 highlight priority, 1 colour priority, 2 paint overlay. `scale` is the
/// preview scale (image pixels per full-size pixel) and scales the glow
/// radius.
struct CameraRawEffectsSettings {
  int glowStyle = 0;
  int vignetteStyle = 0;
  double texture = 0;
  double clarity = 0;
  double dehaze = 0;
  double glow = 0;
  double glowRange = 0;
  double glowSpread = 0;
  double glowWarmth = 0;
  double vignetteAmount = 0;
  double vignetteMidpoint = 0;
  double vignetteRoundness = 0;
  double vignetteFeather = 0;
  double vignetteHighlights = 0;
  double scale = 1;
};

/// Applies the effects stage to `pixels` (8-bit premultiplied RGBA, rows
/// `bytesPerRow` apart) in place: texture and clarity as local contrast
/// against self-guided smoothings of the luma (radius 8 and 32 at a longer
/// side of 1456 pixels), dehaze against the airlight colour of the brightest
/// 1 % of the image, glow from a box-blurred map of the highlights, and the
/// post-crop vignette. Alpha is kept and transparent pixels are skipped.
/// Leaves the image untouched when nothing is to be done or a scratch plane
/// cannot be allocated.
void applyCameraRawEffects(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                           const CameraRawEffectsSettings& settings);

/// The smoothing radii of texture and clarity for an image whose longer
/// side is `longerSide`, and the glow map's radius.
int textureRadius(int longerSide);
int clarityRadius(int longerSide);
int glowRadius(int glowStyle, double glowSpread, double scale);

} // namespace velmora
