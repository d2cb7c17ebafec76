// The tagged blocks of Photoshop layer records: the kind of a layer, and the
// Levels, Curves and Hue/Saturation adjustment layers converted into settings.
#include "io/psd/PSDReader.h"

#include "model/adjustments/CurvesSettings.h"
#include "model/adjustments/HueSaturationSettings.h"
#include "model/adjustments/LevelsSettings.h"
#include "platform/Localization.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace velmora {

namespace {

// Sorts a layer by the four-letter keys of its tagged blocks and turns the binary payload of
// Levels, Curves and Hue/Saturation blocks into settings objects. The kind and the settings are
// found independently: one function looks only at which keys are present, the other picks a block
// and hands its bytes to the matching parser. Each parser checks the size before reading
// big-endian fields at fixed or running offsets, and gives nullopt for a block it cannot use. A
// successful parse starts from a default adjustment and replaces only the settings of its own
// kind.
bool hasAnyBlock(const PSDReader::Blocks& extra, std::initializer_list<const char*> keys) {
  return std::any_of(keys.begin(), keys.end(),
                     [&](const char* key) { return extra.contains(QLatin1String(key)); });
}

// Does no bounds check, so the caller must have made sure that offset + 2 bytes exist. The offset
// may be odd, as in the curves block, because qFromBigEndian needs no alignment.
std::uint16_t uint16At(QByteArrayView data, std::int64_t offset) {
  return qFromBigEndian<quint16>(data.data() + offset);
}

/// An adjustment of `kind` with every setting at its default.
LayerAdjustment defaultAdjustment(AdjustmentKind kind) {
  LayerAdjustment adjustment;
  adjustment.kind = kind;
  adjustment.levels = LevelsSettings();
  adjustment.curves = CurvesSettings();
  return adjustment;
}

/// A hue band angle brought into 0 … 360.
double wrappedDegrees(int value) {
  // In C++ the remainder takes the sign of the dividend: -45 leaves -45 and becomes 315, while 360
  // becomes 0.
  const int remainder = value % 360;
  return remainder < 0 ? remainder + 360 : remainder;
}

} // namespace

const QSet<QString>& PSDReader::adjustmentKeys() {
  // The space in "hue " is part of the key. This set is wider than what adjustment() converts, so
  // a layer can be of the adjustment kind and still yield no settings.
  static const QSet<QString> keys{"levl", "curv", "hue2", "hue ", "expA", "grdm", "brit", "blnc",
                                  "nvrt", "thrs", "post", "mixr", "selc", "blwh", "phfl", "vibA"};
  return keys;
}

// The order of the tests is the precedence: a layer with both "lfx2" and "levl" counts as effects,
// not as an adjustment.
PSDLayerKind PSDReader::layerKind(const RawLayer& layer, bool isGroup) {
  if (isGroup)
    return PSDLayerKind::group;
  if (hasAnyBlock(layer.extra, {"TySh", "tySh", "txt2"}))
    return PSDLayerKind::text;
  if (hasAnyBlock(layer.extra, {"vmsk", "vsms", "vogk"}))
    return PSDLayerKind::vector;
  if (hasAnyBlock(layer.extra, {"SoLd", "SoLE"}))
    return PSDLayerKind::smartObject;
  if (hasAnyBlock(layer.extra, {"lfx2", "lrFX", "lmfx"}))
    return PSDLayerKind::effects;
  for (auto block = layer.extra.keyBegin(); block != layer.extra.keyEnd(); ++block)
    if (adjustmentKeys().contains(*block))
      return PSDLayerKind::adjustment;
  return PSDLayerKind::raster;
}

