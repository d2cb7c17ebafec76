// Writes seed inputs for the project-reader fuzz targets from packages
// written by the store.
#include "PackageInput.h"

#include "io/gif/GIFDecoder.h"
#include "support/GIFTestFile.h"
#include "project/ProjectStore.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdio>

using namespace velmora;

// Two decimal digits complete the last group, so 4 gives an id ending in 04. Keep n within 0 to
// 99, as the group has room for just two digits after its ten zeros. Fixed ids let a record and
// its pixels refer to the same layer by number.
static QUuid idOf(int n) {
  return QUuid(QStringLiteral("{00000000-0000-4000-8000-0000000000%1}").arg(n, 2, 10, QLatin1Char('0')));
}

// Eight-bit pixels are wrapped as they are and fill the first two members; other formats go
// through fromDeepImage.
static ImportedImage asset(int w, int h, QImage::Format format) {
  QImage image(w, h, format);
  image.fill(QColor(200, 100, 50));
  if (format == QImage::Format_RGBA8888_Premultiplied)
    return {PixelImage(image), PixelImage(image), QStringLiteral("Layer"), nullptr, std::nullopt};
  return ImportedImage::fromDeepImage(image, QStringLiteral("Layer"));
}

static void save(const QString& folder, const QString& name, const QByteArray& bytes) {
  QFile file(folder + QLatin1Char('/') + name);
  if (file.open(QIODevice::WriteOnly))
    file.write(bytes);
}

