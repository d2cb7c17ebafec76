/*
 * Checks GIFLZWDecoder against giflib, against pixels that the tests encode themselves and against
 * code streams written by hand. Whole GIFs are located through indexGIF, whose offset and code
 * size start the decoder, while bare sub-blocks are decoded from offset 0. Reads and skips advance
 * one shared position, and the returned count together with the state tells why a decoder stopped:
 * end code, damage or lack of data. The last test bounds the work done by skipping, using the
 * decoder's own counters.
 */
#include "io/gif/GIFLZWDecoder.h"
#include "io/gif/GIFFileIndex.h"
#include "support/GIFTestFile.h"

#include <gif_lib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace velmora;
using namespace velmora::testing;

namespace {

using State = GIFLZWDecoder::State;

// The cursor giflib reads through. It only borrows the bytes, which must outlive the open file.
struct MemoryReader {
  const QByteArray* data;
  qsizetype position = 0;
};

int readMemory(GifFileType* gif, GifByteType* buffer, int length) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  // Clamped to what is left, so a request for 256 bytes with 10 remaining copies 10, and at the
  // end the count is 0, which giflib takes as a failed read.
  const int count = int(std::min<qsizetype>(length, reader->data->size() - reader->position));
  std::memcpy(buffer, reader->data->constData() + reader->position, size_t(count));
  reader->position += count;
  return count;
}

/// Every image of `data` as giflib decodes it, in stored row order.
std::vector<std::vector<unsigned char>> giflibImages(const QByteArray& data) {
  MemoryReader reader{&data};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, readMemory, &error);
  EXPECT_NE(gif, nullptr);
  std::vector<std::vector<unsigned char>> images;
  if (!gif)
    return images;
  // Stops at the trailer or at the first error, so a broken file yields just the images before it.
  // Callers therefore check the number of images or use a checked access.
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
      break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      // The extension's sub-blocks have to be read until giflib hands back null; otherwise the
      // next record type would be read from the middle of the extension.
      GifByteType* block = nullptr;
      DGifGetExtension(gif, &code, &block);
      while (block)
        DGifGetExtensionNext(gif, &block);
      continue;
    }
    EXPECT_EQ(DGifGetImageDesc(gif), GIF_OK);
    const int width = gif->Image.Width;
    std::vector<unsigned char> pixels(size_t(width) * size_t(gif->Image.Height));
    // giflib delivers lines in file order and leaves interlaced rows where they are, which matches
    // a decoder that knows nothing of rows.
    for (int y = 0; y < gif->Image.Height; ++y)
      EXPECT_EQ(DGifGetLine(gif, pixels.data() + size_t(y) * size_t(width), width), GIF_OK);
    images.push_back(std::move(pixels));
  }
  DGifCloseFile(gif, &error);
  return images;
}

/// A decoder for image `k` of `data`, found through the file index.
GIFLZWDecoder decoderFor(const QByteArray& data, const GIFFrameRecord& frame,
                         GIFLZWHistory* history = nullptr) {
  return GIFLZWDecoder(data.constData(), data.size(), frame.pixelsOffset, frame.codeSize, history);
}

// Draws a new colour with a chance of 1 in `runs` per pixel, or at every pixel when `runs` is 1 or
// less. A draw may repeat the old colour, so real runs come out longer than `runs` on average. The
// fixed seed makes the pixels repeatable; `colors` must lie between 1 and 256 to fit a byte.
std::vector<unsigned char> randomPixels(size_t count, int colors, unsigned seed, int runs) {
  std::mt19937 random(seed);
  std::vector<unsigned char> pixels(count);
  unsigned char color = 0;
  for (size_t i = 0; i < count; ++i) {
    if (runs <= 1 || random() % unsigned(runs) == 0)
      color = static_cast<unsigned char>(random() % unsigned(colors));
    pixels[i] = color;
  }
  return pixels;
}

