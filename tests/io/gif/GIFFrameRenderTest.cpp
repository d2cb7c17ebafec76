/*
 * Renders frames of tiny GIF animations through renderGIFFrame and compares the result as text,
 * one letter per pixel, or collects the error case of the exception. Several tests start from the
 * same two-frame animation and change one part of it, such as the play order, the deleted frames
 * or the geometry. A source keeps the reader that rendering opens on its bytes, so the tests look
 * at readerState after a render to tell whether the bytes were needed and whether the reader was
 * reused.
 */
#include "io/gif/GIFDecoder.h"
#include "io/import/ImageImportError.h"
#include "support/GIFTestFile.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// Two 4 × 4 frames: frame 0 red with a green top-left quarter, frame 1 blue.
GIFAnimation twoFrameAnimation() {
  // Pixels are palette indices stored row by row, four to a row, so the loop sets pixels 0, 1, 4
  // and 5. In the expected texts index 0 reads as R, 1 as G and 2 as B.
  GIFTestFrame first = solidGIFFrame({0, 0, 4, 4}, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      first.pixels[size_t(y * 4 + x)] = 1;
  GIFAnimation animation;
  animation.source =
      decodeGIF(makeGIF(4, 4, basicGIFPalette(), {first, solidGIFFrame({0, 0, 4, 4}, 2)}));
  return animation;
}

// Gives nullopt when the frame renders, so a comparison with an error case also fails if nothing
// was thrown. Exceptions of other types pass through to the test.
std::optional<ImageImportError::Case> renderError(const GIFAnimation& animation, int index) {
  try {
    renderGIFFrame(animation, index, "frame");
  } catch (const ImageImportError& error) {
    return error.errorCase();
  }
  return std::nullopt;
}

GIFFrameGeometry geometry(int width, int height, double a, double d, double tx, double ty) {
  GIFFrameGeometry g;
  g.width = width;
  g.height = height;
  g.a = a;
  g.d = d;
  g.tx = tx;
  g.ty = ty;
  // Nearest sampling blends no neighbours, which keeps scaled results in exact palette colours
  // that can be spelled as letters.
  g.sampling = LayerSampling::nearest;
  return g;
}

} // namespace

TEST(GIFFrameRenderTest, RendersTheFileFrameAsAnAsset) {
  const GIFAnimation animation = twoFrameAnimation();
  const ImportedImage frame = renderGIFFrame(animation, 1, "Walk");
  EXPECT_EQ(frame.name, "Walk");
  EXPECT_EQ(gifPixelText(frame.image.image()), "BBBBBBBBBBBBBBBB");
  EXPECT_EQ(frame.image.format(), QImage::Format_RGBA8888_Premultiplied);
  EXPECT_EQ(frame.thumbnail.image().size(), QSize(4, 4));
  EXPECT_FALSE(frame.raster);
  EXPECT_FALSE(frame.deep);
}

TEST(GIFFrameRenderTest, EditedFramesComeBackAsStoredWithoutTheReader) {
  // Bytes that no reader could read: the edited frame must not need them.
  std::vector<GIFTimelineFrame> frames{{0, PixelImage(), 0.1}, {1, PixelImage(), 0.1}};
  GIFAnimation animation;
  animation.source = std::make_shared<GIFSource>(QByteArray("not a GIF"), frames, 4, 4);
  ImportedImage edited;
  edited.image = PixelImage(QImage(4, 4, QImage::Format_RGBA8888_Premultiplied));
  edited.name = "Painted";
  animation.framePixels[1] = edited;
  const ImportedImage frame = renderGIFFrame(animation, 1, "ignored");
  EXPECT_EQ(frame.image, edited.image);
  EXPECT_EQ(frame.name, "Painted");
  // Has to come before frame 0 is rendered below: that frame has no edit, so it does go to the
  // bytes and fails on them.
  EXPECT_FALSE(animation.source->readerState());
  EXPECT_EQ(renderError(animation, 0), ImageImportError::Case::unreadable);
}

