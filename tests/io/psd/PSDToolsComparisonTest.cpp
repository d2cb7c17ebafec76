// Photoshop files (PSD and PSB) read here and by psd-tools (Debian's
// python3-psd-tools): the same layer names, bounds and pixels, up to
// premultiplying, and no warning from psd-tools about the files the tests
// build. Skipped where psd-tools is not installed.
#include "io/psd/PSDReader.h"
#include "support/PSDTestFile.h"
#include "support/TemporaryFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// For every pixel layer, top first: its name, its bounding box and its
/// pixels as straight RGBA in hexadecimal, row by row.
const char* const dumpScript = R"(
import sys, json
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
out = []
for layer in psd.descendants():
    entry = {"name": layer.name, "group": layer.is_group(), "visible": layer.visible}
    if not layer.is_group():
        entry["bbox"] = list(layer.bbox)
        image = layer.topil()
        if image is not None:
            entry["rgba"] = image.convert("RGBA").tobytes().hex()
    out.append(entry)
print(json.dumps(out))
)";

QString python() {
  return QStandardPaths::findExecutable("python3", {"/usr/bin"});
}

bool hasPsdTools() {
  static const bool found =
      !python().isEmpty() && QProcess::execute(python(), {"-c", "import psd_tools"}) == 0;
  return found;
}

/// psd-tools' layers of the file at `path`; it must read the file without a
/// warning (it warns about structures it finds malformed, then reads on).
QJsonArray psdToolsLayers(const QString& path) {
  QProcess process;
  process.start(python(), {"-c", dumpScript, path});
  EXPECT_TRUE(process.waitForFinished(-1));
  const QByteArray complaints = process.readAllStandardError();
  EXPECT_EQ(process.exitCode(), 0) << complaints.toStdString();
  EXPECT_EQ(complaints.toStdString(), "");
  return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
}

/// A layer of `width` × `height` at (left, top) whose channels vary by pixel.
PSDTestLayer patternLayer(const QByteArray& name, int left, int top, int width, int height,
                          int seed, bool packBits, bool withAlpha, bool isPSB) {
  PSDTestLayer layer;
  layer.name = name;
  layer.left = left;
  layer.top = top;
  layer.right = left + width;
  layer.bottom = top + height;
  for (const int id : {-1, 0, 1, 2}) {
    if (id == -1 && !withAlpha)
      continue;
    QByteArray plane(width * height, '\0');
    for (int i = 0; i < plane.size(); ++i)
      plane[i] = char(id == -1 ? (i * 37 + seed) % 256 : (i / 3 * (id + 2) + seed * 11) % 256);
    layer.channels.push_back(packBits ? packBitsChannel(id, plane, width, height, isPSB)
                                      : rawChannel(id, plane));
  }
  return layer;
}

PSDTestFile comparisonFile(int version) {
  const bool isPSB = version == 2;
  PSDTestFile file;
  file.version = version;
  file.width = 24;
  file.height = 16;
  PSDTestLayer divider;
  divider.name = "</Layer group>";
  divider.blocks = {{"lsct", QByteArray("\0\0\0\3", 4)}};
  PSDTestLayer folder;
  folder.name = "Group";
  folder.blocks = {{"lsct", QByteArray("\0\0\0\1", 4)}};
  PSDTestLayer hidden = patternLayer("Hidden", 3, 2, 5, 4, 9, false, false, isPSB);
  hidden.flags = 0x02;
  PSDTestLayer unicode = patternLayer("ascii", 0, 0, 24, 16, 5, true, true, isPSB);
  unicode.blocks = {{"luni", psdUnicodeName(QStringLiteral(u"Ünïcode ✓"))}};
  file.layers = {patternLayer("Background", 0, 0, 24, 16, 1, true, false, isPSB),
                 divider,
                 patternLayer("Inside", -4, -3, 10, 7, 2, true, true, isPSB),
                 patternLayer("Raw", 7, 5, 9, 6, 3, false, true, isPSB),
                 folder,
                 hidden,
                 unicode};
  return file;
}

} // namespace

TEST(PSDToolsComparisonTest, NamesBoundsAndPixelsMatchPsdToolsInPSDAndPSB) {
  if (!hasPsdTools())
    GTEST_SKIP() << "psd-tools (python3-psd-tools) is not installed";
  TemporaryFiles files;
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    const QByteArray bytes = comparisonFile(version).bytes();
    const QJsonArray theirs =
        psdToolsLayers(files.write(version == 2 ? "compare.psb" : "compare.psd", bytes));
    const PSDDocument ours = PSDReader::read(bytes, 200'000'000);

    // psd-tools lists top first; the records are bottom first.
    ASSERT_EQ(qsizetype(ours.layers.size()), theirs.size());
    int compared = 0;
    for (qsizetype i = 0; i < theirs.size(); ++i) {
      const QJsonObject their = theirs[i].toObject();
      const auto mine =
          std::find_if(ours.layers.begin(), ours.layers.end(),
                       [&](const PSDRecord& r) { return r.name == their["name"].toString(); });
      ASSERT_NE(mine, ours.layers.end()) << their["name"].toString().toStdString();
      SCOPED_TRACE(mine->name.toStdString());
      EXPECT_EQ(mine->isGroup, their["group"].toBool());
      EXPECT_EQ(mine->isVisible, their["visible"].toBool());
      if (mine->isGroup)
        continue;
      const QJsonArray box = their["bbox"].toArray();
      EXPECT_EQ(mine->bounds,
                QRectF(box[0].toInt(), box[1].toInt(), box[2].toInt() - box[0].toInt(),
                       box[3].toInt() - box[1].toInt()));
      const QByteArray rgba = QByteArray::fromHex(their["rgba"].toString().toLatin1());
      const QImage& image = mine->image;
      ASSERT_EQ(rgba.size(), qsizetype(image.width()) * image.height() * 4);
      for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
          const auto* straight = reinterpret_cast<const uchar*>(rgba.constData()) +
                                 (qsizetype(y) * image.width() + x) * 4;
          const unsigned alpha = straight[3];
          for (int c = 0; c < 3; ++c)
            ASSERT_EQ(row[4 * x + c], (straight[c] * alpha + 127) / 255)
                << "pixel " << x << ", " << y << " channel " << c;
          ASSERT_EQ(row[4 * x + 3], alpha);
        }
      }
      ++compared;
    }
    EXPECT_EQ(compared, 5);
  }
}
