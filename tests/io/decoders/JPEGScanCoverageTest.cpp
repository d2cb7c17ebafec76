#include "io/decoders/JPEGScanCoverage.h"

#include "support/LyingHeaderFiles.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr JPEGCoding allCodings[] = {JPEGCoding::baseline, JPEGCoding::progressive,
                                     JPEGCoding::arithmetic, JPEGCoding::arithmeticProgressive};

const char* nameOf(JPEGCoding coding) {
  switch (coding) {
  case JPEGCoding::baseline:
    return "baseline";
  case JPEGCoding::progressive:
    return "progressive";
  case JPEGCoding::arithmetic:
    return "arithmetic";
  case JPEGCoding::arithmeticProgressive:
    return "arithmetic progressive";
  }
  return "";
}

} // namespace

TEST(JPEGScanCoverageTest, WhatAnEncoderWritesCodesEveryBlock) {
  for (const JPEGCoding coding : allCodings) {
    SCOPED_TRACE(nameOf(coding));
    struct Case {
      const char* name;
      QByteArray bytes;
    } cases[] = {
        {"colour", encodedJPEG({67, 45}, coding, true)},
        {"grey", encodedGreyJPEG({67, 45}, coding)},
        {"a restart marker every row of blocks", encodedJPEG({67, 45}, coding, true, 1)},
        {"one pixel", encodedJPEG({1, 1}, coding)},
        // Arithmetic data of a flat picture ends long before its blocks:
        // what is left takes no bits.
        {"flat", flatJPEG({2000, 1500}, coding)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(jpegScanCoverage(c.bytes), JPEGScanCoverage::everyBlock);
    }
  }
}

TEST(JPEGScanCoverageTest, DataThatEndsBeforeTheDeclaredBlocksRunsOut) {
  for (const JPEGCoding coding : allCodings) {
    SCOPED_TRACE(nameOf(coding));
    const QByteArray real = encodedJPEG({64, 48}, coding, true);
    // 16 rows of pixels make a row of blocks here.
    EXPECT_EQ(jpegScanCoverage(declaringJPEG(real, {64, 64})), JPEGScanCoverage::everyBlock)
        << "only the last row of blocks is missing";
    EXPECT_EQ(jpegScanCoverage(declaringJPEG(real, {64, 80})), JPEGScanCoverage::runsOut);
    EXPECT_EQ(jpegScanCoverage(declaringJPEG(real, {640, 480})), JPEGScanCoverage::runsOut);
  }
}

/// libjpeg decodes random arithmetic-coded bytes into values, then reads on
/// with zeros; some junk meets a code that stands for no value first. Either
/// way it is no picture of the size declared.
TEST(JPEGScanCoverageTest, JunkInAnArithmeticScanDoesNotPassForData) {
  for (const JPEGCoding coding : {JPEGCoding::arithmetic, JPEGCoding::arithmeticProgressive}) {
    for (const bool grey : {false, true}) {
      const QByteArray real =
          grey ? encodedGreyJPEG({64, 48}, coding) : encodedJPEG({64, 48}, coding, true);
      for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(::testing::Message()
                     << nameOf(coding) << (grey ? " grey" : " colour") << ", seed " << seed);
        const QByteArray junk = withJunkBeforeEnd(declaringJPEG(real, {4000, 3000}), 4000, seed);
        ASSERT_FALSE(junk.isEmpty());
        EXPECT_NE(jpegScanCoverage(junk), JPEGScanCoverage::everyBlock);
      }
    }
  }
}

TEST(JPEGScanCoverageTest, ScansThatPassOverThePictureTooOftenAreDamaged) {
  const QByteArray real = encodedGreyJPEG({64, 48}, JPEGCoding::progressive);
  // A grey picture's last scan visits each of its blocks.
  EXPECT_EQ(jpegScanCoverage(repeatingLastScan(real, 10)), JPEGScanCoverage::everyBlock);
  EXPECT_EQ(jpegScanCoverage(repeatingLastScan(real, 64)), JPEGScanCoverage::damaged);
  // Scans of a few bytes, each one end-of-band run over every block.
  EXPECT_EQ(jpegScanCoverage(withEndOfBandScans(real, 10)), JPEGScanCoverage::everyBlock);
  EXPECT_EQ(jpegScanCoverage(withEndOfBandScans(real, 64)), JPEGScanCoverage::damaged);
}
