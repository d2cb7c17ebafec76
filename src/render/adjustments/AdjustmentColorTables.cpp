/*
 * Turns colour adjustment settings into float tables and cubes, so that pixels can be adjusted by
 * lookup. The cubes for gradient map, black & white and colour balance come from running a bitmap
 * of sample colours through the 8-bit routine applyColorAdjustment, while the curves, levels and
 * exposure tables are worked out entry by entry. Those cubes sit in one list shared by the whole
 * process; a request looks there under the lock, renders without it and takes it again to insert.
 * A null cube or an empty curves table means that there is nothing to look colours up in.
 */
#include "render/adjustments/AdjustmentColorTables.h"

#include "model/adjustments/CurvesSettings.h"
#include "model/adjustments/ExposureSettings.h"
#include "model/adjustments/HueSaturationSettings.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/adjustments/LevelsSettings.h"
#include "platform/JsonCoding.h"
#include "render/adjustments/ColorAdjustments.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <mutex>
#include <new>
#include <utility>

namespace velmora {

namespace {

// The lock guards the entries; the counter is atomic and is raised and read without it.
struct CubeCache {
  std::mutex lock;
  /// Newest first.
  std::list<std::pair<LayerAdjustment, std::shared_ptr<const AdjustmentCube>>> entries;
  std::atomic<std::uint64_t> computed{0};
};

CubeCache& cubeCache() {
  static CubeCache* cache = new CubeCache; // never destroyed: renders may run until exit
  return *cache;
}

/// Renders the lattice through the adjustment; null when it is refused.
std::shared_ptr<const AdjustmentCube> renderLattice(const LayerAdjustment& adjustment) {
  constexpr int n = adjustmentCubeDimension;
  constexpr int width = n * n;
  constexpr std::size_t rowBytes = std::size_t(width) * 4;
  std::vector<std::uint8_t> lattice(rowBytes * n);
  // The samples spread evenly over 0 to 255: k = 1 gives 7.97, stored as 8, and k = 16 gives
  // 127.5, which lround takes away from zero to 128.
  const auto level = [](int k) { return std::uint8_t(std::lround(k * 255.0 / 32)); };
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        std::uint8_t* p = lattice.data() + std::size_t(b) * rowBytes + std::size_t(g * n + r) * 4;
        // Full alpha makes premultiplied and straight colour the same, so the bytes read back
        // later need no division by alpha.
        p[0] = level(r), p[1] = level(g), p[2] = level(b), p[3] = 255;
      }
  if (!applyColorAdjustment(adjustment, lattice.data(), rowBytes, width, n))
    return nullptr;
  // Filling with 1 sets every alpha; the loop below writes the three colours and skips the fourth
  // float.
  auto cube = std::make_shared<AdjustmentCube>(adjustmentCubeFloats, 1.0f);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const std::uint8_t* p =
            lattice.data() + std::size_t(b) * rowBytes + std::size_t(g * n + r) * 4;
        // Float index and lattice byte offset agree: r = 1, g = 2, b = 3 gives ((3 × 33 + 2) × 33
        // + 1) × 4 = 13336, and so does 3 × 4356 + 67 × 4.
        float* entry =
            cube->data() + ((std::size_t(b) * n + std::size_t(g)) * n + std::size_t(r)) * 4;
        for (int k = 0; k < 3; ++k)
          entry[k] = float(p[k]) / 255.0f;
      }
  return cube;
}

// The sRGB curve to linear light: a straight piece near black, then a power; linearToSRGB undoes
// it.
double srgbToLinear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linearToSRGB(double v) {
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

} // namespace

std::shared_ptr<const AdjustmentCube> hueSaturationCubeData(const LayerAdjustment& adjustment) {
  if (adjustment.kind != AdjustmentKind::hsv)
    return nullptr;
  const HueSaturationSettings settings = effectiveHueSaturationSettings(adjustment);
  // Refused settings and settings that change nothing both give null, so the caller cannot tell
  // them apart.
  if (!settings.isValid() || settings.isIdentity())
    return nullptr;
  return settings.colorCube();
}

