/*
 * Maps tone levels through Levels ranges, limits those ranges and stores them as JSON. output()
 * sends a level through the channel's own range and then the master one, taking both from
 * clampedRange, so out-of-range numbers or a short list still give a mapping. Loading does not
 * clamp; isIdentity() and output() do so for themselves.
 */
#include "model/adjustments/LevelsSettings.h"

#include "platform/JsonCoding.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// Indexed by the LevelsChannel value, so the order must match the enum.
constexpr std::array<const char*, 4> channelTitles{"RGB", "Red", "Green", "Blue"};

/// `value` limited to low … high, or `fallback` when it is not finite.
double limitedLevel(double value, double low, double high, double fallback) {
  return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

/// (x − from) / (to − from) within 0 … 1, NaN counting as 0.
double unitPosition(double x, double from, double to) {
  const double t = (x - from) / (to - from);
  // When `from` equals `to`, a level at that point gives 0 / 0 and lands on 0, and one above it
  // gives infinity and lands on 1.
  return t > 0 ? std::min(t, 1.0) : 0.0;
}

} // namespace

QString levelsChannelTitle(LevelsChannel channel) {
  return QString::fromLatin1(channelTitles[std::size_t(channel)]);
}

std::optional<LevelsChannel> levelsChannelFromTitle(const QString& title) {
  for (std::size_t i = 0; i < channelTitles.size(); ++i)
    if (title == QLatin1StringView(channelTitles[i]))
      return LevelsChannel(i);
  return std::nullopt;
}

LevelRange LevelRange::clamped() const {
  LevelRange r;
  r.black = limitedLevel(black, 0, 254, 0);
  // Uses the black already limited above, so the order matters: black 300 and white 100 become 254
  // and 255.
  r.white = std::isfinite(white) ? std::min(std::max(white, r.black + 1), 255.0) : 255;
  r.gamma = limitedLevel(gamma, 0.1, 9.99, 1);
  r.outputBlack = limitedLevel(outputBlack, 0, 255, 0);
  r.outputWhite = limitedLevel(outputWhite, 0, 255, 255);
  return r;
}

double LevelRange::map(double level) const {
  // A gamma above 1 brightens: with black 0, white 255 and gamma 2, level 63.75 sits at 0.25 and
  // moves to 0.5.
  const double u = std::pow(unitPosition(level, black, white), 1 / gamma);
  return outputBlack + u * (outputWhite - outputBlack);
}

bool LevelsSettings::isIdentity() const {
  // An empty list counts as identity, matching clampedRange, which gives the default range for a
  // missing entry.
  return std::all_of(ranges.cbegin(), ranges.cend(),
                     [](const LevelRange& r) { return r.clamped() == LevelRange{}; });
}

LevelRange LevelsSettings::clampedRange(LevelsChannel which) const {
  const std::size_t index = std::size_t(which);
  return index < ranges.size() ? ranges[index].clamped() : LevelRange{};
}

double LevelsSettings::output(LevelsChannel which, double level) const {
  const LevelRange own = clampedRange(which);
  const LevelRange master = clampedRange(LevelsChannel::rgb);
  // map() works on the 0 … 255 scale, so the division comes once, after both ranges, and the
  // result lies within 0 … 1.
  return master.map(own.map(level)) / 255;
}

QJsonObject LevelsSettings::toJson() const {
  QJsonArray list;
  for (const LevelRange& r : ranges)
    list.append(QJsonObject{{u"black"_s, r.black},
                            {u"gamma"_s, r.gamma},
                            {u"white"_s, r.white},
                            {u"outputBlack"_s, r.outputBlack},
                            {u"outputWhite"_s, r.outputWhite}});
  return {{u"channel"_s, levelsChannelTitle(channel)}, {u"ranges"_s, list}};
}

LevelsSettings LevelsSettings::fromJson(const QJsonObject& object) {
  LevelsSettings settings;
  const std::optional<LevelsChannel> channel =
      levelsChannelFromTitle(requireString(object, "channel"_L1));
  if (!channel)
    throw DecodingError("Levels channel is not one of its titles");
  settings.channel = *channel;
  const QJsonArray list = requireArray(object, "ranges"_L1);
  // Without this the decoded ranges would be appended after the default ones.
  settings.ranges.clear();
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QJsonObject r = objectElement(list, i, "ranges"_L1);
    settings.ranges.push_back({requireDouble(r, "black"_L1), requireDouble(r, "gamma"_L1),
                               requireDouble(r, "white"_L1), requireDouble(r, "outputBlack"_L1),
                               requireDouble(r, "outputWhite"_L1)});
  }
  return settings;
}

} // namespace velmora
