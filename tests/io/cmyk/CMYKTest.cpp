/*
 * Checks the conversion of images to CMYK and the colour tables used for proofing, with lcms2
 * itself as the reference. The helpers run single colours through lcms2 directly, and the tests
 * compare the results exactly with converted pixels or with table entries. Table lookups work only
 * for colours on the 33-step grid, so the tests use the values 0, 128 and 255. One generated
 * profile serves most tests; the others use a broken profile, a changed one and the installed
 * default.
 */
#include "io/cmyk/CMYK.h"
#include "io/cmyk/CMYKProfileLocations.h"

#include "io/CMYKTestProfiles.h"
#include "model/export/ExportError.h"

#include <QImage>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <array>
#include <cstring>

namespace velmora {
namespace {

using testing::makeCMYKProfile;
using testing::withBrokenOutputTable;

// Built once and returned by reference, so its address outlives any test. The name differs from
// the description in the bytes, because fromICC() takes the name it is given.
const CMYKProfile& testProfile() {
  static const CMYKProfile profile =
      *CMYKProfile::fromICC(QStringLiteral("Cube test"), makeCMYKProfile(QStringLiteral("Cube")));
  return profile;
}

/// What lcms2 itself makes of one sRGB colour with `icc`, relative colorimetric.
std::array<std::uint8_t, 4> lcmsCMYK(const QByteArray& icc, std::array<std::uint8_t, 3> rgb) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE cmyk = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
  // Intent and flags are part of the expected value. Flags of 0 mean no black point compensation,
  // and turning it on could change the bytes that the tests compare exactly.
  cmsHTRANSFORM t =
      cmsCreateTransform(srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  std::array<std::uint8_t, 4> out{};
  cmsDoTransform(t, rgb.data(), out.data(), 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(cmyk);
  cmsCloseProfile(srgb);
  return out;
}

std::array<std::uint8_t, 3> lcmsRoundTrip(const QByteArray& icc, std::array<std::uint8_t, 3> rgb) {
  // The ink values are rounded to bytes before the way back, so that rounding belongs to the
  // expected colour. A single transform at higher precision could give a slightly different
  // result.
  const std::array<std::uint8_t, 4> ink = lcmsCMYK(icc, rgb);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE cmyk = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
  cmsHTRANSFORM t =
      cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  std::array<std::uint8_t, 3> out{};
  cmsDoTransform(t, ink.data(), out.data(), 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(cmyk);
  cmsCloseProfile(srgb);
  return out;
}

std::array<std::uint8_t, 4> pixelAt(const CMYKImage& image, int x, int y) {
  std::array<std::uint8_t, 4> out{};
  // Four bytes per pixel, with rows a stride apart. At 12 bytes per row, pixel (2, 1) starts at 12
  // + 8 = 20. Nothing checks the bounds, so callers assert the image size first.
  std::memcpy(out.data(), image.pixels.constData() + y * image.bytesPerLine() + x * 4, 4);
  return out;
}

// Returns -1 for a value between grid points, which would give entry() a wrong offset. The values
// 0, 128 and 255 map to 0, 16 and 32.
int gridIndexOf(std::uint8_t value) {
  for (int k = 0; k < CMYK::cubeDimension; ++k)
    if (CMYK::gridValue(k) == value)
      return k;
  return -1;
}

std::array<float, 4> entry(const QByteArray& table, std::uint8_t r, std::uint8_t g,
                           std::uint8_t b) {
  // Red varies fastest, then green, then blue, with 33 * 33 = 1089 entries per blue step. Mid grey
  // is entry 17424 + 528 + 16 = 17968, and pure blue is 1089 * 32 = 34848. Each entry is four
  // floats, 16 bytes.
  const int index = 1089 * gridIndexOf(b) + 33 * gridIndexOf(g) + gridIndexOf(r);
  std::array<float, 4> out{};
  std::memcpy(out.data(), table.constData() + qsizetype(index) * 16, 16);
  return out;
}

// The mark for colours the profile cannot print. A half equals 127.5 / 255, so no converted 8-bit
// colour can be mistaken for it.
constexpr std::array<float, 4> midGrey = {0.5f, 0.5f, 0.5f, 1.0f};

std::array<float, 4> unit(std::array<std::uint8_t, 3> rgb) {
  return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f};
}

TEST(CMYKGrid, ValuesRoundHalfAwayFromZero) {
  // The values are k * 255 / 32, rounded. Step 16 gives 127.5 and goes up to 128, while step 17
  // gives 135.47 and goes down to 135, so the gap there is 7 and not 8.
  const int expected[] = {0,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,
                          88,  96,  104, 112, 120, 128, 135, 143, 151, 159, 167,
                          175, 183, 191, 199, 207, 215, 223, 231, 239, 247, 255};
  for (int k = 0; k < CMYK::cubeDimension; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(CMYK::gridValue(k), expected[k]);
  }
}

TEST(CMYKConversion, ConvertsLikeLcmsAndFlattensOntoTheBackground) {
  QImage image(3, 2, QImage::Format_RGBA8888);
  image.fill(Qt::transparent);
  image.setPixelColor(0, 0, QColor(255, 0, 0));
  image.setPixelColor(1, 0, QColor(128, 128, 128));
  image.setPixelColor(2, 1, QColor(0, 0, 255, 128));
  const QColor background(0, 255, 0);
  const CMYKImage out = CMYK::convertedImage(image, testProfile(), background);
  ASSERT_EQ(out.width, 3);
  ASSERT_EQ(out.height, 2);
  // Three by two pixels of four bytes, so the rows carry no padding.
  ASSERT_EQ(out.pixels.size(), 24);
  const QByteArray& icc = testProfile().data();
  EXPECT_EQ(pixelAt(out, 0, 0), lcmsCMYK(icc, {255, 0, 0}));
  EXPECT_EQ(pixelAt(out, 1, 0), lcmsCMYK(icc, {128, 128, 128}));
  EXPECT_EQ(pixelAt(out, 0, 1), lcmsCMYK(icc, {0, 255, 0})) << "transparent shows the background";
  // Alpha 128 keeps 128 / 255 of the blue and lets 127 / 255 of the green through, which gives 0,
  // 127, 128 before the conversion.
  EXPECT_EQ(pixelAt(out, 2, 1), lcmsCMYK(icc, {0, 127, 128})) << "half blue over green";
}

TEST(CMYKConversion, FailuresAreRenderErrors) {
  // The damage must pass the checks in fromICC(), or dereferencing the empty optional would be
  // undefined. It shows only when a transform into the profile is built.
  const CMYKProfile broken = *CMYKProfile::fromICC(
      QStringLiteral("Broken table"), withBrokenOutputTable(makeCMYKProfile(QStringLiteral("B"))));
  QImage image(2, 2, QImage::Format_RGBA8888);
  image.fill(Qt::red);
  struct Case {
    const char* name;
    QImage image;
    const CMYKProfile* profile;
  } cases[] = {
      {"no transform into the profile", image, &broken},
      {"empty image", QImage(), &testProfile()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      CMYK::convertedImage(c.image, *c.profile, QColor(Qt::white));
      ADD_FAILURE() << "no error";
    } catch (const ExportError& error) {
      EXPECT_EQ(error.errorCase(), ExportError::Case::render);
    }
  }
  // Here the failure is an empty optional and not an exception. The second call must fail in the
  // same way and not return something kept from the first.
  EXPECT_FALSE(CMYK::proofLookups(broken).has_value());
  EXPECT_FALSE(CMYK::proofLookups(broken).has_value()) << "a failure is not kept";
}

TEST(CMYKProof, TablesHoldRoundTripAndGamutMarks) {
  const std::optional<CMYK::ProofLookups> lookups = CMYK::proofLookups(testProfile());
  ASSERT_TRUE(lookups.has_value());
  // The sizes are checked first because entry() copies from computed offsets without a bounds
  // check.
  for (const QByteArray* table : {&lookups->proof, &lookups->warning, &lookups->marked})
    ASSERT_EQ(table->size(), CMYK::cubeBytes);

  const QByteArray& icc = testProfile().data();
  const std::array<std::uint8_t, 3> blue = {0, 0, 255};
  const std::array<std::uint8_t, 3> grey = {128, 128, 128};
  // Blue is outside the profile's range and grey inside. The proof table holds the round trip for
  // both, the warning table replaces blue with the mark, and the marked table does the same but
  // keeps the original grey and not its round trip.
  EXPECT_EQ(entry(lookups->proof, 0, 0, 255), unit(lcmsRoundTrip(icc, blue)));
  EXPECT_EQ(entry(lookups->warning, 0, 0, 255), midGrey);
  EXPECT_EQ(entry(lookups->marked, 0, 0, 255), midGrey);
  EXPECT_EQ(entry(lookups->proof, 128, 128, 128), unit(lcmsRoundTrip(icc, grey)));
  EXPECT_EQ(entry(lookups->warning, 128, 128, 128), unit(lcmsRoundTrip(icc, grey)));
  EXPECT_EQ(entry(lookups->marked, 128, 128, 128), unit(grey));

  for (const QByteArray* table : {&lookups->proof, &lookups->warning, &lookups->marked}) {
    const float* values = reinterpret_cast<const float*>(table->constData());
    // The fourth float of each entry is alpha and must be 1 for marked entries too.
    for (int i = 0; i < CMYK::cubeEntries; ++i)
      ASSERT_EQ(values[i * 4 + 3], 1.0f) << "entry " << i;
  }
}

TEST(CMYKProof, DefaultProfileProofsRedAsLcmsDoes) {
  const QByteArray icc = defaultCMYKProfile();
  // The profile comes from the machine the test runs on, so a missing one skips the test and does
  // not fail it.
  if (icc.isEmpty())
    GTEST_SKIP() << "Ghostscript's default CMYK profile is not installed";
  const CMYKProfile profile = *CMYKProfile::fromICC(QStringLiteral("Generic CMYK Profile"), icc);
  const std::optional<CMYK::ProofLookups> lookups = CMYK::proofLookups(profile);
  ASSERT_TRUE(lookups.has_value());
  EXPECT_EQ(entry(lookups->proof, 255, 0, 0), unit(lcmsRoundTrip(icc, {255, 0, 0})));
  EXPECT_EQ(entry(lookups->marked, 0, 0, 255), midGrey) << "sRGB blue is outside press CMYK";
  EXPECT_EQ(entry(lookups->marked, 128, 128, 128), unit({128, 128, 128}));

  QImage red(1, 1, QImage::Format_RGBA8888);
  red.fill(QColor(255, 0, 0));
  EXPECT_EQ(pixelAt(CMYK::convertedImage(red, profile, QColor(Qt::white)), 0, 0),
            lcmsCMYK(icc, {255, 0, 0}));
}

TEST(CMYKProof, EqualProfilesShareTheirTablesOtherBytesGetTheirOwn) {
  const std::optional<CMYK::ProofLookups> first = CMYK::proofLookups(testProfile());
  const std::optional<CMYK::ProofLookups> again = CMYK::proofLookups(testProfile());
  ASSERT_TRUE(first && again);
  // Compares buffer addresses, not contents. Both results are still held, so equal addresses mean
  // shared data and not memory that was reused.
  EXPECT_EQ(first->proof.constData(), again->proof.constData()) << "built once";

  // The same name with other bytes (a profile file replaced under its name)
  // gets tables of its own instead of the stale ones.
  const CMYKProfile replaced =
      *CMYKProfile::fromICC(testProfile().name(), makeCMYKProfile(QStringLiteral("Cube"), 0.4));
  const std::optional<CMYK::ProofLookups> other = CMYK::proofLookups(replaced);
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(other->proof.constData(), first->proof.constData());
  // Compares contents, so the new tables must really differ and not just be a second copy of the
  // old ones.
  EXPECT_NE(other->marked, first->marked);
}

} // namespace
} // namespace velmora
