/*
 * Composes small GIF animations with `GIFFrameCompositor` and checks the picture shown for a
 * frame, mostly as one letter per pixel with a dot for a clear one, and the work it took, read
 * from the decode counters. Pictures asked for in file order serve as the reference for other
 * orders. A compositor keeps what it has decoded, so its counts depend on the calls made before.
 */
#include "io/GIFFrameCompositor.h"
#include "support/GIFTestFile.h"

#include <QHash>
#include <QImage>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

// Disposal acts after its frame has been shown, so frame 0 reads RRRR in all rows. With disposal 2
// on frame 1, RGRR loses x 1…2 and becomes R..R, then the blue pair makes R.BB; with disposal 3 it
// returns to RRRR and ends as RRBB. Restoring after frame 0 means going back to the empty screen.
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

// The interlaced rows are stored as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9 and must come out in plain order.
// The local palette turns indices 0 and 1 into black and yellow instead of red and green. Of the 2
// × 2 frame placed at (1, 1), only the first pixel lands on the screen.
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
  // Set by position, so these indices must follow the order of the table.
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
    // Left is at most 5 and top at most 3, so a 3 × 2 patch stays inside the 8 × 8 screen without
    // covering it.
    GIFTestFrame frame = gifFrame({i % 6, (i * 3) % 6, 3, 2}, {0, 1, 2, 3, 2, 1});
    for (auto& pixel : frame.pixels)
      pixel = (pixel + i) % 4;
    // Shifting turns the first pixel, 0, into `i % 4`, the transparent index, and the other five
    // into different values, so each patch has one hole at its top left.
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
  // One call for the last frame decodes the whole file.
  compositor.frame(39);
  EXPECT_EQ(compositor.decodedFrameCount(), 40);
  // Every frame met on the way left its patch: going back or forth decodes nothing.
  for (int k : {20, 21, 21, 0, 38, 5}) {
    SCOPED_TRACE(k);
    compositor.frame(k);
    EXPECT_EQ(compositor.decodedFrameCount(), 40);
  }
}

// A replay may begin at a frame that hides everything below it or that follows a full clear. Frame
// 20 shows the green frame 19 through its holes, hence two decodes; frame 25 follows the clear and
// needs one; frame 26 needs 25 and itself.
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
    // A new compositor per row, since patches kept from an earlier row would lower the count.
    GIFFrameCompositor fresh(makeGIF(3, 3, basicGIFPalette(), frames));
    EXPECT_EQ(gifPixelText(fresh.frame(c.frame)), c.picture);
    EXPECT_EQ(fresh.decodedFrameCount(), c.decodes);
  }
}

TEST(GIFFrameCompositorTest, ScreensOverTheBudgetKeepNoCanvas) {
  // 3000 × 3000 × 4 bytes is more than the retained budget.
  std::vector<GIFTestFrame> frames{solidGIFFrame({0, 0, 2, 1}, 0), solidGIFFrame({1, 0, 1, 1}, 1)};
  frames[1].disposal = 3;
  GIFFrameCompositor compositor(makeGIF(3000, 3000, basicGIFPalette(), frames));
  // Going back to frame 0 and forward again must reuse both patches, leaving the count at 2.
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
    // The modulus keeps patches on the screen: with side 3,000 and patch 5, frame 8 lies at x
    // 3,176 mod 2,995 = 181.
    GIFTestFrame frame = solidGIFFrame(
        {(i * 397) % (side - patch), (i * 211) % (side - patch), patch, patch}, i % 3);
    frame.disposal = i % 4;
    frames.push_back(frame);
  }
  return makeGIF(side, side, basicGIFPalette(), frames);
}

