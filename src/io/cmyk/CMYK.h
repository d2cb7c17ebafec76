// CMYK: converting pictures into a CMYK output profile's colours, and the
// colour cubes that proof colours and mark out-of-gamut ones on screen.
#pragma once

#include "io/cmyk/CMYKImage.h"
#include "io/cmyk/CMYKProfile.h"

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cstdint>
#include <optional>

namespace velmora::CMYK {

/// Points along each axis of the proofing cubes.
constexpr int cubeDimension = 33;
/// Entries of a proofing cube: cubeDimension³.
constexpr int cubeEntries = cubeDimension * cubeDimension * cubeDimension;
/// Bytes of a proofing cube: four floats per entry.
constexpr qsizetype cubeBytes = qsizetype(cubeEntries) * 4 * qsizetype(sizeof(float));
/// A grid colour counts as out of gamut when its round trip moves some channel
/// by more than this many 8-bit steps.
constexpr int gamutTolerance = 10;

/// Three colour cubes over the sRGB grid of `cubeDimension` points an axis.
/// Entry index = blue × 33² + green × 33 + red (indexes 0…32); each entry is
/// four native-order floats R, G, B, A in 0…1 with A = 1.
struct ProofLookups {
  /// The grid colour after the round trip sRGB → CMYK → sRGB.
  QByteArray proof;
  /// The round-trip colour, or mid grey (0.5) where the grid colour is out of gamut.
  QByteArray warning;
  /// The grid colour itself, or mid grey where it is out of gamut.
  QByteArray marked;
};

/// The 8-bit value that grid index `index` (0…32) stands for:
/// round(index × 255 / 32), halves away from zero.
std::uint8_t gridValue(int index);

/// `image` (taken as sRGB) laid over `background` and converted into the
/// colours of `profile`, relative colorimetric; the same size, 8 bits a
/// component, no alpha. Throws ExportError::render when the image is empty,
/// memory runs out or lcms2 cannot build the conversion.
CMYKImage convertedImage(const QImage& image, const CMYKProfile& profile, const QColor& background);

/// The proofing cubes of `profile`, built once per profile (equal name and
/// bytes) and then kept for the life of the process; none when the conversion cannot be done
/// (nothing is kept then, so a later call tries again). May be called from any thread.
std::optional<ProofLookups> proofLookups(const CMYKProfile& profile);

} // namespace velmora::CMYK
