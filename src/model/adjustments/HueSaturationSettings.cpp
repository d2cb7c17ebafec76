/*
 * Blends hue, saturation and lightness shifts, set for the whole image and for bands of the hue
 * circle, into new colours, and stores those settings as JSON. A colour's path starts at
 * adjustment, which sums the ranges' shifts at one hue; hueSaturationTable samples that at whole
 * degrees, and adjustHueSaturation applies a sample to one colour. makeColorCube runs this over a
 * lattice, and colorCube shares the result between callers. Band arithmetic goes through wrapped,
 * so a band may cross 0 degrees. The shared state is the cube cache, guarded by its own lock.
 */
#include "model/adjustments/HueSaturationSettings.h"

#include "model/adjustments/LayerAdjustment.h"
#include "platform/JsonCoding.h"
#include "platform/Localization.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <utility>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// The stored titles, which are also the titles the interface shows.
constexpr std::array<const char*, colorRangeCount> rangeTitles{
    VELMORA_TR_NOOP("Master"),  VELMORA_TR_NOOP("Reds"),  VELMORA_TR_NOOP("Yellows"),
    VELMORA_TR_NOOP("Greens"),  VELMORA_TR_NOOP("Cyans"), VELMORA_TR_NOOP("Blues"),
    VELMORA_TR_NOOP("Magentas")};

// 33 lattice points span 32 steps, so makeColorCube divides by 32; the two numbers must change
// together. One cube is 33 × 33 × 33 × 4 = 143748 floats.
constexpr int cubeDimension = 33;
constexpr int cubeCacheEntries = 8;

/// `x` reduced into 0 ≤ m < 360.
double wrapped(double x) {
  // fmod keeps the sign of its dividend: −45 stays −45 and needs the added 360 to become 315. A
  // full turn reduces to 0, which is why the master band, 0 to 360, measures as having no width.
  const double r = std::fmod(x, 360.0);
  return r < 0 ? r + 360 : r;
}

// The list may be touched only while the lock is held. Cubes are held by shared pointer, so one
// dropped from the list lives on for callers still using it.
struct CubeCache {
  std::mutex lock;
  /// Newest first.
  std::list<std::pair<HueSaturationSettings, std::shared_ptr<const std::vector<float>>>> entries;
};

CubeCache& cubeCache() {
  static CubeCache* cache = new CubeCache; // never destroyed: renders may run until exit
  return *cache;
}

} // namespace

// Builds the colour from its chroma c, the middle channel x and the offset m that brings it to the
// wanted lightness. Hue 90, saturation 1, lightness 0.5 gives c = 1, sector 1.5, x = 0.5 and m =
// 0, so case 1 yields (0.5, 1, 0).
std::array<double, 3> hslToRGB(double h, double s, double l) {
  if (!(s > 0))
    return {l, l, l};
  const double c = (1 - std::abs(2 * l - 1)) * s;
  const double sector = h / 60;
  const double x = c * (1 - std::abs((sector - 2 * std::trunc(sector / 2)) - 1));
  const double m = l - c / 2;
  std::array<double, 3> rgb;
  switch (int(std::trunc(sector))) {
  case 0:
    rgb = {c, x, 0};
    break;
  case 1:
    rgb = {x, c, 0};
    break;
  case 2:
    rgb = {0, c, x};
    break;
  case 3:
    rgb = {0, x, c};
    break;
  case 4:
    rgb = {x, 0, c};
    break;
  // Takes sector 5 and also hue 360, where the sector is 6: x is then 0 and the result is the same
  // red as for hue 0.
  default:
    rgb = {c, 0, x};
    break;
  }
  for (double& v : rgb)
    v = std::clamp(v + m, 0.0, 1.0);
  return rgb;
}

namespace {

// The map iterates in enum order, so equal settings give arrays in the same order. Ranges without
// an entry are left out, not written as zeros.
QJsonArray pairsToJson(const auto& dictionary, const auto& encode) {
  QJsonArray list;
  for (const auto& [range, value] : dictionary) {
    list.append(colorRangeTitle(range));
    list.append(encode(value));
  }
  return list;
}

template <typename Value, typename Decode>
std::map<ColorRange, Value> pairsFromJson(const QJsonArray& list, QLatin1StringView key,
                                          const Decode& decode) {
  // An even length guarantees that the element at i + 1 exists for each title read in the loop.
  if (list.size() % 2 != 0)
    throw DecodingError("Hue/Saturation dictionary ends with a key without its value");
  std::map<ColorRange, Value> dictionary;
  for (qsizetype i = 0; i < list.size(); i += 2) {
    if (!list[i].isString())
      throw DecodingError("Hue/Saturation dictionary key is not a range title");
    const std::optional<ColorRange> range = colorRangeFromTitle(list[i].toString());
    if (!range)
      throw DecodingError("Hue/Saturation range is not one of its titles");
    dictionary[*range] = decode(objectElement(list, i + 1, key));
  }
  return dictionary;
}

} // namespace

