// The CMYK profile carried by image files, found from their headers and adopted.
#include "io/cmyk/CMYKProfile.h"
#include "io/import/ImageImportError.h"
#include "io/import/ImageSource.h"

#include "io/CMYKTestProfiles.h"
#include "io/CorpusFiles.h"
#include "io/TIFFTestFile.h"
#include "support/LyingHeaderFiles.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

using testing::declaringJPEG;
using testing::makeCMYKProfile;
using testing::makeRGBProfile;

QString corpus(const char* relative) {
  return corpusFile(QLatin1String(relative));
}

// An unreadable file gives empty bytes, which the tests take as a missing corpus and skip.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Built once and shared, so comparisons by content refer to the same bytes.
const QByteArray& pressProfile() {
  static const QByteArray bytes = makeCMYKProfile(QStringLiteral("Sheetfed Press"));
  return bytes;
}

/// APP2 segments carrying `icc` in pieces of at most `piece` bytes, in the
/// order `order` gives (1-based piece numbers; empty for the natural order).
QByteArray iccSegments(const QByteArray& icc, qsizetype piece, std::vector<int> order = {}) {
  // Rounded up: 45,000 bytes in pieces of 20,000 make 3.
  const int count = int((icc.size() + piece - 1) / piece);
  if (order.empty())
    for (int i = 1; i <= count; ++i)
      order.push_back(i);
  QByteArray segments;
  for (int sequence : order) {
    const QByteArray chunk = icc.mid((sequence - 1) * piece, piece);
    // The length covers its own 2 bytes, the 12-byte name, the sequence and count bytes and the
    // data. Data of 65,519 bytes gives 65,535, the most a 16-bit length can hold.
    const int length = 2 + 14 + int(chunk.size());
    segments += char(0xFF);
    segments += char(0xE2);
    segments += char(length >> 8);
    segments += char(length & 0xFF);
    // Twelve bytes, to include the terminating zero.
    segments += QByteArray("ICC_PROFILE", 12);
    segments += char(sequence);
    // The true number of pieces even when `order` leaves one out or repeats one, which is what
    // makes such a set detectable.
    segments += char(count);
    segments += chunk;
  }
  return segments;
}

/// `jpeg` with `segments` placed right after its start-of-image marker.
QByteArray withSegments(const QByteArray& jpeg, const QByteArray& segments) {
  // The marker is two bytes, FF D8.
  return jpeg.left(2) + segments + jpeg.mid(2);
}

/// A one-pixel TIFF of the given photometric interpretation and samples
/// that carries `icc` as its profile.
QByteArray tiffWith(quint16 photometric, quint16 samples, const QByteArray& icc) {
  // At 8 bits per sample, one pixel takes `samples` bytes, so the strip is exactly as long as the
  // size calls for.
  return tiffFile(1, 1, 8, samples, photometric, samples, icc);
}

/// The first image's properties of the file at `path`; none when it cannot
/// be read.
std::optional<ImageProperties> firstImageOf(const QString& path) {
  // Errors thrown by ImageSource are left to the caller; one test expects them.
  const std::unique_ptr<ImageSource> source = ImageSource::open(path);
  return source && source->imageCount() > 0 ? source->properties(0) : std::nullopt;
}

// Points the profile folders and the settings file into a temporary directory, so that lookups and
// the saved choice stay inside it. No generic profile is set until `installGeneric` runs.
class CMYKEmbeddedProfile : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("system"));
    at.installedFolders = {{QDir(root.path()).filePath(QStringLiteral("system")), true}};
    at.userFolder = QDir(root.path()).filePath(QStringLiteral("own"));
    at.settingsFile = QDir(root.path()).filePath(QStringLiteral("settings.ini"));
  }

  // A second write under the same name replaces the first. The file closes on return, so the bytes
  // are written out before the path is used.
  QString write(const QString& name, const QByteArray& bytes) const {
    const QString path = QDir(root.path()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  void installGeneric() {
    // The file calls itself Default, yet lookups report it as Generic CMYK Profile.
    at.genericProfileFile = write(QStringLiteral("system/default_cmyk.icc"),
                                  makeCMYKProfile(QStringLiteral("Default")));
  }

  QTemporaryDir root;
  CMYKProfileLocations at;
};

TEST_F(CMYKEmbeddedProfile, ProfileInACorpusCMYKJPEGIsFoundAndAdopted) {
  const QByteArray jpeg = readAll(corpus("jpeg/pil_sample_cmyk.jpg"));
  if (jpeg.isEmpty())
    GTEST_SKIP() << "image corpus not found";
  const QString path =
      write(QStringLiteral("press.jpg"), withSegments(jpeg, iccSegments(pressProfile(), 65519)));

  const std::optional<CMYKProfile> found = CMYKProfile::embeddedInImage(path, at);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name(), QStringLiteral("Sheetfed Press"));
  EXPECT_EQ(found->data(), pressProfile());

  // Adopting makes the profile the selected one and records its name in the settings file, which
  // finding it alone is not expected to do.
  const CMYKProfile adopted = CMYKProfile::adopt(*found, at);
  EXPECT_EQ(adopted, *found);
  EXPECT_EQ(CMYKProfile::selected(at), adopted);
  EXPECT_EQ(QSettings(at.settingsFile, QSettings::IniFormat).value(CMYKProfile::defaultsKey),
            QVariant(QStringLiteral("Sheetfed Press")));
}

