// AddNoise: the Add Noise filter's uniform or Gaussian noise, keyed to document positions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

struct AddNoiseSettings {
  bool gaussian = false;
  bool monochromatic = false; // the same noise in R, G and B
  std::uint32_t seed = 0;
  std::int32_t originX = 0; // document position of the bitmap's top-left pixel
  std::int32_t originY = 0;
  float amount = 0; // 0 … 400, percent
};

/// The amounts addNoise takes, the whole range the Add Noise dialog offers.
inline constexpr float maxAddNoiseAmount = 400;

/// Adds noise to the colour of every pixel of an RGBA8 premultiplied image
/// whose alpha is not 0, in place: amplitude amount / 100 × 127.5 on the
/// unpremultiplied 0–255 scale (uniform in [−a, a), or Gaussian with
/// deviation 2a / 3), clamped to 0 … 255 and premultiplied again, halves away
/// from zero. The noise of a pixel is a pure function of its document
/// position and the seed, so tiles and previews agree. Alpha never changes.
/// Row bands. Throws KernelError::invalidInput for a negative size, a
/// missing buffer, short rows or an amount outside 0 … maxAddNoiseAmount.
void addNoise(std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
              const AddNoiseSettings& settings);

/// The same noise on premultiplied float pixels (red, green, blue, alpha,
/// colour 0 … 1 with alpha at most 1; `rowFloats` apart) for deep pictures:
/// each straight colour moves by the noise of its position divided by 255,
/// never below 0 and, when it was within 1, never above 1; nothing is
/// rounded. Row bands. Throws as addNoise does.
void addNoiseToFloats(float* pixels, int width, int height, std::size_t rowFloats,
                      const AddNoiseSettings& settings);

} // namespace velmora
