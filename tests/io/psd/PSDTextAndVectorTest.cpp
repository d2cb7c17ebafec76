// Photoshop type tool blocks read into text styles, and vector blocks into
// live shapes or drawn pixels.
#include "io/import/ImageImportError.h"
#include "io/psd/PSDText.h"
#include "io/psd/PSDVector.h"
#include "support/PSDTestFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <tuple>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// A key in the short form when it has four characters.
QByteArray key(const QByteArray& text) {
  return psdDescriptorKey(text, text.size() == 4);
}

QByteArray vectorItem(const QByteArray& itemKey, const QByteArray& type, const QByteArray& value) {
  return key(itemKey) + type + value;
}

QByteArray vectorBody(const std::vector<QByteArray>& items) {
  QByteArray bytes = psdUnicodeName("") + key("null");
  putBE32(bytes, std::uint32_t(items.size()));
  for (const QByteArray& each : items)
    bytes += each;
  return bytes;
}

QByteArray versionedDescriptor(const std::vector<QByteArray>& items) {
  QByteArray bytes;
  putBE32(bytes, 16);
  return bytes + vectorBody(items);
}

QByteArray unicodeText(const QString& value) {
  return psdUnicodeName(value);
}

QByteArray enumeration(const QByteArray& type, const QByteArray& value) {
  return key(type) + key(value);
}

QByteArray rect(const QByteArray& itemKey, double left, double top, double right, double bottom) {
  return vectorItem(itemKey, "Objc",
                    vectorBody({vectorItem("Left", "doub", psdDescriptorDouble(left)),
                                vectorItem("Top ", "doub", psdDescriptorDouble(top)),
                                vectorItem("Rght", "doub", psdDescriptorDouble(right)),
                                vectorItem("Btom", "doub", psdDescriptorDouble(bottom))}));
}

QByteArray data(const QByteArray& bytes) {
  QByteArray out;
  putBE32(out, std::uint32_t(bytes.size()));
  return out + bytes;
}

struct TypeBlock {
  std::array<double, 6> transform{1, 0, 0, 1, 0, 0};
  std::vector<QByteArray> items;
  std::optional<QByteArray> warpStyle;
};

QByteArray typeBlock(const TypeBlock& block) {
  QByteArray bytes;
  putBE16(bytes, 1);
  for (const double value : block.transform)
    bytes += psdDescriptorDouble(value);
  putBE16(bytes, 50);
  bytes += versionedDescriptor(block.items);
  if (block.warpStyle) {
    putBE16(bytes, 1);
    bytes += versionedDescriptor(
        {vectorItem("warpStyle", "enum", enumeration("warpStyle", *block.warpStyle))});
  }
  return bytes;
}

QByteArray engine(double fontSize, int justification = 0) {
  return QStringLiteral("<< /EngineDict << /StyleRun << /RunArray [ << /StyleSheet << "
                        "/StyleSheetData << /FontSize %1 /Font 0 >> >> >> ] >> /ParagraphRun << "
                        "/RunArray [ << /ParagraphSheet << /Properties << /Justification %2 >> "
                        ">> >> ] >> >> /ResourceDict << /FontSet [ << /Name (DejaVuSans) >> ] >> "
                        ">>")
      .arg(fontSize)
      .arg(justification)
      .toLatin1();
}

std::optional<PSDText::Source> sourceOf(const QByteArray& block) {
  return PSDText::source({{QStringLiteral("TySh"), QByteArrayView(block)}});
}

} // namespace

