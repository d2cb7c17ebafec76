// What the HEIF reader reports before libheif decodes anything: the output
// of an overlay only when its pictures cover it, and a coded picture at the
// size its sequence parameters give.
#include "io/CorpusFiles.h"

#include "io/import/ImageImportError.h"
#include "io/import/ImageSource.h"
#include "support/LyingHeaderFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

QByteArray corpusPicture() {
  QFile file(corpusFile(QStringLiteral("heic/with-alpha-512x512.heic")));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// `count` offsets of 512² pictures laid in rows across `width` pixels from
/// `origin`.
std::vector<QPoint> rowsOfCopies(int count, int width, QPoint origin = {}) {
  std::vector<QPoint> offsets;
  for (int i = 0; i < count; ++i)
    offsets.push_back(origin + QPoint(i % (width / 512) * 512, i / (width / 512) * 512));
  return offsets;
}

std::optional<QSize> reportedSize(const QByteArray& file) {
  const std::unique_ptr<ImageSource> source = ImageSource::fromData(file);
  const std::optional<ImageProperties> properties = source->properties(0);
  if (!properties)
    return std::nullopt;
  return QSize(properties->pixelWidth, properties->pixelHeight);
}

} // namespace

/// Beyond an ordinary photo's 50,000,000 pixels an overlay's canvas must be
/// at least half covered by its pictures, or it is refused as unreadable
/// before libheif makes it; 191 pictures of 512² cover half of 10,000²,
/// 190 do not.
TEST(HEIFDecoderTest, AnOverlayCanvasBeyondAPhotoIsHalfCoveredByItsPictures) {
  const QByteArray heif = corpusPicture();
  if (heif.isEmpty())
    GTEST_SKIP() << "no corpus at " << corpusDir().toStdString();
  const QSize canvas(10000, 10000);
  struct Case {
    const char* name;
    QSize canvas;
    std::vector<QPoint> offsets;
    bool opens;
  } cases[] = {
      {"half covered", canvas, rowsOfCopies(191, 10000), true},
      {"just short of half", canvas, rowsOfCopies(190, 10000), false},
      {"pictures off the canvas", canvas, rowsOfCopies(191, 10000, {-10240, 0}), false},
      {"one picture on 30,000 × 26,666", {30000, 26666}, {{0, 0}}, false},
      // Up to an ordinary photo a canvas is made whatever covers it.
      {"one picture on 50 MP", {10000, 5000}, {{0, 0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray file = heifOverlayOfCopies(heif, c.canvas, c.offsets, c.canvas);
    EXPECT_EQ(reportedSize(file), c.opens ? std::optional<QSize>(c.canvas) : std::nullopt);
    if (c.opens)
      continue;
    try {
      ImageSource::fromData(file)->createImage(0);
      ADD_FAILURE() << "decoded";
    } catch (const ImageImportError& error) {
      EXPECT_EQ(error.errorCase(), ImageImportError::Case::unreadable);
    }
  }
}

/// A size box that says less than the coded picture does not hide it: the
/// size reported is what libheif would decode, so the limits hold before
/// it decodes.
TEST(HEIFDecoderTest, ACodedPictureIsReportedAtItsSequenceSize) {
  const QByteArray heif = corpusPicture();
  if (heif.isEmpty())
    GTEST_SKIP() << "no corpus at " << corpusDir().toStdString();
  EXPECT_EQ(reportedSize(heif), QSize(512, 512));
  EXPECT_EQ(reportedSize(heifCodedAs(heif, {512, 512})), QSize(512, 512));
  EXPECT_EQ(reportedSize(heifCodedAs(heif, {2048, 1536})), QSize(2048, 1536));
  try {
    ImageSource::fromData(heifCodedAs(heif, {30000, 30000}))->createImage(0);
    ADD_FAILURE() << "decoded";
  } catch (const ImageImportError& error) {
    EXPECT_EQ(error.errorCase(), ImageImportError::Case::tooLarge);
  }
}
