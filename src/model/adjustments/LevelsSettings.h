// LevelsSettings: the input and output ranges of a Levels adjustment, master and per channel.
#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace velmora {

/// The channel a Levels range or a curve belongs to; the order is the order
/// of the ranges and curves. Stored as its title ("RGB", "Red", "Green",
/// "Blue").
enum class LevelsChannel { rgb, red, green, blue };

QString levelsChannelTitle(LevelsChannel channel);
/// The channel whose title is exactly `title`, or nothing.
std::optional<LevelsChannel> levelsChannelFromTitle(const QString& title);

/// One tone mapping on the 8-bit scale: inputs from `black` to `white` are
/// bent by `gamma` and spread from `outputBlack` to `outputWhite`.
struct LevelRange {
  double black = 0;
  double gamma = 1;
  double white = 255;
  double outputBlack = 0;
  double outputWhite = 255;

  /// Black 0 … 254 (0 when not finite), white black + 1 … 255 (255 when not
  /// finite), gamma 0.1 … 9.99 (1), output black and white 0 … 255 (0, 255).
  LevelRange clamped() const;
  /// The range's output level (0 … 255) for input level `level`.
  double map(double level) const;

  friend bool operator==(const LevelRange&, const LevelRange&) = default;
};

/// The master range and one range per colour channel. Decoded values are
/// kept as read (ranges of another count included); ranges are clamped where
/// they are used.
struct LevelsSettings {
  LevelsChannel channel = LevelsChannel::rgb;
  std::vector<LevelRange> ranges = std::vector<LevelRange>(4);

  /// Whether every range, once clamped, is the neutral one (no ranges count
  /// as the identity).
  bool isIdentity() const;
  /// The clamped range of `channel`, neutral when the settings have none.
  LevelRange clampedRange(LevelsChannel channel) const;
  /// The output (0 … 1) of colour channel `channel` (red, green or blue) for
  /// input level `level` (0 … 255): its own range first, the master second.
  double output(LevelsChannel channel, double level) const;

  QJsonObject toJson() const;
  /// Requires "channel" (a title) and "ranges" (objects with all five keys);
  /// throws DecodingError otherwise.
  static LevelsSettings fromJson(const QJsonObject& object);

  friend bool operator==(const LevelsSettings&, const LevelsSettings&) = default;
};

} // namespace velmora
