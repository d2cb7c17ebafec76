/*
 * Checks how a layer is placed: a box of origin and size, turned about its centre, with flips and
 * a sampling choice. Unit coordinates reach the canvas through unitPoint or
 * layerPlacementTransform. In the other direction fromUnitAffine recovers a placement from a
 * matrix, and relativeAffine carries one placement along when a reference placement changes. The
 * stored JSON form is written, read back and spoiled key by key.
 */
#include "model/transform/LayerTransform.h"

#include "platform/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

// Sampling keeps its default here, so a test that cares about it sets it afterwards.
static LayerTransform flippedPlacement(double x, double y, double w, double h, double rotation = 0,
                                       bool flipX = false, bool flipY = false) {
  LayerTransform t;
  t.origin = {x, y};
  t.size = {w, h};
  t.rotation = rotation;
  t.flipX = flipX;
  t.flipY = flipY;
  return t;
}

// Compares within rounding, except for flips and sampling, which must match exactly. A caller that
// needs the same number of whole turns has to compare rotation itself.
static void expectNear(const LayerTransform& a, const LayerTransform& b) {
  EXPECT_NEAR(a.origin.x(), b.origin.x(), 1e-9);
  EXPECT_NEAR(a.origin.y(), b.origin.y(), 1e-9);
  EXPECT_NEAR(a.size.width(), b.size.width(), 1e-9);
  EXPECT_NEAR(a.size.height(), b.size.height(), 1e-9);
  // Rotations that differ by whole turns place the same way.
  EXPECT_NEAR(std::remainder(a.rotation - b.rotation, 360.0), 0, 1e-9);
  EXPECT_EQ(a.flipX, b.flipX);
  EXPECT_EQ(a.flipY, b.flipY);
  EXPECT_EQ(a.sampling, b.sampling);
}

