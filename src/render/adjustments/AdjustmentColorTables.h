// AdjustmentColorTables: the colour cube, Levels table and Exposure table through which the
// adjustment layer stage applies the colour adjustments, and the shared cache of cubes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

struct CurvesSettings;
struct ExposureSettings;
struct LayerAdjustment;
struct LevelsSettings;

/// Entries an axis of an adjustment's colour cube.
inline constexpr int adjustmentCubeDimension = 33;
/// Floats of one cube: 33³ entries of red, green, blue and alpha (1), red
/// index fastest, then green, then blue.
inline constexpr std::size_t adjustmentCubeFloats = std::size_t(33) * 33 * 33 * 4;
/// The most cubes the shared cache keeps, and the bytes they take.
inline constexpr int adjustmentCubeCacheEntries = 16;
inline constexpr std::size_t adjustmentCubeCacheBytes =
    std::size_t(adjustmentCubeCacheEntries) * adjustmentCubeFloats * sizeof(float);

using AdjustmentCube = std::vector<float>;

/// The cube through which deep pixels take a gradient map, black & white or
/// colour balance: the lattice of 33³ colours (row b of a 1089 × 33 bitmap,
/// column g × 33 + r holding round(k × 255 / 32) per channel) run through
/// applyColorAdjustment and read back as byte / 255. Null for every other
/// kind (curves, exposure, levels and invert have exact tables of their
/// own) and for settings that are refused. Served from a process-wide cache keyed by adjustment
/// equality (newest first, at most adjustmentCubeCacheEntries; a hit is not
/// moved); the lattice is rendered outside the lock, so two threads may build
/// the same cube and the later one replaces the earlier. Any thread.
std::shared_ptr<const AdjustmentCube> adjustmentCubeData(const LayerAdjustment& adjustment);

/// The cube of an hsv adjustment: the cube of its effective Hue/Saturation
/// settings, from their own cache of eight. Null for other kinds, for stored
/// settings out of their valid ranges, and for the
/// identity (which changes nothing). Any thread.
std::shared_ptr<const AdjustmentCube> hueSaturationCubeData(const LayerAdjustment& adjustment);

/// The Curves table for deep pixels: 256 entries of red, green, blue
/// (interleaved) over inputs 0 … 1, entry L of a channel being entry L of
/// that channel in curvesChannelTables. Empty for settings that are not
/// valid.
std::vector<float> curvesTable(const CurvesSettings& curves);

/// The Levels table: 1024 entries of red, green, blue (interleaved) over
/// inputs 0 … 1, each channel through its own clamped range and then the
/// master range.
std::vector<float> levelsCurvesTable(const LevelsSettings& levels);

/// Entries of the exposure table and the largest input it covers.
inline constexpr int exposureTableEntries = 8192;
inline constexpr float exposureTableDomain = 16;

/// The Exposure table for extended-range pixels: 8192 equal triples over
/// inputs 0 … 16 of the sanitised settings, in linear light.
std::vector<float> exposureCurvesTable(const ExposureSettings& settings);

/// Tests only: the cubes the cache holds, how many lattices were rendered
/// since the process started, and emptying the cache.
int adjustmentCubeCacheCount();
std::uint64_t adjustmentCubesComputed();
void clearAdjustmentCubeCache();

} // namespace velmora