TEST(PSDTextTest, TypeBlocksBecomeStyles) {
  // Scale 2 with FontSize 30: 60 points, point text pinned at the translation.
  const QByteArray scaled = typeBlock({{2, 0, 0, 2, 100, 50},
                                       {vectorItem("Txt ", "TEXT", unicodeText("Hello\r\nWorld")),
                                        vectorItem("EngineData", "tdta", data(engine(30)))}});
  const std::optional<PSDText::Source> point = sourceOf(scaled);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->style.fontSize, 60);
  EXPECT_EQ(point->style.fontName, "DejaVuSans");
  EXPECT_EQ(point->style.content, "Hello\nWorld");
  EXPECT_EQ(point->documentAnchor, QPointF(100, 50));
  EXPECT_FALSE(point->anchorIsFrame);
  EXPECT_EQ(point->rotation, 0);
  EXPECT_TRUE(point->notes.isEmpty());

  // FontSize 0: the starting style, unscaled, and no line from the engine.
  const std::optional<PSDText::Source> zero =
      sourceOf(typeBlock({{2, 0, 0, 2, 0, 0},
                          {vectorItem("Txt ", "TEXT", unicodeText("A")),
                           vectorItem("EngineData", "tdta", data(engine(0, 3)))}}));
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->style.fontSize, 72);
  EXPECT_EQ(zero->style.fontName, "Helvetica");
  EXPECT_TRUE(zero->notes.isEmpty());

  // Box text: the bounds are well wider and taller than the glyphs' box.
  const std::optional<PSDText::Source> box =
      sourceOf(typeBlock({{1, 0, 0, 1, 40, 60},
                          {vectorItem("Txt ", "TEXT", unicodeText("Boxed")),
                           rect("bounds", 0, 0, 300, 100), rect("boundingBox", 5, 10, 125, 40)}}));
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->anchorIsFrame);
  EXPECT_EQ(box->style.boxSize, QSizeF(324, 124));
  EXPECT_EQ(box->documentAnchor, QPointF(40, 60));
  EXPECT_EQ(box->style.fontSize, 12); // no engine data: 12 × scale

  // Warp and full justification are reported, warp first.
  TypeBlock warped{{1, 0, 0, 1, 0, 0},
                   {vectorItem("Txt ", "TEXT", unicodeText("W")),
                    vectorItem("EngineData", "tdta", data(engine(20, 3)))},
                   QByteArray("warpArc")};
  const std::optional<PSDText::Source> arc = sourceOf(typeBlock(warped));
  ASSERT_TRUE(arc);
  EXPECT_EQ(arc->notes, (QStringList{"The Photoshop text warp was omitted.",
                                     "Full justification was imported as left alignment."}));
  warped.warpStyle = QByteArray("warpNone");
  EXPECT_EQ(sourceOf(typeBlock(warped))->notes,
            QStringList{"Full justification was imported as left alignment."});
}

