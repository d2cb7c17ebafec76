/*
 * Checks, converts and stores the settings of filter-type adjustment layers. Values enter clamped
 * through fromFilterSettings or as stored through fromJson, and leave through applyTo or toJson.
 * Reading JSON applies no ranges to the top-level values, so isValid is the separate test for
 * those. The top-level values are carried in every conversion, while a group takes part only when
 * present. A new field has to be added by hand to the equality, the range check, both conversions
 * and both JSON directions.
 */
#include "model/adjustments/FilterLayerSettings.h"

#include "model/adjustments/FilterSettings.h"
#include "platform/JsonCoding.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// Both bounds count as inside; NaN and the infinities never do.
bool within(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

/// `value` held to low … high; `fallback` when it is not finite.
double limitedFilterValue(double value, double low, double high, double fallback) {
  // Finiteness is tested first because std::clamp returns NaN unchanged and would turn an infinity
  // into a bound instead of the fallback.
  return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// An absent point passes, since absence is a legal state. Coordinates have no range, so a point
// far outside the document passes too.
bool finitePoint(const std::optional<QPointF>& point) {
  return !point || (std::isfinite(point->x()) && std::isfinite(point->y()));
}

/// Exact equality of optional points (QPointF's own is fuzzy).
bool samePoint(const std::optional<QPointF>& a, const std::optional<QPointF>& b) {
  // Past this test the points are both present or both absent, so checking `a` alone is enough
  // before reading `b`.
  if (a.has_value() != b.has_value())
    return false;
  return !a || (a->x() == b->x() && a->y() == b->y());
}

// The order x, then y is what pointFromJson relies on when it reads the pair back.
QJsonArray pointJson(QPointF point) {
  return {point.x(), point.y()};
}

// Gives no point when optionalNumberPair yields no pair; a point at 0, 0 is a different thing from
// an absent one.
std::optional<QPointF> pointFromJson(const QJsonObject& object, QLatin1StringView key) {
  if (const auto pair = optionalNumberPair(object, key))
    return QPointF((*pair)[0], (*pair)[1]);
  return std::nullopt;
}

// The channels are written as they are, under the same three keys that colorFromJson requires.
QJsonObject colorJson(const PaletteColor& c) {
  return {{u"red"_s, c.red}, {u"green"_s, c.green}, {u"blue"_s, c.blue}};
}

PaletteColor colorFromJson(const QJsonObject& o) {
  return {requireDouble(o, "red"_L1), requireDouble(o, "green"_L1), requireDouble(o, "blue"_L1)};
}

// Uses the same ranges that FilterSettings::sanitized clamps the vignette fields to; the two have
// to change together, or sanitised values could be judged invalid.
bool isValid(const VignetteLayerSettings& v) {
  return within(v.amount, 0, 100) && within(v.midpoint, 0, 100) && within(v.roundness, -100, 100) &&
         within(v.feather, 0, 100) && within(v.highlights, 0, 100) && within(v.color.red, 0, 1) &&
         within(v.color.green, 0, 1) && within(v.color.blue, 0, 1);
}

bool isValid(const TonalLayerSettings& t) {
  return within(t.amount, 0, 100) && within(t.radius, 1, 100) && within(t.shadows, -100, 100) &&
         within(t.midtones, -100, 100) && within(t.highlights, -100, 100);
}

// The radius has a lower bound above zero: 0.1 is accepted, 0.05 is not.
bool isValid(const SharpenLayerSettings& s) {
  return within(s.amount, 0, 300) && within(s.radius, 0.1, 20);
}

bool isValid(const ReduceNoiseLayerSettings& r) {
  return within(r.strength, 0, 100) && within(r.details, 0, 100) && within(r.color, 0, 100);
}

} // namespace

// Written out because a defaulted comparison would use QPointF's fuzzy equality for the three
// points. Each new field must be added here, or two values differing only in it compare equal.
// Groups compare through their own operator==, and optionals are equal when both are empty.
bool operator==(const FilterLayerSettings& a, const FilterLayerSettings& b) {
  return a.progressiveFrom == b.progressiveFrom && a.progressiveTo == b.progressiveTo &&
         samePoint(a.progressiveStart, b.progressiveStart) &&
         samePoint(a.progressiveEnd, b.progressiveEnd) &&
         a.progressiveRadial == b.progressiveRadial &&
         a.progressiveInverted == b.progressiveInverted && a.bloomAmount == b.bloomAmount &&
         a.bloomRadius == b.bloomRadius && a.rgbSplitDistance == b.rgbSplitDistance &&
         a.rgbSplitBlur == b.rgbSplitBlur && a.rgbSplitAngle == b.rgbSplitAngle &&
         a.rgbSplitRadial == b.rgbSplitRadial && samePoint(a.rgbSplitCenter, b.rgbSplitCenter) &&
         a.rgbSplitReach == b.rgbSplitReach && a.vignette == b.vignette && a.tonal == b.tonal &&
         a.lens == b.lens && a.sharpen == b.sharpen && a.reduceNoise == b.reduceNoise;
}

FilterLayerSettings FilterLayerSettings::fromFilterSettings(const FilterSettings& s) {
  // A default-constructed value supplies the fallbacks, so they follow the defaults declared in
  // the struct.
  const FilterLayerSettings d;
  FilterLayerSettings r;
  r.progressiveFrom = limitedFilterValue(s.progressiveFrom, 0, 250, d.progressiveFrom);
  // For example, 300 becomes 250, −5 becomes 0 and NaN becomes the default 20.
  r.progressiveTo = limitedFilterValue(s.progressiveTo, 0, 250, d.progressiveTo);
  // Points are copied without a check; isValid is where one that is not finite is rejected.
  r.progressiveStart = s.progressiveStart;
  r.progressiveEnd = s.progressiveEnd;
  r.progressiveRadial = s.progressiveRadial;
  r.progressiveInverted = s.progressiveInverted;
  r.bloomAmount = limitedFilterValue(s.bloomAmount, 0, 100, d.bloomAmount);
  r.bloomRadius = limitedFilterValue(s.bloomRadius, 1, 150, d.bloomRadius);
  r.rgbSplitDistance = limitedFilterValue(s.rgbSplitDistance, 0, 200, d.rgbSplitDistance);
  r.rgbSplitBlur = limitedFilterValue(s.rgbSplitBlur, 0, 400, d.rgbSplitBlur);
  r.rgbSplitAngle = limitedFilterValue(s.rgbSplitAngle, -180, 180, d.rgbSplitAngle);
  r.rgbSplitRadial = s.rgbSplitRadial;
  r.rgbSplitCenter = s.rgbSplitCenter;
  r.rgbSplitReach = limitedFilterValue(s.rgbSplitReach, 1, 100000, d.rgbSplitReach);
  return r;
}

// Reports instead of repairing: a single value out of range makes the whole set invalid, and
// nothing is changed.
bool FilterLayerSettings::isValid() const {
  if (!finitePoint(progressiveStart) || !finitePoint(progressiveEnd) ||
      !finitePoint(rgbSplitCenter))
    return false;
  if (!within(progressiveFrom, 0, 250) || !within(progressiveTo, 0, 250) ||
      !within(bloomAmount, 0, 100) || !within(bloomRadius, 1, 150) ||
      !within(rgbSplitDistance, 0, 200) || !within(rgbSplitBlur, 0, 400) ||
      !within(rgbSplitAngle, -180, 180) || !within(rgbSplitReach, 1, 100000))
    return false;
  // The qualification is needed because inside this member function the name isValid finds the
  // member and hides the free overloads for the groups.
  if (vignette && !velmora::isValid(*vignette))
    return false;
  if (tonal && !velmora::isValid(*tonal))
    return false;
  // The lens group's ranges live in its own clamped(), so it is valid exactly when clamping leaves
  // it equal to itself.
  if (lens && !(lens->clamped() == *lens))
    return false;
  if (sharpen && !velmora::isValid(*sharpen))
    return false;
  return !reduceNoise || velmora::isValid(*reduceNoise);
}

// Works on `base` taken by value, so the caller's settings stay as they were and the result is
// returned.
FilterSettings FilterLayerSettings::applyTo(FilterSettings base) const {
  base.progressiveFrom = progressiveFrom;
  base.progressiveTo = progressiveTo;
  // Assigned even when empty, so a point that `base` held is cleared instead of surviving from
  // earlier settings.
  base.progressiveStart = progressiveStart;
  base.progressiveEnd = progressiveEnd;
  base.progressiveRadial = progressiveRadial;
  base.progressiveInverted = progressiveInverted;
  base.bloomAmount = bloomAmount;
  base.bloomRadius = bloomRadius;
  base.rgbSplitDistance = rgbSplitDistance;
  base.rgbSplitBlur = rgbSplitBlur;
  base.rgbSplitAngle = rgbSplitAngle;
  base.rgbSplitRadial = rgbSplitRadial;
  base.rgbSplitCenter = rgbSplitCenter;
  base.rgbSplitReach = rgbSplitReach;
  // A present group replaces all of its fields at once; there is no merging of single values
  // within a group.
  if (vignette) {
    base.vignetteAmount = vignette->amount;
    base.vignetteColor = vignette->color;
    base.vignetteMidpoint = vignette->midpoint;
    base.vignetteRoundness = vignette->roundness;
    base.vignetteFeather = vignette->feather;
    base.vignetteHighlights = vignette->highlights;
  }
  if (tonal) {
    base.tonalAmount = tonal->amount;
    base.tonalRadius = tonal->radius;
    base.tonalShadows = tonal->shadows;
    base.tonalMidtones = tonal->midtones;
    base.tonalHighlights = tonal->highlights;
  }
  if (lens)
    base.lens = *lens;
  if (sharpen) {
    base.sharpenAmount = sharpen->amount;
    base.sharpenRadius = sharpen->radius;
  }
  if (reduceNoise) {
    // The names differ on the two sides: strength maps to the luminance field and details to the
    // detail field. filterLayerAdjustment makes the same pairing in the other direction.
    base.reduceNoiseLuminance = reduceNoise->strength;
    base.reduceNoiseDetail = reduceNoise->details;
    base.reduceNoiseColor = reduceNoise->color;
  }
  return base;
}

QJsonObject FilterLayerSettings::toJson() const {
  // These eleven keys are written even at their default values, because fromJson requires each of
  // them.
  QJsonObject o{{u"progressiveFrom"_s, progressiveFrom},
                {u"progressiveTo"_s, progressiveTo},
                {u"progressiveRadial"_s, progressiveRadial},
                {u"progressiveInverted"_s, progressiveInverted},
                {u"bloomAmount"_s, bloomAmount},
                {u"bloomRadius"_s, bloomRadius},
                {u"rgbSplitDistance"_s, rgbSplitDistance},
                {u"rgbSplitBlur"_s, rgbSplitBlur},
                {u"rgbSplitAngle"_s, rgbSplitAngle},
                {u"rgbSplitRadial"_s, rgbSplitRadial},
                {u"rgbSplitReach"_s, rgbSplitReach}};
  // An absent point leaves its key out, and fromJson reads the missing key back as absent.
  if (progressiveStart)
    o.insert(u"progressiveStart"_s, pointJson(*progressiveStart));
  if (progressiveEnd)
    o.insert(u"progressiveEnd"_s, pointJson(*progressiveEnd));
  if (rgbSplitCenter)
    o.insert(u"rgbSplitCenter"_s, pointJson(*rgbSplitCenter));
  // Presence of the key is what records that the group exists, so a group holding only default
  // values is still written.
  if (vignette)
    o.insert(u"vignette"_s, QJsonObject{{u"amount"_s, vignette->amount},
                                        {u"color"_s, colorJson(vignette->color)},
                                        {u"midpoint"_s, vignette->midpoint},
                                        {u"roundness"_s, vignette->roundness},
                                        {u"feather"_s, vignette->feather},
                                        {u"highlights"_s, vignette->highlights}});
  if (tonal)
    o.insert(u"tonal"_s, QJsonObject{{u"amount"_s, tonal->amount},
                                     {u"radius"_s, tonal->radius},
                                     {u"shadows"_s, tonal->shadows},
                                     {u"midtones"_s, tonal->midtones},
                                     {u"highlights"_s, tonal->highlights}});
  // The lens group defines its own stored form, which LensEffectSettings::fromJson reads back.
  if (lens)
    o.insert(u"lens"_s, lens->toJson());
  if (sharpen)
    o.insert(u"sharpen"_s,
             QJsonObject{{u"amount"_s, sharpen->amount}, {u"radius"_s, sharpen->radius}});
  if (reduceNoise)
    o.insert(u"reduceNoise"_s, QJsonObject{{u"strength"_s, reduceNoise->strength},
                                           {u"details"_s, reduceNoise->details},
                                           {u"color"_s, reduceNoise->color}});
  return o;
}

// Reads values as stored, without clamping the top-level numbers: a bloomAmount of 500 comes back
// as 500, and isValid then returns false for it.
FilterLayerSettings FilterLayerSettings::fromJson(const QJsonObject& o) {
  FilterLayerSettings s;
  s.progressiveFrom = requireDouble(o, "progressiveFrom"_L1);
  s.progressiveTo = requireDouble(o, "progressiveTo"_L1);
  // Points are optional here, unlike the numbers and flags around them.
  s.progressiveStart = pointFromJson(o, "progressiveStart"_L1);
  s.progressiveEnd = pointFromJson(o, "progressiveEnd"_L1);
  s.progressiveRadial = requireBool(o, "progressiveRadial"_L1);
  s.progressiveInverted = requireBool(o, "progressiveInverted"_L1);
  s.bloomAmount = requireDouble(o, "bloomAmount"_L1);
  s.bloomRadius = requireDouble(o, "bloomRadius"_L1);
  s.rgbSplitDistance = requireDouble(o, "rgbSplitDistance"_L1);
  s.rgbSplitBlur = requireDouble(o, "rgbSplitBlur"_L1);
  s.rgbSplitAngle = requireDouble(o, "rgbSplitAngle"_L1);
  s.rgbSplitRadial = requireBool(o, "rgbSplitRadial"_L1);
  s.rgbSplitCenter = pointFromJson(o, "rgbSplitCenter"_L1);
  s.rgbSplitReach = requireDouble(o, "rgbSplitReach"_L1);
  // A missing group is accepted, but a group that is present must be complete, its colour
  // included. The values fill the struct by position, so their order must match its field
  // declarations; swapping two doubles there would still compile.
  if (const auto g = optionalObject(o, "vignette"_L1))
    s.vignette = VignetteLayerSettings{
        requireDouble(*g, "amount"_L1),   colorFromJson(requireObject(*g, "color"_L1)),
        requireDouble(*g, "midpoint"_L1), requireDouble(*g, "roundness"_L1),
        requireDouble(*g, "feather"_L1),  requireDouble(*g, "highlights"_L1)};
  if (const auto g = optionalObject(o, "tonal"_L1))
    s.tonal = TonalLayerSettings{requireDouble(*g, "amount"_L1), requireDouble(*g, "radius"_L1),
                                 requireDouble(*g, "shadows"_L1), requireDouble(*g, "midtones"_L1),
                                 requireDouble(*g, "highlights"_L1)};
  if (const auto g = optionalObject(o, "lens"_L1))
    s.lens = LensEffectSettings::fromJson(*g);
  if (const auto g = optionalObject(o, "sharpen"_L1))
    s.sharpen =
        SharpenLayerSettings{requireDouble(*g, "amount"_L1), requireDouble(*g, "radius"_L1)};
  // Uses the keys strength, details and color, named after this struct's fields and not after
  // those of FilterSettings.
  if (const auto g = optionalObject(o, "reduceNoise"_L1))
    s.reduceNoise =
        ReduceNoiseLayerSettings{requireDouble(*g, "strength"_L1), requireDouble(*g, "details"_L1),
                                 requireDouble(*g, "color"_L1)};
  return s;
}

} // namespace velmora
