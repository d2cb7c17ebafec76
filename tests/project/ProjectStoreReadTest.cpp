/*
 * Writes packages with ProjectStore::write, reads them back with ProjectStore::read, and checks
 * that the content is equal or that a damaged package ends with the right error. Most tests follow
 * one path: Package writes a snapshot into a temporary folder, a function from the case table
 * changes files in it, and readOutcome turns the ProjectError thrown by the read into a value to
 * compare. Tests that need an error's message or number catch PackageItemError or PackageFileError
 * themselves. The loops build a fresh Package for each case, so damage does not carry over.
 */
#include "project/ProjectStore.h"

#include "model/pixels/DocumentPixelBudget.h"
#include "model/project/ProjectError.h"
#include "project/PackageFileError.h"
#include "project/PackageItemError.h"

#include "../io/PNGTestFile.h"
#include "ProjectStoreFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sys/stat.h>

namespace velmora {
namespace {

using namespace Qt::StringLiterals;
using namespace test;
using Case = ProjectError::Case;

struct Package {
  // Members are initialised in the order they are declared: path needs dir and images needs path,
  // so this order has to stay.
  QTemporaryDir dir;
  QString path = dir.filePath(u"Picture.tess"_s);
  QString images = path + u"/images/"_s;

  explicit Package(const ProjectSnapshot& snapshot = everyKindSnapshot()) {
    ProjectStore::write(snapshot, path);
  }
  QString image(const QUuid& id, const char* suffix) const {
    return images + uuidText(id) + QLatin1String(suffix);
  }
  /// Rewrites the manifest through `change`.
  void changeManifest(const std::function<void(ProjectManifest&)>& change) const {
    // The change works on decoded values, so the manifest stays well-formed JSON and just its
    // content is wrong. Cases that need broken text write the bytes of the file directly.
    ProjectManifest m = ProjectManifest::decode(fileBytes(path + u"/manifest.json"_s));
    change(m);
    writeBytes(path + u"/manifest.json"_s, m.encoded());
  }
};

/// The ProjectError case `read` throws, or none when it reads.
std::optional<Case> readOutcome(const QString& path) {
  // An exception that is not a ProjectError passes through and fails the test, so an unexpected
  // kind of error is not mistaken for a successful read.
  try {
    ProjectStore::read(path);
    return std::nullopt;
  } catch (const ProjectError& error) {
    return error.errorCase();
  }
}

QImage pixelsOf(const ImportedImage& asset) {
  return asset.deep ? asset.deep->image() : asset.image.image();
}

TEST(ProjectStoreReadTest, EveryLayerKindReadsBackEqual) {
  const ProjectSnapshot written = everyKindSnapshot();
  Package package(written);
  const ProjectSnapshot read = ProjectStore::read(package.path);
  EXPECT_EQ(read.manifest, written.manifest);
  ASSERT_EQ(read.images.size(), written.images.size());
  // Layer 6 is left out because its half-float pixels do not come back bit for bit. It is compared
  // below with a tolerance.
  for (const QUuid& id : {projectID(2), projectID(3), projectID(4), projectID(7)}) {
    SCOPED_TRACE(uuidText(id).toStdString());
    EXPECT_EQ(read.images[id].image.image(), written.images[id].image.image());
    EXPECT_EQ(read.images[id].deep.has_value(), written.images[id].deep.has_value());
    if (written.images[id].deep)
      EXPECT_EQ(read.images[id].deep->image(), written.images[id].deep->image());
    EXPECT_EQ(read.images[id].name, written.images[id].name);
  }
  // Half floats pass through linear light: equal to half-float precision.
  const QImage floatWritten = pixelsOf(written.images[projectID(6)]);
  const QImage floatRead = pixelsOf(read.images[projectID(6)]);
  ASSERT_EQ(floatRead.format(), QImage::Format_RGBA16FPx4_Premultiplied);
  ASSERT_EQ(floatRead.size(), floatWritten.size());
  for (int y = 0; y < floatRead.height(); ++y)
    for (int x = 0; x < floatRead.width(); ++x)
      for (int c = 0; c < 4; ++c) {
        const float a = pixelF(floatWritten, x, y)[std::size_t(c)];
        const float b = pixelF(floatRead, x, y)[std::size_t(c)];
        // The tolerance is relative above 1 and absolute below it: a value of 1.5 may be off by
        // 0.003, while 0.125 may be off by 0.002. A purely relative one would be too strict for
        // dark values near zero.
        EXPECT_NEAR(a, b, 2e-3f * std::max(1.0f, std::fabs(a))) << x << "," << y << "," << c;
      }
  EXPECT_EQ(read.masks[projectID(2)].image.image(), written.masks[projectID(2)].image.image());
  EXPECT_EQ(read.masks[projectID(2)].image.format(), QImage::Format_Grayscale8);
  const GIFAnimation& animation = read.animations[projectID(7)];
  const GIFAnimation& original = written.animations[projectID(7)];
  EXPECT_EQ(animation.source->data(), original.source->data());
  EXPECT_EQ(animation.frameOrder, original.frameOrder);
  EXPECT_EQ(animation.deletedFrameIndices, original.deletedFrameIndices);
  EXPECT_EQ(animation.timing, original.timing);
  EXPECT_EQ(animation.selectedFrameIndex, original.selectedFrameIndex);
  ASSERT_EQ(animation.framePixels.count(2), 1u);
  EXPECT_EQ(animation.framePixels.at(2).image.image(), original.framePixels.at(2).image.image());
}

TEST(ProjectStoreReadTest, AnAdjustmentOutsideItsRangesIsRefusedAsDamagedMetadata) {
  Package package;
  package.changeManifest([](ProjectManifest& m) {
    // Layers without an adjustment stay as they are. If no layer had one, the manifest would
    // remain valid and the read would succeed, so the check below also relies on the snapshot
    // holding an adjustment.
    for (ProjectLayerRecord& r : m.layers)
      if (r.adjustment)
        r.adjustment->blurRadius = 0;
  });
  EXPECT_EQ(readOutcome(package.path), Case::invalid);
}

TEST(ProjectStoreReadTest, FilesAreWrittenInTheirFormats) {
  Package package;
  EXPECT_TRUE(fileBytes(package.image(projectID(6), ".exr")).startsWith("\x76\x2f\x31\x01"));
  const QByteArray sixteen = fileBytes(package.image(projectID(4), ".png"));
  // A PNG starts with an 8-byte signature, then the header chunk's length and type, 4 bytes each,
  // then width and height, 4 bytes each. That makes 24 bytes, so byte 24 is the bit depth and byte
  // 25 the colour type.
  EXPECT_EQ(int(sixteen[24]), 16) << "bit depth in IHDR";
  const QByteArray mask = fileBytes(package.image(projectID(2), ".mask.png"));
  EXPECT_EQ(int(mask[24]), 8);
  EXPECT_EQ(int(mask[25]), 0) << "grey without alpha";
  // Package passes write just a snapshot and a path, and a package written that way has no
  // QuickLook folder.
  EXPECT_FALSE(QFileInfo::exists(package.path + u"/QuickLook"_s));
}

TEST(ProjectStoreReadTest, RefusesFilesThatAreNotPlainBeforeReadingThem) {
  struct Setup {
    const char* name;
    std::function<void(const Package&)> change;
    Case expected;
  };
  const Setup cases[] = {
      {"manifest one byte over 4 MiB",
       [](const Package& p) {
         // 4 MiB is 4,194,304 bytes, so this is one too many. Spaces alone are no valid JSON
         // either, so getting tooLarge and not invalid shows that the size is checked before the
         // content is parsed.
         writeBytes(p.path + u"/manifest.json"_s, QByteArray(4'194'305, ' '));
       },
       Case::tooLarge},
      {"image a link out of the package",
       [](const Package& p) {
         // The link leads to the intact image, so a reader that followed it would find nothing
         // wrong. The refusal has to come from the link itself.
         const QString outside = p.dir.filePath(u"outside.png"_s);
         QFile::rename(p.image(projectID(2), ".png"), outside);
         QFile::link(outside, p.image(projectID(2), ".png"));
       },
       Case::invalid},
      {"images folder a link",
       [](const Package& p) {
         // The files inside the moved folder are still plain files, so checking them one by one is
         // not enough; the folder needs its own check.
         const QString moved = p.dir.filePath(u"images-elsewhere"_s);
         QDir().rename(p.path + u"/images"_s, moved);
         QFile::link(moved, p.path + u"/images"_s);
       },
       Case::invalid},
      {"image a device",
       [](const Package& p) {
         // /dev/zero delivers bytes without end, so a reader that followed the link and read to
         // the end of the file would not return.
         const QString file = p.image(projectID(2), ".png");
         QFile::remove(file);
         QFile::link(u"/dev/zero"_s, file);
       },
       Case::invalid},
      {"OpenEXR name holding PNG data",
       [](const Package& p) {
         writeBytes(p.image(projectID(6), ".exr"), fileBytes(p.image(projectID(3), ".png")));
       },
       Case::missingImage},
      {"PNG name holding text",
       [](const Package& p) { writeBytes(p.image(projectID(3), ".png"), "not a picture"); },
       Case::missingImage},
      {"mask grey with alpha",
       [](const Package& p) {
         // The length 3 is given because the data begins with a zero byte. Without it QByteArray
         // would take the text as a C string and end up empty.
         writeBytes(p.image(projectID(2), ".mask.png"),
                    pngFile(1, 1, 8, 4, QByteArray("\0\x80\xff", 3)));
       },
       Case::invalid},
      {"mask 16-bit grey",
       [](const Package& p) {
         writeBytes(p.image(projectID(2), ".mask.png"),
                    pngFile(1, 1, 16, 0, QByteArray("\0\x80\x80", 3)));
       },
       Case::missingImage},
      {"edited GIF frame 16-bit",
       [](const Package& p) {
         writeBytes(p.image(projectID(7), ".frame-2.png"),
                    fileBytes(p.image(projectID(4), ".png")));
       },
       Case::missingImage},
      {"GIF layer image with a deep image",
       [](const Package& p) {
         // The picture is 2 × 1 like the GIF, so its size is not the reason for the refusal. The
         // file is a valid PNG, and the result is invalid, not missingImage.
         writeBytes(p.image(projectID(7), ".png"),
                    ProjectEncoders::standard().png(sixteenBitImage(2, 1, [](int, int) {
                      return Pixel16{1, 2, 3, 65535};
                    })));
       },
       Case::invalid},
  };
  for (const Setup& c : cases) {
    SCOPED_TRACE(c.name);
    Package package;
    c.change(package);
    EXPECT_EQ(readOutcome(package.path), c.expected);
  }
}

TEST(ProjectStoreReadTest, SixteenBitImageReadsDeepFromVersion12) {
  ProjectSnapshot snapshot;
  snapshot.manifest = emptyManifest();
  snapshot.manifest.version = 12;
  snapshot.manifest.guides.reset();
  snapshot.manifest.layers.append(pixelRecord(projectID(1), u"Deep"_s));
  snapshot.images.insert(projectID(1), sixteenBitAsset(4, 4, u"Deep"_s));
  Package package(snapshot);
  const ProjectSnapshot read = ProjectStore::read(package.path);
  ASSERT_TRUE(read.images[projectID(1)].deep.has_value());
  EXPECT_EQ(read.images[projectID(1)].deep->format(), QImage::Format_RGBA64_Premultiplied);

  package.changeManifest([](ProjectManifest& m) { m.version = 11; });
  // The image files are the same as in the read above. Lowering the version from 12 to 11 is
  // enough to have the 16-bit image refused, so 12 is the first version that accepts one.
  EXPECT_EQ(readOutcome(package.path), Case::missingImage);
}

TEST(ProjectStoreReadTest, ItemsThatAreNoPlainFilesNameTheProjectAndWhatStandsThere) {
  struct ItemCase {
    const char* name;
    std::function<void(const Package&)> change;
    PackageItemError::Case expected;
    const char* reason;
  };
  const ItemCase cases[] = {
      {"manifest a link inside the package",
       [](const Package& p) {
         // The target lies inside the package and holds the valid manifest, yet the link is
         // refused: where it leads makes no difference.
         QFile::rename(p.path + u"/manifest.json"_s, p.path + u"/real.json"_s);
         QFile::link(p.path + u"/real.json"_s, p.path + u"/manifest.json"_s);
       },
       PackageItemError::Case::link, "is a symbolic link"},
      {"image a link to a file of the package",
       [](const Package& p) {
         const QString file = p.image(projectID(2), ".png");
         QFile::remove(file);
         QFile::link(p.image(projectID(3), ".png"), file);
       },
       PackageItemError::Case::link, "is a symbolic link"},
      {"image a named pipe",
       [](const Package& p) {
         const QString file = p.image(projectID(2), ".png");
         QFile::remove(file);
         // Opening a pipe for reading normally blocks until a writer appears, so a read that did
         // not check the file type first could hang here.
         ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
       },
       PackageItemError::Case::other, "is not a plain file"},
      {"image a folder",
       [](const Package& p) {
         const QString file = p.image(projectID(2), ".png");
         QFile::remove(file);
         QDir().mkdir(file);
       },
       PackageItemError::Case::folder, "is a folder"},
      {"manifest a folder",
       [](const Package& p) {
         QFile::remove(p.path + u"/manifest.json"_s);
         QDir().mkdir(p.path + u"/manifest.json"_s);
       },
       PackageItemError::Case::folder, "is a folder"},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.name);
    Package package;
    c.change(package);
    // The error is caught by hand because both its case and its message are checked. FAIL returns
    // from the whole test, so the remaining cases are then skipped.
    try {
      ProjectStore::read(package.path);
      FAIL() << "read";
    } catch (const PackageItemError& error) {
      EXPECT_EQ(error.errorCase(), c.expected);
      EXPECT_EQ(error.message(),
                u"The project “Picture.tess” couldn’t be opened because a file inside it "_s +
                    QString::fromUtf8(c.reason) + u'.');
    }
  }
}

TEST(ProjectStoreReadTest, TwoHugePicturesAreRefusedBeforeEitherIsDecoded) {
  // 200,000,000 pixels: each picture fits, the two together do not.
  setPhysicalMemoryBytesForTesting(std::uint64_t(1) << 30);
  ProjectSnapshot snapshot = oneLayerSnapshot(u"First"_s, 1);
  snapshot.manifest.layers.append(pixelRecord(projectID(2), u"Second"_s));
  snapshot.images.insert(projectID(2), opaqueAsset(4, 4, 2, u"Second"_s));
  Package package(snapshot);
  // Headers of 10,000 × 10,001 pixels over a few bytes of data: a decode
  // would need the whole picture's memory before it found the data short.
  const QByteArray bomb = pngFile(10000, 10001, 8, 6, QByteArray(16, '\0'));
  // One picture has 10,000 × 10,001 = 100,010,000 pixels and stays below the limit. Two have
  // 200,020,000, just above 200,000,000, so the sizes have to be added up across layers from the
  // headers alone.
  writeBytes(package.image(projectID(1), ".png"), bomb);
  writeBytes(package.image(projectID(2), ".png"), bomb);
  const std::optional<Case> outcome = readOutcome(package.path);
  // The memory size set above applies beyond this test, so it is taken back here, or later tests
  // would run with 1 GiB.
  setPhysicalMemoryBytesForTesting(std::nullopt);
  EXPECT_EQ(outcome, Case::tooLarge);
}

TEST(ProjectStoreReadTest, PackageThatIsAFileOrMissingFiles) {
  QTemporaryDir dir;
  const QString file = dir.filePath(u"Plain.tess"_s);
  writeBytes(file, "{}");
  EXPECT_EQ(readOutcome(file), Case::invalid);

  Package package;
  // A file or package that is not there gives a PackageFileError with ENOENT, unlike the plain
  // file above, which exists but is no package and counts as invalid.
  QFile::remove(package.image(projectID(3), ".png"));
  try {
    ProjectStore::read(package.path);
    FAIL() << "a missing image was read";
  } catch (const PackageFileError& error) {
    EXPECT_EQ(error.errorNumber(), ENOENT);
    EXPECT_EQ(error.message(), u"The project “Picture.tess” couldn’t be opened because a file "
                               "inside it is missing."_s);
  }
  try {
    ProjectStore::read(dir.filePath(u"Nowhere.tess"_s));
    FAIL() << "a missing package was read";
  } catch (const PackageFileError& error) {
    EXPECT_EQ(error.errorNumber(), ENOENT);
  }
}

TEST(ProjectStoreReadTest, ManifestHeaderAndFormat) {
  struct HeaderCase {
    const char* manifest;
    Case expected;
  };
  // The last two entries differ just in the version. Both lack the other fields, but 22 gives the
  // version error, so a version that is too new is reported before missing content. The version
  // also has to be a number: the text "21" is refused.
  const HeaderCase cases[] = {
      {"{}", Case::invalid},
      {"[1]", Case::invalid},
      {R"({"format": "com.tessary.project", "version": "21"})", Case::invalid},
      {R"({"format": "com.other", "version": 21})", Case::invalid},
      {R"({"format": "com.tessary.project", "version": 22})", Case::version},
      {R"({"format": "com.tessary.project", "version": 21})", Case::invalid},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.manifest);
    Package package;
    writeBytes(package.path + u"/manifest.json"_s, c.manifest);
    EXPECT_EQ(readOutcome(package.path), c.expected);
  }
}