std::vector<QRgb> grayPalette(int colors) {
  std::vector<QRgb> palette;
  for (int i = 0; i < colors; ++i)
    palette.push_back(qRgb(i, i, i));
  return palette;
}

} // namespace

TEST(GIFLZWDecoderTest, MatchesGiflibOnEveryFrame) {
  // Noise fills the 4,096-entry table many times over (clear codes); runs
  // make long strings; one to eight bits per pixel cover every code size.
  struct Case {
    const char* name;
    QSize size;
    int colors;
    int runs;
    bool interlaced;
  } cases[] = {
      {"noise, 256 colours", {301, 257}, 256, 1, false},
      {"noise, 2 colours", {97, 131}, 2, 1, false},
      {"noise, 16 colours, interlaced", {64, 77}, 16, 1, true},
      {"runs, 8 colours", {640, 480}, 8, 40, false},
      {"long runs, 4 colours", {1000, 300}, 4, 5000, false},
      {"one pixel", {1, 1}, 4, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GIFTestFrame> frames;
    // Three frames with different noise, so that the shared history holds foreign strings when the
    // second and third are decoded.
    for (unsigned seed = 1; seed <= 3; ++seed) {
      GIFTestFrame frame = gifFrame(
          {0, 0, c.size.width(), c.size.height()},
          randomPixels(size_t(c.size.width()) * size_t(c.size.height()), c.colors, seed, c.runs));
      frame.interlaced = c.interlaced;
      frames.push_back(frame);
    }
    const QByteArray data = makeGIF(c.size.width(), c.size.height(), grayPalette(c.colors), frames);
    const GIFFileIndex index = indexGIF(data);
    const auto expected = giflibImages(data);
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(expected.size(), index.frames.size());
    // Each frame alone, and through one history that the frames before it
    // left full of their own strings.
    GIFLZWHistory shared;
    for (size_t k = 0; k < expected.size(); ++k)
      for (GIFLZWHistory* history : {static_cast<GIFLZWHistory*>(nullptr), &shared}) {
        SCOPED_TRACE(::testing::Message() << k << (history ? " shared" : ""));
        GIFLZWDecoder lzw = decoderFor(data, index.frames[k], history);
        std::vector<unsigned char> pixels(expected[k].size());
        EXPECT_EQ(lzw.read(pixels.data(), std::int64_t(pixels.size())),
                  std::int64_t(pixels.size()));
        EXPECT_EQ(pixels, expected[k]);
        // Reading stops as soon as the requested count is met, so the end code is still unread
        // here. It takes a request for one more pixel to reach it.
        EXPECT_EQ(lzw.state(), State::decoding);
        // The end code follows the last pixel.
        unsigned char extra = 0;
        EXPECT_EQ(lzw.read(&extra, 1), 0);
        EXPECT_EQ(lzw.state(), State::ended);
      }
  }
}

TEST(GIFLZWDecoderTest, KeepsAFullTableUntilTheNextClearCode) {
  // Without a clear code when the table fills, later codes keep naming the
  // full table's entries at 12 bits; giflib reads such streams the same way.
  struct Case {
    const char* name;
    int colors;
    // Two colours still use code size 2, the smallest the GIF format allows.
    int codeSize;
    int runs;
  } cases[] = {{"256 colours", 256, 8, 1}, {"4 colours", 4, 2, 3}, {"2 colours", 2, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect rect(0, 0, 500, 400);
    const std::vector<unsigned char> pixels = randomPixels(500 * 400, c.colors, 7, c.runs);
    // The last argument decides whether a clear code is written when the table is full; here it is
    // not.
    const QByteArray deferred = encodeGIFPixels(pixels, c.codeSize, false);
    const QByteArray data = gifWithImageData(rect.size(), rect, false, c.codeSize, deferred);
    const GIFFileIndex index = indexGIF(data);
    GIFLZWDecoder lzw = decoderFor(data, index.frames[0]);
    std::vector<unsigned char> decoded(pixels.size());
    EXPECT_EQ(lzw.read(decoded.data(), std::int64_t(decoded.size())), std::int64_t(pixels.size()));
    EXPECT_EQ(decoded, pixels);
    // The checked access throws if giflib found no image, instead of reading from an empty list.
    EXPECT_EQ(giflibImages(data).at(0), pixels);
    // The same pixels with clear codes take more codes, yet decode the same.
    const QByteArray cleared = encodeGIFPixels(pixels, c.codeSize, true);
    const QByteArray other = gifWithImageData(rect.size(), rect, false, c.codeSize, cleared);
    GIFLZWDecoder withClears = decoderFor(other, indexGIF(other).frames[0]);
    // The buffer still holds the right pixels from the first decoder, so the count is what proves
    // that this one wrote them all.
    EXPECT_EQ(withClears.read(decoded.data(), std::int64_t(decoded.size())),
              std::int64_t(pixels.size()));
    EXPECT_EQ(decoded, pixels);
  }
}

TEST(GIFLZWDecoderTest, SkippingThenReadingGivesTheSamePixels) {
  const std::vector<unsigned char> pixels = randomPixels(200'000, 16, 3, 30);
  const QByteArray blocks = encodeGIFPixels(pixels, 4, true);
  // Alternating skips and reads of these lengths, cycled.
  struct Case {
    const char* name;
    // Two entries each, so even steps always skip by the first and odd steps read by the second. A
    // zero skip makes no progress, but the read after it does, which lets the loop end.
    std::vector<std::int64_t> steps;
  } cases[] = {
      {"single pixels", {1, 1}},
      {"skip long, read short", {997, 3}},
      {"skip short, read long", {2, 4093}},
      {"skip nothing", {0, 50'000}},
      {"skip nothing, read strings in pieces", {0, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GIFLZWDecoder lzw(blocks.constData(), blocks.size(), 0, 4);
    std::vector<unsigned char> part;
    std::int64_t at = 0;
    for (size_t i = 0; at < std::int64_t(pixels.size()); ++i) {
      // The last step is cut to what remains. With 2 and 4093, 48 rounds cover 196,560 pixels; the
      // next skip leaves 3,438, and that is all the final read asks for.
      const std::int64_t step =
          std::min(c.steps[i % c.steps.size()], std::int64_t(pixels.size()) - at);
      if (i % 2 == 0) {
        EXPECT_EQ(lzw.skip(step), step);
      } else {
        part.resize(size_t(step));
        ASSERT_EQ(lzw.read(part.data(), step), step);
        ASSERT_TRUE(std::equal(part.begin(), part.end(), pixels.begin() + at)) << at;
      }
      at += step;
      // Skipped pixels count towards the position just as read ones do.
      EXPECT_EQ(lzw.position(), at);
    }
  }
}

TEST(GIFLZWDecoderTest, StopsAtTheEndOrAtDamage) {
  // Code size 2: literals 0 … 3, clear 4, end 5, entries from 6. The codes
  // of each stream fill whole bytes, so no padding bits are read as a code.
  struct Case {
    const char* name;
    // In {4, 1, 2, 6, 5, 3}, code 2 after code 1 makes entry 6 = 1 2, so 6 gives 1 2 again, and
    // the 3 after the end code is ignored. In {4, 3, 6, 7, 5} each entry is used while it is being
    // made: 6 is 3 3 and 7 is 3 3 3, six pixels with the first.
    std::vector<int> codes;
    bool terminated;
    std::vector<unsigned char> pixels;
    // Running out of data is exhausted whether or not a terminator block closes it; only a real
    // end code gives ended. Pixels decoded before damage are kept.
    State state;
  } cases[] = {
      {"early end code", {4, 1, 2, 6, 5, 3}, true, {1, 2, 1, 2}, State::ended},
      {"no clear code first", {1, 1, 6, 5}, true, {1, 1, 1, 1}, State::ended},
      {"the entry being made", {4, 3, 6, 7, 5}, true, {3, 3, 3, 3, 3, 3}, State::ended},
      {"clear codes restart the table",
       {4, 0, 6, 4, 2, 6, 5},
       true,
       {0, 0, 0, 2, 2, 2},
       State::ended},
      {"bad first code", {4, 7, 1, 5}, true, {}, State::damaged},
      {"end code first", {5, 1}, true, {}, State::ended},
      {"code beyond the next entry", {4, 1, 2, 6, 10, 1}, true, {1, 2, 1, 2}, State::damaged},
      {"bad code after a clear", {4, 1, 2, 4, 6}, true, {1, 2}, State::damaged},
      {"terminator before the end code", {4, 1, 2, 1, 1}, true, {1, 2, 1, 1}, State::exhausted},
      {"data cut off", {4, 2, 2, 6, 2}, false, {2, 2, 2, 2, 2}, State::exhausted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GIFCodeWriter writer(2);
    for (int code : c.codes)
      writer.put(code);
    const QByteArray blocks = writer.subBlocks(c.terminated);
    GIFLZWDecoder lzw(blocks.constData(), blocks.size(), 0, 2);
    std::vector<unsigned char> pixels(100);
    // Asks for more than any of these streams holds, so the read runs on to whatever stops it and
    // the count shows how far it got.
    const std::int64_t count = lzw.read(pixels.data(), 100);
    pixels.resize(size_t(count));
    EXPECT_EQ(pixels, c.pixels);
    EXPECT_EQ(lzw.state(), c.state);
    // Once stopped, the decoder yields nothing more, whatever the reason.
    EXPECT_EQ(lzw.read(pixels.data(), 1), 0);
  }
}

TEST(GIFLZWDecoderTest, RefusesCodeSizesOutsideTheFormat) {
  const QByteArray blocks = encodeGIFPixels({1, 2, 3}, 2, true);
  // The blocks are valid for code size 2, so only the size passed in can cause the refusal. 9 is
  // the first value above the format's limit of 8.
  for (int size : {-1, 9, 12}) {
    SCOPED_TRACE(size);
    GIFLZWDecoder lzw(blocks.constData(), blocks.size(), 0, size);
    unsigned char pixel = 0;
    EXPECT_EQ(lzw.read(&pixel, 1), 0);
    EXPECT_EQ(lzw.state(), State::damaged);
  }
}

TEST(GIFLZWDecoderTest, SkippedStringsCostOneCodeEach) {
  // Two billion pixels in about a million codes: skipping them expands no
  // string but the one that straddles the end of the skip.
  const std::int64_t count = 2'000'000'000;
  const QByteArray blocks = gifRunOfOneColor(2, 1, count);
  GIFLZWDecoder lzw(blocks.constData(), blocks.size(), 0, 2);
  // Leaves ten pixels, far fewer than a long string holds, so the skip is expected to end inside a
  // string whose rest the read below must deliver.
  EXPECT_EQ(lzw.skip(count - 10), count - 10);
  std::vector<unsigned char> tail(10);
  EXPECT_EQ(lzw.read(tail.data(), 10), 10);
  EXPECT_EQ(tail, std::vector<unsigned char>(10, 1));
  // Room for one longest string of 4,094 pixels, out of the two billion passed over.
  EXPECT_LE(lzw.expandedPixelCount(), 4096);
  // Every code but the clear holds at most 4,094 pixels: about 3 bytes per 2 codes.
  EXPECT_LE(lzw.codeCount(), count / 4000 + 4096);
  // At 12 bits a code, the block bytes bound the number of codes; the added 4,096 allows for the
  // shorter codes used while the table fills.
  EXPECT_LE(lzw.codeCount(), blocks.size() * 8 / 12 + 4096);
}