TEST(GIFFrameRenderTest, ResolvesTimelineIndicesThroughThePlayOrder) {
  GIFAnimation animation = twoFrameAnimation();
  // Each pair holds a timeline index and the file frame it shows: index 5 shows frame 0 and index
  // 2 shows frame 1.
  animation.frameOrder = std::vector<GIFFrameReference>{{5, 0}, {2, 1}};
  EXPECT_EQ(gifPixelText(renderGIFFrame(animation, 5, "f").image.image()), "GGRRGGRRRRRRRRRR");
  EXPECT_EQ(gifPixelText(renderGIFFrame(animation, 2, "f").image.image()), "BBBBBBBBBBBBBBBB");

  struct Case {
    const char* name;
    GIFAnimation animation;
    int index;
  } cases[] = {
      {"index not in the order", animation, 0},        {"reference past the file", animation, 7},
      {"deleted frame", twoFrameAnimation(), 1},       {"negative index", twoFrameAnimation(), -1},
      {"index past the file", twoFrameAnimation(), 2}, {"invalid geometry", twoFrameAnimation(), 0},
  };
  // These edits pick rows by position, so they must move along with the table. Index 7 is now in
  // the order but names file frame 2, while the file has only frames 0 and 1.
  cases[1].animation.frameOrder->push_back({7, 2});
  cases[2].animation.deletedFrameIndices = {1};
  cases[5].animation.geometry = geometry(0, 4, 1, 1, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(renderError(c.animation, c.index), ImageImportError::Case::unreadable);
  }
}

TEST(GIFFrameRenderTest, DrawsThroughTheGeometry) {
  // Scale and offset are fractions of the output size. With a = 0.5 and tx = 0.25 on a width of 4,
  // the frame covers columns 1 and 2; with a = -1 and tx = 1, x becomes 1 - x, which mirrors it.
  // An unscaled frame fills the whole output, so 8 × 2 doubles the columns and halves the rows.
  struct Case {
    const char* name;
    GIFFrameGeometry geometry;
    const char* pixels;
  } cases[] = {
      {"identity", geometry(4, 4, 1, 1, 0, 0), "GGRRGGRRRRRRRRRR"},
      {"half size in the centre", geometry(4, 4, 0.5, 0.5, 0.25, 0.25), ".....GR..RR....."},
      {"mirrored", geometry(4, 4, -1, 1, 1, 0), "RRGGRRGGRRRRRRRR"},
      {"doubled", geometry(8, 2, 1, 1, 0, 0), "GGGGRRRRRRRRRRRR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GIFAnimation animation = twoFrameAnimation();
    animation.geometry = c.geometry;
    const QImage image = renderGIFFrame(animation, 0, "f").image.image();
    EXPECT_EQ(image.size(), QSize(c.geometry.width, c.geometry.height));
    EXPECT_EQ(gifPixelText(image), c.pixels);
  }
}

TEST(GIFFrameRenderTest, ThreadsShareOneReader) {
  const QByteArray data = makeGIF(4, 4, basicGIFPalette(),
                                  {solidGIFFrame({0, 0, 4, 4}, 0), solidGIFFrame({1, 1, 1, 1}, 1)});
  std::vector<GIFTimelineFrame> frames{{0, PixelImage(), 0.1}, {1, PixelImage(), 0.1}};
  GIFAnimation animation;
  // Built directly rather than by decodeGIF, so the first render opens the reader, and either
  // thread may be the one to do it.
  animation.source = std::make_shared<GIFSource>(data, frames, 4, 4);
  std::string first, second;
  std::thread other(
      [&] { second = gifPixelText(renderGIFFrame(animation, 1, "f").image.image()); });
  first = gifPixelText(renderGIFFrame(animation, 0, "f").image.image());
  // Joining first makes the other thread's text complete before it is compared.
  other.join();
  const void* reader = animation.source->readerState().get();
  ASSERT_TRUE(reader);
  EXPECT_EQ(first, "RRRRRRRRRRRRRRRR");
  // Frame 1 is a single green pixel at (1, 1), drawn over the red of frame 0: row 1 × 4 + column 1
  // puts the G at place 5.
  EXPECT_EQ(second, "RRRRRGRRRRRRRRRR");
  renderGIFFrame(animation, 1, "f");
  EXPECT_EQ(animation.source->readerState().get(), reader);
}
