// Writes seed inputs for the Photoshop fuzz targets: PSD and PSB files with
// groups, masks, PackBits and raw channels, blocks and adjustments, and
// descriptors holding engine data.
#include "support/PSDTestFile.h"

#include <QDir>
#include <QFile>

#include <bit>
#include <cstdio>

using namespace velmora::testing;

// The folder must exist already, because opening a file for writing does not create it; a file
// that cannot be opened is left out.
static void save(const QString& folder, const QString& name, const QByteArray& bytes) {
  QFile file(folder + QLatin1Char('/') + name);
  if (file.open(QIODevice::WriteOnly))
    file.write(bytes);
}

static PSDTestFile layeredFile(int version, std::uint16_t colorMode) {
  const bool isPSB = version == 2;
  PSDTestFile file;
  file.version = version;
  file.colorMode = colorMode;
  file.width = 6;
  file.height = 5;
  file.resources = psdResolutionResource(300);
  PSDTestLayer divider;
  // The explicit size matters: without it the byte array would end at the first zero byte and be
  // empty.
  divider.blocks = {{"lsct", QByteArray("\0\0\0\3", 4)}};
  QByteArray pixels(4 * 3, '\0');
  for (int i = 0; i < pixels.size(); ++i)
    pixels[i] = char(i * 20);
  PSDTestLayer packed;
  // The bounds start one column left of the canvas, so the seed has a negative coordinate. Width 3
  // − (−1) = 4 and height 4 − 1 = 3 must match the 12 bytes in pixels.
  packed.left = -1;
  packed.top = 1;
  packed.right = 3;
  packed.bottom = 4;
  // PackBits and raw channels share one layer. Ids −1 and −2 are transparency and layer mask, and
  // the mask's four bytes fill the 2 × 2 rectangle given in maskData. Channel 3 is black in CMYK
  // but an extra channel in RGB.
  packed.channels = {packBitsChannel(-1, pixels, 4, 3, isPSB),
                     packBitsChannel(0, pixels, 4, 3, isPSB), rawChannel(1, pixels),
                     packBitsChannel(2, pixels, 4, 3, isPSB), rawChannel(3, pixels),
                     packBitsChannel(-2, pixels.left(4), 2, 2, isPSB)};
  packed.maskData = psdMaskData(0, 0, 2, 2, 0, 1);
  packed.name = "packed";
  packed.blocks = {{"luni", psdUnicodeName("Packed")}, {"iOpa", QByteArray(1, 'x')}};
  PSDTestLayer levels;
  levels.name = "levels";
  QByteArray levl(292, '\0');
  levl[5] = char(255);
  levels.blocks = {{"levl", levl}, {"Lr16", "wide", "8BIM", isPSB}};
  PSDTestLayer curves;
  curves.name = "curves";
  curves.blocks = {
      {"curv", QByteArray::fromHex("00000100010002000000000000ff00ff")},
      {"hue2", QByteArray(44, '\1')}};
  PSDTestLayer folder;
  folder.name = "group";
  folder.blendKey = "mul ";
  folder.blocks = {{"lsct", QByteArray("\0\0\0\1", 4)}};
  // Photoshop stores layers bottom to top, so the divider (section type 3) comes first and the
  // folder (type 1) last; the layers between them are the group's contents.
  file.layers = {divider, packed, levels, curves, folder};
  return file;
}

static void putUnicode(QByteArray& bytes, const QString& text) {
  putBE32(bytes, std::uint32_t(text.size()));
  for (const QChar c : text)
    putBE16(bytes, c.unicode());
}

// A length of 0 stands for a four-byte key: "Txt " is written as 0 and its four bytes,
// "EngineData" as 10 and its ten.
static void putKey(QByteArray& bytes, const QByteArray& key) {
  putBE32(bytes, key.size() == 4 ? 0 : std::uint32_t(key.size()));
  bytes += key;
}

static QByteArray textDescriptor() {
  const QByteArray engine = "<< /EngineDict << /StyleRun << /RunArray [ << /StyleSheet << "
                            "/StyleSheetData << /FontSize 30.0 /FauxBold false >> >> >> ] >> "
                            ">> /ResourceDict << /FontSet [ << /Name (\xfe\xff\0A) >> ] >> >>";
  QByteArray bytes;
  putBE32(bytes, 16);
  putUnicode(bytes, "");
  putKey(bytes, "TxLr");
  // The count must equal the keyed items that follow: Txt, EngineData, bounds and list. The two
  // items inside bounds have their own count.
  putBE32(bytes, 4);
  putKey(bytes, "Txt ");
  bytes += "TEXT";
  putUnicode(bytes, "Hello");
  putKey(bytes, "EngineData");
  bytes += "tdta";
  putBE32(bytes, std::uint32_t(engine.size()));
  bytes += engine;
  putKey(bytes, "bounds");
  bytes += "Objc";
  putUnicode(bytes, "");
  putKey(bytes, "bounds");
  putBE32(bytes, 2);
  putKey(bytes, "Left");
  bytes += "UntF#Pxl";
  putBE64(bytes, std::bit_cast<std::uint64_t>(1.5));
  putKey(bytes, "Top ");
  bytes += "long";
  putBE32(bytes, 7);
  putKey(bytes, "list");
  bytes += "VlLs";
  putBE32(bytes, 2);
  bytes += "enum";
  putKey(bytes, "Ornt");
  putKey(bytes, "Hrzn");
  bytes += "obj ";
  putBE32(bytes, 1);
  bytes += "name";
  putUnicode(bytes, "Layer");
  return bytes;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakePSDSeeds <seed folder>\n");
    return 1;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString files = root + QStringLiteral("/psd");
  const QString descriptors = root + QStringLiteral("/descriptor");
  QDir().mkpath(files);
  QDir().mkpath(descriptors);
  save(files, "rgb.psd", layeredFile(1, 3).bytes());
  save(files, "rgb.psb", layeredFile(2, 3).bytes());
  save(files, "cmyk.psd", layeredFile(1, 4).bytes());
  PSDTestFile flat;
  flat.hasLayers = false;
  save(files, "flat.psd", flat.bytes());
  save(descriptors, "text.bin", textDescriptor());
  // The descriptor fuzz target also gives its whole input to the engine-data parser, so plain text
  // fits this folder. The newline ends the % note, leaving the last >> to close the outer
  // dictionary.
  save(descriptors, "engine.txt",
       "<< /A 1 /B (x\\)y) /C [1 -2 .5 <4865>] /D << /E true /F null >> % note\n >>");
  return 0;
}
