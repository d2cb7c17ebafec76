// CameraRawToneCurve: the develop filter's tone curve as tables, the baking
// of curves, mixer and grading into the colour grid, and the mixer bands.
#pragma once

#include "model/cameraraw/CameraRawSettings.h"
#include "render/cameraraw/CameraRawStages.h"

#include <QStringList>

#include <array>
#include <optional>

namespace velmora {

using CurveTable = std::array<float, 256>;

/// The parametric curve of `curve` (sanitised) at tone x (0 … 1): x itself
/// when every region is 0, else 33 control points bent by the region
/// exponents, evaluated as a unit curve.
double parametricCurveValue(double x, const CameraRawCurveSettings& curve);
/// A unit point curve at x through the shared curve evaluator (points × 255);
/// x itself with fewer than two points.
double evaluateUnitCurve(const Curve& points, double x);
/// The master table: the parametric curve (only when its regions are not
/// colour-table stages) followed by the rgb point curve.
CurveTable masterCurveTable(const CameraRawCurveSettings& curve);
CurveTable pointCurveTable(const Curve& points);
/// Curves, mixer bands and grading baked into `grid` (an identity grid is
/// made when none is given; none without the shipped tables).
std::optional<CameraRawTables::ColorGrid>
bakeColorAdjustments(std::optional<CameraRawTables::ColorGrid> grid,
                     const CameraRawSettings& settings);

/// The weight of each of the eight mixer bands for a hue in degrees:
/// max(0, 1 − distance / 40).
std::array<double, 8> mixerBandWeights(double hue);
/// The centre hues of the eight mixer bands, in degrees.
inline constexpr std::array<double, 8> cameraRawMixerBandHues = {0,   30,  60,  120,
                                                                 180, 240, 270, 300};
/// "Reds", "Oranges", "Yellows", "Greens", "Aquas", "Blues", "Purples",
/// "Magentas", localized.
const QStringList& cameraRawMixerBandNames();
/// The hue of an RGB colour in degrees, 0 for a grey (spread ≤ 0.000001).
double hueOfRGB(double red, double green, double blue);

} // namespace velmora
