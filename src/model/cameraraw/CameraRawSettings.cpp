/*
 * Holds the behaviour of the develop settings: limiting values, telling whether they change
 * anything, converting options to and from titles, and copying or clearing one group.
 * CameraRawSettings::sanitized() limits its own sliders and then calls the sanitized() of each
 * nested part. isIdentity() likewise asks the nested parts, though it reads the detail and optics
 * fields directly. These checks compare raw values exactly with neutral ones and limit nothing
 * themselves. assignGroup() is the base for group edits, and neutralizeGroup() falls back on it
 * for groups without a special case.
 */
#include "model/cameraraw/CameraRawSettings.h"

#include "platform/JsonCoding.h"
#include "platform/Localization.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

/// A finite value clamped to lo … hi; anything else becomes `fallback`.
double clampOr(double value, double lo, double hi, double fallback) {
  // std::clamp would let NaN through because comparisons with it are false. Infinities also take
  // the fallback, not the nearer limit.
  if (!std::isfinite(value))
    return fallback;
  return std::clamp(value, lo, hi);
}

// Changes the values in place and leaves the length of the list as it is.
void clampList(std::vector<double>& values, double lo, double hi, double fallback) {
  for (double& v : values)
    v = clampOr(v, lo, hi, fallback);
}

// Swaps in place: 320 and 280 become 280 and 320.
void orderPair(double& low, double& high) {
  if (low > high)
    std::swap(low, high);
}

// Looks for exactly the two end points. A curve with an extra point at (0.5, 0.5) counts as
// changed although it is still a straight line.
bool isIdentityCurve(const Curve& points) {
  return points == Curve{{0, 0}, {1, 1}};
}

// Inverts title() by trying each listed value, so the two directions cannot drift apart. The match
// is exact, including case. A value missing from the caller's array is not recognised, even if
// title() knows it.
template <typename Enum, std::size_t N>
std::optional<Enum> fromTitle(const QString& text, const std::array<Enum, N>& all) {
  for (Enum value : all)
    if (title(value) == text)
      return value;
  return std::nullopt;
}

} // namespace

QString title(CameraRawWhiteBalance value) {
  return value == CameraRawWhiteBalance::automatic ? QStringLiteral("Auto")
                                                   : QStringLiteral("Custom");
}

QString title(CameraRawGlowStyle value) {
  switch (value) {
  case CameraRawGlowStyle::bloom:
    return QStringLiteral("Bloom");
  case CameraRawGlowStyle::halation:
    return QStringLiteral("Halation");
  default:
    return QStringLiteral("Diffusion");
  }
}

QString title(CameraRawVignetteStyle value) {
  switch (value) {
  case CameraRawVignetteStyle::colorPriority:
    return QStringLiteral("Color Priority");
  case CameraRawVignetteStyle::paintOverlay:
    return QStringLiteral("Paint Overlay");
  default:
    return QStringLiteral("Highlight Priority");
  }
}

QString title(CameraRawUprightMode value) {
  return value == CameraRawUprightMode::guided ? QStringLiteral("Guided") : QStringLiteral("Off");
}

QString title(CameraRawProjection value) {
  return value == CameraRawProjection::rectilinear ? QStringLiteral("Rectilinear")
                                                   : QStringLiteral("Perspective");
}

// The number comes from processNumber(), so version3 reads "Version 3" and that same text is what
// parsing expects.
QString title(CameraRawProcessVersion value) {
  return QStringLiteral("Version %1").arg(processNumber(value));
}

template <> std::optional<CameraRawWhiteBalance> cameraRawValueFromTitle(const QString& text) {
  return fromTitle(text,
                   std::array{CameraRawWhiteBalance::custom, CameraRawWhiteBalance::automatic});
}

template <> std::optional<CameraRawGlowStyle> cameraRawValueFromTitle(const QString& text) {
  return fromTitle(text, std::array{CameraRawGlowStyle::diffusion, CameraRawGlowStyle::bloom,
                                    CameraRawGlowStyle::halation});
}

