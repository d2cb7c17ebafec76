/*
 * Converts pictures from sRGB to a CMYK profile and derives from that the cubes used for proofing.
 * A picture is flattened over an opaque background row by row, then each row goes through one
 * lcms2 transform shared by all bands. The cubes come from sending a grid of sRGB colours through
 * the same conversion and back, then comparing the result with the start. Finished cubes sit in a
 * process-wide cache guarded by a mutex, which is held for look-ups and inserts but not while
 * cubes are built.
 */
#include "io/cmyk/CMYK.h"

#include "io/cmyk/LittleCMS.h"
#include "kernels/KernelError.h"
#include "kernels/blend/OpaqueFlatten.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace velmora::CMYK {

namespace {

/// A relative colorimetric transform between sRGB and `space`; null when lcms2
/// refuses it. Without the one-pixel cache, so row bands may share it.
LittleCMSTransform makeTransform(const CMYKColorSpace& space, bool toCMYK,
                                 cmsUInt32Number rgbFormat) {
  // Needed only until the transform exists: lcms2 transforms do not depend on their profiles
  // staying open.
  const LittleCMSProfile srgb = littleCMSSRGBProfile();
  cmsHPROFILE cmyk = space.handle();
  return toCMYK ? relativeColorimetricTransform(srgb.get(), rgbFormat, cmyk, TYPE_CMYK_8)
                : relativeColorimetricTransform(cmyk, TYPE_CMYK_8, srgb.get(), rgbFormat);
}

OpaqueBackground opaqueBackground(const QColor& color) {
  // The background is filled over a cleared (black) bitmap, so a translucent
  // colour darkens by its alpha.
  const QColor rgb = color.toRgb();
  const double alpha = rgb.alphaF();
  // White at half alpha gives 128 in each channel.
  const auto channel = [alpha](double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v * alpha, 0.0, 1.0) * 255.0));
  };
  return {channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF())};
}

/// Cached cubes of one profile: the bytes they were built from and the cubes.
struct CachedLookups {
  QByteArray data;
  ProofLookups lookups;
};

// The pointer test is a shortcut; separately loaded copies of one profile still match through the
// full comparison.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
  return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Must be held for every use of cache(), including while iterating over its entries.
std::mutex& cacheLock() {
  static std::mutex lock;
  return lock;
}

/// Cubes by profile name; equal profiles (name and bytes) share their cubes.
/// The bytes usually share their storage with the asking profile, so a hit
/// costs a name look-up and a pointer comparison.
std::map<QString, std::vector<CachedLookups>>& cache() {
  static std::map<QString, std::vector<CachedLookups>> lookups;
  return lookups;
}

QByteArray bytesOf(const std::vector<float>& values) {
  return QByteArray(reinterpret_cast<const char*>(values.data()),
                    static_cast<qsizetype>(values.size() * sizeof(float)));
}

void putEntry(std::vector<float>& table, int entry, float r, float g, float b) {
  float* out = table.data() + std::size_t(entry) * 4;
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = 1.0f;
}

std::optional<ProofLookups> buildLookups(const CMYKProfile& profile) {
  // A single row of 33³ = 35,937 pixels, so an entry's pixel lies at entry × 4 with no row padding
  // in between.
  QImage grid(cubeEntries, 1, QImage::Format_RGBX8888);
  if (grid.isNull())
    return std::nullopt;
  // Sets the fourth byte to 255 as well; the loop below writes just the other three.
  grid.fill(Qt::white);
  std::uint8_t* gridPixels = grid.bits();
  for (int entry = 0; entry < cubeEntries; ++entry) {
    std::uint8_t* pixel = gridPixels + std::size_t(entry) * 4;
    // Red runs fastest, then green, then blue: entry 1124 = 1 × 1089 + 1 × 33 + 2 has red index 2,
    // green 1 and blue 1.
    pixel[0] = gridValue(entry % cubeDimension);
    pixel[1] = gridValue(entry / cubeDimension % cubeDimension);
    pixel[2] = gridValue(entry / (cubeDimension * cubeDimension));
  }

  CMYKImage cmyk;
  try {
    cmyk = convertedImage(grid, profile, QColor(Qt::white));
  } catch (const ExportError&) {
    return std::nullopt;
  }
  // The way back uses packed RGB, hence three bytes an entry here against four in the grid.
  const LittleCMSTransform back = makeTransform(*profile.space(), false, TYPE_RGB_8);
  if (!back)
    return std::nullopt;
  std::vector<std::uint8_t> roundTrip(std::size_t(cubeEntries) * 3);
  cmsDoTransform(back.get(), cmyk.pixels.constData(), roundTrip.data(), cubeEntries);

  std::vector<float> proof(std::size_t(cubeEntries) * 4);
  std::vector<float> warning(proof.size());
  std::vector<float> marked(proof.size());
  for (int entry = 0; entry < cubeEntries; ++entry) {
    const std::uint8_t* in = gridPixels + std::size_t(entry) * 4;
    const std::uint8_t* out = roundTrip.data() + std::size_t(entry) * 3;
    const float r = float(out[0]) / 255.0f;
    const float g = float(out[1]) / 255.0f;
    const float b = float(out[2]) / 255.0f;
    putEntry(proof, entry, r, g, b);
    int moved = 0;
    for (int c = 0; c < 3; ++c)
      moved = std::max(moved, std::abs(int(out[c]) - int(in[c])));
    // The largest shift of the three channels decides: red going from 255 to 245 moves 10 and
    // still counts as in gamut, to 244 moves 11 and turns grey.
    if (moved > gamutTolerance) {
      putEntry(warning, entry, 0.5f, 0.5f, 0.5f);
      putEntry(marked, entry, 0.5f, 0.5f, 0.5f);
    } else {
      putEntry(warning, entry, r, g, b);
      putEntry(marked, entry, float(in[0]) / 255.0f, float(in[1]) / 255.0f, float(in[2]) / 255.0f);
    }
  }
  return ProofLookups{bytesOf(proof), bytesOf(warning), bytesOf(marked)};
}

} // namespace

