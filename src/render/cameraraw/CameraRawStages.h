// CameraRawStages: develop settings turned into chains of weighted colour
// tables, baked into a 33-point colour grid, and the white-balance search.
#pragma once

#include "kernels/develop/ColorCubeKernels.h"
#include "model/cameraraw/CameraRawSettings.h"
#include "render/cameraraw/CameraRawTables.h"

#include <optional>
#include <utility>
#include <vector>

namespace velmora::CameraRawTables {

/// The grid of the develop render: 33³ points of three floats.
inline constexpr int gridSize = 33;
inline constexpr std::size_t gridFloats = 33 * 33 * 33 * 3;
using ColorGrid = std::vector<float>;

/// One (table index, weight) pair of a stage; index −1 is an empty slot.
struct TableWeight {
  int table = -1;
  double weight = 0;
};

/// The segment of sorted `breakpoints` (two or more) holding `value`
/// (clamped into them; NaN as the first) and the fraction along it.
std::pair<int, double> bracket(double value, const std::vector<double>& breakpoints);

/// The first eight pairs as a stage over `tables` (null: every slot empty,
/// keeping its weight); weights rounded to single precision.
CameraRawStage makeStage(const std::vector<TableWeight>& pairs, const std::uint8_t* tables);

/// The pairs of the stage builders (tests read them).
std::vector<TableWeight> rampPairs(int first, double value);
std::vector<TableWeight> runOfNinePairs(int first, double value);
std::vector<TableWeight> exposurePairs(double exposure);
std::vector<TableWeight> whiteBalancePairs(double temperature, double tint);
std::vector<TableWeight> brightnessGridPairs(int first, double amount, double statistic);

/// The develop stages of `settings` (sanitised): all (`afterShadows`
/// none), the part before the shadows step (false) or after it (true).
std::vector<std::vector<TableWeight>> developStagePairs(const CameraRawSettings& settings,
                                                        std::optional<bool> afterShadows,
                                                        const Brightness& brightness);
int stageCountBeforeShadows(const CameraRawSettings& settings);
std::vector<std::vector<TableWeight>> mixerStagePairs(const std::vector<double>& hue,
                                                      const std::vector<double>& saturation,
                                                      const std::vector<double>& luminance);
std::vector<std::vector<TableWeight>> gradingStagePairs(const CameraRawGradingSettings& grading);

/// Stage lists over the shipped tables.
std::vector<CameraRawStage> stages(const std::vector<std::vector<TableWeight>>& pairs);

/// The grid of `stages` applied in order to each lattice colour; none for
/// an empty list or without the shipped tables.
std::optional<ColorGrid> bakeGrid(const std::vector<CameraRawStage>& stages);

/// The temperature and tint that make the sRGB-encoded colour neutral
/// through the white-balance stage, searched in three passes; none without
/// the tables or when a channel is not above 0.0001. `tables` defaults to
/// the shipped ones.
std::optional<std::pair<double, double>> neutralWhiteBalance(double red, double green, double blue,
                                                             const std::uint8_t* tables = nullptr);

} // namespace velmora::CameraRawTables
