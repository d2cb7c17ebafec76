/*
 * Checks GIF decoding from byte limits to rendered pictures. Test files are built in memory,
 * sometimes cut or patched at offsets found by indexGIF, and decodeGIF turns them into a source
 * with durations and thumbnails. renderGIFFrame then draws single frames from that source, while a
 * separate GIFFrameCompositor supplies reference pictures for the thumbnails. Errors are compared
 * by case, because the order of the checks decides which one is reported. Damage before a first
 * complete image is an error, while a file that breaks off later may keep what came before.
 */
#include "io/gif/GIFDecoder.h"
#include "io/gif/GIFFileIndex.h"
#include "io/gif/GIFFrameCompositor.h"
#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "io/import/ThumbnailScaling.h"
#include "platform/CancellationError.h"
#include "support/GIFTestFile.h"
#include "support/LyingHeaderFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// Runs `decode` and gives the ImageImportError case it throws.
template <typename Decode> std::optional<ImageImportError::Case> importErrorOf(Decode decode) {
  // A decode that succeeds gives nullopt, which equals no case and so fails the comparison.
  // Exceptions of other types pass through to the test.
  try {
    decode();
  } catch (const ImageImportError& error) {
    return error.errorCase();
  }
  return std::nullopt;
}

QByteArray manyFrames(int width, int height, int count) {
  // Each frame paints only the top left pixel in palette colour 1, so thousands of frames stay
  // small whatever the screen size.
  std::vector<GIFTestFrame> frames(size_t(count), solidGIFFrame({0, 0, 1, 1}, 1));
  return makeGIF(width, height, basicGIFPalette(), frames);
}

/// Frames whose descriptors claim 100 × 100 pixels but whose data holds one:
/// the structure reads, any attempt to decompress them fails.
QByteArray undecodableFrames(int width, int height, int count) {
  // Ten bytes of an image descriptor: the 0x2c marker, left, top, width and height as
  // little-endian pairs, then flags. Both patterns have the same length, so the replacement moves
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
  // The frame has no usable delay, so the default of 0.1 s applies.
  EXPECT_DOUBLE_EQ(frame.duration, 0.1);
  EXPECT_EQ(frame.thumbnail.width(), 3);
  EXPECT_EQ(frame.thumbnail.height(), 2);
  EXPECT_EQ(frame.thumbnail.format(), QImage::Format_RGBA8888_Premultiplied);
  EXPECT_EQ(frame.thumbnail.image().pixel(2, 1), qRgb(0, 255, 0));
}

// Delays are in hundredths of a second. A missing or zero delay becomes 0.1 s, and anything
// shorter than 0.02 s is raised to that: a delay of 1 gives 0.02, not 0.01.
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

