/*
 * Builds small GIF files in memory, passes them to `decodeGIF` and compares the decoded source, or
 * the error case thrown, with tables of expected values. Huge screens and frame counts stay cheap
 * because the screen size is only a number in the header and the frames hold one pixel. Refusals
 * go through `importErrorOf`, which turns the exception into a comparable value. Several limits
 * are approached from both sides to pin down their exact place.
 */
#include "io/GIFDecoder.h"
#include "io/GIFFileIndex.h"
#include "io/GIFFrameCompositor.h"
#include "io/ImageImportError.h"
#include "platform/CancellationError.h"
#include "support/GIFTestFile.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <random>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// Runs `decode` and gives the ImageImportError case it throws.
template <typename Decode> std::optional<ImageImportError::Case> importErrorOf(Decode decode) {
  try {
    decode();
  } catch (const ImageImportError& error) {
    return error.errorCase();
  }
  // A decode that succeeds gives no case, which differs from every expected one, so a missing
  // refusal fails the comparison.
  return std::nullopt;
}

QByteArray manyFrames(int width, int height, int count) {
  std::vector<GIFTestFrame> frames(size_t(count), solidGIFFrame({0, 0, 1, 1}, 1));
  return makeGIF(width, height, basicGIFPalette(), frames);
}

/// Frames whose descriptors claim 100 × 100 pixels but whose data holds one:
/// the structure reads, any attempt to decompress them fails.
QByteArray undecodableFrames(int width, int height, int count) {
  // Both arrays are image descriptors: the 0x2c separator, left, top, width and height as two-byte
  // little-endian numbers, then a flags byte. Their equal length means the replacement moves
  // nothing else in the file.
  const char onePixel[] = {0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0};
  const char hundred[] = {0x2c, 0, 0, 0, 0, 100, 0, 100, 0, 0};
  return manyFrames(width, height, count)
      .replace(QByteArray(onePixel, 10), QByteArray(hundred, 10));
}

QByteArray pngBytes() {
  QImage image(4, 4, QImage::Format_RGBA8888);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

} // namespace

TEST(GIFDecoderTest, OneFrameWithoutDelayLastsATenthOfASecond) {
  const QByteArray data = makeGIF(3, 2, basicGIFPalette(), {solidGIFFrame({0, 0, 3, 2}, 1)});
  const auto source = decodeGIF(data);
  EXPECT_EQ(source->data(), data);
  EXPECT_EQ(source->width(), 3);
  EXPECT_EQ(source->height(), 2);
  ASSERT_EQ(source->frameCount(), 1);
  const GIFTimelineFrame& frame = source->frames()[0];
  EXPECT_EQ(frame.index, 0);
  EXPECT_DOUBLE_EQ(frame.duration, 0.1);
  // The side for one frame is 96, yet a picture smaller than that keeps its own size.
  EXPECT_EQ(frame.thumbnail.width(), 3);
  EXPECT_EQ(frame.thumbnail.height(), 2);
  EXPECT_EQ(frame.thumbnail.format(), QImage::Format_RGBA8888_Premultiplied);
  EXPECT_EQ(frame.thumbnail.image().pixel(2, 1), qRgb(0, 255, 0));
}

// A delay of -1 stands for no control extension. Absent and zero delays both become 0.1 s and one
// hundredth is raised to 0.02 s; from two hundredths on the stored value counts.
TEST(GIFDecoderTest, DurationsFollowTheStoredDelay) {
  struct Case {
    const char* name;
    int delay;
    double duration;
  } cases[] = {
      {"no control extension", -1, 0.1},
      {"zero delay", 0, 0.1},
      {"10 ms", 1, 0.02},
      {"20 ms", 2, 0.02},
      {"100 ms", 10, 0.1},
      {"500 ms", 50, 0.5},
  };
  std::vector<GIFTestFrame> frames;
  for (const auto& c : cases) {
    frames.push_back(solidGIFFrame({0, 0, 1, 1}, 0));
    frames.back().delayCentiseconds = c.delay;
  }
  const auto source = decodeGIF(makeGIF(1, 1, basicGIFPalette(), frames));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(source->frames()[i].index, int(i));
    EXPECT_DOUBLE_EQ(source->frames()[i].duration, cases[i].duration);
  }
}