std::shared_ptr<const AdjustmentCube> adjustmentCubeData(const LayerAdjustment& adjustment) {
  if (adjustment.kind != AdjustmentKind::gradientMap &&
      adjustment.kind != AdjustmentKind::blackWhite &&
      adjustment.kind != AdjustmentKind::colorBalance)
    return nullptr;
  CubeCache& cache = cubeCache();
  {
    const std::lock_guard guard(cache.lock);
    for (const auto& [key, cube] : cache.entries)
      if (key == adjustment)
        return cube;
  }
  std::shared_ptr<const AdjustmentCube> cube;
  try {
    cube = renderLattice(adjustment);
  } catch (const std::bad_alloc&) {
    // Running out of memory looks like refused settings to the caller; nothing is cached, so a
    // later call tries again.
    return nullptr;
  }
  if (!cube)
    return nullptr;
  cache.computed.fetch_add(1, std::memory_order_relaxed);
  const std::lock_guard guard(cache.lock);
  // Another thread may have inserted the same key while the lock was free; without this the
  // duplicate would take up a second slot.
  cache.entries.remove_if([&](const auto& entry) { return entry.first == adjustment; });
  cache.entries.emplace_front(adjustment, cube);
  // Both limits are reached at the same count, as the byte limit is the size of 16 cubes. A cube
  // dropped from the back lives on for callers still holding its pointer.
  while (cache.entries.size() > std::size_t(adjustmentCubeCacheEntries) ||
         cache.entries.size() * adjustmentCubeFloats * sizeof(float) > adjustmentCubeCacheBytes)
    cache.entries.pop_back();
  return cube;
}

std::vector<float> curvesTable(const CurvesSettings& curves) {
  const std::optional<std::array<float, 768>> channels = curvesChannelTables(curves);
  if (!channels)
    return {};
  std::vector<float> table(256 * 3);
  // Reorders channel after channel into triples: green at level 10 moves from index 266 to index
  // 31.
  for (std::size_t level = 0; level < 256; ++level)
    for (std::size_t k = 0; k < 3; ++k)
      table[3 * level + k] = (*channels)[256 * k + level];
  return table;
}

std::vector<float> levelsCurvesTable(const LevelsSettings& levels) {
  std::vector<float> table(1024 * 3);
  for (int i = 0; i < 1024; ++i) {
    // LevelsSettings::output takes levels from 0 to 255, so the 1024 steps are stretched to that
    // scale; entry 1023 lands exactly on 255.
    const double x = i / 1023.0 * 255;
    for (int k = 0; k < 3; ++k)
      table[std::size_t(3 * i + k)] = float(levels.output(LevelsChannel(k + 1), x));
  }
  return table;
}

std::vector<float> exposureCurvesTable(const ExposureSettings& given) {
  const ExposureSettings s = ExposureSettings::sanitized(given.exposure, given.offset, given.gamma);
  const double gain = std::exp2(s.exposure);
  std::vector<float> table(std::size_t(exposureTableEntries) * 3);
  for (int i = 0; i < exposureTableEntries; ++i) {
    const double x = double(i) / (exposureTableEntries - 1) * exposureTableDomain;
    // The floor at 0 comes before the power because a negative base with a fractional exponent
    // gives NaN, and a negative offset can produce one. Nothing is clamped above: with exposure 1,
    // offset 0 and gamma 1, input 1 becomes about 1.353.
    const double v = std::pow(std::max(s.offset + gain * srgbToLinear(x), 0.0), 1 / s.gamma);
    const float encoded = float(linearToSRGB(v));
    table[std::size_t(3 * i)] = table[std::size_t(3 * i + 1)] = table[std::size_t(3 * i + 2)] =
        encoded;
  }
  return table;
}

int adjustmentCubeCacheCount() {
  CubeCache& cache = cubeCache();
  const std::lock_guard guard(cache.lock);
  return int(cache.entries.size());
}

std::uint64_t adjustmentCubesComputed() {
  return cubeCache().computed.load(std::memory_order_relaxed);
}

void clearAdjustmentCubeCache() {
  CubeCache& cache = cubeCache();
  const std::lock_guard guard(cache.lock);
  cache.entries.clear();
}

} // namespace velmora