/// The snapshot as a manifest seed and a package seed named `name`.
static void writeSeeds(const QString& corpus, const QString& name, const ProjectSnapshot& s) {
  const auto entries = ProjectStore::encodePackage(s, std::nullopt, ProjectEncoders::standard());
  QByteArray manifest;
  QHash<QString, QByteArray> files;
  for (const PackageEntry& entry : entries) {
    if (entry.name == QLatin1String("manifest.json"))
      manifest = entry.bytes;
    else
      files.insert(entry.name, entry.bytes);
  }
  save(corpus + QStringLiteral("/manifest"), name + QStringLiteral(".json"), manifest);
  // The parts follow the order of namedFiles, not that of the encoder, because layOut pairs part i
  // + 1 with name i. A name absent from the hash gives an empty part, so the files after it keep
  // their places.
  QList<QByteArray> ordered;
  for (const QString& file : fuzz::namedFiles(manifest))
    ordered.append(files.value(file));
  save(corpus + QStringLiteral("/package"), name, fuzz::joined(manifest, ordered));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeSeeds <corpus folder>\n");
    return 1;
  }
  const QString corpus = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(corpus + QStringLiteral("/manifest"));
  QDir().mkpath(corpus + QStringLiteral("/package"));

  ProjectSnapshot s;
  s.manifest.documentID = idOf(99);
  s.manifest.width = 4;
  s.manifest.height = 2;
  s.manifest.resolution = 144;
  // Record n names its pixel file after its own id in capitals, for example
  // 00000000-0000-4000-8000-000000000002.png for 2. The record holds just the name: the pixels
  // must be inserted in the snapshot's images under the same idOf(n).
  const auto record = [](int n, const char* suffix) {
    ProjectLayerRecord r;
    r.id = idOf(n);
    r.name = QStringLiteral("Layer %1").arg(n);
    r.transform.size = {4, 2};
    r.imageFile = r.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1String(suffix);
    return r;
  };
  ProjectLayerRecord plain = record(1, ".png");
  plain.maskFile = plain.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mask.png");
  s.manifest.layers.append(plain);
  s.manifest.layers.append(record(2, ".png"));
  s.manifest.layers.append(record(3, ".exr"));
  // The pixel depth goes with the suffix chosen above: 8 and 16 bits per channel in PNG, floating
  // point in EXR.
  s.images.insert(idOf(1), asset(4, 2, QImage::Format_RGBA8888_Premultiplied));
  s.images.insert(idOf(2), asset(4, 2, QImage::Format_RGBA64_Premultiplied));
  // This image is 3 × 2 while its record's transform says 4 × 2, so the seed has a layer whose
  // pixel size differs from its placed size.
  QImage bright(3, 2, QImage::Format_RGBA32FPx4_Premultiplied);
  bright.fill(QColor::fromRgbF(1, 0.5f, 0.25f));
  s.images.insert(idOf(3), normalizeDeepImage(bright, QStringLiteral("Layer")));
  QImage mask(4, 2, QImage::Format_Grayscale8);
  mask.fill(128);
  // This entry and the maskFile set in the record go together; layer 1 is the one layer of this
  // snapshot that has a mask.
  s.masks.insert(idOf(1), {PixelImage(mask), PixelImage(mask), QStringLiteral("Mask"), nullptr,
                           std::nullopt});

  // A GIF layer: two frames of 2 × 1, the second edited.
  std::vector<testing::GIFTestFrame> frames{testing::solidGIFFrame({0, 0, 2, 1}, 0),
                                             testing::solidGIFFrame({0, 0, 2, 1}, 1)};
  const QByteArray gif = testing::makeGIF(2, 1, testing::basicGIFPalette(), frames);
  try {
    GIFAnimation animation;
    // Decoding comes before anything is added to the snapshot, so if it throws, layer 4 is left
    // out as a whole and the other three are still written.
    animation.source = decodeGIF(gif);
    ProjectLayerRecord animated = record(4, ".png");
    ProjectGIFRecord g;
    g.sourceFile = animated.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".gif");
    // Frame indexes start at 0, so 1 is the second frame; it must match the key of
    // animation.framePixels below, which holds the edited pixels.
    g.framePixels = {{1, animated.id.toString(QUuid::WithoutBraces).toUpper() +
                             QStringLiteral(".frame-1.png")}};
    animated.gif = g;
    animation.framePixels[1] = asset(2, 1, QImage::Format_RGBA8888_Premultiplied);
    s.manifest.layers.append(animated);
    s.images.insert(idOf(4), asset(2, 1, QImage::Format_RGBA8888_Premultiplied));
    s.animations.insert(idOf(4), animation);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "no GIF seed: %s\n", error.what());
  }

  writeSeeds(corpus, QStringLiteral("every-kind"), s);

  // One 8-bit layer: the smallest package.
  ProjectSnapshot single;
  single.manifest.documentID = idOf(98);
  single.manifest.width = 4;
  single.manifest.height = 2;
  single.manifest.resolution = 72;
  single.manifest.layers.append(record(1, ".png"));
  single.images.insert(idOf(1), asset(4, 2, QImage::Format_RGBA8888_Premultiplied));
  writeSeeds(corpus, QStringLiteral("one-layer"), single);

  // A folder holding a half-float layer with a mask, beside a 16-bit layer.
  ProjectSnapshot nested;
  nested.manifest.documentID = idOf(97);
  nested.manifest.width = 4;
  nested.manifest.height = 2;
  nested.manifest.resolution = 300;
  // Built by hand because record() would give it an imageFile, and this group has no entry in the
  // images map.
  ProjectLayerRecord folderRecord;
  folderRecord.id = idOf(10);
  folderRecord.name = QStringLiteral("Folder");
  folderRecord.isGroup = true;
  folderRecord.transform.size = {4, 2};
  ProjectLayerRecord inner = record(11, ".exr");
  // The parent id puts layer 11 in the folder; layer 12 leaves it unset and so stays at the top
  // level.
  inner.parentID = folderRecord.id;
  inner.maskFile = inner.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mask.png");
  nested.manifest.layers.append(folderRecord);
  nested.manifest.layers.append(inner);
  nested.manifest.layers.append(record(12, ".png"));
  nested.images.insert(idOf(11), normalizeDeepImage(bright, QStringLiteral("Layer")));
  nested.masks.insert(idOf(11), {PixelImage(mask), PixelImage(mask), QStringLiteral("Mask"),
                                 nullptr, std::nullopt});
  nested.images.insert(idOf(12), asset(4, 2, QImage::Format_RGBA64_Premultiplied));
  writeSeeds(corpus, QStringLiteral("folder"), nested);
  std::printf("seeds written to %s\n", argv[1]);
  return 0;
}