// Integer rounding by adding half the divisor: index 1 gives (510 + 32) / 64 = 8, index 16 gives
// 8192 / 64 = 128 and index 32 gives 255.
std::uint8_t gridValue(int index) {
  return static_cast<std::uint8_t>((index * 255 * 2 + (cubeDimension - 1)) /
                                   ((cubeDimension - 1) * 2));
}

CMYKImage convertedImage(const QImage& image, const CMYKProfile& profile,
                         const QColor& background) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0)
    throw ExportError::render();
  // The input is declared as RGBA although the rows are already flattened: lcms2 treats the fourth
  // byte as an extra channel and leaves it out of the conversion.
  const LittleCMSTransform toCMYK = makeTransform(*profile.space(), true, TYPE_RGBA_8);
  if (!toCMYK)
    throw ExportError::render();
  const QImage source = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (source.isNull())
    throw ExportError::render();

  CMYKImage result;
  result.width = source.width();
  result.height = source.height();
  try {
    result.pixels = QByteArray(result.bytesPerLine() * result.height, Qt::Uninitialized);
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
  if (result.pixels.size() != result.bytesPerLine() * result.height)
    throw ExportError::render();

  const OpaqueBackground fill = opaqueBackground(background);
  const std::size_t width = std::size_t(result.width);
  std::uint8_t* out = reinterpret_cast<std::uint8_t*>(result.pixels.data());
  withRenderError([&] {
    forEachRowBand(std::size_t(result.height), [&](std::size_t first, std::size_t end) {
      // One row buffer per band, reused for its rows, since bands may run at the same time.
      std::vector<std::uint8_t> rgbx;
      try {
        rgbx.resize(width * 4);
      } catch (const std::bad_alloc&) {
        throw KernelError::outOfMemory();
      }
      for (std::size_t y = first; y < end; ++y) {
        flattenRowOverOpaque(source.constScanLine(int(y)), rgbx.data(), width, fill);
        // Output rows are packed at four bytes a pixel, so each row has its own range and bands
        // never write to the same bytes.
        cmsDoTransform(toCMYK.get(), rgbx.data(), out + y * width * 4,
                       static_cast<cmsUInt32Number>(width));
      }
    });
  });
  return result;
}

std::optional<ProofLookups> proofLookups(const CMYKProfile& profile) {
  {
    std::lock_guard<std::mutex> hold(cacheLock());
    const auto named = cache().find(profile.name());
    if (named != cache().end())
      for (const CachedLookups& cached : named->second)
        if (sameBytes(cached.data, profile.data()))
          return cached.lookups;
  }
  // Built without the lock, so a slow build does not hold up look-ups of other profiles. Two
  // threads may therefore build the same cubes at once.
  std::optional<ProofLookups> built = buildLookups(profile);
  if (!built)
    return std::nullopt;
  std::lock_guard<std::mutex> hold(cacheLock());
  std::vector<CachedLookups>& named = cache()[profile.name()];
  // Searched again because another thread may have stored this profile since the first look; its
  // entry is then replaced, not doubled.
  const auto same = std::find_if(named.begin(), named.end(), [&](const CachedLookups& cached) {
    return sameBytes(cached.data, profile.data());
  });
  if (same != named.end())
    same->lookups = *built;
  else
    named.push_back({profile.data(), *built});
  return built;
}

} // namespace velmora::CMYK
