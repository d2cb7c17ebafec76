// Which JPEG files have their scans walked before their picture is made, and
// which are left for libjpeg to refuse as it decodes, at a cost their bytes
// bound.
#include "io/decoders/JPEGDecoder.h"

#include "support/LyingHeaderFiles.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

TEST(JPEGDecoderTest, OnlyFilesThatMayCostMoreThanTheirBytesAreWalked) {
  const QByteArray progressive = encodedJPEG({640, 480}, JPEGCoding::progressive, true);
  const QByteArray baseline = encodedJPEG({640, 480}, JPEGCoding::baseline, true);
  const QByteArray grey = encodedGreyJPEG({160, 160}, JPEGCoding::progressive);
  // A grey picture in libjpeg's own progression has 6 scans.
  const QByteArray twentyScans = withEndOfBandScans(grey, 14);
  // A hundred pixels a byte: within a bit a block (what the bytes must
  // hold), but too large a bitmap and planes to leave unwalked.
  const auto hundredPixelsAByte = [](const QByteArray& jpeg) {
    return declaringJPEG(jpeg, QSize(640, int(jpeg.size() * 100 / 640)));
  };
  struct Case {
    const char* name;
    QByteArray bytes;
    bool walked;
  } cases[] = {
      {"a progressive photo", progressive, false},
      {"a baseline photo", baseline, false},
      {"a progressive photo declaring a hundred pixels a byte", hundredPixelsAByte(progressive),
       true},
      {"a baseline photo declaring a hundred pixels a byte", hundredPixelsAByte(baseline), true},
      {"twenty scans", twentyScans, false},
      // Each further scan of a few bytes passes over every block again.
      {"twenty-one scans", withEndOfBandScans(grey, 15), true},
      {"an arithmetic photo", encodedJPEG({640, 480}, JPEGCoding::arithmetic, true), true},
      {"an arithmetic progressive photo",
       encodedJPEG({640, 480}, JPEGCoding::arithmeticProgressive, true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.isEmpty());
    EXPECT_EQ(JPEGDecoder::walksScans(c.bytes), c.walked);
  }
  // What libjpeg is left to decode unwalked is a picture.
  JPEGDecoder decoder(twentyScans);
  EXPECT_EQ(decoder.decode(0).size(), QSize(160, 160));
}
