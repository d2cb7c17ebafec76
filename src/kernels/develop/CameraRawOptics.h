// CameraRawOptics: the lens-correction stage of the camera-raw develop
// pipeline (distortion, lateral chromatic aberration, purple and green
// fringes, and lens vignetting through a run of colour tables).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The lens vignetting tables: this many consecutive tables of tableSize³
/// RGB bytes, table k darkening (below 10) or brightening (above 10) by a
/// step more than table k − 1.
inline constexpr int cameraRawVignetteTableCount = 21;

/// The settings of the optics stage; hues in degrees, amounts on the
/// panels' 0 … 100 scale, `vignetteAmount` −100 … 100, `distortion` the
/// radial coefficient handed to correctLensDistortion.
struct CameraRawOpticsParameters {
  bool removeChromaticAberration = false;
  bool enableLensProfile = false;
  double distortion = 0;
  double profileVignetting = 0;
  double purpleAmount = 0;
  double purpleHueLow = 0;
  double purpleHueHigh = 0;
  double greenAmount = 0;
  double greenHueLow = 0;
  double greenHueHigh = 0;
  double vignetteAmount = 0;
  double vignetteMidpoint = 0;
};

/// Runs the optics stage over `pixels` (8-bit premultiplied RGBA, rows
/// `bytesPerRow` apart) in place: distortion through correctLensDistortion
/// when `distortion` is not 0; red and blue shifted sideways by up to 1.125
/// pixels at the corners when removing chromatic aberration; then, in row
/// bands, fringes in the purple and green hue ranges (a range whose low end
/// is above its high end wraps through 0) pulled toward their luma, and the
/// vignette amount (35 × profileVignetting / 100 with the lens profile, plus
/// vignetteAmount) applied by mixing two neighbouring vignette tables chosen
/// by the distance from the centre. `vignetteTables` holds
/// `vignetteTableBytes` bytes: the 21 tables of `tableSize`³ × 3 bytes, or
/// null when there are none (then no vignette). Alpha is kept and
/// transparent pixels are skipped.
///
/// Distortion reads the whole picture and writes a copy; the other steps
/// read only their own row, so they run together, row by row, in one pass
/// from that copy (or the pixels) back into the pixels.
///
/// Throws KernelError::invalidInput, with the pixels untouched, when tables
/// are given but hold fewer bytes than 21 tables or `tableSize` is below 2
/// or above 256.
/// When the distortion copy cannot be allocated nothing changes.
void applyCameraRawOptics(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                          const CameraRawOpticsParameters& settings,
                          const std::uint8_t* vignetteTables, std::size_t vignetteTableBytes,
                          int tableSize);

/// Whether hue `hue` (degrees) lies in [low, high], the range wrapping
/// through 0 when low > high.
bool hueInRange(double hue, double low, double high);

} // namespace velmora
