/*
 * Each slider value becomes a short list of (table index, weight) pairs that interpolates between
 * the colour tables nearest to it. The builders only compute indices and weights; makeStage then
 * swaps the indices for pointers into the table bytes, stages does so for a whole chain, and
 * bakeGrid runs that chain over the colour grid. The order of the chain is the order of
 * application, so the builders fix it, and a setting of zero adds no stage. neutralWhiteBalance
 * uses the same white-balance pairs the other way round, trying many settings on one colour.
 */
#include "render/cameraraw/CameraRawStages.h"

#include <algorithm>
#include <cmath>

namespace velmora::CameraRawTables {

// Breakpoints must rise strictly, as the segment length is the divisor. With 0, 25, 50, 100 the
// value 30 gives segment 1 and fraction 0.2. A value equal to an inner breakpoint belongs to the
// segment below it: 25 gives segment 0 with fraction 1.
std::pair<int, double> bracket(double value, const std::vector<double>& breakpoints) {
  const double first = breakpoints.front(), last = breakpoints.back();
  const double v = std::isnan(value) ? first : std::clamp(value, first, last);
  const int count = int(breakpoints.size());
  int i = count - 2;
  for (int k = 0; k + 1 < count; ++k)
    if (breakpoints[std::size_t(k) + 1] >= v) {
      i = k;
      break;
    }
  const double lo = breakpoints[std::size_t(i)], hi = breakpoints[std::size_t(i) + 1];
  return {i, (v - lo) / (hi - lo)};
}

// Pairs after the eighth are dropped, so a builder must not produce more. An index outside the
// table range, such as −1, leaves the slot without a table but still stores its weight.
CameraRawStage makeStage(const std::vector<TableWeight>& pairs, const std::uint8_t* tables) {
  CameraRawStage stage;
  for (std::size_t i = 0; i < pairs.size() && i < 8; ++i) {
    const TableWeight& p = pairs[i];
    stage.weight[i] = float(p.weight);
    if (tables && p.table >= 0 && p.table < tableCount)
      stage.table[i] = tables + std::size_t(p.table) * tableBytes;
  }
  return stage;
}

namespace {

/// t clamped to 0 … top (NaN: 0), its step at most top − 1 and the rest.
std::pair<int, double> runStep(double t, int top) {
  // NaN has to go before the clamp, which would let it through to the integer conversion.
  if (std::isnan(t))
    t = 0;
  t = std::clamp(t, 0.0, double(top));
  // At the top end the step stays one below it with a fraction of 1, so callers can use step + 1
  // without leaving their run of tables.
  const int i = std::min(int(std::floor(t)), top - 1);
  return {i, t - i};
}

} // namespace

// Five tables stand for −100, −50, 0, 50 and 100. A value of 25 gives 125 / 50 = 2.5, so tables
// first + 2 and first + 3 get half each.
std::vector<TableWeight> rampPairs(int first, double value) {
  const auto [i, u] = runStep((value + 100) / 50, 4);
  return {{first + i, 1 - u}, {first + i + 1, u}};
}

std::vector<TableWeight> runOfNinePairs(int first, double value) {
  const auto [i, u] = runStep((value + 100) / 25, 8);
  return {{first + i, 1 - u}, {first + i + 1, u}};
}

// Tables 81 to 101 cover −5 to 5 in half steps. An exposure of 1.25 gives 12.5, which shares the
// weight equally between tables 93 and 94.
std::vector<TableWeight> exposurePairs(double exposure) {
  const auto [i, u] = runStep((exposure + 5) * 2, 20);
  return {{81 + i, 1 - u}, {82 + i, u}};
}

// Tables 0 to 80 form a 9 × 9 grid with temperature as the row and tint as the column, blended
// bilinearly. Temperature 50 and tint −10 give row 6 and column 3.6, so table 57 weighs 0.4, table
// 58 weighs 0.6 and the two in the next row 0.
std::vector<TableWeight> whiteBalancePairs(double temperature, double tint) {
  const auto [ia, p] = runStep((temperature + 100) / 25, 8);
  const auto [ib, q] = runStep((tint + 100) / 25, 8);
  const int k = 9 * ia + ib;
  return {{k, (1 - p) * (1 - q)}, {k + 1, (1 - p) * q}, {k + 9, p * (1 - q)}, {k + 10, p * q}};
}

// The 49 tables from first on have a brightness statistic as row and the slider amount as column.
// Statistic 117 and amount 75 lie halfway in row 2 and column 5, so first + 19, + 20, + 26 and +
// 27 weigh 0.25 each. Statistics outside 53 to 224 use the edge row.
std::vector<TableWeight> brightnessGridPairs(int first, double amount, double statistic) {
  const auto [row, r] = bracket(statistic, {53, 80, 104, 130, 160, 190, 224});
  const auto [column, c] = bracket(amount, {-100, -50, -25, 0, 25, 50, 100});
  const int k = first + 7 * row + column;
  return {{k, (1 - r) * (1 - c)}, {k + 1, (1 - r) * c}, {k + 7, r * (1 - c)}, {k + 8, r * c}};
}

// The count must match what developStagePairs puts before its shadows split, so a stage added
// there needs a term here. Temperature and tint share one stage and count once.
int stageCountBeforeShadows(const CameraRawSettings& s) {
  const CameraRawCalibrationSettings& c = s.calibration;
  int count = 0;
  for (double v :
       {c.redHue, c.redSaturation, c.greenHue, c.greenSaturation, c.blueHue, c.blueSaturation})
    count += v != 0;
  count += s.exposure != 0;
  count += s.temperature != 0 || s.tint != 0;
  count += s.contrast != 0;
  count += s.highlights != 0;
  return count;
}

std::vector<std::vector<TableWeight>> developStagePairs(const CameraRawSettings& s,
                                                        std::optional<bool> afterShadows,
                                                        const Brightness& brightness) {
  std::vector<std::vector<TableWeight>> list;
  const CameraRawCalibrationSettings& c = s.calibration;
  // The order matches the table layout: each entry owns five tables, from 405 for red hue to 430
  // for blue saturation.
  const double calibration[6] = {c.redHue,          c.redSaturation, c.greenHue,
                                 c.greenSaturation, c.blueHue,       c.blueSaturation};
  for (int k = 0; k < 6; ++k)
    if (calibration[k] != 0)
      list.push_back(rampPairs(405 + 5 * k, calibration[k]));
  if (s.exposure != 0)
    list.push_back(exposurePairs(s.exposure));
  if (s.temperature != 0 || s.tint != 0)
    list.push_back(whiteBalancePairs(s.temperature, s.tint));
  if (s.contrast != 0)
    list.push_back(brightnessGridPairs(138, s.contrast, brightness.brightest));
  if (s.highlights != 0)
    list.push_back(brightnessGridPairs(187, s.highlights, brightness.logBrightest));
  // Everything pushed so far belongs before the shadows step, so moving a stage across this line
  // changes which half it is returned in.
  const std::size_t before = list.size();
  if (s.whites != 0)
    list.push_back(runOfNinePairs(102, s.whites));
  if (s.blacks != 0)
    list.push_back(runOfNinePairs(111, s.blacks));
  if (s.saturation != 0)
    list.push_back(runOfNinePairs(120, s.saturation));
  if (s.vibrance != 0)
    list.push_back(runOfNinePairs(129, s.vibrance));
  // When the regions are not stages, masterCurveTable bends the tone curve by them instead; the
  // shared test keeps them from being applied twice.
  if (s.curve.regionsAsStages()) {
    const double regions[4] = {s.curve.shadows, s.curve.darks, s.curve.lights, s.curve.highlights};
    for (int k = 0; k < 4; ++k)
      if (regions[k] != 0)
        list.push_back(rampPairs(435 + 5 * k, regions[k]));
  }
  if (!afterShadows)
    return list;
  if (*afterShadows)
    return {list.begin() + std::ptrdiff_t(before), list.end()};
  list.resize(before);
  return list;
}

// Luminance stages come first, then saturation, then hue, each with eight bands of five tables.
// Saturation of band 2 starts at 285 + 5 × 10 = 335. A list shorter than eight simply yields fewer
// stages.
std::vector<std::vector<TableWeight>> mixerStagePairs(const std::vector<double>& hue,
                                                      const std::vector<double>& saturation,
                                                      const std::vector<double>& luminance) {
  std::vector<std::vector<TableWeight>> list;
  const std::vector<double>* groups[3] = {&luminance, &saturation, &hue};
  for (int g = 0; g < 3; ++g)
    for (std::size_t j = 0; j < 8 && j < groups[g]->size(); ++j)
      if (const double v = (*groups[g])[j]; v != 0)
        list.push_back(rampPairs(285 + 5 * (8 * g + int(j)), v));
  return list;
}

// The luminance stages come first, from tables 743 to 762, then one stage for each wheel whose
// weighted saturation is above zero.
std::vector<std::vector<TableWeight>> gradingStagePairs(const CameraRawGradingSettings& g) {
  std::vector<std::vector<TableWeight>> list;
  const CameraRawGradeWheel* luminanceOrder[4] = {&g.shadows, &g.midtones, &g.highlights,
                                                  &g.global};
  for (int k = 0; k < 4; ++k)
    if (luminanceOrder[k]->luminance != 0)
      list.push_back(rampPairs(743 + 5 * k, luminanceOrder[k]->luminance));
  const double b = g.balance / 100;
  // Balance moves strength between highlights and shadows: −50 gives weights 0.3 and 1.6, +50
  // gives 2 and 0.3. At either extreme the weaker side falls below zero, is held at 0, and its
  // stage is dropped.
  const double highlightWeight = std::max(0.0, 1 + (b < 0 ? 1.4 * b : 2 * b));
  const double shadowWeight = std::max(0.0, 1 - (b < 0 ? 1.2 * b : 1.4 * b));
  const auto [level, t] = bracket(g.blending, {0, 50, 100});
  struct Wheel {
    const CameraRawGradeWheel* wheel;
    int index; // 0 shadows, 1 highlights, 2 midtones, 3 global
    double weight;
  };
  const Wheel order[4] = {{&g.global, 3, 1},
                          {&g.midtones, 2, 1},
                          {&g.highlights, 1, highlightWeight},
                          {&g.shadows, 0, shadowWeight}};
  for (const Wheel& w : order) {
    const double m = w.weight * w.wheel->saturation;
    if (!(m > 0))
      continue;
    const double h = std::fmod(w.wheel->hue, 360.0) / 30;
    const int sector = int(std::floor(h)) % 12;
    const int next = (sector + 1) % 12;
    const double e = h - std::floor(h);
    // The weighted saturation can exceed 100, and bracket then holds it at 100.
    const auto [S, s] = bracket(m, {0, 25, 50, 100});
    std::vector<std::pair<int, double>> levels;
    // Midtones and global have tables for the middle blending level only, so blending does not
    // affect them; shadows and highlights mix two levels.
    if (w.index >= 2)
      levels = {{1, 1.0}};
    else
      levels = {{level, 1 - t}, {level + 1, t}};
    std::vector<TableWeight> pairs;
    for (const auto& [L, x] : levels) {
      // A wheel owns 36 tables per level: twelve hues 30 degrees apart, with three saturations
      // each. Levels 0 and 2 hold two wheels and level 1 holds four, which gives the starts 455,
      // 527 and 671.
      const int first = (L == 0 ? 455 : L == 1 ? 527 : 671) + 36 * w.index;
      for (const auto& [sigma, y] : {std::pair{sector, 1 - e}, std::pair{next, e}}) {
        // The lower end of segment 0 is zero saturation, which has no table, so the slot stays
        // empty. Two levels, two hues and two saturations make eight pairs, exactly what makeStage
        // accepts.
        pairs.push_back({S == 0 ? -1 : first + 3 * sigma + S - 1, x * y * (1 - s)});
        pairs.push_back({first + 3 * sigma + S, x * y * s});
      }
    }
    list.push_back(std::move(pairs));
  }
  return list;
}

// The stages point into memory that tables() keeps for the whole run, so they may outlive this
// call.
std::vector<CameraRawStage> stages(const std::vector<std::vector<TableWeight>>& pairs) {
  const std::uint8_t* shipped = tables();
  std::vector<CameraRawStage> result;
  result.reserve(pairs.size());
  for (const auto& p : pairs)
    result.push_back(makeStage(p, shipped));
  return result;
}

// An empty chain gives no grid rather than an identity one; bakeColorAdjustments makes the
// identity grid itself when it gets none.
std::optional<ColorGrid> bakeGrid(const std::vector<CameraRawStage>& list) {
  if (list.empty() || !tables())
    return std::nullopt;
  ColorGrid grid(gridFloats, 0.0f);
  bakeColorCube(grid.data(), gridSize, list.data(), int(list.size()), latticeSize);
  return grid;
}

// The search minimises the gap between the largest and smallest channel. It tries 21 × 21 settings
// 10 apart, then 11 × 11 settings 2 apart and 9 × 9 settings 0.5 apart, each pass around the best
// so far.
std::optional<std::pair<double, double>> neutralWhiteBalance(double red, double green, double blue,
                                                             const std::uint8_t* given) {
  const std::uint8_t* source = given ? given : tables();
  if (!source || !(std::min({red, green, blue}) > 0.0001))
    return std::nullopt;
  const auto spread = [&](double t, double n) {
    // The stage writes its result over the colour, so each trial starts from a fresh copy.
    double colour[3] = {red, green, blue};
    applyCameraRawStage(makeStage(whiteBalancePairs(t, n), source), latticeSize, colour);
    return std::max({colour[0], colour[1], colour[2]}) -
           std::min({colour[0], colour[1], colour[2]});
  };
  double best = spread(0, 0);
  double t0 = 0, n0 = 0;
  const double passes[3][2] = {{10, 100}, {2, 10}, {0.5, 2}};
  for (const auto& pass : passes) {
    const double step = pass[0], half = pass[1];
    // The centre is copied because t0 and n0 move while the pass is still running.
    const double ct = t0, cn = n0;
    const int count = int(std::lround(2 * half / step));
    for (int i = 0; i <= count; ++i) {
      const double t = ct - half + step * i;
      if (std::fabs(t) > 100)
        continue;
      for (int j = 0; j <= count; ++j) {
        const double n = cn - half + step * j;
        if (std::fabs(n) > 100)
          continue;
        const double s = spread(t, n);
        // The strict comparison keeps the earlier of two equal results, so 0, 0 stays unless
        // another setting is really better.
        if (s < best) {
          best = s;
          t0 = t;
          n0 = n;
        }
      }
    }
  }
  return std::pair{t0, n0};
}

} // namespace velmora::CameraRawTables