TEST(GIFFrameCompositorTest, LargeScreensDecodeEachFrameOnceInEitherDirection) {
  // 3,000 × 3,000 pixels is over the retained budget: no canvas is kept
  // between calls, yet nothing is replayed from frame 0 by decoding.
  const QByteArray data = smallDeltas(3000, 20, 5);
  // A hash per picture avoids holding twenty images of 36,000,000 bytes each.
  const auto digest = [](const QImage& picture) {
    return qHashBits(picture.constBits(), size_t(picture.sizeInBytes()));
  };
  GIFFrameCompositor forward(data);
  std::vector<size_t> pictures;
  for (int k = 0; k < 20; ++k) {
    pictures.push_back(digest(forward.frame(k)));
    EXPECT_EQ(forward.decodedFrameCount(), k + 1);
  }
  for (int k = 19; k >= 0; --k)
    EXPECT_EQ(digest(forward.frame(k)), pictures[size_t(k)]) << k;
  EXPECT_EQ(forward.decodedFrameCount(), 20);

  // Without earlier calls to rely on, going backwards from the last frame must still cost twenty
  // decodes in all.
  GIFFrameCompositor backward(data);
  for (int k = 19; k >= 0; --k)
    EXPECT_EQ(digest(backward.frame(k)), pictures[size_t(k)]) << k;
  EXPECT_EQ(backward.decodedFrameCount(), 20);
}

TEST(GIFFrameCompositorTest, HostileFramesCostWhatTheScreenShows) {
  struct Case {
    const char* name;
    QSize screen;
    GIFTestFrame frame;
    int frames;
    std::int64_t rows;
  } cases[] = {
      {"oversized frame on a small screen", {2, 2}, solidGIFFrame({0, 0, 3000, 2000}, 1), 1, 2},
      {"oversized frame below the top", {4, 4}, solidGIFFrame({1, 2, 2000, 2000}, 1), 1, 2},
      {"frame wholly outside the screen", {4, 4}, solidGIFFrame({10, 10, 2000, 2000}, 1), 0, 0},
      {"frame right of the screen", {4, 4}, solidGIFFrame({4, 0, 2000, 2000}, 1), 0, 0},
      // Rows 0 … 7 of an interlaced 2,000-row image are stored up to row
      // 1,003: 250 rows of pass 1, 250 of pass 2, 500 of pass 3, then 4 of
      // pass 4.
      {"interlaced oversized frame", {8, 8}, solidGIFFrame({0, 0, 2000, 2000}, 1), 1, 1004},
      {"interlaced frame, first row only", {1, 1}, solidGIFFrame({0, 0, 2000, 2000}, 1), 1, 1},
  };
  cases[4].frame.interlaced = true;
  cases[5].frame.interlaced = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A white corner pixel lies below the frame under test, so the check also sees whether it was
    // covered or left alone.
    const std::vector<GIFTestFrame> frames{solidGIFFrame({0, 0, 1, 1}, 3), c.frame};
    GIFFrameCompositor compositor(
        makeGIF(c.screen.width(), c.screen.height(), basicGIFPalette(), frames));
    compositor.frame(0);
    // Taken after frame 0, so the difference counts the rows of frame 1 alone.
    const std::int64_t rowsBefore = compositor.decodedRowCount();
    const QImage picture = compositor.frame(1);
    EXPECT_EQ(compositor.decodedFrameCount(), 1 + c.frames);
    EXPECT_EQ(compositor.decodedRowCount() - rowsBefore, c.rows);
    EXPECT_EQ(picture.size(), c.screen);
    // The part of the frame on the screen. An oversized frame may cost these rows only, except
    // that interlaced storage puts other rows before them.
    const QRect shown = c.frame.rect & QRect(QPoint(0, 0), c.screen);
    for (int y = 0; y < c.screen.height(); ++y)
      for (int x = 0; x < c.screen.width(); ++x) {
        // Green where the frame shows, white at an uncovered corner, fully transparent elsewhere.
        const QRgb expected = shown.contains(x, y) ? qRgb(0, 255, 0)
                              : x == 0 && y == 0   ? qRgb(255, 255, 255)
                                                   : 0u;
        EXPECT_EQ(picture.pixel(x, y), expected) << x << "," << y;
      }
  }
}