TEST(ProjectStoreReadTest, AMissingResolutionAndGuidesReadAsAbsent) {
  Package package(oneLayerSnapshot(u"One"_s));
  package.changeManifest([](ProjectManifest& m) {
    m.resolution.reset();
    m.guides.reset();
  });
  const ProjectSnapshot read = ProjectStore::read(package.path);
  // Absent values stay unset after the read and are not filled with defaults, so a caller has to
  // check before using them.
  EXPECT_FALSE(read.manifest.resolution.has_value());
  EXPECT_FALSE(read.manifest.guides.has_value());
}

TEST(ProjectStoreReadTest, DamagedFilesEndWithTheirErrorOrWhatArrived) {
  // A 4 × 4 image file of the package, and a tiny one that declares a million
  // pixels a side.
  const QByteArray huge = pngFile(1'000'000, 1'000'000, 8, 6, QByteArray(5, '\0'));
  struct Damage {
    const char* name;
    std::function<void(const Package&)> apply;
    std::optional<Case> expected;
  };
  // The old bytes are read in full before writeBytes opens the file and empties it, so path can be
  // source and target at once.
  const auto replace = [](const QString& path, const std::function<QByteArray(QByteArray)>& f) {
    writeBytes(path, f(fileBytes(path)));
  };
  const Damage cases[] = {
      {"manifest cut half-way",
       [&](const Package& p) {
         replace(p.path + u"/manifest.json"_s, [](QByteArray b) { return b.left(b.size() / 2); });
       },
       Case::invalid},
      {"junk after the manifest",
       [&](const Package& p) {
         // Text after the end of the manifest is refused, whereas the last case adds bytes after
         // the end of a PNG and the package still reads.
         replace(p.path + u"/manifest.json"_s, [](QByteArray b) { return b + "\n}junk"; });
       },
       Case::invalid},
      {"a canvas that declares two billion pixels a side",
       [](const Package& p) {
         // 2,000,000,000 still fits a signed 32-bit integer, but width times height is 4 × 10^18
         // and does not, so a size check has to multiply in a wider type.
         p.changeManifest([](ProjectManifest& m) { m.width = m.height = 2'000'000'000; });
       },
       Case::tooLarge},
      {"an image cut half-way",
       [&](const Package& p) {
         replace(p.image(projectID(3), ".png"), [](QByteArray b) { return b.left(b.size() / 2); });
       },
       Case::missingImage},
      {"an image that declares a million pixels a side",
       [&](const Package& p) { writeBytes(p.image(projectID(3), ".png"), huge); }, Case::tooLarge},
      {"a mask that declares a million pixels a side",
       [&](const Package& p) { writeBytes(p.image(projectID(2), ".mask.png"), huge); },
       Case::tooLarge},
      {"an EXR image cut half-way",
       [&](const Package& p) {
         replace(p.image(projectID(6), ".exr"), [](QByteArray b) { return b.left(b.size() / 2); });
       },
       Case::missingImage},
      {"junk after an image's end",
       [&](const Package& p) {
         replace(p.image(projectID(3), ".png"), [](QByteArray b) { return b + "junk"; });
       },
       std::nullopt},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    Package package;
    c.apply(package);
    EXPECT_EQ(readOutcome(package.path), c.expected);
  }
}

} // namespace
} // namespace velmora