QString colorRangeTitle(ColorRange range) {
  // The enum value is the index, so rangeTitles must keep the order of ColorRange. The text is
  // untranslated because toJson stores it.
  return QString::fromLatin1(rangeTitles[std::size_t(range)]);
}

std::optional<ColorRange> colorRangeFromTitle(const QString& title) {
  for (std::size_t i = 0; i < rangeTitles.size(); ++i)
    if (title == QLatin1StringView(rangeTitles[i]))
      return ColorRange(i);
  return std::nullopt;
}

HueBand HueBand::builtIn(ColorRange range) {
  if (range == ColorRange::master)
    return {0, 0, 360, 360};
  // Each hue range is centred on a multiple of 60 degrees, with a 30-degree
  // core and 30 degrees of falloff each side.
  const double centre = 60.0 * (int(range) - 1);
  // Reds have centre 0 and become 315, 345, 15, 45; yellows have centre 60 and become 15, 45, 75,
  // 105. Neighbouring falloffs overlap exactly, so at hue 30 both weigh 0.5 and the six weights
  // add up to 1.
  return {wrapped(centre - 45), wrapped(centre - 15), wrapped(centre + 15), wrapped(centre + 45)};
}

// Measures each angle as a distance from falloffStart, so crossing 0 needs no special case. For
// the built-in reds at hue 30, total is 90, p is 75 and core is 60, giving (90 − 75) / (90 − 60) =
// 0.5.
double HueBand::weight(double hue) const {
  const double total = wrapped(falloffEnd - falloffStart);
  if (!(total > 0))
    return 1;
  const double p = wrapped(hue - falloffStart);
  if (p > total)
    return 0;
  // A band without a leading falloff has left = 0; p is then not below it, so the division by zero
  // is not reached.
  const double left = wrapped(rangeStart - falloffStart);
  if (p < left)
    return p / left;
  const double core = wrapped(rangeEnd - falloffStart);
  // The second test covers a band without a trailing falloff, whose weight stays 1 up to its end;
  // it also keeps the division below from having a zero divisor.
  if (p <= core || !(total - core > 0))
    return 1;
  return (total - p) / (total - core);
}

// Reads the three widths first, then lays them out again from the new start. Built-in reds centred
// on 100 become 55, 85, 115, 145.
HueBand HueBand::centered(double hue) const {
  const double core = wrapped(rangeEnd - rangeStart);
  const double left = wrapped(rangeStart - falloffStart);
  const double right = wrapped(falloffEnd - rangeEnd);
  const double start = wrapped(hue - core / 2);
  return {wrapped(start - left), start, wrapped(start + core), wrapped(start + core + right)};
}

void HueBand::include(double hue) {
  if (weight(hue) >= 1)
    return;
  const double below = wrapped(rangeStart - hue);
  const double above = wrapped(hue - rangeEnd);
  if (below <= above) {
    falloffStart = hue - wrapped(rangeStart - falloffStart);
    rangeStart = hue;
  } else {
    // The outer angle is set first because its falloff width is measured from the old rangeEnd.
    // For the built-in reds and hue 60, above is 45 and below is 285, so rangeEnd becomes 60 and
    // falloffEnd 90.
    falloffEnd = hue + wrapped(falloffEnd - rangeEnd);
    rangeEnd = hue;
  }
  normalize();
}

void HueBand::exclude(double hue) {
  if (!(weight(hue) > 0))
    return;
  const double fromStart = wrapped(hue - falloffStart);
  const double toEnd = wrapped(falloffEnd - hue);
  if (fromStart <= toEnd) {
    const double left = wrapped(rangeStart - falloffStart);
    falloffStart = hue + 1;
    rangeStart = hue + 1 + left;
  } else {
    // The width must be read before either angle changes. Excluding hue 30 from the built-in reds
    // gives rangeEnd = 30 − 1 − 30 = −1 and falloffEnd = 29; normalize then turns −1 into 359.
    const double right = wrapped(falloffEnd - rangeEnd);
    rangeEnd = hue - 1 - right;
    falloffEnd = hue - 1;
  }
  normalize();
}