// The expected sides agree with 16,000,000 thumbnail pixels shared by the frames, rounded down and
// capped at 96: 1,736 × 96² is 15,998,976 and fits, 1,737 × 96² is 16,008,192 and does not, so the
// side drops to 95. Zero frames give the cap.
TEST(GIFDecoderTest, ThumbnailSideShrinksWithTheFrameCount) {
  struct Case {
    int frames;
    int side;
  } cases[] = {{0, 96},    {1, 96},    {1736, 96}, {1737, 95},
               {2000, 89}, {2500, 80}, {4000, 63}, {4096, 62}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    EXPECT_EQ(gifThumbnailSide(c.frames), c.side);
  }
}

// The longer side takes the limit and the shorter one is rounded down: at side 95, 47.5 becomes
// 47.
TEST(GIFDecoderTest, ThumbnailsFitTheSideOfTheirFile) {
  struct Case {
    const char* name;
    int frames;
    QSize thumbnail;
  } cases[] = {
      {"one frame", 1, {96, 48}},
      {"1,737 frames", 1737, {95, 47}},
      {"4,096 frames, the most accepted", 4096, {62, 31}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = decodeGIF(manyFrames(200, 100, c.frames));
    ASSERT_EQ(source->frameCount(), c.frames);
    EXPECT_EQ(source->frames().back().index, c.frames - 1);
    EXPECT_EQ(source->frames().back().thumbnail.image().size(), c.thumbnail);
  }
}

// Empty data counts as `tooLarge`, not `unreadable`. A 30,001 × 1 screen is refused despite its
// small area, so the side has a limit of its own. The last row breaks two limits at once and fixes
// their order: the frame count is reported first.
TEST(GIFDecoderTest, RefusesBadDataWithItsCase) {
  using Error = ImageImportError::Case;
  const QByteArray valid = manyFrames(4, 4, 2);
  struct Case {
    const char* name;
    QByteArray data;
    Error error;
  } cases[] = {
      {"empty", QByteArray(), Error::tooLarge},
      {"PNG bytes", pngBytes(), Error::unreadable},
      {"text", QByteArray("GIF is a format"), Error::unreadable},
      {"header only", valid.left(6), Error::unreadable},
      {"no frames", makeGIF(4, 4, basicGIFPalette(), {}), Error::unreadable},
      {"4,097 frames", manyFrames(4, 4, 4097), Error::tooManyFrames},
      {"empty screen", manyFrames(0, 4, 1), Error::unreadable},
      {"30,001 pixels wide", manyFrames(30001, 1, 1), Error::tooLarge},
      {"200,010,000 pixels", manyFrames(30000, 6667, 1), Error::tooLarge},
      {"too many frames before too large", manyFrames(30001, 1, 4097), Error::tooManyFrames},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(importErrorOf([&] { decodeGIF(c.data); }), c.error);
  }
}

// Decompressing these frames gives `unreadable`, as the first row shows, so getting another case
// proves that the limit was checked earlier. The 30,000 × 30,000 screen has 900,000,000 pixels,
// within the budget passed, and is still refused.
TEST(GIFDecoderTest, ChecksLimitsBeforeDecompressingAnyFrame) {
  using Error = ImageImportError::Case;
  struct Case {
    const char* name;
    QByteArray data;
    std::int64_t budget;
    Error error;
  } cases[] = {
      {"frames decompressed", undecodableFrames(100, 100, 3), 1'000'000, Error::unreadable},
      {"huge screen", undecodableFrames(30000, 30000, 4096), 1'000'000'000, Error::tooLarge},
      {"too many frames", undecodableFrames(100, 100, 4097), 1'000'000, Error::tooManyFrames},
      {"over the pixel budget", undecodableFrames(100, 100, 3), 9'999, Error::tooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(importErrorOf([&] { decodeGIF(c.data, c.budget); }), c.error);
  }
  // The budget is inclusive: 100 × 100 is exactly 10,000 pixels, where 9,999 was refused above.
  EXPECT_EQ(decodeGIF(manyFrames(100, 100, 1), 10'000)->frameCount(), 1);
}

// 30,000 × 6,666 is 199,980,000 pixels; one more row makes 200,010,000 and is refused.
TEST(GIFDecoderTest, ScreenSizeLimitIsInclusive) {
  // The compositor checks the screen without allocating it.
  EXPECT_EQ(GIFFrameCompositor(manyFrames(30000, 6666, 1)).index().width, 30000);
  EXPECT_EQ(importErrorOf([] { GIFFrameCompositor(manyFrames(30000, 6667, 1)); }),
            ImageImportError::Case::tooLarge);
}

TEST(GIFDecoderTest, FileSizeLimitIsInclusive) {
  QByteArray data = manyFrames(2, 2, 1);
  // Zero bytes after the trailer do not disturb decoding but count towards the size.
  data.append(QByteArray(gifMaximumFileBytes - data.size(), '\0'));
  EXPECT_EQ(decodeGIF(data)->frameCount(), 1);
  data.append('\0');
  EXPECT_EQ(importErrorOf([&] { decodeGIF(data); }), ImageImportError::Case::tooLarge);
}

TEST(GIFDecoderTest, TruncatedOrDamagedFilesAreUnreadable) {
  const QByteArray valid = manyFrames(4, 4, 3);
  const GIFFileIndex index = indexGIF(valid);
  // Start of the second frame's ten-byte image descriptor. At `second + 10` stands the code size
  // and at `second + 11` the length of the first data block, so keeping `second + 12` bytes cuts
  // just before the compressed data.
  const qsizetype second = index.frames[1].offset;
  struct Case {
    const char* name;
    QByteArray data;
  } cases[] = {
      {"inside the screen descriptor", valid.left(9)},
      {"inside the palette", valid.left(15)},
      {"inside an image descriptor", valid.left(second + 4)},
      {"inside compressed pixels", valid.left(second + 12)},
      {"unknown record", valid.left(second) + QByteArray(1, char(0x99)) + valid.mid(second)},
      {"code size above 8 bits", QByteArray(valid).replace(second + 10, 1, QByteArray(1, 12))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(importErrorOf([&] { decodeGIF(c.data); }), ImageImportError::Case::unreadable);
  }
  // A file that only lacks its trailer byte is complete.
  EXPECT_EQ(decodeGIF(valid.chopped(1))->frameCount(), 3);
}

TEST(GIFDecoderTest, MangledFilesNeverCrash) {
  // Together they cover restoring, transparency, interlacing and clipping: the second frame's last
  // column and row, 6, lie outside the 6 × 6 screen.
  std::vector<GIFTestFrame> frames{solidGIFFrame({0, 0, 6, 6}, 1), solidGIFFrame({2, 2, 5, 5}, 2)};
  frames[0].disposal = 3;
  frames[1].transparentIndex = 2;
  frames[1].interlaced = true;
  const QByteArray valid = makeGIF(6, 6, basicGIFPalette(), frames);
  // A fixed seed makes a failing attempt repeatable.
  std::mt19937 random(8);
  for (int attempt = 0; attempt < 300; ++attempt) {
    QByteArray data = valid;
    const int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes; ++i)
      data[qsizetype(random() % data.size())] = char(random());
    if (attempt % 3 == 0)
      data.truncate(qsizetype(random() % data.size()));
    try {
      const auto source = decodeGIF(data);
      EXPECT_GE(source->frameCount(), 1);
    } catch (const ImageImportError&) {
    }
  }
}

TEST(GIFDecoderTest, StopsWhenCancelled) {
  std::stop_source stop;
  // Requested before decoding begins, so the result does not depend on timing.
  stop.request_stop();
  EXPECT_THROW(decodeGIF(manyFrames(2, 2, 3), 1'000'000, stop.get_token()), CancellationError);
}
