#include "io/GIFFrameCompositor.h"
#include "support/GIFTestFile.h"

#include <QImage>

#include <gtest/gtest.h>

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

TEST(GIFFrameCompositorTest, RandomAccessDoesNotReplayFromTheStart) {
  GIFFrameCompositor compositor(layeredAnimation());
  compositor.frame(39);
  EXPECT_EQ(compositor.decodedFrameCount(), 40);
  // The first pass kept the canvases it met: going back costs one frame.
  compositor.frame(20);
  EXPECT_EQ(compositor.decodedFrameCount(), 41);
  compositor.frame(21);
  EXPECT_EQ(compositor.decodedFrameCount(), 42);
  compositor.frame(21);
  EXPECT_EQ(compositor.decodedFrameCount(), 42);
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
  EXPECT_EQ(compositor.decodedFrameCount(), 5);
}