void HueBand::normalize() {
  falloffStart = wrapped(falloffStart);
  rangeStart = wrapped(rangeStart);
  rangeEnd = wrapped(rangeEnd);
  falloffEnd = wrapped(falloffEnd);
  // Differences are taken modulo 360, so a band widened to a full turn would measure as 0 and
  // weigh 1 at all hues. The cap keeps it clear of that.
  if (wrapped(falloffEnd - falloffStart) > 350)
    falloffEnd = wrapped(falloffStart + 350);
}

double HueBand::edge(HueBandEdge which) const {
  switch (which) {
  case HueBandEdge::falloffStart:
    return falloffStart;
  case HueBandEdge::rangeStart:
    return rangeStart;
  case HueBandEdge::rangeEnd:
    return rangeEnd;
  case HueBandEdge::falloffEnd:
    break;
  }
  return falloffEnd;
}

bool HueBand::setEdge(HueBandEdge which, double angle) {
  if (!std::isfinite(angle))
    return false;
  // The change is tried on a copy, so a refused angle leaves the band as it was.
  HueBand candidate = *this;
  // The inner fmod may be negative, hence the added turn and the second fmod: −30 becomes 330, and
  // 370 becomes 10.
  const double a = std::fmod(std::fmod(angle, 360.0) + 360, 360.0);
  switch (which) {
  case HueBandEdge::falloffStart:
    candidate.falloffStart = a;
    break;
  case HueBandEdge::rangeStart:
    candidate.rangeStart = a;
    break;
  case HueBandEdge::rangeEnd:
    candidate.rangeEnd = a;
    break;
  case HueBandEdge::falloffEnd:
    candidate.falloffEnd = a;
    break;
  }
  const double total = wrapped(candidate.falloffEnd - candidate.falloffStart);
  const double start = wrapped(candidate.rangeStart - candidate.falloffStart);
  const double end = wrapped(candidate.rangeEnd - candidate.falloffStart);
  // Moving rangeStart of the built-in reds to 20 gives start = 65 against end = 60, so the move is
  // refused.
  if (!(total > 1 && total <= 350 && start <= end && end <= total))
    return false;
  *this = candidate;
  return true;
}

HueSaturationSettings HueSaturationSettings::neutral() {
  HueSaturationSettings settings;
  // Equality sees map entries, so the explicit zero entry and the seven explicit bands are part of
  // what makes two neutral values equal.
  settings.adjustments[ColorRange::master] = {};
  for (int i = 0; i < colorRangeCount; ++i)
    settings.bands[ColorRange(i)] = HueBand::builtIn(ColorRange(i));
  return settings;
}

HueSaturationSettings HueSaturationSettings::colorizeDefault() {
  HueSaturationSettings settings = neutral();
  settings.colorize = true;
  settings.adjustments[ColorRange::master] = {0, 25, 0};
  return settings;
}

RangeAdjustment HueSaturationSettings::rangeAdjustment() const {
  // Looks up with find because operator[] would insert an entry, and reading must not change what
  // equality and toJson see.
  const auto found = adjustments.find(range);
  return found != adjustments.end() ? found->second : RangeAdjustment{};
}

HueBand HueSaturationSettings::band(ColorRange which) const {
  const auto found = bands.find(which);
  return found != bands.end() ? found->second : HueBand::builtIn(which);
}

// Bands, the edited range and invertRange do not count, since without a non-zero shift they have
// nothing to weigh. No entries at all is also an identity.
bool HueSaturationSettings::isIdentity() const {
  return !colorize && std::all_of(adjustments.cbegin(), adjustments.cend(),
                                  [](const auto& entry) { return entry.second.isZero(); });
}

bool HueSaturationSettings::isValid() const {
  const auto within = [](double v, double limit) {
    return std::isfinite(v) && std::abs(v) <= limit;
  };
  for (const auto& [range, shift] : adjustments)
    if (!within(shift.hue, 360) || !within(shift.saturation, 100) || !within(shift.lightness, 100))
      return false;
  for (const auto& [range, b] : bands)
    if (!std::isfinite(b.falloffStart) || !std::isfinite(b.rangeStart) ||
        !std::isfinite(b.rangeEnd) || !std::isfinite(b.falloffEnd))
      return false;
  return true;
}

