#include "io/gif/GIFFrameCompositor.h"
#include "io/import/ImageImportError.h"
#include "support/GIFTestFile.h"
#include "support/LyingHeaderFiles.h"

#include <QHash>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace velmora;
using namespace velmora::testing;

TEST(GIFFrameCompositorTest, AppliesDisposalAndTransparency) {
  // A red row, then a green pixel and a transparent (white) one at x 1…2,
  // then two blue pixels at x 2…3.
  struct Case {
    const char* name;
    int firstDisposal;
    int secondDisposal;
    const char* second;
    const char* third;
  } cases[] = {
      {"unspecified", 0, 0, "RGRR", "RGBB"},
      {"keep", 1, 1, "RGRR", "RGBB"},
      {"clear to transparent", 0, 2, "RGRR", "R.BB"},
      {"restore previous", 0, 3, "RGRR", "RRBB"},
      {"first frame cleared", 2, 1, ".G..", ".GBB"},
      {"first frame restores the empty screen", 3, 3, ".G..", "..BB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GIFTestFrame> frames{solidGIFFrame({0, 0, 4, 1}, 0), gifFrame({1, 0, 2, 1}, {1, 3}),
                                     solidGIFFrame({2, 0, 2, 1}, 2)};
    frames[0].disposal = c.firstDisposal;
    frames[1].disposal = c.secondDisposal;
    frames[1].transparentIndex = 3;
    GIFFrameCompositor compositor(makeGIF(4, 1, basicGIFPalette(), frames));
    EXPECT_EQ(gifPixelText(compositor.frame(0)), "RRRR");
    EXPECT_EQ(gifPixelText(compositor.frame(1)), c.second);
    EXPECT_EQ(gifPixelText(compositor.frame(2)), c.third);
    EXPECT_EQ(compositor.frame(2).format(), QImage::Format_RGBA8888_Premultiplied);
  }
}

TEST(GIFFrameCompositorTest, DrawsImagesAsStored) {
  struct Case {
    const char* name;
    QSize screen;
    GIFTestFrame frame;
    const char* picture;
  } cases[] = {
      {"interlaced",
       {1, 10},
       gifFrame({0, 0, 1, 10}, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}),
       "RGBWRGBWRG"},
      {"local palette", {2, 1}, gifFrame({0, 0, 2, 1}, {0, 1}), "KY"},
      {"partly off the screen", {2, 2}, gifFrame({1, 1, 2, 2}, {1, 2, 2, 2}), "...G"},
      {"wholly off the screen", {2, 2}, gifFrame({5, 5, 1, 1}, {1}), "...."},
  };
  cases[0].frame.interlaced = true;
  cases[1].frame.palette = {qRgb(0, 0, 0), qRgb(255, 255, 0)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GIFFrameCompositor compositor(
        makeGIF(c.screen.width(), c.screen.height(), basicGIFPalette(), {c.frame}));
    EXPECT_EQ(gifPixelText(compositor.frame(0)), c.picture);
  }
}

/// 40 small frames at shifting places, with transparency and every disposal,
/// so that only frame 0 starts from a clear screen.
static QByteArray layeredAnimation() {
  std::vector<GIFTestFrame> frames{solidGIFFrame({0, 0, 8, 8}, 3)};
  for (int i = 1; i < 40; ++i) {
    GIFTestFrame frame = gifFrame({i % 6, (i * 3) % 6, 3, 2}, {0, 1, 2, 3, 2, 1});
    for (auto& pixel : frame.pixels)
      pixel = (pixel + i) % 4;
    frame.transparentIndex = i % 4;
    frame.disposal = i % 4;
    frames.push_back(frame);
  }
  frames[0].disposal = 1;
  return makeGIF(8, 8, basicGIFPalette(), frames);
}

TEST(GIFFrameCompositorTest, RandomAccessMatchesPlayingInOrder) {
  const QByteArray data = layeredAnimation();
  GIFFrameCompositor player(data);
  std::vector<std::string> pictures;
  for (int k = 0; k < player.frameCount(); ++k)
    pictures.push_back(gifPixelText(player.frame(k)));
  EXPECT_EQ(player.decodedFrameCount(), 40);

  GIFFrameCompositor compositor(data);
  for (int k : {39, 0, 20, 39, 5, 38, 12, 13, 13, 1, 30}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(gifPixelText(compositor.frame(k)), pictures[size_t(k)]);
  }
}