TEST(PSDTextTest, RefusedTypeBlocks) {
  struct Case {
    const char* name;
    TypeBlock block;
  };
  const QByteArray hello = vectorItem("Txt ", "TEXT", unicodeText("Hello"));
  const Case cases[] = {
      {"axes differ by 3 %", {{1, 0, 0, 1.03, 0, 0}, {hello}}},
      {"shear", {{1, 0.05, 0, 1, 0, 0}, {hello}}},
      {"vertical",
       {{1, 0, 0, 1, 0, 0}, {hello, vectorItem("Ornt", "enum", enumeration("Ornt", "Vrtc"))}}},
      {"empty text", {{1, 0, 0, 1, 0, 0}, {vectorItem("Txt ", "TEXT", unicodeText(""))}}},
      {"not finite", {{1, 0, 0, 1, std::nan(""), 0}, {hello}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(sourceOf(typeBlock(c.block)));
  }
  // A block cut short anywhere yields nothing and reads nothing past its end.
  const QByteArray whole = typeBlock({{1, 0, 0, 1, 0, 0}, {hello}});
  for (qsizetype size = 0; size < whole.size(); ++size)
    EXPECT_FALSE(sourceOf(whole.first(size))) << size;
  // A flipped transform gives a flipped source.
  EXPECT_TRUE(sourceOf(typeBlock({{1, 0, 0, -1, 0, 0}, {hello}}))->flipY);
}

TEST(PSDTextTest, ArtboardRectangles) {
  const QByteArray board = versionedDescriptor({rect("artboardRect", 0, 0, 1080, 1920)});
  const QByteArray thin = versionedDescriptor({rect("artboardRect", 0, 0, 0.5, 1920)});
  EXPECT_EQ(PSDText::artboardRect({{QStringLiteral("artb"), QByteArrayView(board)},
                                   {QStringLiteral("artd"), QByteArrayView(thin)}}),
            QRectF(0, 0, 1080, 1920));
  EXPECT_FALSE(PSDText::artboardRect({{QStringLiteral("artb"), QByteArrayView(thin)}}));
}

namespace {

QByteArray unitDouble(const QByteArray& itemKey, double value) {
  return itemKey + QByteArray("UntF#Pxl") + psdDescriptorDouble(value);
}

QByteArray scannedDouble(const QByteArray& itemKey, double value) {
  return itemKey + QByteArray("doub") + psdDescriptorDouble(value);
}

QByteArray scannedLong(const QByteArray& itemKey, std::uint32_t value) {
  QByteArray bytes = itemKey + QByteArray("long");
  putBE32(bytes, value);
  return bytes;
}

QByteArray solidColor(double red, double green, double blue) {
  return scannedDouble("Rd  ", red) + scannedDouble("Grn ", green) + scannedDouble("Bl  ", blue);
}

/// A path block of one closed subpath through `anchors` (document
/// fractions), every control point on its anchor unless `offset` moves the
/// first knot's leaving control point by that many document fractions.
QByteArray pathBlock(const std::vector<QPointF>& anchors, double offset = 0) {
  QByteArray bytes(8, '\0');
  putBE16(bytes, 0);
  QByteArray count;
  putBE16(count, std::uint16_t(anchors.size()));
  bytes += count + QByteArray(22, '\0');
  const auto point = [](QByteArray& out, QPointF p) {
    putBE32(out, std::uint32_t(std::int32_t(std::lround(p.y() * 16777216.0))));
    putBE32(out, std::uint32_t(std::int32_t(std::lround(p.x() * 16777216.0))));
  };
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    putBE16(bytes, 1);
    point(bytes, anchors[i]);
    point(bytes, anchors[i]);
    point(bytes, i == 0 ? anchors[i] + QPointF(offset, 0) : anchors[i]);
  }
  return bytes;
}

} // namespace

TEST(PSDVectorTest, LiveShapesFromOriginationAndPaths) {
  // "vogk" rectangle: its box rounded outward, its colour, no stroke.
  const QByteArray vogk = scannedLong("keyOriginType", 1) + QByteArray("keyOriginShapeBBox") +
                          unitDouble("Left", 10.4) + unitDouble("Top ", 20.6) +
                          unitDouble("Rght", 110.2) + unitDouble("Btom", 70.9);
  const QByteArray red = solidColor(255, 0, 0);
  const std::optional<PSDVector::LivePlan> rectanglePlan = PSDVector::planLive(
      {{"vogk", QByteArrayView(vogk)}, {"SoCo", QByteArrayView(red)}}, 200, 100);
  ASSERT_TRUE(rectanglePlan);
  // What the reader charges against the budget before drawing.
  EXPECT_EQ(rectanglePlan->pixels(), 101 * 51);
  const PSDVector::Live rectangle = PSDVector::drawLive(*rectanglePlan);
  EXPECT_EQ(rectangle.style.kind, ShapeKind::rectangle);
  EXPECT_EQ(rectangle.style.red, 1);
  EXPECT_EQ(rectangle.bounds, QRectF(10, 20, 101, 51));
  EXPECT_EQ(rectangle.image.size(), QSize(101, 51));
  EXPECT_TRUE(rectangle.notes.isEmpty());

  // Rounded corners within half a pixel of each other: the largest radius.
  const QByteArray rounded =
      scannedLong("keyOriginType", 2) + QByteArray("keyOriginShapeBBox") + unitDouble("Left", 0) +
      unitDouble("Top ", 0) + unitDouble("Rght", 50) + unitDouble("Btom", 40) +
      QByteArray("keyOriginRRectRadii") + unitDouble("topLeft", 8) + unitDouble("topRight", 8) +
      unitDouble("bottomRight", 8) + unitDouble("bottomLeft", 8.4);
  EXPECT_EQ(PSDVector::originShapeGeometry(rounded)->cornerRadius, 8.4);
  QByteArray uneven = rounded;
  uneven.replace(uneven.lastIndexOf(psdDescriptorDouble(8.4)), 8, psdDescriptorDouble(9));
  EXPECT_FALSE(PSDVector::originShapeGeometry(uneven));

  // Four sharp anchors: the rectangle of their box; the stroke is a note.
  const QByteArray path = pathBlock({{0.1, 0.1}, {0.5, 0.1}, {0.5, 0.5}, {0.1, 0.5}});
  const QByteArray stroke = QByteArray("strokeEnabled") + "bool" + QByteArray(1, '\1');
  const std::optional<PSDVector::LivePlan> fromPathPlan =
      PSDVector::planLive({{"vmsk", QByteArrayView(path)},
                           {"SoCo", QByteArrayView(red)},
                           {"vstk", QByteArrayView(stroke)}},
                          200, 100);
  ASSERT_TRUE(fromPathPlan);
  const PSDVector::Live fromPath = PSDVector::drawLive(*fromPathPlan);
  EXPECT_EQ(fromPath.bounds, QRectF(20, 10, 80, 40));
  EXPECT_EQ(fromPath.notes,
            QStringList{"The Photoshop stroke isn’t supported on shape layers and was omitted."});

  // A curved corner (0.6 pixel off) is no rectangle.
  const QByteArray curved = pathBlock({{0.1, 0.1}, {0.5, 0.1}, {0.5, 0.5}, {0.1, 0.5}}, 0.6 / 200);
  EXPECT_FALSE(PSDVector::pathRectangleGeometry(curved, 200, 100));

  // Beyond the side limit: refused before drawing.
  EXPECT_THROW(PSDVector::imageSize(1'000'000'000, 30001, 1), ImageImportError);
}

TEST(PSDVectorTest, RasterisedMasksDrawTheirStroke) {
  const QByteArray path = pathBlock({{0.1, 0.1}, {0.5, 0.1}, {0.5, 0.5}, {0.1, 0.5}});
  const QByteArray stroke = QByteArray("strokeEnabled") + "bool" + QByteArray(1, '\1') +
                            solidColor(0, 0, 1) + QByteArray("strokeStyleLineWidth") +
                            QByteArray("UntF#Pxl") + psdDescriptorDouble(3);
  const std::optional<PSDVector::RasterPlan> plan = PSDVector::planRaster(
      {{"vmsk", QByteArrayView(path)}, {"vstk", QByteArrayView(stroke)}}, 200, 100);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->pixels(), 86 * 46);
  const std::optional<PSDVector::Raster> drawn = PSDVector::drawRaster(*plan);
  ASSERT_TRUE(drawn);
  // The path's box grown by ceil(3 / 2 + 1) = 3 on every side.
  EXPECT_EQ(drawn->bounds, QRectF(17, 7, 86, 46));
  EXPECT_GT(qAlpha(drawn->image.pixel(3, 23)), 0);
  EXPECT_EQ(qAlpha(drawn->image.pixel(43, 23)), 0);

  QByteArray wide = stroke;
  wide.replace(wide.lastIndexOf(psdDescriptorDouble(3)), 8, psdDescriptorDouble(40000));
  EXPECT_THROW(PSDVector::planRaster(
                   {{"vmsk", QByteArrayView(path)}, {"vstk", QByteArrayView(wide)}}, 200, 100),
               ImageImportError);
  // A path block of only its header draws nothing.
  EXPECT_FALSE(PSDVector::planRaster({{"vmsk", QByteArrayView(path.first(8))}}, 200, 100));
}

TEST(PSDVectorTest, AClosedPathEndsWithTheCurveBackToItsFirstKnot) {
  // Two knots on a 200 × 100 canvas, (20, 50) and (180, 50): out along a
  // bulge above the line between them and back along one below it.
  QByteArray bytes(8, '\0');
  putBE16(bytes, 0);
  putBE16(bytes, 2);
  bytes += QByteArray(22, '\0');
  const auto point = [&](double x, double y) {
    putBE32(bytes, std::uint32_t(std::int32_t(std::lround(y * 16777216.0))));
    putBE32(bytes, std::uint32_t(std::int32_t(std::lround(x * 16777216.0))));
  };
  // Each knot: the control the curve arrives by, the anchor, the control
  // it leaves by.
  for (const auto& [x, arrives, leaves] : {std::tuple(0.1, 0.9, 0.1), std::tuple(0.9, 0.1, 0.9)}) {
    putBE16(bytes, 1);
    point(x, arrives);
    point(x, 0.5);
    point(x, leaves);
  }
  const std::optional<QPainterPath> path = PSDVector::vectorMaskPath(bytes, 200, 100);
  ASSERT_TRUE(path);
  for (const QPointF at : {QPointF(100, 30), QPointF(100, 70)})
    EXPECT_TRUE(path->contains(at)) << at.x() << ", " << at.y();
  EXPECT_FALSE(path->contains(QPointF(100, 95)));
}

TEST(PSDVectorTest, AStrokeIsChargedForWhatItCanDrawOnTheCanvas) {
  const QByteArray stroke = QByteArray("strokeEnabled") + "bool" + QByteArray(1, '\1') +
                            solidColor(0, 0, 1) + QByteArray("strokeStyleLineWidth") +
                            QByteArray("UntF#Pxl") + psdDescriptorDouble(4);
  const auto plan = [&](const QByteArray& path) {
    return PSDVector::planRaster({{"vmsk", QByteArrayView(path)}, {"vstk", QByteArrayView(stroke)}},
                                 200, 100);
  };
  // Around the canvas, 30 pixels off it, beyond the 24 a pen of 4 may
  // reach with its miters: the stroke's box covers the canvas, the stroke
  // none of it.
  EXPECT_FALSE(plan(pathBlock({{-0.15, -0.3}, {1.15, -0.3}, {1.15, 1.3}, {-0.15, 1.3}})));
  // One side crossing the canvas at column 100: the columns it may reach,
  // cut where the whole stroke's box ends.
  const std::optional<PSDVector::RasterPlan> crossing =
      plan(pathBlock({{-0.15, -0.3}, {0.5, -0.3}, {0.5, 1.3}, {-0.15, 1.3}}));
  ASSERT_TRUE(crossing);
  EXPECT_TRUE(crossing->reachesPastCanvas);
  EXPECT_EQ(crossing->bounds, QRectF(76, 0, 27, 100));
  const std::optional<PSDVector::Raster> drawn = PSDVector::drawRaster(*crossing);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(qAlpha(drawn->image.pixel(100 - 76, 50)), 255);
  EXPECT_EQ(qAlpha(drawn->image.pixel(0, 50)), 0);
}