RangeAdjustment HueSaturationSettings::adjustment(double hue) const {
  RangeAdjustment sum;
  for (const auto& [which, shift] : adjustments) {
    if (shift.isZero())
      continue;
    double weight = 1;
    if (which != ColorRange::master) {
      // Master is handled outside this block, so inverting has no effect while master is the
      // edited range.
      const bool inverted = invertRange && which == range;
      const HueBand b = band(which);
      const double total = wrapped(b.falloffEnd - b.falloffStart);
      if (!(total > 0))
        weight = inverted ? 0 : 1;
      else if (wrapped(hue - b.falloffStart) > total)
        weight = inverted ? 1 : 0;
      else
        weight = inverted ? 1 - b.weight(hue) : b.weight(hue);
    }
    // The sum is not limited. Master saturation 80 plus reds 80 gives 160 in the reds' core;
    // adjustHueSaturation deals with totals beyond ±100.
    if (weight > 0) {
      sum.hue += shift.hue * weight;
      sum.saturation += shift.saturation * weight;
      sum.lightness += shift.lightness * weight;
    }
  }
  return sum;
}

double HueSaturationSettings::mappedHue(double hue) const {
  return wrapped(hue + adjustment(hue).hue);
}

std::vector<RangeAdjustment> hueSaturationTable(const HueSaturationSettings& settings) {
  // 361 entries rather than 360, because a hue such as 359.6 rounds to index 360.
  std::vector<RangeAdjustment> table(361);
  for (int h = 0; h <= 360; ++h)
    table[std::size_t(h)] = settings.adjustment(h);
  return table;
}

std::array<double, 3> adjustHueSaturation(const HueSaturationSettings& settings,
                                          const std::vector<RangeAdjustment>& table,
                                          std::array<double, 3> rgb) {
  const auto [r, g, b] = rgb;
  const double high = std::max({r, g, b});
  const double low = std::min({r, g, b});
  const double lightness = (high + low) / 2;
  const double d = high - low;
  double hue = 0, saturation = 0;
  // A grey has no hue to compute and d would be a zero divisor; it keeps hue 0 and saturation 0.
  // For (0.8, 0.4, 0.2), d is 0.6, lightness 0.5, hue 20 and saturation 0.6.
  if (d > 0) {
    if (high == r)
      hue = 60 * ((g - b) / d);
    else if (high == g)
      hue = 60 * ((b - r) / d + 2);
    else
      hue = 60 * ((r - g) / d + 4);
    if (hue < 0)
      hue += 360;
    saturation = std::min(d / (1 - std::abs(2 * lightness - 1)), 1.0);
  }
  double newHue = 0, newSaturation = 0, shift = 0;
  // Colorize takes hue and saturation from the edited range's entry alone, so the table and the
  // bands play no part; of the pixel, just its lightness survives.
  if (settings.colorize) {
    const auto found = settings.adjustments.find(settings.range);
    const RangeAdjustment own =
        found != settings.adjustments.end() ? found->second : RangeAdjustment{};
    newHue = wrapped(own.hue);
    newSaturation = std::clamp(own.saturation / 100, 0.0, 1.0);
    shift = own.lightness;
  } else {
    const long index = std::clamp(std::lround(hue), 0L, 360L);
    const RangeAdjustment& entry = table[std::size_t(index)];
    newHue = wrapped(hue + entry.hue);
    // Lowering scales saturation and raising divides it: from 0.6, a shift of −25 gives 0.45 and
    // +25 gives 0.6 / 0.75 = 0.8. At +100 the divisor would be 0, so that case is split off. A
    // grey stays grey in each branch.
    const double a = entry.saturation / 100;
    if (a < -1)
      newSaturation = 0;
    else if (a <= 0)
      newSaturation = saturation * (1 + a);
    else if (a < 1)
      newSaturation = std::min(saturation / (1 - a), 1.0);
    else
      newSaturation = saturation > 0 ? 1 : 0;
    shift = entry.lightness;
  }
  // Positive shifts move towards white by a share of the remaining distance, negative ones scale
  // towards black: lightness 0.4 becomes 0.7 at +50 and 0.2 at −50.
  const double t = shift / 100;
  double newLightness = lightness;
  if (t < -1)
    newLightness = 0;
  else if (t >= 1)
    newLightness = 1;
  else if (t >= 0)
    newLightness = lightness + (1 - lightness) * t;
  else
    newLightness = lightness * (1 + t);
  return hslToRGB(newHue, newSaturation, std::clamp(newLightness, 0.0, 1.0));
}