TEST(GIFFrameCompositorTest, RandomAccessDecodesEachFrameAtMostOnce) {
  GIFFrameCompositor compositor(layeredAnimation());
  compositor.frame(39);
  EXPECT_EQ(compositor.decodedFrameCount(), 40);
  // Every frame met on the way left its patch: going back or forth decodes nothing.
  for (int k : {20, 21, 21, 0, 38, 5}) {
    SCOPED_TRACE(k);
    compositor.frame(k);
    EXPECT_EQ(compositor.decodedFrameCount(), 40);
  }
}

TEST(GIFFrameCompositorTest, OpaqueFullFramesAndFullClearsStartAReplay) {
  std::vector<GIFTestFrame> frames;
  for (int i = 0; i < 30; ++i)
    frames.push_back(solidGIFFrame({0, 0, 3, 3}, static_cast<unsigned char>(i % 3)));
  // Frame 20 has a hole, frame 24 clears the screen after itself.
  frames[20] = gifFrame({0, 0, 3, 3}, {0, 3, 0, 3, 0, 3, 0, 3, 0});
  frames[20].transparentIndex = 3;
  frames[24].disposal = 2;
  frames[25] = gifFrame({1, 1, 1, 1}, {1});
  frames[26] = gifFrame({0, 0, 1, 1}, {2});
  GIFFrameCompositor compositor(makeGIF(3, 3, basicGIFPalette(), frames));
  struct Case {
    int frame;
    int decodes;
    const char* picture;
  } cases[] = {
      {12, 1, "RRRRRRRRR"}, {20, 2, "RGRGRGRGR"}, {26, 2, "B...G...."}, {25, 1, "....G...."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    GIFFrameCompositor fresh(makeGIF(3, 3, basicGIFPalette(), frames));
    EXPECT_EQ(gifPixelText(fresh.frame(c.frame)), c.picture);
    EXPECT_EQ(fresh.decodedFrameCount(), c.decodes);
  }
}

TEST(GIFFrameCompositorTest, FramesThatStartAReplayPackNoPicture) {
  // Opaque frames covering a screen too large for patches and for the kept
  // canvas: each is drawn from a clear screen by decompressing it alone, so
  // neither a restart point nor the picture handed out is packed for it.
  std::vector<GIFTestFrame> frames;
  for (int i = 0; i < 6; ++i)
    frames.push_back(solidGIFFrame({0, 0, 300, 300}, static_cast<unsigned char>(i % 3)));
  GIFFrameCompositor::Budget budget;
  budget.canvasBytes = 300 * 300 * 4 - 1;
  budget.patchBytes = 100'000;
  GIFFrameCompositor compositor(makeGIF(300, 300, basicGIFPalette(), frames), budget);
  const char colors[] = {'R', 'G', 'B'};
  for (int k : {0, 1, 2, 3, 4, 5, 2, 0, 5}) {
    SCOPED_TRACE(k);
    const int before = compositor.decodedFrameCount();
    const std::string picture = gifPixelText(compositor.frame(k));
    EXPECT_EQ(picture, std::string(300 * 300, colors[k % 3]));
    EXPECT_EQ(compositor.decodedFrameCount() - before, 1);
  }
  EXPECT_EQ(compositor.restartBytes(), 0);
}

TEST(GIFFrameCompositorTest, ScreensOverTheBudgetKeepNoCanvas) {
  // 3000 × 3000 × 4 bytes is more than the retained budget.
  std::vector<GIFTestFrame> frames{solidGIFFrame({0, 0, 2, 1}, 0), solidGIFFrame({1, 0, 1, 1}, 1)};
  frames[1].disposal = 3;
  GIFFrameCompositor compositor(makeGIF(3000, 3000, basicGIFPalette(), frames));
  for (int k : {1, 0, 1}) {
    SCOPED_TRACE(k);
    const QImage picture = compositor.frame(k);
    EXPECT_EQ(gifPixelText(picture.copy(0, 0, 3, 1)), k == 0 ? "RR." : "RG.");
  }
  EXPECT_EQ(compositor.decodedFrameCount(), 2);
}

/// `count` frames of `patch` × `patch` pixels at shifting places on a large
/// screen, each over the frames before it, so only frame 0 starts a replay.
static QByteArray smallDeltas(int side, int count, int patch) {
  std::vector<GIFTestFrame> frames;
  for (int i = 0; i < count; ++i) {
    GIFTestFrame frame = solidGIFFrame(
        {(i * 397) % (side - patch), (i * 211) % (side - patch), patch, patch}, i % 3);
    frame.disposal = i % 4;
    frames.push_back(frame);
  }
  return makeGIF(side, side, basicGIFPalette(), frames);
}

TEST(GIFFrameCompositorTest, LargeScreensDecodeEachFrameOnceInEitherDirection) {
  // A screen over the retained budget keeps no canvas between calls, yet
  // nothing is replayed from frame 0 by decoding. The default budget shrunk a
  // hundredfold, with a screen a hundredth of 3,000 × 3,000 pixels.
  const QByteArray data = smallDeltas(300, 20, 5);
  GIFFrameCompositor::Budget budget;
  budget.canvasBytes /= 100;
  budget.patchBytes /= 100;
  budget.restartBytes /= 100;
  ASSERT_GT(300 * 300 * 4, budget.canvasBytes);
  const auto digest = [](const QImage& picture) {
    return qHashBits(picture.constBits(), size_t(picture.sizeInBytes()));
  };
  GIFFrameCompositor forward(data, budget);
  std::vector<size_t> pictures;
  for (int k = 0; k < 20; ++k) {
    pictures.push_back(digest(forward.frame(k)));
    EXPECT_EQ(forward.decodedFrameCount(), k + 1);
  }
  for (int k = 19; k >= 0; --k)
    EXPECT_EQ(digest(forward.frame(k)), pictures[size_t(k)]) << k;
  EXPECT_EQ(forward.decodedFrameCount(), 20);

  GIFFrameCompositor backward(data, budget);
  for (int k = 19; k >= 0; --k)
    EXPECT_EQ(digest(backward.frame(k)), pictures[size_t(k)]) << k;
  EXPECT_EQ(backward.decodedFrameCount(), 20);
}

/// At most how many codes a one-colour run needs to reach `pixels` pixels: its
/// strings grow by one pixel a code up to the full table, then stay at about
/// 4,000 pixels a code.
static std::int64_t runCodeBound(std::int64_t pixels) {
  if (pixels <= 8'000'000)
    return 2 * std::int64_t(std::sqrt(double(pixels))) + 16;
  return pixels / 3800 + 4200;
}

TEST(GIFFrameCompositorTest, HostileFramesCostWhatTheScreenShows) {
  // Each file's last frame is drawn; the codes read are bounded by the pixels
  // stored up to the last visible one (`reach`), and the pixels expanded by
  // those shown plus two strings for each visible row.
  const auto overWhiteCorner = [](QSize screen, GIFTestFrame frame) {
    return makeGIF(screen.width(), screen.height(), basicGIFPalette(),
                   {solidGIFFrame({0, 0, 1, 1}, 3), std::move(frame)});
  };
  const auto interlaced = [](GIFTestFrame frame) {
    frame.interlaced = true;
    return frame;
  };
  const auto giant = [](QSize screen, QRect rect, bool interlace) {
    const std::int64_t pixels = std::int64_t(rect.width()) * rect.height();
    return gifWithImageData(screen, rect, interlace, 2, gifRunOfOneColor(2, 1, pixels));
  };
  struct Case {
    const char* name;
    QSize screen;
    QRect frame;
    QByteArray data;
    std::int64_t reach;
  } cases[] = {
      {"oversized frame on a small screen",
       {2, 2},
       {0, 0, 3000, 2000},
       overWhiteCorner({2, 2}, solidGIFFrame({0, 0, 3000, 2000}, 1)),
       3000 + 2},
      {"oversized frame below the top",
       {4, 4},
       {1, 2, 2000, 2000},
       overWhiteCorner({4, 4}, solidGIFFrame({1, 2, 2000, 2000}, 1)),
       2000 + 3},
      {"frame wholly outside the screen",
       {4, 4},
       {10, 10, 2000, 2000},
       overWhiteCorner({4, 4}, solidGIFFrame({10, 10, 2000, 2000}, 1)),
       0},
      {"frame right of the screen",
       {4, 4},
       {4, 0, 2000, 2000},
       overWhiteCorner({4, 4}, solidGIFFrame({4, 0, 2000, 2000}, 1)),
       0},
      // Rows 0 … 7 of an interlaced 2,000-row image are stored up to row
      // 1,003: 250 rows of pass 1, 250 of pass 2, 500 of pass 3, then 4 of
      // pass 4.
      {"interlaced oversized frame",
       {8, 8},
       {0, 0, 2000, 2000},
       overWhiteCorner({8, 8}, interlaced(solidGIFFrame({0, 0, 2000, 2000}, 1))),
       1003 * 2000 + 8},
      {"interlaced frame, first row only",
       {1, 1},
       {0, 0, 2000, 2000},
       overWhiteCorner({1, 1}, interlaced(solidGIFFrame({0, 0, 2000, 2000}, 1))),
       1},
      // Row 1 is the first row of pass 4, after 8,192 + 8,192 + 16,384 rows:
      // half the frame's 4.3 billion pixels are passed over, none written.
      {"interlaced 65,535-row frame on a 2-row screen",
       {4, 2},
       {0, 0, 65535, 65535},
       giant({4, 2}, {0, 0, 65535, 65535}, true),
       std::int64_t(32768) * 65535 + 4},
      {"65,535-row frame on a 2-row screen",
       {4, 2},
       {0, 0, 65535, 65535},
       giant({4, 2}, {0, 0, 65535, 65535}, false),
       65535 + 4},
      {"tall narrow screen over a huge frame",
       {3, 300},
       {0, 0, 60000, 60000},
       giant({3, 300}, {0, 0, 60000, 60000}, false),
       std::int64_t(299) * 60000 + 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GIFFrameCompositor compositor(c.data);
    const int last = compositor.frameCount() - 1;
    const bool whiteCorner = last == 1;
    compositor.frame(0);
    const int framesBefore = whiteCorner ? compositor.decodedFrameCount() : 0;
    const std::int64_t codesBefore = whiteCorner ? compositor.decodedCodeCount() : 0;
    const std::int64_t expandedBefore = whiteCorner ? compositor.expandedPixelCount() : 0;
    const QImage picture = compositor.frame(last);
    const QRect shown = c.frame & QRect(QPoint(0, 0), c.screen);
    EXPECT_EQ(compositor.decodedFrameCount() - framesBefore, shown.isEmpty() ? 0 : 1);
    EXPECT_LE(compositor.decodedCodeCount() - codesBefore, runCodeBound(c.reach));
    EXPECT_LE(compositor.expandedPixelCount() - expandedBefore,
              shown.width() * shown.height() + 2 * 4096 * shown.height());
    EXPECT_EQ(picture.size(), c.screen);
    for (int y = 0; y < c.screen.height(); ++y)
      for (int x = 0; x < c.screen.width(); ++x) {
        const QRgb expected = shown.contains(x, y)              ? qRgb(0, 255, 0)
                              : whiteCorner && x == 0 && y == 0 ? qRgb(255, 255, 255)
                                                                : 0u;
        EXPECT_EQ(picture.pixel(x, y), expected) << x << "," << y;
      }
  }
}

TEST(GIFFrameCompositorTest, LargeChangesCostABoundedNumberOfDecodesEitherWay) {
  // 40 frames of noise that each change most of a screen too large to keep
  // between calls, with transparency and every disposal: no frame fits a
  // patch, none starts a replay. The budgets are scaled down with the screen.
  std::vector<GIFTestFrame> frames;
  std::mt19937 random(5);
  for (int i = 0; i < 40; ++i) {
    GIFTestFrame frame = solidGIFFrame({(i * 7) % 20, (i * 13) % 20, 280, 280}, 0);
    for (auto& pixel : frame.pixels)
      pixel = static_cast<unsigned char>(random() % 4);
    frame.transparentIndex = i % 4;
    frame.disposal = i % 4;
    frames.push_back(frame);
  }
  const QByteArray data = makeGIF(300, 300, basicGIFPalette(), frames);
  const auto digest = [](const QImage& picture) {
    return qHashBits(picture.constBits(), size_t(picture.sizeInBytes()));
  };
  GIFFrameCompositor player(data);
  std::vector<size_t> pictures;
  for (int k = 0; k < 40; ++k)
    pictures.push_back(digest(player.frame(k)));

  struct Case {
    const char* name;
    std::int64_t restartBytes;
    int smallestInterval;
    int largestInterval;
  } cases[] = {
      {"every restart point fits", 64 << 20, 1, 1},
      {"a quarter of them fit", 700'000, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GIFFrameCompositor::Budget budget;
    budget.canvasBytes = 300 * 300 * 4 - 1;
    budget.patchBytes = 100'000;
    budget.restartBytes = c.restartBytes;
    GIFFrameCompositor compositor(data, budget);
    // In order, each frame costs one decode, the first time and every time.
    for (int pass = 0; pass < 2; ++pass)
      for (int k = 0; k < 40; ++k) {
        const int before = compositor.decodedFrameCount();
        EXPECT_EQ(digest(compositor.frame(k)), pictures[size_t(k)]) << k;
        EXPECT_LE(compositor.decodedFrameCount() - before, 1) << k;
      }
    EXPECT_GE(compositor.restartInterval(), c.smallestInterval);
    EXPECT_LE(compositor.restartInterval(), c.largestInterval);
    EXPECT_LE(compositor.restartBytes(), c.restartBytes);
    const int bound = 2 * (compositor.restartInterval() - 1);
    std::vector<int> order;
    for (int k = 39; k >= 0; --k)
      order.push_back(k);
    for (int k : {17, 3, 38, 0, 21, 22, 9, 31})
      order.push_back(k);
    for (int k : order) {
      const int before = compositor.decodedFrameCount();
      EXPECT_EQ(digest(compositor.frame(k)), pictures[size_t(k)]) << k;
      EXPECT_LE(compositor.decodedFrameCount() - before, bound) << k;
    }
  }
}

TEST(GIFFrameCompositorTest, FramesThatBreakOffCostTheRowsTheirDataHolds) {
  // 40 frames that each declare a 3,000 × 2,000 screen while their data ends
  // after the first row, with each disposal, with and without a transparent
  // colour (which keeps them from starting replays): drawing a frame writes
  // its row, disposing of it writes that row again, and the change reported
  // is those rows; no restart point packs the screen for them. Each picture
  // is the last frame's row over the clear screen.
  constexpr int width = 3000;
  constexpr int height = 2000;
  constexpr int frames = 40;
  const QRgb colors[] = {qRgb(0xFF, 0x80, 0x20), qRgb(0x20, 0x80, 0xFF), qRgb(0x20, 0xFF, 0x80)};
  struct Case {
    const char* name;
    int disposal;
    bool transparent;
  } cases[] = {
      {"kept", 1, false},     {"kept, transparent", 1, true},
      {"cleared", 2, false},  {"cleared, transparent", 2, true},
      {"restored", 3, false}, {"restored, transparent", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray data =
        gifOfBrokenOffFrames({width, height}, frames, c.disposal, c.transparent);
    EXPECT_LT(data.size(), frames * 100);
    GIFFrameCompositor compositor(data);
    const auto expectPicture = [&](const QImage& picture, int k) {
      SCOPED_TRACE(k);
      for (const QPoint p : {QPoint(0, 0), QPoint(width - 1, 0)})
        EXPECT_EQ(picture.pixel(p), colors[k % 3]);
      for (const QPoint p : {QPoint(0, 1), QPoint(width - 1, 1), QPoint(width / 2, height - 1)})
        EXPECT_EQ(picture.pixel(p), 0u);
    };
    for (int k = 0; k < frames; ++k) {
      expectPicture(compositor.compose(k), k);
      if (k == 0)
        continue;
      std::int64_t changed = 0;
      for (const QRect& rect : compositor.lastChanges())
        changed += std::int64_t(rect.width()) * rect.height();
      EXPECT_LE(changed, 2 * width) << k;
    }
    EXPECT_LE(compositor.writtenPixelCount(), 2 * frames * width);
    EXPECT_EQ(compositor.restartBytes(), 0);
    for (int k : {frames - 1, 7, 0, 31})
      expectPicture(compositor.frame(k), k);
  }
}

TEST(GIFFrameCompositorTest, DamagedPixelDataKeepsTheRowsThatArrived) {
  // A 4 × 4 image, code size 2 (1 green, 2 blue, 4 clear, 5 end): its data
  // stops or breaks after some pixels. Whole rows that arrived are drawn; data
  // that does not hold even the first row is no image.
  struct Case {
    const char* name;
    std::vector<int> codes;
    const char* picture;
    bool interlaced = false;
  } cases[] = {
      {"bad code in row 3", {4, 1, 1, 1, 1, 2, 2, 2, 2, 1, 15}, "GGGGBBBB........"},
      {"end code in row 2", {4, 1, 1, 1, 1, 2, 5}, "GGGG............"},
      {"sub-blocks end in row 2", {4, 1, 1, 1, 1, 2}, "GGGG............"},
      {"bad code in row 1", {4, 1, 1, 1, 15}, nullptr},
      {"bad first code", {4, 7}, nullptr},
      // Stored rows 0, 2, 1, 3: rows 1 and 3 never arrive.
      {"interlaced, bad code in row 3",
       {4, 1, 1, 1, 1, 2, 2, 2, 2, 1, 15},
       "GGGG....BBBB....",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GIFCodeWriter writer(2);
    for (int code : c.codes)
      writer.put(code);
    GIFFrameCompositor compositor(
        gifWithImageData({4, 4}, {0, 0, 4, 4}, c.interlaced, 2, writer.subBlocks()));
    if (!c.picture) {
      EXPECT_THROW(compositor.frame(0), ImageImportError);
      continue;
    }
    EXPECT_EQ(gifPixelText(compositor.frame(0)), c.picture);
  }
}

TEST(GIFFrameCompositorTest, FullScreenFramesChangeOnlyThePixelsThatDiffer) {
  // Full-screen frames on a screen large enough to be drawn in parallel
  // bands: a pattern, the same again, one small block changed, nothing but
  // transparency, an interlaced frame with a few visible pixels, and a solid
  // colour. Each picture and each change is checked against frames drawn
  // pixel by pixel.
  constexpr int width = 400;
  constexpr int height = 300;
  const QRect screen(0, 0, width, height);
  std::vector<unsigned char> pattern(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pattern[size_t(y) * width + size_t(x)] = static_cast<unsigned char>((x / 7 + y / 5) % 3);
  std::vector<GIFTestFrame> frames{gifFrame(screen, pattern), gifFrame(screen, pattern)};
  frames.push_back(gifFrame(screen, pattern));
  for (int y = 40; y < 43; ++y)
    for (int x = 17; x < 22; ++x)
      frames.back().pixels[size_t(y) * width + size_t(x)] = 3;
  frames.push_back(solidGIFFrame(screen, 2));
  frames.back().transparentIndex = 2;
  frames.push_back(solidGIFFrame(screen, 0));
  frames.back().transparentIndex = 0;
  frames.back().interlaced = true;
  frames.back().pixels[size_t(7) * width + 390] = 3;
  frames.back().pixels[size_t(250) * width + 3] = 1;
  frames.back().pixels[size_t(251) * width + 4] = 3;
  frames.push_back(solidGIFFrame(screen, 1));
  for (auto& frame : frames)
    frame.disposal = 1;

  const std::vector<QRgb> palette = basicGIFPalette();
  QImage expected(width, height, QImage::Format_RGBA8888_Premultiplied);
  expected.fill(Qt::transparent);
  GIFFrameCompositor compositor(makeGIF(width, height, palette, frames));
  for (int k = 0; k < int(frames.size()); ++k) {
    SCOPED_TRACE(k);
    const GIFTestFrame& frame = frames[size_t(k)];
    QRect differs;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int index = frame.pixels[size_t(y) * width + size_t(x)];
        if (index == frame.transparentIndex || expected.pixel(x, y) == palette[size_t(index)])
          continue;
        expected.setPixel(x, y, palette[size_t(index)]);
        differs |= QRect(x, y, 1, 1);
      }
    EXPECT_EQ(compositor.compose(k), expected);
    // The first picture is new everywhere.
    EXPECT_EQ(compositor.lastChange(), k == 0 ? screen : differs);
  }
  EXPECT_EQ(compositor.lastChange(), screen);
  compositor.compose(5);
  EXPECT_EQ(compositor.lastChange(), QRect()) << "the same frame again changes nothing";
}