/// The lookup reads the headers alone: the picture's scans, which opening
/// the file has shown to code it, are not read again.
TEST_F(CMYKEmbeddedProfile, TheProfileComesFromTheHeadersAlone) {
  const QByteArray jpeg = readAll(corpus("jpeg/pil_sample_cmyk.jpg"));
  if (jpeg.isEmpty())
    GTEST_SKIP() << "image corpus not found";
  const QByteArray withProfile = withSegments(jpeg, iccSegments(pressProfile(), 65519));
  // Far more blocks than its scans could code: the picture is refused for
  // declaring more than it holds.
  const QString path =
      write(QStringLiteral("taller.jpg"), declaringJPEG(withProfile, QSize(20000, 20000)));
  // Confirms that opening refuses this picture, so the lookup below cannot be relying on it.
  EXPECT_THROW(firstImageOf(path), ImageImportError);

  const std::optional<CMYKProfile> found = CMYKProfile::embeddedInImage(path, at);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name(), QStringLiteral("Sheetfed Press"));
}

// A set with a missing or repeated piece is dropped as a whole, and an RGB profile does not count
// for a CMYK picture; all three then behave like a file with no profile.
TEST_F(CMYKEmbeddedProfile, CMYKImageWithoutUsableProfileGivesTheGenericOne) {
  const QByteArray jpeg = readAll(corpus("jpeg/pil_sample_cmyk.jpg"));
  if (jpeg.isEmpty())
    GTEST_SKIP() << "image corpus not found";
  const qsizetype piece = 40000;
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"no profile (corpus file as it is)", jpeg},
      {"a piece missing", withSegments(jpeg, iccSegments(pressProfile(), piece, {1, 2, 3, 5}))},
      {"a piece twice", withSegments(jpeg, iccSegments(pressProfile(), piece, {1, 1, 2}))},
      {"an RGB profile", withSegments(jpeg, iccSegments(makeRGBProfile(), piece))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = write(QStringLiteral("case.jpg"), c.bytes);
    // The previous round installed it. With no generic profile the answer is nothing; once it is
    // installed, the same file gives it.
    at.genericProfileFile.clear();
    EXPECT_FALSE(CMYKProfile::embeddedInImage(path, at).has_value());
    installGeneric();
    const std::optional<CMYKProfile> found = CMYKProfile::embeddedInImage(path, at);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name(), QStringLiteral("Generic CMYK Profile"));
  }
}

TEST_F(CMYKEmbeddedProfile, ProfilePiecesJoinInSequenceOrder) {
  const QByteArray jpeg = readAll(corpus("jpeg/pil_sample_cmyk.jpg"));
  if (jpeg.isEmpty())
    GTEST_SKIP() << "image corpus not found";
  const qsizetype piece = 20000;
  std::vector<int> reversed;
  for (int sequence = int((pressProfile().size() + piece - 1) / piece); sequence > 0; --sequence)
    reversed.push_back(sequence);
  // Guards the test's own premise: a profile fitting in one piece would have no order to check.
  ASSERT_GT(reversed.size(), 2u);
  const QString path = write(QStringLiteral("shuffled.jpg"),
                             withSegments(jpeg, iccSegments(pressProfile(), piece, reversed)));
  const std::optional<ImageProperties> info = firstImageOf(path);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->colorModel, ImageColorModel::cmyk);
  // Byte equality shows that the pieces were joined by sequence number and not by place in the
  // file.
  EXPECT_EQ(info->iccProfile, pressProfile());
}