std::vector<float> HueSaturationSettings::makeColorCube() const {
  // Sampled once for all 35937 lattice colours, so the ranges are not blended again for each one.
  const std::vector<RangeAdjustment> table = hueSaturationTable(*this);
  std::vector<float> cube(std::size_t(cubeDimension) * cubeDimension * cubeDimension * 4);
  float* entry = cube.data();
  for (int b = 0; b < cubeDimension; ++b)
    for (int g = 0; g < cubeDimension; ++g)
      for (int r = 0; r < cubeDimension; ++r, entry += 4) {
        const std::array<double, 3> out =
            adjustHueSaturation(*this, table, {r / 32.0, g / 32.0, b / 32.0});
        entry[0] = float(out[0]);
        entry[1] = float(out[1]);
        entry[2] = float(out[2]);
        entry[3] = 1;
      }
  return cube;
}

std::shared_ptr<const std::vector<float>> HueSaturationSettings::colorCube() const {
  CubeCache& cache = cubeCache();
  {
    const std::lock_guard guard(cache.lock);
    for (const auto& [key, cube] : cache.entries)
      if (key == *this)
        return cube;
  }
  auto cube = std::make_shared<const std::vector<float>>(makeColorCube());
  const std::lock_guard guard(cache.lock);
  // Another thread may have stored an equal cube while this one was being built unlocked; removing
  // it first keeps one entry per key.
  cache.entries.remove_if([&](const auto& entry) { return entry.first == *this; });
  cache.entries.emplace_front(*this, cube);
  if (cache.entries.size() > std::size_t(cubeCacheEntries))
    cache.entries.pop_back();
  return cube;
}

int hueSaturationCubeCacheCount() {
  CubeCache& cache = cubeCache();
  const std::lock_guard guard(cache.lock);
  return int(cache.entries.size());
}

void clearHueSaturationCubeCache() {
  CubeCache& cache = cubeCache();
  const std::lock_guard guard(cache.lock);
  // Cubes already handed out stay valid, because their holders share ownership.
  cache.entries.clear();
}

QJsonObject HueSaturationSettings::toJson() const {
  const QJsonArray shifts = pairsToJson(adjustments, [](const RangeAdjustment& a) {
    return QJsonObject{
        {u"hue"_s, a.hue}, {u"saturation"_s, a.saturation}, {u"lightness"_s, a.lightness}};
  });
  const QJsonArray hueBands = pairsToJson(bands, [](const HueBand& b) {
    return QJsonObject{{u"falloffStart"_s, b.falloffStart},
                       {u"rangeStart"_s, b.rangeStart},
                       {u"rangeEnd"_s, b.rangeEnd},
                       {u"falloffEnd"_s, b.falloffEnd}};
  });
  return {{u"range"_s, colorRangeTitle(range)},
          {u"colorize"_s, colorize},
          {u"invertRange"_s, invertRange},
          {u"adjustments"_s, shifts},
          {u"bands"_s, hueBands}};
}

// Checks structure and types but not ranges: a hue of 1000 is read as it stands, and isValid is
// what rejects it.
HueSaturationSettings HueSaturationSettings::fromJson(const QJsonObject& object) {
  HueSaturationSettings settings;
  const std::optional<ColorRange> range = colorRangeFromTitle(requireString(object, "range"_L1));
  if (!range)
    throw DecodingError("Hue/Saturation range is not one of its titles");
  settings.range = *range;
  settings.colorize = requireBool(object, "colorize"_L1);
  settings.invertRange = requireBool(object, "invertRange"_L1);
  settings.adjustments = pairsFromJson<RangeAdjustment>(
      requireArray(object, "adjustments"_L1), "adjustments"_L1, [](const QJsonObject& o) {
        // The values fill the struct by position, so their order must follow the field order of
        // RangeAdjustment.
        return RangeAdjustment{requireDouble(o, "hue"_L1), requireDouble(o, "saturation"_L1),
                               requireDouble(o, "lightness"_L1)};
      });
  settings.bands = pairsFromJson<HueBand>(
      requireArray(object, "bands"_L1), "bands"_L1, [](const QJsonObject& o) {
        return HueBand{requireDouble(o, "falloffStart"_L1), requireDouble(o, "rangeStart"_L1),
                       requireDouble(o, "rangeEnd"_L1), requireDouble(o, "falloffEnd"_L1)};
      });
  return settings;
}

HueSaturationSettings effectiveHueSaturationSettings(const LayerAdjustment& adjustment) {
  // Stored settings win as a whole; the layer's own hue, saturation, lightness and colorize are
  // then not consulted.
  if (adjustment.hsvSettings)
    return *adjustment.hsvSettings;
  HueSaturationSettings settings = HueSaturationSettings::neutral();
  settings.colorize = adjustment.colorize;
  settings.adjustments[ColorRange::master] = {adjustment.hue, adjustment.saturation,
                                              adjustment.lightness};
  return settings;
}

} // namespace velmora