// The first key found decides alone: if its block is malformed the result is nullopt, and later
// keys are not tried. "hue2" is preferred to "hue " when both are present. Only the Hue/Saturation
// parser can add to the notes.
std::optional<LayerAdjustment> PSDReader::adjustment(const Blocks& extra, QStringList* notes) {
  if (const auto levels = extra.constFind(QStringLiteral("levl")); levels != extra.constEnd())
    return levelsAdjustment(*levels);
  if (const auto curves = extra.constFind(QStringLiteral("curv")); curves != extra.constEnd())
    return curvesAdjustment(*curves);
  if (const auto hue = extra.constFind(QStringLiteral("hue2")); hue != extra.constEnd())
    return hueSaturationAdjustment(*hue, notes);
  if (const auto hue = extra.constFind(QStringLiteral("hue ")); hue != extra.constEnd())
    return hueSaturationAdjustment(*hue, notes);
  return std::nullopt;
}

std::optional<LayerAdjustment> PSDReader::levelsAdjustment(QByteArrayView data) {
  // 292 is 2 + 29 × 10 bytes. The loop reads just the first four records, up to byte 42, but a
  // shorter block is refused whole.
  if (data.size() < 292)
    return std::nullopt;
  LevelsSettings settings;
  for (int k = 0; k < 4; ++k) {
    const std::int64_t at = 2 + 10 * std::int64_t(k);
    LevelRange range;
    range.black = uint16At(data, at);
    range.white = uint16At(data, at + 2);
    range.outputBlack = uint16At(data, at + 4);
    range.outputWhite = uint16At(data, at + 6);
    // Gamma is stored in hundredths, so 100 becomes 1.0.
    range.gamma = uint16At(data, at + 8) / 100.0;
    settings.ranges[std::size_t(k)] = range.clamped();
  }
  LayerAdjustment adjustment = defaultAdjustment(AdjustmentKind::levels);
  adjustment.levels = settings;
  return adjustment;
}