template <> std::optional<CameraRawVignetteStyle> cameraRawValueFromTitle(const QString& text) {
  return fromTitle(text, std::array{CameraRawVignetteStyle::highlightPriority,
                                    CameraRawVignetteStyle::colorPriority,
                                    CameraRawVignetteStyle::paintOverlay});
}

template <> std::optional<CameraRawUprightMode> cameraRawValueFromTitle(const QString& text) {
  return fromTitle(text, std::array{CameraRawUprightMode::off, CameraRawUprightMode::guided});
}

template <> std::optional<CameraRawProjection> cameraRawValueFromTitle(const QString& text) {
  return fromTitle(text,
                   std::array{CameraRawProjection::perspective, CameraRawProjection::rectilinear});
}

// The versions are listed by hand; a new one has to be added here before its title can be read
// back.
template <> std::optional<CameraRawProcessVersion> cameraRawValueFromTitle(const QString& text) {
  return fromTitle(
      text, std::array{CameraRawProcessVersion::version1, CameraRawProcessVersion::version2,
                       CameraRawProcessVersion::version3, CameraRawProcessVersion::version4,
                       CameraRawProcessVersion::version5, CameraRawProcessVersion::version6});
}

int processNumber(CameraRawProcessVersion version) {
  // Adds one to the enumerator's underlying value, which gives the right number as long as
  // version1 is 0 and the others follow in order.
  return int(version) + 1;
}

QString explanation(CameraRawProcessVersion version) {
  switch (version) {
  case CameraRawProcessVersion::version1:
    return localized("Earliest response. Hue, saturation, and shadow tint move about half as far "
                     "as Version 6.");
  case CameraRawProcessVersion::version2:
    return localized("A little stronger than Version 1. The sliders below still fall well short "
                     "of the current look.");
  case CameraRawProcessVersion::version3:
    return localized("Firmer color than Version 2. Primary shifts stay gentler than the current "
                     "process.");
  case CameraRawProcessVersion::version4:
    return localized("The 2012 response. Calibration reaches most of the strength used by "
                     "Version 6.");
  case CameraRawProcessVersion::version5:
    return localized("Close to the current process, with slightly softer primary and shadow "
                     "shifts.");
  case CameraRawProcessVersion::version6:
    return localized("Current default. The calibration sliders below apply at full strength.");
  }
  // Reached just by a value that matches none of the cases above; the result is then an empty
  // string.
  return {};
}

// These titles are localized, unlike the option titles above, so they suit display and not
// parsing.
QString title(CameraRawGroup group) {
  switch (group) {
  case CameraRawGroup::light:
    return localized("Light");
  case CameraRawGroup::color:
    return localized("Color");
  case CameraRawGroup::effects:
    return localized("Effects");
  case CameraRawGroup::curve:
    return localized("Curve");
  case CameraRawGroup::mixer:
    return localized("Color Mixer");
  case CameraRawGroup::grading:
    return localized("Color Grading");
  case CameraRawGroup::detail:
    return localized("Detail");
  case CameraRawGroup::optics:
    return localized("Optics");
  case CameraRawGroup::geometry:
    return localized("Geometry");
  case CameraRawGroup::calibration:
    return localized("Calibration");
  }
  return {};
}

// ---- Curve ----

