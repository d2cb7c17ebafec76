/*
 * Tone curves are sampled into 256-entry tables and baked into the colour grid, followed by the
 * mixer and then the grading. The region sliders act either here, through the master table, or as
 * colour-table stages, as regionsAsStages decides. The band weights and hueOfRGB are separate
 * helpers that work in degrees.
 */
#include "render/cameraraw/CameraRawToneCurve.h"

#include "platform/Localization.h"

#include <algorithm>
#include <cmath>

namespace velmora {

// The shared evaluator works on a 0 to 255 scale, so points and position are scaled up and the
// result back down.
double evaluateUnitCurve(const Curve& points, double x) {
  if (points.size() < 2)
    return x;
  std::vector<Curve> curves(1);
  for (const CurvePoint& p : points)
    curves[0].push_back({p.x * 255, p.y * 255});
  return CurvesSettings::evaluate(curves, 0, x * 255) / 255;
}

// Shadows and darks use a negated exponent because they bend the distance from black, whereas
// lights and highlights bend the distance from white; a positive slider therefore brightens in all
// four. Shadows at 100 give an exponent of about 0.316, so with a split at 25 the tone 0.125 rises
// to about 0.2 before the darks step.
double parametricCurveValue(double x, const CameraRawCurveSettings& c) {
  if (c.shadows == 0 && c.darks == 0 && c.lights == 0 && c.highlights == 0)
    return x;
  const double pS = std::exp2(-c.shadows / 100 * 1.66), pD = std::exp2(-c.darks / 100 * 1.66);
  const double pL = std::exp2(c.lights / 100 * 1.66), pH = std::exp2(c.highlights / 100 * 1.66);
  const double s1 = c.shadowSplit / 100, s2 = c.darkSplit / 100, s3 = c.lightSplit / 100;
  Curve points;
  for (int i = 0; i <= 32; ++i) {
    const double h = i / 32.0;
    double y;
    // The outer regions bend first. A tone at its split maps to itself, so the pieces join, and
    // the tests on s1 and s3 avoid dividing by zero.
    if (s1 > 0 && h < s1)
      y = s1 * std::pow(h / s1, pS);
    else if (s3 < 1 && h > s3)
      y = 1 - (1 - s3) * std::pow((1 - h) / (1 - s3), pH);
    else
      y = h;
    // Darks and lights act on the already bent value, not on h, and meet at the middle split,
    // which stays fixed.
    if (s2 > 0 && y < s2)
      y = s2 * std::pow(y / s2, pD);
    else if (y > s2 && s2 < 1)
      y = 1 - (1 - s2) * std::pow((1 - y) / (1 - s2), pL);
    points.push_back({h, y});
  }
  return evaluateUnitCurve(points, x);
}

// The regions are applied before the point curve, and only if developStagePairs does not add them
// as stages.
CurveTable masterCurveTable(const CameraRawCurveSettings& curve) {
  const bool regions = !curve.regionsAsStages() && (curve.shadows != 0 || curve.darks != 0 ||
                                                    curve.lights != 0 || curve.highlights != 0);
  CurveTable table{};
  for (int i = 0; i < 256; ++i) {
    double x = i / 255.0;
    if (regions)
      x = parametricCurveValue(x, curve);
    table[std::size_t(i)] = float(evaluateUnitCurve(curve.rgb, x));
  }
  return table;
}

CurveTable pointCurveTable(const Curve& points) {
  CurveTable table{};
  for (int i = 0; i < 256; ++i)
    table[std::size_t(i)] = float(evaluateUnitCurve(points, i / 255.0));
  return table;
}

std::optional<CameraRawTables::ColorGrid>
bakeColorAdjustments(std::optional<CameraRawTables::ColorGrid> grid,
                     const CameraRawSettings& settings) {
  using namespace CameraRawTables;
  if (!grid) {
    if (!tables())
      return std::nullopt;
    grid = ColorGrid(gridFloats, 0.0f);
    // Baking with no stages fills the grid with the identity.
    bakeColorCube(grid->data(), gridSize, nullptr, 0, latticeSize);
  }
  const CameraRawCurveSettings curve = settings.curve.sanitized();
  if (curve.isAdjusted()) {
    const CurveTable master = masterCurveTable(curve), red = pointCurveTable(curve.red),
                     green = pointCurveTable(curve.green), blue = pointCurveTable(curve.blue);
    applyCurvesToColorCube(grid->data(), gridSize, master.data(), red.data(), green.data(),
                           blue.data());
  }
  const CameraRawMixerSettings mixer = settings.mixer.sanitized();
  std::vector<std::vector<TableWeight>> pairs =
      mixerStagePairs(mixer.hue, mixer.saturation, mixer.luminance);
  const auto grading = gradingStagePairs(settings.grading.sanitized());
  // Grading follows the mixer in one list, so it sees colours the mixer has already changed.
  pairs.insert(pairs.end(), grading.begin(), grading.end());
  const std::vector<CameraRawStage> list = stages(pairs);
  remapColorCube(grid->data(), gridSize, list.data(), int(list.size()), latticeSize);
  return grid;
}

// The weights are not normalised: hue 45 gives 0.625 to both the 30 and 60 bands, but hue 150 only
// 0.25 to the 120 and 180 bands.
std::array<double, 8> mixerBandWeights(double hue) {
  const auto& centres = cameraRawMixerBandHues;
  std::array<double, 8> weights{};
  for (std::size_t i = 0; i < 8; ++i) {
    double d = std::fabs(hue - centres[i]);
    // Distance goes the short way round the circle, so hue 350 is 10 from the band at 0 and weighs
    // 0.75.
    if (d > 180)
      d = 360 - d;
    weights[i] = std::max(0.0, 1 - d / 40);
  }
  return weights;
}

// The order must match cameraRawMixerBandHues. The names are localized once, on the first call.
const QStringList& cameraRawMixerBandNames() {
  static const QStringList names{localized("Reds"),    localized("Oranges"), localized("Yellows"),
                                 localized("Greens"),  localized("Aquas"),   localized("Blues"),
                                 localized("Purples"), localized("Magentas")};
  return names;
}

// The largest channel picks the sector, red winning ties, then green. For 0.2, 0.4, 1.0 the result
// is (−0.25 + 4) × 60 = 225.
double hueOfRGB(double r, double g, double b) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double d = mx - mn;
  if (d <= 0.000001)
    return 0;
  double h;
  if (r == mx)
    h = (g - b) / d;
  else if (g == mx)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  h *= 60;
  // Only a red maximum with more blue than green goes negative: 1, 0, 0.5 gives −30, returned as
  // 330.
  return h < 0 ? h + 360 : h;
}

} // namespace velmora