// Sides run from 1 to 300,000 and the origin may reach 1,000,000 either way, ends included.
// Rotation only has to be finite: 7200 is twenty full turns and stays valid.
TEST(LayerTransformTest, Validity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    LayerTransform t;
    bool valid;
  } cases[] = {
      {"plain", flippedPlacement(0, 0, 100, 50), true},
      {"width at limit", flippedPlacement(0, 0, 300'000, 1), true},
      {"width past limit", flippedPlacement(0, 0, 300'000.5, 1), false},
      {"width below one", flippedPlacement(0, 0, 0.999, 10), false},
      {"height past limit", flippedPlacement(0, 0, 10, 300'001), false},
      {"origin at limits", flippedPlacement(-1'000'000, 1'000'000, 10, 10), true},
      {"origin past limit", flippedPlacement(-1'000'000.5, 0, 10, 10), false},
      {"huge rotation", flippedPlacement(0, 0, 10, 10, 7200), true},
      {"nan origin", flippedPlacement(nan, 0, 10, 10), false},
      {"infinite size", flippedPlacement(0, 0, inf, 10), false},
      {"nan rotation", flippedPlacement(0, 0, 10, 10, nan), false},
      {"infinite rotation", flippedPlacement(0, 0, 10, 10, inf), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.t.isValid(), c.valid);
  }
}

TEST(LayerTransformTest, SamplingTakesPartInEqualityOnly) {
  LayerTransform a = flippedPlacement(1, 2, 3, 4);
  LayerTransform b = a;
  b.sampling = LayerSampling::nearest;
  EXPECT_TRUE(a.isSamePlacement(b));
  EXPECT_FALSE(a == b);
  // Resets the sampling first, so that the flip is the only difference left.
  b = a;
  b.flipY = true;
  EXPECT_FALSE(a.isSamePlacement(b));
}

TEST(LayerTransformTest, UnitPointsAndHandles) {
  const LayerTransform t = flippedPlacement(10, 20, 100, 50);
  EXPECT_EQ(t.unitPoint(0, 0), QPointF(10, 20));
  EXPECT_EQ(t.unitPoint(1, 1), QPointF(110, 70));
  EXPECT_EQ(t.unitPoint(0.5, 0.5), QPointF(60, 45));

  // Turned a quarter clockwise about the centre (60, 45): top-left goes to top-right.
  const LayerTransform turned = flippedPlacement(10, 20, 100, 50, 90);
  const QPointF topLeft = turned.unitPoint(0, 0);
  // Seen from the centre the corner is at (-50, -25). With y pointing down, a clockwise quarter
  // turn takes it to (25, -50), hence (85, -5).
  EXPECT_NEAR(topLeft.x(), 85, 1e-9);
  EXPECT_NEAR(topLeft.y(), -5, 1e-9);

  // Handle 4 has the unit point (1, 1).
  const auto& bottomRight = transformHandleUnitPoints[4];
  EXPECT_EQ(t.unitPoint(bottomRight[0], bottomRight[1]), QPointF(110, 70));
}

TEST(LayerTransformTest, Contains) {
  const LayerTransform t =
      flippedPlacement(0, 0, 100, 20, 90); // centre (50, 10), now 20 wide, 100 tall
  // After the turn x spans 40 … 60 and y spans -40 … 60. The unturned box would leave out (50, 55)
  // and take in (70, 10), so ignoring the rotation fails both cases.
  struct Case {
    const char* name;
    QPointF point;
    bool inside;
  } cases[] = {
      {"centre", {50, 10}, true},
      {"tall after turning", {50, 55}, true},
      {"edge included", {60, 10}, true},
      {"outside the turned width", {70, 10}, false},
      {"beyond the turned height", {50, 61}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.contains(c.point), c.inside);
  }
}

TEST(LayerTransformTest, PlacementAffineMapsPixels) {
  const LayerTransform t = flippedPlacement(10, 20, 200, 100, 0, true, false);
  // The 100 × 50 pixels fill a 200 × 100 box, a scale of 2. The flip is part of the matrix, so x =
  // 0 goes to 10 + 200 = 210.
  const QTransform m = layerPlacementTransform(t, 100, 50);
  // Mirrored left to right: pixel (0, 0) lands on the top-right corner.
  EXPECT_EQ(m.map(QPointF(0, 0)), QPointF(210, 20));
  EXPECT_EQ(m.map(QPointF(100, 50)), QPointF(10, 120));
}

TEST(LayerTransformTest, FromUnitAffineInvertsThePlacementAffine) {
  // A matrix does not tell everything: a turn of 725 looks like 5, and both flips with a turn of
  // 10 look like 190 without flips. The second argument is the reference that settles which
  // reading comes back.
  const LayerTransform cases[] = {
      flippedPlacement(10, 20, 100, 50),
      flippedPlacement(-5, 7, 30, 40, 33),
      flippedPlacement(0, 0, 10, 20, -120, true, false),
      flippedPlacement(3, 4, 50, 60, 725, false, true),
      flippedPlacement(3, 4, 50, 60, 10, true, true),
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.rotation);
    const LayerTransform back = LayerTransform::fromUnitAffine(layerPlacementTransform(t, 1, 1), t);
    expectNear(back, t);
    EXPECT_NEAR(back.rotation, t.rotation, 1e-9) << "the turn nearest the reference";
  }
}

TEST(LayerTransformTest, RelativeAffine) {
  const LayerTransform layer = flippedPlacement(10, 10, 20, 20, 30, true, false);
  const LayerTransform a = flippedPlacement(0, 0, 100, 100);

  // With an unchanged reference the layer must come back exactly, not just within rounding.
  EXPECT_EQ(layer.relativeAffine(a, a), layer);

  LayerTransform moved = a;
  moved.origin += QPointF(3, 4);
  // A plain move is compared exactly too, so size and rotation may not pick up rounding errors
  // from a matrix.
  const LayerTransform carried = layer.relativeAffine(a, moved);
  EXPECT_EQ(carried.origin, QPointF(13, 14));
  EXPECT_EQ(carried.size, layer.size);
  EXPECT_EQ(carried.rotation, layer.rotation);

  // Doubling the reference about its top-left corner doubles the member.
  const LayerTransform plain = flippedPlacement(10, 10, 20, 20);
  const LayerTransform doubled = plain.relativeAffine(a, flippedPlacement(0, 0, 200, 200));
  expectNear(doubled, flippedPlacement(20, 20, 40, 40));

  // Turning the reference half a turn carries the member around its centre.
  const LayerTransform turned = plain.relativeAffine(a, flippedPlacement(0, 0, 100, 100, 180));
  expectNear(turned, flippedPlacement(70, 70, 20, 20, 180));
}

TEST(LayerTransformTest, StoredFormRoundTrips) {
  LayerTransform t = flippedPlacement(1.5, -2, 30, 40, 12.25, true, false);
  t.sampling = LayerSampling::smooth;
  const QJsonObject json = t.toJson();
  EXPECT_EQ(json.value("sampling").toString(), "Smooth");
  EXPECT_EQ(json.value("origin").toArray(), (QJsonArray{1.5, -2}));
  EXPECT_EQ(json.value("size").toArray(), (QJsonArray{30, 40}));
  // Equality includes the sampling, so every compared field has to survive the trip.
  EXPECT_EQ(LayerTransform::fromJson(json), t);
}

TEST(LayerTransformTest, StoredFormRejects) {
  const QJsonObject good = flippedPlacement(0, 0, 10, 10).toJson();
  // Each case spoils one key of a good record. Nothing is filled in or converted: a missing key,
  // the text "0" for a number and 1 for a flag are all refused.
  struct Case {
    const char* name;
    const char* key;
    QJsonValue value; // undefined removes the key
  } cases[] = {
      {"missing flipY", "flipY", QJsonValue::Undefined},
      {"missing sampling", "sampling", QJsonValue::Undefined},
      {"unknown sampling", "sampling", "High"},
      {"rotation as text", "rotation", "0"},
      {"origin of three numbers", "origin", QJsonArray{1, 2, 3}},
      {"size as object", "size", QJsonObject{}},
      {"flip as number", "flipX", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a fresh copy, so one case cannot spoil the next.
    QJsonObject json = good;
    if (c.value.isUndefined())
      json.remove(c.key);
    else
      json.insert(c.key, c.value);
    EXPECT_THROW(LayerTransform::fromJson(json), DecodingError);
  }
}

TEST(LayerTransformTest, SamplingTitles) {
  EXPECT_EQ(layerSamplingTitle(LayerSampling::high), "High quality");
  EXPECT_EQ(layerSamplingFromTitle("Nearest"), LayerSampling::nearest);
  // Titles are matched with their exact case, and an unknown one gives no value instead of a
  // fallback.
  EXPECT_EQ(layerSamplingFromTitle("nearest"), std::nullopt);
}