Curve sanitizedCurvePoints(const Curve& points) {
  // Points that are not finite go first, because a NaN x would break the strict ordering that
  // std::stable_sort requires.
  Curve finite;
  for (const CurvePoint& p : points)
    if (std::isfinite(p.x) && std::isfinite(p.y))
      finite.push_back(p);
  // Stable sorting keeps points of equal x in their given order, so the earlier one wins when the
  // spacing check below drops the other.
  std::stable_sort(finite.begin(), finite.end(),
                   [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
  // A curve needs two ends; with fewer usable points it becomes the straight line.
  if (finite.size() < 2)
    return Curve{{0, 0}, {1, 1}};
  // The outermost points are moved to x 0 and x 1 and keep their heights: (0.2, 0.1), (0.5, 0.6),
  // (0.9, 0.8) become (0, 0.1), (0.5, 0.6), (1, 0.8).
  Curve result{{0, std::clamp(finite.front().y, 0.0, 1.0)}};
  for (std::size_t i = 1; i + 1 < finite.size(); ++i) {
    const double x = std::clamp(finite[i].x, 0.01, 0.99);
    // An inner point is kept when it lies more than 0.01 to the right of the last one kept, so x
    // rises strictly. After 0.5, a point at 0.505 is dropped and one at 0.52 stays. The limit of
    // 0.99 keeps inner points left of the end point.
    if (x > result.back().x + 0.01)
      result.push_back({x, std::clamp(finite[i].y, 0.0, 1.0)});
  }
  result.push_back({1, std::clamp(finite.back().y, 0.0, 1.0)});
  return result;
}

CameraRawCurveSettings CameraRawCurveSettings::sanitized() const {
  CameraRawCurveSettings s = *this;
  s.shadows = clampOr(shadows, -100, 100, 0);
  s.darks = clampOr(darks, -100, 100, 0);
  s.lights = clampOr(lights, -100, 100, 0);
  s.highlights = clampOr(highlights, -100, 100, 0);
  s.refineSaturation = clampOr(refineSaturation, -100, 100, 0);
  s.shadowSplit = clampOr(shadowSplit, 5, 90, 25);
  // The lower limit uses the split already limited on the line before, so the order of these three
  // lines matters. Finite splits of 90, 50 and 75 become 90, 92 and 94. The upper limits of 90, 95
  // and 98 leave room for the gaps of 2, so the low limit passed to std::clamp does not exceed the
  // high one.
  s.darkSplit = clampOr(darkSplit, s.shadowSplit + 2, 95, 50);
  s.lightSplit = clampOr(lightSplit, s.darkSplit + 2, 98, 75);
  s.rgb = sanitizedCurvePoints(rgb);
  s.red = sanitizedCurvePoints(red);
  s.green = sanitizedCurvePoints(green);
  s.blue = sanitizedCurvePoints(blue);
  return s;
}

// Moved splits alone do not count, since they shift the borders between regions whose amounts may
// all be 0.
bool CameraRawCurveSettings::isAdjusted() const {
  return shadows != 0 || darks != 0 || lights != 0 || highlights != 0 || refineSaturation != 0 ||
         !isIdentityCurve(rgb) || !isIdentityCurve(red) || !isIdentityCurve(green) ||
         !isIdentityCurve(blue);
}

// Compares exactly with 25, 50 and 75, the same numbers that sanitized() falls back on.
bool CameraRawCurveSettings::regionsAsStages() const {
  return shadowSplit == 25 && darkSplit == 50 && lightSplit == 75 && refineSaturation == 0;
}

// Returns a reference, so the caller can change the region's amount directly. The splits are
// percentages and x runs from 0 to 1. A border belongs to the region above it: with a shadow split
// of 25, x 0.25 gives darks. The tests run upwards and rely on ascending splits.
double& CameraRawCurveSettings::parametricRegion(double x) {
  if (x < shadowSplit / 100)
    return shadows;
  if (x < darkSplit / 100)
    return darks;
  if (x < lightSplit / 100)
    return lights;
  return highlights;
}

// The numbers follow the order of CameraRawPointChannel; 0 and anything outside 1 to 3 select the
// master curve. The result refers to the member itself, so writing to it changes these settings.
Curve& CameraRawCurveSettings::pointCurve(int channel) {
  switch (channel) {
  case 1:
    return red;
  case 2:
    return green;
  case 3:
    return blue;
  default:
    return rgb;
  }
}

CameraRawCurveSettings CameraRawCurveSettings::nudgingPoint(int channel, double x,
                                                            double delta) const {
  CameraRawCurveSettings copy = *this;
  Curve& points = copy.pointCurve(channel);
  // Without points there is no nearest one to index, so the copy goes back unchanged.
  if (points.empty())
    return copy;
  std::size_t nearest = 0;
  // The strict comparison keeps the earlier point on a tie: with points at 0 and 1, x 0.5 picks
  // the one at 0.
  for (std::size_t i = 1; i < points.size(); ++i)
    if (std::fabs(points[i].x - x) < std::fabs(points[nearest].x - x))
      nearest = i;
  // Only the height moves, so the order and spacing in x stay intact. A height of 0.95 nudged by
  // 0.1 stops at 1.
  points[nearest].y = std::clamp(points[nearest].y + delta, 0.0, 1.0);
  return copy;
}

// ---- Mixer ----

CameraRawPointColor CameraRawPointColor::sanitized() const {
  CameraRawPointColor p = *this;
  // Hue is in degrees, the sampled saturation and luminance run from 0 to 1, and the shifts are
  // percentages.
  p.hue = clampOr(hue, 0, 360, 0);
  p.saturation = clampOr(saturation, 0, 1, 0);
  p.luminance = clampOr(luminance, 0, 1, 0);
  p.hueShift = clampOr(hueShift, -100, 100, 0);
  p.saturationShift = clampOr(saturationShift, -100, 100, 0);
  p.luminanceShift = clampOr(luminanceShift, -100, 100, 0);
  // The lower limits keep the ranges above zero: a hue range of 0 becomes 5 and a saturation range
  // of 0 becomes 0.05.
  p.hueRange = clampOr(hueRange, 5, 180, 30);
  p.saturationRange = clampOr(saturationRange, 0.05, 1, 0.4);
  p.luminanceRange = clampOr(luminanceRange, 0.05, 1, 0.4);
  return p;
}

// Scales degrees by 360 and shifts by 100, so hue 180 becomes 0.5 and a shift of -50 becomes -0.5.
// Saturation, luminance and their ranges are already fractions. Nothing is limited here, so call
// sanitized() first if the values may be out of range. A reader finds the values by position,
// which makes their order part of the contract.
std::array<float, 9> CameraRawPointColor::kernelValues() const {
  return {float(hue / 360),
          float(saturation),
          float(luminance),
          float(hueShift / 100),
          float(saturationShift / 100),
          float(luminanceShift / 100),
          float(hueRange / 360),
          float(saturationRange),
          float(luminanceRange)};
}

CameraRawMixerSettings CameraRawMixerSettings::sanitized() const {
  CameraRawMixerSettings m = *this;
  clampList(m.hue, -100, 100, 0);
  clampList(m.saturation, -100, 100, 0);
  clampList(m.luminance, -100, 100, 0);
  // The first eight points stay and later ones are cut off before the loop, so no work goes into
  // points that are dropped.
  if (m.points.size() > 8)
    m.points.resize(8);
  for (CameraRawPointColor& p : m.points)
    p = p.sanitized();
  return m;
}

bool CameraRawMixerSettings::isAdjusted() const {
  const auto nonZero = [](const std::vector<double>& v) {
    return std::any_of(v.begin(), v.end(), [](double x) { return x != 0; });
  };
  if (nonZero(hue) || nonZero(saturation) || nonZero(luminance))
    return true;
  // A point counts by its shifts alone; a sampled colour or a changed range with all shifts at 0
  // is no adjustment.
  return std::any_of(points.begin(), points.end(), [](const CameraRawPointColor& p) {
    return p.hueShift != 0 || p.saturationShift != 0 || p.luminanceShift != 0;
  });
}

// ---- Grading, detail, optics, calibration ----

CameraRawGradeWheel CameraRawGradeWheel::sanitized() const {
  // The values are matched to the members by position, so they must stay in the order hue,
  // saturation, luminance.
  return {clampOr(hue, 0, 360, 0), clampOr(saturation, 0, 100, 0),
          clampOr(luminance, -100, 100, 0)};
}

CameraRawGradingSettings CameraRawGradingSettings::sanitized() const {
  // Starts from a fresh value, not a copy, so a member added to the grading has to be assigned
  // here too or it falls back to its default.
  CameraRawGradingSettings g;
  g.shadows = shadows.sanitized();
  g.midtones = midtones.sanitized();
  g.highlights = highlights.sanitized();
  g.global = global.sanitized();
  g.blending = clampOr(blending, 0, 100, 50);
  g.balance = clampOr(balance, -100, 100, 0);
  return g;
}

// A hue without saturation does not count, and neither do blending and balance while the wheels
// are neutral.
bool CameraRawGradingSettings::isAdjusted() const {
  for (const CameraRawGradeWheel* w : {&shadows, &midtones, &highlights, &global})
    if (w->saturation != 0 || w->luminance != 0)
      return true;
  return false;
}

CameraRawDetailSettings CameraRawDetailSettings::sanitized() const {
  // Also starts fresh, so each member must be listed to survive.
  CameraRawDetailSettings d;
  d.sharpenAmount = clampOr(sharpenAmount, 0, 150, 0);
  d.sharpenRadius = clampOr(sharpenRadius, 0, 100, 10);
  d.sharpenDetail = clampOr(sharpenDetail, 0, 100, 25);
  d.sharpenMasking = clampOr(sharpenMasking, 0, 100, 0);
  d.noiseLuminance = clampOr(noiseLuminance, 0, 100, 0);
  d.noiseLuminanceDetail = clampOr(noiseLuminanceDetail, 0, 100, 50);
  d.noiseLuminanceContrast = clampOr(noiseLuminanceContrast, 0, 100, 0);
  d.noiseColor = clampOr(noiseColor, 0, 100, 0);
  d.noiseColorDetail = clampOr(noiseColorDetail, 0, 100, 50);
  d.noiseColorSmoothness = clampOr(noiseColorSmoothness, 0, 100, 50);
  return d;
}

CameraRawOpticsSettings CameraRawOpticsSettings::sanitized() const {
  CameraRawOpticsSettings o = *this;
  o.profileDistortion = clampOr(profileDistortion, 0, 100, 100);
  o.profileVignetting = clampOr(profileVignetting, 0, 100, 100);
  o.distortion = clampOr(distortion, -100, 100, 0);
  o.purpleAmount = clampOr(purpleAmount, 0, 100, 0);
  o.purpleHueLow = clampOr(purpleHueLow, 0, 360, 270);
  o.purpleHueHigh = clampOr(purpleHueHigh, 0, 360, 310);
  // Ordering comes after limiting, when both hues are finite and comparable. Since the lower hue
  // is put first, a range cannot wrap past 360: 350 and 10 become 10 to 350.
  orderPair(o.purpleHueLow, o.purpleHueHigh);
  o.greenAmount = clampOr(greenAmount, 0, 100, 0);
  o.greenHueLow = clampOr(greenHueLow, 0, 360, 60);
  o.greenHueHigh = clampOr(greenHueHigh, 0, 360, 120);
  orderPair(o.greenHueLow, o.greenHueHigh);
  o.vignetteAmount = clampOr(vignetteAmount, -100, 100, 0);
  o.vignetteMidpoint = clampOr(vignetteMidpoint, 0, 100, 50);
  return o;
}

CameraRawCalibrationSettings CameraRawCalibrationSettings::sanitized() const {
  CameraRawCalibrationSettings c;
  // Carried over by hand because the result starts from defaults; without this line the chosen
  // version would be lost.
  c.process = process;
  c.shadowTint = clampOr(shadowTint, -100, 100, 0);
  c.redHue = clampOr(redHue, -100, 100, 0);
  c.redSaturation = clampOr(redSaturation, -100, 100, 0);
  c.greenHue = clampOr(greenHue, -100, 100, 0);
  c.greenSaturation = clampOr(greenSaturation, -100, 100, 0);
  c.blueHue = clampOr(blueHue, -100, 100, 0);
  c.blueSaturation = clampOr(blueSaturation, -100, 100, 0);
  return c;
}

// The process version is left out, so choosing another version with all sliders at 0 is no
// adjustment.
bool CameraRawCalibrationSettings::isAdjusted() const {
  return shadowTint != 0 || redHue != 0 || redSaturation != 0 || greenHue != 0 ||
         greenSaturation != 0 || blueHue != 0 || blueSaturation != 0;
}

// ---- Geometry ----

double CameraRawGeometryGuide::length() const {
  // The straight distance between the ends: from (0.1, 0.2) to (0.4, 0.6) it is 0.5.
  return std::hypot(endX - startX, endY - startY);
}

QJsonObject CameraRawGeometryGuide::toJson() const {
  return QJsonObject{{"startX", startX}, {"startY", startY}, {"endX", endX}, {"endY", endY}};
}

// Reads the same four keys that toJson() writes. The braces fill the members by position, so the
// order matters here.
CameraRawGeometryGuide CameraRawGeometryGuide::fromJson(const QJsonObject& object) {
  return {requireDouble(object, QLatin1StringView("startX")),
          requireDouble(object, QLatin1StringView("startY")),
          requireDouble(object, QLatin1StringView("endX")),
          requireDouble(object, QLatin1StringView("endY"))};
}

CameraRawGeometrySettings CameraRawGeometrySettings::sanitized() const {
  CameraRawGeometrySettings g = *this;
  g.vertical = clampOr(vertical, -100, 100, 0);
  g.horizontal = clampOr(horizontal, -100, 100, 0);
  g.rotate = clampOr(rotate, -45, 45, 0);
  g.aspect = clampOr(aspect, -100, 100, 0);
  g.scale = clampOr(scale, -100, 100, 0);
  g.offsetX = clampOr(offsetX, -100, 100, 0);
  g.offsetY = clampOr(offsetY, -100, 100, 0);
  g.guides.clear();
  for (const CameraRawGeometryGuide& guide : guides)
    if (guide.length() > 0.01)
      g.guides.push_back(guide);
  return g;
}

bool CameraRawGeometrySettings::isAdjusted() const {
  // Guides count just in guided mode and need more than the length that sanitized() asks for, so a
  // guide it would drop has no say here either.
  if (upright == CameraRawUprightMode::guided &&
      std::any_of(guides.begin(), guides.end(),
                  [](const CameraRawGeometryGuide& g) { return g.length() > 0.01; }))
    return true;
  return vertical != 0 || horizontal != 0 || rotate != 0 || aspect != 0 || scale != 0 ||
         offsetX != 0 || offsetY != 0;
}

// ---- The whole value ----

CameraRawSettings CameraRawSettings::sanitized() const {
  CameraRawSettings s = *this;
  // The pointers lead into the copy, so each value is read and limited in place. These sliders
  // share one range and a neutral 0; those with other limits or defaults follow one by one.
  for (double* v :
       {&s.temperature, &s.tint, &s.contrast, &s.highlights, &s.shadows, &s.whites, &s.blacks,
        &s.vibrance, &s.saturation, &s.texture, &s.clarity, &s.dehaze, &s.glowRange, &s.glowSpread,
        &s.glowWarmth, &s.vignetteAmount, &s.vignetteRoundness})
    *v = clampOr(*v, -100, 100, 0);
  s.exposure = clampOr(exposure, -5, 5, 0);
  s.glow = clampOr(glow, 0, 100, 0);
  s.vignetteMidpoint = clampOr(vignetteMidpoint, 0, 100, 50);
  s.vignetteFeather = clampOr(vignetteFeather, 0, 100, 50);
  s.vignetteHighlights = clampOr(vignetteHighlights, 0, 100, 0);
  s.grainAmount = clampOr(grainAmount, 0, 100, 0);
  s.grainSize = clampOr(grainSize, 0, 100, 25);
  s.grainRoughness = clampOr(grainRoughness, 0, 100, 50);
  s.curve = curve.sanitized();
  s.mixer = mixer.sanitized();
  s.grading = grading.sanitized();
  s.detail = detail.sanitized();
  s.optics = optics.sanitized();
  s.geometry = geometry.sanitized();
  s.calibration = calibration.sanitized();
  return s;
}

// Asks about the amounts, not the values that shape them: glow range, vignette feather or grain
// size may differ from their defaults and the settings still count as identity. A NaN amount
// differs from 0, so it does not.
bool CameraRawSettings::isIdentity() const {
  for (double v :
       {temperature, tint, exposure, contrast, highlights, shadows, whites, blacks, vibrance,
        saturation, texture, clarity, dehaze, glow, vignetteAmount, grainAmount})
    if (v != 0)
      return false;
  if (curve.isAdjusted() || mixer.isAdjusted() || grading.isAdjusted())
    return false;
  // Radius, masking and the other detail values are ignored while the three amounts are 0.
  if (detail.sharpenAmount != 0 || detail.noiseLuminance != 0 || detail.noiseColor != 0)
    return false;
  // The two switches count by themselves, so an enabled lens profile is a change even with both of
  // its amounts at 0.
  if (optics.removeChromaticAberration || optics.enableLensProfile || optics.distortion != 0 ||
      optics.purpleAmount != 0 || optics.greenAmount != 0 || optics.vignetteAmount != 0)
    return false;
  return !geometry.isAdjusted() && !calibration.isAdjusted();
}

// Copies one group's fields as they are, without limiting them, and leaves the other groups alone.
// A field added to a group needs a line in its case, or copying and resetting will pass it by.
void CameraRawSettings::assignGroup(CameraRawGroup group, const CameraRawSettings& source) {
  switch (group) {
  case CameraRawGroup::light:
    exposure = source.exposure;
    contrast = source.contrast;
    highlights = source.highlights;
    shadows = source.shadows;
    whites = source.whites;
    blacks = source.blacks;
    return;
  case CameraRawGroup::color:
    whiteBalance = source.whiteBalance;
    temperature = source.temperature;
    tint = source.tint;
    vibrance = source.vibrance;
    saturation = source.saturation;
    return;
  case CameraRawGroup::effects:
    texture = source.texture;
    clarity = source.clarity;
    dehaze = source.dehaze;
    glow = source.glow;
    glowStyle = source.glowStyle;
    glowRange = source.glowRange;
    glowSpread = source.glowSpread;
    glowWarmth = source.glowWarmth;
    vignetteAmount = source.vignetteAmount;
    vignetteStyle = source.vignetteStyle;
    vignetteMidpoint = source.vignetteMidpoint;
    vignetteRoundness = source.vignetteRoundness;
    vignetteFeather = source.vignetteFeather;
    vignetteHighlights = source.vignetteHighlights;
    grainAmount = source.grainAmount;
    grainSize = source.grainSize;
    grainRoughness = source.grainRoughness;
    return;
  case CameraRawGroup::curve:
    curve = source.curve;
    return;
  case CameraRawGroup::mixer:
    mixer = source.mixer;
    return;
  case CameraRawGroup::grading:
    grading = source.grading;
    return;
  case CameraRawGroup::detail:
    detail = source.detail;
    return;
  case CameraRawGroup::optics:
    optics = source.optics;
    return;
  case CameraRawGroup::geometry:
    geometry = source.geometry;
    return;
  case CameraRawGroup::calibration:
    calibration = source.calibration;
    return;
  }
}

void CameraRawSettings::neutralizeGroup(CameraRawGroup group) {
  switch (group) {
  // Clears the four sliders that isIdentity() tests for this group and keeps the white balance
  // choice, which assigning the defaults would replace.
  case CameraRawGroup::color:
    temperature = tint = vibrance = saturation = 0;
    return;
  // Zeroes the six effect amounts that isIdentity() tests. The glow and vignette styles and the
  // shaping values stay, so raising an amount again brings back the earlier look.
  case CameraRawGroup::effects:
    texture = clarity = dehaze = glow = vignetteAmount = grainAmount = 0;
    return;
  default:
    // The remaining groups take their defaults in full, including curve splits, guides and the
    // process version.
    assignGroup(group, defaults());
  }
}

} // namespace velmora