std::optional<LayerAdjustment> PSDReader::curvesAdjustment(QByteArrayView data) {
  // A flag byte (a lookup table in place of points when set), the version (1
  // or 4), then 4 bytes: in version 1 one bit per channel that has a curve
  // (bit 0 the composite, then red, green and blue), in version 4 the count
  // of curves, one per channel from the composite on. Each curve is a point
  // count and that many (output, input) pairs of 2 bytes.
  if (data.size() < 7 || data[0] != 0)
    return std::nullopt;
  const std::uint16_t version = uint16At(data, 1);
  if (version != 1 && version != 4)
    return std::nullopt;
  const std::uint32_t countOrBits = qFromBigEndian<quint32>(data.data() + 3);
  std::vector<int> channels;
  if (version == 1) {
    for (int bit = 0; bit < 32; ++bit)
      if ((countOrBits >> bit) & 1u)
        channels.push_back(bit);
  } else {
    // The cap keeps a corrupt count from growing the list without limit.
    for (std::uint32_t k = 0; k < std::min<std::uint32_t>(countOrBits, 32); ++k)
      channels.push_back(int(k));
  }
  std::int64_t at = 7;
  CurvesSettings settings;
  for (const int channel : channels) {
    // The channels are in ascending order, so stopping here skips no usable curve. With bits
    // 0b10010 the list is 1, 4: channel 1 is read and 4 ends the loop.
    if (channel > 3)
      break; // the curves after blue belong to channels this program has not
    if (data.size() - at < 2)
      return std::nullopt;
    const int points = uint16At(data, at);
    at += 2;
    // Tested before the reserve and the reads; the product is 64-bit, and a count is at most
    // 65535.
    if (data.size() - at < 4 * std::int64_t(points))
      return std::nullopt;
    Curve curve;
    curve.reserve(std::size_t(points) + 2);
    for (int p = 0; p < points; ++p, at += 4)
      curve.push_back({double(std::min<int>(uint16At(data, at + 2), 255)),
                       double(std::min<int>(uint16At(data, at), 255))});
    // The offset has already moved past these points, so the next curve is still read from the
    // right place, and this channel keeps its default curve.
    if (points < 2)
      continue;
    // Points with equal x keep their file order.
    std::stable_sort(curve.begin(), curve.end(),
                     [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    // The ends are extended flat to cover 0 to 255: a first point (20, 40) gets (0, 40) before it.
    // The two extra places reserved above are for these end points.
    if (curve.front().x != 0)
      curve.insert(curve.begin(), CurvePoint{0, curve.front().y});
    if (curve.back().x != 255)
      curve.push_back({255, curve.back().y});
    settings.channels[std::size_t(channel)] = std::move(curve);
  }
  if (!settings.isValid())
    return std::nullopt;
  LayerAdjustment adjustment = defaultAdjustment(AdjustmentKind::curves);
  adjustment.curves = settings;
  return adjustment;
}

// The casts restore the sign: 0xFFCE reads as 65486 and becomes -50. The caller must have checked
// that 6 bytes follow the offset.
std::array<double, 3> PSDReader::readHueSaturationTriple(QByteArrayView data, std::int64_t offset) {
  return {double(std::int16_t(uint16At(data, offset))),
          double(std::int16_t(uint16At(data, offset + 2))),
          double(std::int16_t(uint16At(data, offset + 4)))};
}

std::optional<LayerAdjustment> PSDReader::hueSaturationAdjustment(QByteArrayView data,
                                                                  QStringList* notes) {
  // Covers the flag at byte 2, the colorize triple at 4 to 9 and the master triple at 10 to 15.
  if (data.size() < 16)
    return std::nullopt;
  HueSaturationSettings settings;
  settings.colorize = data[2] != 0;
  static constexpr HueBand defaultBands[colorRangeCount] = {
      {0, 0, 360, 360},     {315, 345, 15, 45},   {15, 45, 75, 105},   {75, 105, 135, 165},
      {135, 165, 195, 225}, {195, 225, 255, 285}, {255, 285, 315, 345}};
  // Set first because a colorizing or short block leaves some or all bands unread.
  for (int range = 0; range < colorRangeCount; ++range)
    settings.bands[ColorRange(range)] = defaultBands[range];
  // Hue within ±180 (0 … 360 when colorizing), saturation and lightness
  // within ±100 (saturation 0 … 100 when colorizing).
  const bool colorize = settings.colorize;
  bool clamped = false;
  const auto toAdjustment = [&](const std::array<double, 3>& triple) {
    const RangeAdjustment adjustment{
        std::clamp(triple[0], colorize ? 0.0 : -180.0, colorize ? 360.0 : 180.0),
        std::clamp(triple[1], colorize ? 0.0 : -100.0, 100.0),
        std::clamp(triple[2], -100.0, 100.0)};
    // Exact comparison works here, since clamp returns a value within the limits unchanged.
    clamped = clamped || adjustment.hue != triple[0] || adjustment.saturation != triple[1] ||
              adjustment.lightness != triple[2];
    return adjustment;
  };
  settings.adjustments[ColorRange::master] =
      toAdjustment(readHueSaturationTriple(data, settings.colorize ? 4 : 10));
  if (!settings.colorize) {
    // Each record is 14 bytes, four angles then a triple, so record 0 needs 30 bytes and record 5
    // needs 100. A block that ends early keeps the defaults for the remaining ranges.
    for (int i = 0; i < 6 && data.size() >= 30 + 14 * i; ++i) {
      const std::int64_t at = 16 + 14 * std::int64_t(i);
      const auto angle = [&](int field) {
        return wrappedDegrees(std::int16_t(uint16At(data, at + 2 * field)));
      };
      // Index 0 is the master range, so record i belongs to range i + 1.
      const auto range = ColorRange(i + 1);
      settings.bands[range] = HueBand{angle(0), angle(1), angle(2), angle(3)};
      settings.adjustments[range] = toAdjustment(readHueSaturationTriple(data, at + 8));
    }
  }
  // One note is added per block, however many values were clamped; a null list drops it.
  if (clamped && notes)
    notes->append(localized("Hue/Saturation values beyond their ranges were brought within them."));
  LayerAdjustment adjustment = defaultAdjustment(AdjustmentKind::hsv);
  adjustment.hsvSettings = settings;
  return adjustment;
}

} // namespace velmora
