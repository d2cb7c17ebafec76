/*
 * Builds descriptions of Photoshop documents whose declared sizes, strokes, text boxes or repeated
 * rows can cost far more to draw than to store. The functions ending in Block write the payload of
 * one tagged layer block as big-endian bytes; those ending in File hang such payloads and channels
 * on layers and return a PSDTestFile. Nothing is serialised here: the caller gets the file's bytes
 * from PSDTestFile::bytes(). Each file builder sets an empty imageData, so the merged picture adds
 * no pixels. Layers are pushed bottom first, the order in which the file stores them.
 */
#include "support/PSDHeavyFiles.h"

#include <cmath>

namespace velmora::testing {

namespace {

// A text of four characters takes the short form, a zero length and then the text; any other
// carries its real length. So "Left" is preceded by 0 and "bounds" by 6.
QByteArray heavyKey(const QByteArray& text) {
  return psdDescriptorKey(text, text.size() == 4);
}

QByteArray heavyItem(const QByteArray& key, const QByteArray& type, const QByteArray& value) {
  return heavyKey(key) + type + value;
}

/// A descriptor's body: empty name, class "null", the items.
QByteArray heavyDescriptor(const std::vector<QByteArray>& items) {
  // The empty name still takes four bytes, a count of zero. The item count has to match the items
  // appended, since nothing marks where the last one ends.
  QByteArray bytes = psdUnicodeName(QString()) + heavyKey("null");
  putBE32(bytes, std::uint32_t(items.size()));
  for (const QByteArray& each : items)
    bytes += each;
  return bytes;
}

// The four edges form a descriptor of their own, nested as an object value. "Top " needs its
// trailing space, because a key in the short form must be exactly four bytes.
QByteArray heavyRect(const QByteArray& key, double left, double top, double right, double bottom) {
  return heavyItem(key, "Objc",
                   heavyDescriptor({heavyItem("Left", "doub", psdDescriptorDouble(left)),
                                    heavyItem("Top ", "doub", psdDescriptorDouble(top)),
                                    heavyItem("Rght", "doub", psdDescriptorDouble(right)),
                                    heavyItem("Btom", "doub", psdDescriptorDouble(bottom))}));
}

PSDTestLayer namedLayer(const QByteArray& name, std::vector<PSDTestBlock> blocks) {
  PSDTestLayer layer;
  layer.name = name;
  layer.blocks = std::move(blocks);
  return layer;
}

/// One PackBits channel of runs of 128 (the last shorter), row counts of 2 bytes.
PSDTestChannel fewestBytesChannel(int id, int width, int height, char value) {
  QByteArray row;
  // A width of 300 gives runs of 128, 128 and 44, stored as three pairs of header and value: 6
  // bytes a row.
  for (int left = width; left > 0; left -= 128) {
    const int run = std::min(left, 128);
    // The header of a run of 128 is 129. A last run of 1 gives 256, which narrows to 0, the
    // PackBits header for one literal byte, so a width of 129 still decodes.
    row.append(char(257 - run)).append(value);
  }
  // Compression code 1 in big-endian order, PackBits. The row counts after it are 16 bits wide, as
  // in a PSD; a PSB would need 32. A row 30,000 wide packs into 470 bytes, well within that.
  QByteArray stored(2, '\0');
  stored[1] = 1;
  stored.reserve(2 + 2 * height + qsizetype(row.size()) * height);
  for (int y = 0; y < height; ++y)
    putBE16(stored, std::uint16_t(row.size()));
  for (int y = 0; y < height; ++y)
    stored += row;
  return {id, stored};
}

} // namespace

QByteArray psdTypeToolBlock(const QString& content, double left, double top, double boxWidth,
                            double boxHeight, const QByteArray& engineData) {
  QByteArray bytes;
  putBE16(bytes, 1);
  // An affine transform that neither scales nor rotates and only moves the text to (left, top).
  for (const double value : {1.0, 0.0, 0.0, 1.0, left, top})
    bytes += psdDescriptorDouble(value);
  putBE16(bytes, 50);
  putBE32(bytes, 16);
  QByteArray engine;
  // Raw data in a descriptor carries its own length, which tells a reader where the next item
  // starts.
  putBE32(engine, std::uint32_t(engineData.size()));
  engine += engineData;
  std::vector<QByteArray> items{heavyItem("Txt ", "TEXT", psdUnicodeName(content)),
                                heavyItem("EngineData", "tdta", engine)};
  // Both sides must be positive for a box. Otherwise neither rectangle is written, which makes a
  // point text; psdLongRunArrayFile passes 0 × 0 for that. The bounding box stays 40 × 20 whatever
  // the size of the box.
  if (boxWidth > 0 && boxHeight > 0) {
    items.push_back(heavyRect("bounds", 0, 0, boxWidth, boxHeight));
    items.push_back(heavyRect("boundingBox", 0, 0, 40, 20));
  }
  return bytes + heavyDescriptor(items);
}

QByteArray psdArtboardBlock(double left, double top, double right, double bottom) {
  QByteArray bytes;
  putBE32(bytes, 16);
  return bytes + heavyDescriptor({heavyRect("artboardRect", left, top, right, bottom)});
}

QByteArray psdPathBlock(const std::vector<std::pair<double, double>>& anchors, bool closed) {
  QByteArray bytes(8, '\0');
  // Selector 0 opens a closed subpath and 3 an open one. With the knot count and 22 zero bytes the
  // record is 26 bytes long, the size of each knot record below: 2 for its selector and 24 for
  // three points.
  putBE16(bytes, closed ? 0 : 3);
  putBE16(bytes, std::uint16_t(anchors.size()));
  bytes += QByteArray(22, '\0');
  const auto point = [&](double x, double y) {
    // Coordinates are signed fixed point with 24 fraction bits, y before x: 0.5 becomes 8,388,608.
    // The integer part has to stay within ±127 to fit, and the cast through a signed type keeps
    // negative values in two's complement.
    putBE32(bytes, std::uint32_t(std::int32_t(std::lround(y * 16777216.0))));
    putBE32(bytes, std::uint32_t(std::int32_t(std::lround(x * 16777216.0))));
  };
  for (const auto& [x, y] : anchors) {
    putBE16(bytes, closed ? 1 : 4); // a knot, linked
    // Both control points coincide with the anchor, so the segments are straight and the corners
    // sharp.
    for (int i = 0; i < 3; ++i)
      point(x, y);
  }
  return bytes;
}

QByteArray psdStrokeBlock(double width) {
  // Keys, types and values follow each other bare, without the descriptor header, item count or
  // key lengths that heavyDescriptor writes.
  QByteArray bytes = QByteArray("strokeEnabled") + "bool" + QByteArray(1, '\1') +
                     QByteArray("fillEnabled") + "bool" + QByteArray(1, '\0');
  for (const char* channel : {"Rd  ", "Grn ", "Bl  "})
    bytes += QByteArray(channel) + "doub" + psdDescriptorDouble(0);
  // A unit value names its unit, "#Pxl", between the type and the number.
  return bytes + QByteArray("strokeStyleLineWidth") + "UntF#Pxl" + psdDescriptorDouble(width);
}

QByteArray psdSectionBlock(std::uint32_t type) {
  QByteArray bytes;
  putBE32(bytes, type);
  return bytes;
}

PSDTestFile psdChannellessLayersFile(int layers) {
  PSDTestFile file;
  file.width = 30000;
  file.height = 6666;
  // Set but empty, which differs from unset: bytes() then writes just the compression code of the
  // merged image. Left unset, a white picture of this canvas would add 19,998 packed rows, more
  // than 9 MB.
  file.imageData = QByteArray();
  for (int i = 0; i < layers; ++i) {
    PSDTestLayer layer;
    layer.right = 20000;
    layer.bottom = 10000;
    layer.name = "empty";
    file.layers.push_back(layer);
  }
  return file;
}

PSDTestFile psdTextBoxesFile(int layers, double side, int canvasWidth, int canvasHeight) {
  PSDTestFile file;
  file.width = std::uint32_t(canvasWidth);
  file.height = std::uint32_t(canvasHeight);
  file.imageData = QByteArray();
  // One style run in a font of size 24; its /Font 0 is an index that picks the first entry of the
  // /FontSet.
  const QByteArray engine =
      "<< /EngineDict << /StyleRun << /RunArray [ << /StyleSheet << /StyleSheetData << "
      "/FontSize 24 /Font 0 >> >> >> ] >> >> /ResourceDict << /FontSet [ << /Name (DejaVuSans) "
      ">> ] >> >>";
  for (int i = 0; i < layers; ++i)
    file.layers.push_back(namedLayer(
        "text", {{"TySh", psdTypeToolBlock(QStringLiteral("Boxed"), 10, 10, side, side, engine)}}));
  return file;
}

PSDTestFile psdStrokedMasksFile(int layers, int knots, double strokeWidth, int canvasWidth,
                                int canvasHeight) {
  PSDTestFile file;
  file.width = std::uint32_t(canvasWidth);
  file.height = std::uint32_t(canvasHeight > 0 ? canvasHeight : canvasWidth);
  file.imageData = QByteArray();
  std::vector<std::pair<double, double>> anchors;
  // Five knots lie at x = 0.1, 0.3, 0.5, 0.7 and 0.9, with y alternating between 0.1 and 0.9. The
  // divisor is at least 1, so a single knot lands at 0.1 instead of dividing by zero.
  for (int k = 0; k < knots; ++k)
    anchors.emplace_back(0.1 + 0.8 * k / std::max(knots - 1, 1), k % 2 == 0 ? 0.1 : 0.9);
  const QByteArray path = psdPathBlock(anchors);
  const QByteArray stroke = psdStrokeBlock(strokeWidth);
  for (int i = 0; i < layers; ++i)
    file.layers.push_back(namedLayer("stroke", {{"vmsk", path}, {"vstk", stroke}}));
  return file;
}

PSDTestFile psdStrokedPathFile(int layers, const std::vector<std::pair<double, double>>& anchors,
                               double strokeWidth, int canvasWidth, int canvasHeight) {
  PSDTestFile file;
  file.width = std::uint32_t(canvasWidth);
  file.height = std::uint32_t(canvasHeight);
  file.imageData = QByteArray();
  const QByteArray path = psdPathBlock(anchors);
  const QByteArray stroke = psdStrokeBlock(strokeWidth);
  for (int i = 0; i < layers; ++i)
    file.layers.push_back(namedLayer("stroke", {{"vmsk", path}, {"vstk", stroke}}));
  return file;
}

PSDTestFile psdLiveRectangleFile(const QRectF& rect, int canvasWidth, int canvasHeight) {
  PSDTestFile file;
  file.width = std::uint32_t(canvasWidth);
  file.height = std::uint32_t(canvasHeight);
  file.imageData = QByteArray();
  // The path wants fractions of the canvas, so neither canvas side may be 0. A rectangle from 10
  // to 40 on a canvas 100 wide runs from 0.1 to 0.4.
  const double left = rect.left() / canvasWidth, right = rect.right() / canvasWidth;
  const double top = rect.top() / canvasHeight, bottom = rect.bottom() / canvasHeight;
  const QByteArray path =
      psdPathBlock({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, true);
  const QByteArray color = QByteArray("Rd  doub") + psdDescriptorDouble(255) + "Grn doub" +
                           psdDescriptorDouble(0) + "Bl  doub" + psdDescriptorDouble(0);
  QByteArray origination = QByteArray("keyOriginType") + "long";
  putBE32(origination, 1);
  origination += "keyOriginShapeBBox";
  // Unlike the path, these edges stay in document pixels.
  for (const auto& [edge, value] :
       {std::pair("Left", rect.left()), std::pair("Top ", rect.top()),
        std::pair("Rght", rect.right()), std::pair("Btom", rect.bottom())})
    origination += QByteArray(edge) + "UntF#Pxl" + psdDescriptorDouble(value);
  file.layers.push_back(
      namedLayer("rectangle", {{"vmsk", path}, {"SoCo", color}, {"vogk", origination}}));
  return file;
}

PSDTestFile psdMaskedLayersFile(int layers, int layerWidth, int layerHeight, int maskWidth,
                                int maskHeight, int canvasWidth, int canvasHeight) {
  PSDTestFile file;
  file.width = std::uint32_t(canvasWidth);
  file.height = std::uint32_t(canvasHeight);
  file.imageData = QByteArray();
  PSDTestLayer layer;
  layer.name = "masked";
  layer.right = layerWidth;
  layer.bottom = layerHeight;
  // Without an area the layer gets no colour or transparency channels, and the mask channel below
  // is its only one.
  if (layerWidth > 0 && layerHeight > 0)
    for (const int id : {-1, 0, 1, 2})
      layer.channels.push_back(fewestBytesChannel(id, layerWidth, layerHeight, char(100)));
  // The order is top, left, bottom, right, so the height comes before the width.
  layer.maskData = psdMaskData(0, 0, maskHeight, maskWidth, 0, 0);
  layer.channels.push_back(fewestBytesChannel(-2, maskWidth, maskHeight, char(200)));
  file.layers.assign(std::size_t(layers), layer);
  return file;
}

PSDTestFile psdNestedArtboardsFile(int artboards, int nestedGroups) {
  PSDTestFile file;
  file.width = 1000;
  file.height = 1000;
  file.imageData = QByteArray();
  for (int board = 0; board < artboards; ++board) {
    // Since layers are stored bottom first, a group's end marker precedes its content and its
    // folder layer follows it. One board with two nested groups gives: end, end, end, inner,
    // group, group, board. Ends and folders must balance, or the nesting breaks.
    file.layers.push_back(namedLayer("</Layer group>", {{"lsct", psdSectionBlock(3)}}));
    if (board == 0) {
      for (int g = 0; g < nestedGroups; ++g)
        file.layers.push_back(namedLayer("</Layer group>", {{"lsct", psdSectionBlock(3)}}));
      PSDTestLayer inner;
      inner.right = 2;
      inner.bottom = 2;
      inner.channels = {solidRawChannel(0, 4, 200), solidRawChannel(1, 4, 100),
                        solidRawChannel(2, 4, 50)};
      inner.name = "inner";
      file.layers.push_back(inner);
      for (int g = 0; g < nestedGroups; ++g)
        file.layers.push_back(namedLayer("group", {{"lsct", psdSectionBlock(1)}}));
    }
    // Board 2 spans 2,000 to 3,000, so boards after the first lie outside the canvas, which stays
    // 1,000 wide.
    const double left = 1000.0 * board;
    file.layers.push_back(
        namedLayer("board", {{"lsct", psdSectionBlock(1)},
                             {"artb", psdArtboardBlock(left, 0, left + 1000, 1000)}}));
  }
  return file;
}

PSDTestFile psdLongRunArrayFile(int numbers) {
  PSDTestFile file;
  file.width = 200;
  file.height = 100;
  file.imageData = QByteArray();
  QByteArray engine = "<< /EngineDict << /StyleRun << /RunArray [ ";
  // Each "0 " takes two bytes. Widening before the multiplication keeps a large count from
  // overflowing int.
  engine.reserve(engine.size() + 2 * qsizetype(numbers) + 200);
  for (int i = 0; i < numbers; ++i)
    engine += "0 ";
  engine += "] >> >> >>";
  file.layers.push_back(namedLayer(
      "runs", {{"TySh", psdTypeToolBlock(QStringLiteral("Runs"), 10, 50, 0, 0, engine)}}));
  return file;
}

PSDTestFile psdPackBitsCanvasFile(int width, int height) {
  PSDTestFile file;
  file.width = std::uint32_t(width);
  file.height = std::uint32_t(height);
  file.imageData = QByteArray();
  PSDTestLayer layer;
  layer.right = width;
  layer.bottom = height;
  layer.name = "rows";
  // At 30,000 × 1,000 each channel takes 2 + 1,000 × (2 + 470) = 472,002 bytes for 30 million
  // samples.
  layer.channels = {fewestBytesChannel(-1, width, height, char(255)),
                    fewestBytesChannel(0, width, height, char(30)),
                    fewestBytesChannel(1, width, height, char(60)),
                    fewestBytesChannel(2, width, height, char(90))};
  file.layers.push_back(layer);
  return file;
}

PSDTestFile psdCMYKCanvasFile(int width, int height, const QByteArray& profile) {
  PSDTestFile file;
  // Mode 4 also makes bytes() declare four channels in the header instead of three.
  file.colorMode = 4;
  file.width = std::uint32_t(width);
  file.height = std::uint32_t(height);
  file.imageData = QByteArray();
  // An empty profile leaves the resource out altogether, rather than embedding one of zero length.
  if (!profile.isEmpty())
    file.resources = psdResource(1039, profile);
  PSDTestLayer layer;
  layer.right = width;
  layer.bottom = height;
  layer.name = "inks";
  layer.channels = {fewestBytesChannel(-1, width, height, char(255)),
                    fewestBytesChannel(0, width, height, char(200)),
                    fewestBytesChannel(1, width, height, char(150)),
                    fewestBytesChannel(2, width, height, char(100)),
                    fewestBytesChannel(3, width, height, char(250))};
  file.layers.push_back(layer);
  return file;
}

} // namespace velmora::testing