TEST(GIFDecoderTest, ThumbnailSideShrinksWithTheFrameCount) {
  // The sides fit a total of 64,000,000 bytes at four bytes a pixel, capped at 96. 1,736
  // thumbnails of 96 × 96 take 63,995,904 bytes and 1,737 would take 64,032,768, so the side drops
  // to 95. For 2,500 frames, 64,000,000 / 2,500 / 4 = 6,400, whose root is 80. Zero frames must
  // give the cap and not divide by zero.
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

TEST(GIFDecoderTest, ThumbnailsFitTheSideOfTheirFile) {
  // The longer side takes the limit and the other follows the 2:1 shape, rounded down: 95 / 2 =
  // 47.5 gives 47.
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

TEST(GIFDecoderTest, RefusesBadDataWithItsCase) {
  using Error = ImageImportError::Case;
  const QByteArray valid = manyFrames(4, 4, 2);
  // The frame count is checked before the screen size, as the last row shows by breaking both
  // limits. 30,000 × 6,667 is 200,010,000 pixels although neither side alone is too long. The text
  // row starts with "GIF" but lacks a version, so the three letters are not enough.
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

TEST(GIFDecoderTest, ChecksLimitsBeforeDecompressingAnyFrame) {
  using Error = ImageImportError::Case;
  // The first row stays within the limits and fails as unreadable, which proves that the frames
  // cannot be decompressed. The others must report a limit instead, and can do so only if the
  // limit is checked first. The huge screen has 900,000,000 pixels, inside its budget of
  // 1,000,000,000, so it is the decoder's own limit that refuses it.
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
  // The budget is inclusive: 100 × 100 is exactly 10,000 pixels and passes, while 9,999 is refused
  // above.
  EXPECT_EQ(decodeGIF(manyFrames(100, 100, 1), 10'000)->frameCount(), 1);
}

TEST(GIFDecoderTest, ScreenSizeLimitIsInclusive) {
  // The compositor checks the screen without allocating it.
  EXPECT_EQ(GIFFrameCompositor(manyFrames(30000, 6666, 1)).index().width, 30000);
  EXPECT_EQ(importErrorOf([] { GIFFrameCompositor(manyFrames(30000, 6667, 1)); }),
            ImageImportError::Case::tooLarge);
}

TEST(GIFDecoderTest, FileSizeLimitIsInclusive) {
  QByteArray data = manyFrames(2, 2, 1);
  // Zero bytes after the trailer are ignored, so padding reaches the size limit exactly without
  // changing the animation.
  data.append(QByteArray(gifMaximumFileBytes - data.size(), '\0'));
  EXPECT_EQ(decodeGIF(data)->frameCount(), 1);
  data.append('\0');
  EXPECT_EQ(importErrorOf([&] { decodeGIF(data); }), ImageImportError::Case::tooLarge);
}

TEST(GIFDecoderTest, AnImportedFileIsReadIntoABufferOfItsOwnSize) {
  // One byte past the file, so that a file that grew since it was measured
  // shows; never the 512 MiB limit for a small file.
  struct Case {
    qint64 measured;
    qsizetype asked;
  } cases[] = {
      {1, 2},
      {1024, 1025},
      {gifMaximumFileBytes, gifMaximumFileBytes + 1},
      {gifMaximumFileBytes + 7, gifMaximumFileBytes + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measured);
    EXPECT_EQ(gifFileReadBytes(c.measured), c.asked);
  }
  // A file of about 1 KB imports whole through that read.
  QByteArray data = manyFrames(8, 8, 1);
  data.append(QByteArray(1024 - data.size(), '\0'));
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("small.gif"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
  // Closing flushes the bytes to disk before the importer opens the same path.
  file.close();
  const ImageImporter::GIFImport gif = ImageImporter::importGIFFile(path, 1'000'000);
  EXPECT_EQ(gif.animation.source->frameCount(), 1);
  EXPECT_EQ(gif.asset.image.image().size(), QSize(8, 8));
}

TEST(GIFDecoderTest, DamagedStructureIsUnreadable) {
  const QByteArray valid = manyFrames(4, 4, 3);
  const GIFFileIndex index = indexGIF(valid);
  // The offsets point at the 0x2c marker that opens each image descriptor, and the cuts below rely
  // on that.
  const qsizetype first = index.frames[0].offset;
  const qsizetype second = index.frames[1].offset;
  struct Case {
    const char* name;
    QByteArray data;
  } cases[] = {
      {"inside the screen descriptor", valid.left(9)},
      {"inside the palette", valid.left(15)},
      {"cut before the first image", valid.left(first)},
      {"cut inside the first image's descriptor", valid.left(first + 4)},
      {"junk before the first image", valid.left(first) + QByteArray("junk") + valid.mid(first)},
      {"code size above 8 bits", QByteArray(valid).replace(second + 10, 1, QByteArray(1, 12))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(importErrorOf([&] { decodeGIF(c.data); }), ImageImportError::Case::unreadable);
  }
}

/// A red screen, then a frame of green and blue stripes over it.
static QByteArray stripesOverRed() {
  GIFTestFrame stripes = solidGIFFrame({0, 0, 16, 64}, 1);
  for (size_t p = 0; p < stripes.pixels.size(); ++p)
    stripes.pixels[p] = static_cast<unsigned char>(1 + (p * 7 / 3) % 2);
  return makeGIF(16, 64, basicGIFPalette(), {solidGIFFrame({0, 0, 16, 64}, 0), stripes});
}

TEST(GIFDecoderTest, DamageAfterAnImageEndsTheFileQuietly) {
  const QByteArray valid = manyFrames(4, 4, 3);
  const GIFFileIndex index = indexGIF(valid);
  const qsizetype second = index.frames[1].offset;
  const QByteArray body = valid.chopped(1); // without the trailer
  // Graphic control extensions whose first block is not 4 bytes long, and a
  // comment, all read by their sub-block chains.
  const QByteArray shortControl("\x21\xf9\x03\x00\x05\x00\x00", 7);
  const QByteArray longControl("\x21\xf9\x06\x00\x05\x00\x00\x00\x00\x00", 10);
  const QByteArray comment("\x21\xfe\x02hi\x01!\x00", 8);
  // A cut at second + 4 or an unknown record there leaves one frame, while whole extensions before
  // the second image cost none. A complete second GIF after the last image is ignored, so the
  // count stays 3 and does not become 6.
  struct Case {
    const char* name;
    QByteArray data;
    int frames;
  } cases[] = {
      {"no trailer", body, 3},
      {"cut inside an image descriptor", valid.left(second + 4), 1},
      {"cut inside an extension", valid.left(second) + QByteArray("\x21\xf9\x04\x00", 4), 1},
      {"unknown record after an image", valid.left(second) + QByteArray(1, char(0x99)), 1},
      {"junk after the last image", body + QByteArray("\x00\x00junk\xff", 7), 3},
      {"a second header after the last image", body + valid, 3},
      {"short control extension", valid.left(second) + shortControl + valid.mid(second), 3},
      {"long control extension", valid.left(second) + longControl + valid.mid(second), 3},
      {"comment", valid.left(second) + comment + valid.mid(second), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = decodeGIF(c.data);
    ASSERT_EQ(source->frameCount(), c.frames);
    GIFAnimation animation;
    animation.source = source;
    // Every frame paints the same green pixel on a transparent 4 × 4 screen, so one expected text
    // serves for all of them.
    for (int k = 0; k < c.frames; ++k)
      EXPECT_EQ(gifPixelText(renderGIFFrame(animation, k, "f").image.image()), "G...............");
  }
}

TEST(GIFDecoderTest, ImageCutInItsPixelsKeepsTheRowsThatArrived) {
  const QByteArray valid = stripesOverRed();
  const GIFFileIndex index = indexGIF(valid);
  const qsizetype second = index.frames[1].offset;
  // Keeps the first frame whole and half of the bytes from the second descriptor to the end of the
  // file, so the cut falls inside the compressed pixels.
  const QByteArray cut = valid.left(second + (valid.size() - second) / 2);
  const auto source = decodeGIF(cut);
  ASSERT_EQ(source->frameCount(), 2);
  GIFAnimation animation;
  animation.source = source;
  const QImage picture = renderGIFFrame(animation, 1, "cut").image.image();
  const std::string text = gifPixelText(picture);
  const std::string redRow(16, 'R');
  // The top rows arrived and show the stripes; the bottom rows did not and
  // still show the red frame below.
  EXPECT_EQ(text.find('R'), text.find(redRow));
  EXPECT_GT(text.find('R'), size_t(16));
  EXPECT_EQ(text.substr(text.size() - 16), redRow);
  EXPECT_EQ(gifPixelText(renderGIFFrame(animation, 0, "red").image.image()),
            std::string(16 * 64, 'R'));
}

TEST(GIFDecoderTest, ThumbnailsFollowEveryFrameOfALayeredAnimation) {
  // Small frames with every disposal over a larger screen: thumbnails are
  // updated block by block and must equal a full reduction of each picture.
  std::vector<GIFTestFrame> frames{solidGIFFrame({0, 0, 300, 200}, 3)};
  for (int i = 1; i < 24; ++i) {
    // Positions stay inside the screen: x is at most 259 + 40 = 299 and y at most 169 + 30 = 199.
    GIFTestFrame frame = solidGIFFrame({(i * 53) % 260, (i * 31) % 170, 40, 30}, i % 3);
    frame.disposal = i % 4;
    // On every fifth frame the transparent index is the frame's own colour, so it paints nothing,
    // yet its disposal still applies.
    frame.transparentIndex = (i % 5 == 0) ? i % 3 : -1;
    frames.push_back(frame);
  }
  const QByteArray data = makeGIF(300, 200, basicGIFPalette(), frames);
  const auto source = decodeGIF(data);
  // A second compositor on the same bytes gives the reference pictures, independent of the state
  // the decoder kept while building its thumbnails.
  GIFFrameCompositor compositor(data);
  for (int k = 0; k < compositor.frameCount(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(source->frames()[size_t(k)].thumbnail.image(),
              scaledThumbnail(compositor.frame(k), gifThumbnailSide(24)));
  }
}

TEST(GIFDecoderTest, ThumbnailsFollowFullScreenFramesThatRepeatThePicture) {
  // Full-screen frames that show the picture before them again, whole or but
  // for a few pixels, or nothing but transparency: only the blocks of the
  // pixels that differ are averaged again, and every thumbnail must still
  // equal a full reduction of its picture.
  const QRect screen(0, 0, 500, 300);
  std::vector<GIFTestFrame> frames;
  for (int i = 0; i < 12; ++i) {
    // The background index changes every four frames: 0 for frames 0 to 3, 1 for 4 to 7, then 2.
    GIFTestFrame frame = solidGIFFrame(screen, static_cast<unsigned char>(i / 4 % 3));
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 30; ++x)
        frame.pixels[size_t((i * 23 + y) * 500 + i * 37 + x)] = 3;
    // Frames 4 and 9 make their own background transparent, so only the block is drawn. Frame 4
    // therefore still shows the red of frame 3, and the change to colour 1 appears with frame 5.
    frame.transparentIndex = i % 5 == 4 ? frame.pixels[0] : -1;
    frame.interlaced = i % 3 == 2;
    frame.disposal = 1;
    frames.push_back(frame);
  }
  const QByteArray data = makeGIF(500, 300, basicGIFPalette(), frames);
  const auto source = decodeGIF(data);
  GIFFrameCompositor compositor(data);
  for (int k = 0; k < compositor.frameCount(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(source->frames()[size_t(k)].thumbnail.image(),
              scaledThumbnail(compositor.frame(k), gifThumbnailSide(12)));
  }
}

TEST(GIFDecoderTest, MangledFilesNeverCrashAndRenderConsistently) {
  // The frames mix disposal, transparency and interlacing, and the second reaches one pixel past
  // the right and bottom edges of the screen, so the undamaged file already exercises clipping.
  std::vector<GIFTestFrame> frames{solidGIFFrame({0, 0, 6, 6}, 1), solidGIFFrame({2, 2, 5, 5}, 2),
                                   solidGIFFrame({1, 0, 3, 4}, 0)};
  frames[0].disposal = 3;
  frames[1].transparentIndex = 2;
  frames[1].interlaced = true;
  frames[2].disposal = 2;
  const QByteArray valid = makeGIF(6, 6, basicGIFPalette(), frames);
  // The fixed seed makes every run damage the same bytes, so a failing attempt number can be
  // reproduced.
  std::mt19937 random(8);
  int decoded = 0;
  for (int attempt = 0; attempt < 300; ++attempt) {
    SCOPED_TRACE(attempt);
    QByteArray data = valid;
    const int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes; ++i)
      data[qsizetype(random() % data.size())] = char(random());
    // Every third attempt is also cut at a random length, which may be 0.
    if (attempt % 3 == 0)
      data.truncate(qsizetype(random() % data.size()));
    std::shared_ptr<const GIFSource> source;
    try {
      source = decodeGIF(data);
    } catch (const ImageImportError&) {
      continue;
    }
    ++decoded;
    ASSERT_GE(source->frameCount(), 1);
    // Every frame renders at the screen size, or is refused as unreadable;
    // the same frame asked for again, after the others, is the same picture.
    GIFAnimation animation;
    animation.source = source;
    std::vector<std::string> pictures;
    for (int k = 0; k < source->frameCount(); ++k) {
      const QImage thumbnail = source->frames()[size_t(k)].thumbnail.image();
      EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), 96);
      try {
        const QImage picture = renderGIFFrame(animation, k, "f").image.image();
        EXPECT_EQ(picture.size(), QSize(source->width(), source->height()));
        pictures.push_back(gifPixelText(picture));
      } catch (const ImageImportError& error) {
        EXPECT_EQ(error.errorCase(), ImageImportError::Case::unreadable);
        // The empty text keeps the list aligned with the frame numbers and marks this frame to be
        // skipped in the second pass.
        pictures.emplace_back();
      }
    }
    // Going backwards asks for earlier frames after later ones, so the renderer cannot simply
    // carry on from the picture it drew last.
    for (int k = source->frameCount() - 1; k >= 0; --k) {
      if (pictures[size_t(k)].empty())
        continue;
      EXPECT_EQ(gifPixelText(renderGIFFrame(animation, k, "f").image.image()), pictures[size_t(k)]);
    }
  }
  // Guards against a loop that proves nothing because nearly all damaged files were refused.
  EXPECT_GT(decoded, 30);
}

TEST(GIFDecoderTest, StopsWhenCancelled) {
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(decodeGIF(manyFrames(2, 2, 3), 1'000'000, stop.get_token()), CancellationError);
}

TEST(GIFDecoderTest, AFileOfOneFrameIsComposedOnceOnImport) {
  // The thumbnail's picture is the layer's: a screen over the compositor's
  // canvas budget (32 MB) is cleared and drawn once, not again for the layer.
  struct Case {
    QSize screen;
  } cases[] = {{QSize(8, 8)}, {QSize(3000, 3000)}};
  // Both cases write to the same path; opening with WriteOnly truncates it, so nothing of the
  // first file remains in the second.
  QTemporaryDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen.width());
    const QString path = folder.filePath(QStringLiteral("one-frame.gif"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gifScreenWithOnePixel(c.screen));
    file.close();
    const ImageImporter::GIFImport gif = ImageImporter::importGIFFile(path, 100'000'000);
    // The cast is unchecked, so the reader state has to be a GIFFrameCompositor. The temporary
    // shared pointer ends with this statement, and the reference relies on the source still
    // holding the object.
    const auto& compositor =
        *std::static_pointer_cast<GIFFrameCompositor>(gif.animation.source->readerState());
    // Read before the render at the end of the loop, which might decode the frame again and raise
    // the count.
    EXPECT_EQ(compositor.decodedFrameCount(), 1);
    const QImage& picture = gif.asset.image.image();
    ASSERT_EQ(picture.size(), c.screen);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0xFF, 0x80, 0x20));
    // The far corner lies outside the single painted pixel and must be fully transparent, alpha
    // included.
    EXPECT_EQ(picture.pixel(c.screen.width() - 1, c.screen.height() - 1), 0u);
    // The frame renders again as it did.
    EXPECT_EQ(renderGIFFrame(gif.animation, 0, QStringLiteral("again")).image.image(), picture);
  }
}