TEST_F(CMYKEmbeddedProfile, OnlyCMYKPicturesGiveAProfile) {
  // With a generic profile at hand, an empty result can only come from the picture's colour model.
  installGeneric();
  struct Case {
    const char* name;
    QString path;
    ImageColorModel model;
    bool carriesProfile;
  } cases[] = {
      {"RGB JPEG with Adobe RGB", corpus("icc/Canon_EOS_7D_AdobeRGB.jpg"), ImageColorModel::rgb,
       true},
      {"grey JPEG", corpus("jpeg/hopper_gray.jpg"), ImageColorModel::gray, false},
      {"RGB TIFF with sRGB", corpus("icc/hopper.iccprofile.tif"), ImageColorModel::rgb, true},
      {"grey TIFF with a profile", corpus("icc/pport_g4_gray_gamma22.tif"), ImageColorModel::gray,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One missing corpus file ends the test here, and the later rows are not tried.
    if (!QFile::exists(c.path))
      GTEST_SKIP() << "image corpus not found";
    const std::optional<ImageProperties> info = firstImageOf(c.path);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->colorModel, c.model);
    EXPECT_EQ(!info->iccProfile.isEmpty(), c.carriesProfile);
    EXPECT_FALSE(CMYKProfile::embeddedInImage(c.path, at).has_value());
  }
}

TEST_F(CMYKEmbeddedProfile, CMYKTIFFGivesItsProfileOrTheGenericOne) {
  installGeneric();
  // Photometric 5 with four samples is CMYK; 2 with three is RGB. Both files carry the same CMYK
  // profile, so the colour model decides.
  const QString withProfile = write(QStringLiteral("press.tif"), tiffWith(5, 4, pressProfile()));
  EXPECT_EQ(CMYKProfile::embeddedInImage(withProfile, at)->name(),
            QStringLiteral("Sheetfed Press"));
  const QString rgb = write(QStringLiteral("rgb.tif"), tiffWith(2, 3, pressProfile()));
  EXPECT_FALSE(CMYKProfile::embeddedInImage(rgb, at).has_value());
  const QString corpusTIFF = corpus("tiff/tiff_strip_cmyk_jpeg.tif");
  // Without the corpus only this last check is left out.
  if (QFile::exists(corpusTIFF)) {
    EXPECT_EQ(CMYKProfile::embeddedInImage(corpusTIFF, at)->name(),
              QStringLiteral("Generic CMYK Profile"));
  }
}

// Several rows claim more than they hold: a segment of 65,535 bytes in a 20-byte file, a directory
// at 0x7FFFFFFF, 65,535 entries in 10 bytes. Neither opening nor the lookup may throw on them.
TEST_F(CMYKEmbeddedProfile, DamagedOrForeignFilesGiveNothing) {
  installGeneric();
  const QByteArray tiff = tiffWith(5, 4, pressProfile());
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"text", QByteArray("hello, world")},
      {"start of image only", QByteArray("\xFF\xD8", 2)},
      {"segment longer than the file", QByteArray("\xFF\xD8\xFF\xE2\xFF\xFF"
                                                  "ICC_PROFILE\0\1\1",
                                                  20)},
      {"marker soup", QByteArray("\xFF\xD8") + QByteArray(5000, char(0xFF))},
      {"TIFF header only", tiff.left(8)},
      {"TIFF directory beyond the end", QByteArray("II*\0\xFF\xFF\xFF\x7F", 8)},
      {"TIFF with a huge entry count", QByteArray("II*\0\x08\0\0\0\xFF\xFF", 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = write(QStringLiteral("damaged.bin"), c.bytes);
    EXPECT_FALSE(firstImageOf(path).has_value());
    EXPECT_FALSE(CMYKProfile::embeddedInImage(path, at).has_value());
  }
  // A TIFF whose profile runs past the end keeps its model but loses the profile.
  const QString cut = write(QStringLiteral("cut.tif"), tiff.left(tiff.size() - 10));
  EXPECT_EQ(CMYKProfile::embeddedInImage(cut, at)->name(), QStringLiteral("Generic CMYK Profile"));
  // A folder and a path that does not exist give nothing, although a generic profile is installed.
  EXPECT_FALSE(CMYKProfile::embeddedInImage(root.path(), at).has_value());
  EXPECT_FALSE(CMYKProfile::embeddedInImage(QStringLiteral("/nonexistent/x.jpg"), at).has_value());
}

} // namespace
} // namespace velmora
