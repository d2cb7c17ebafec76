/*
 * Checks the export of a layered project to GIF: the exporter walks the moments at which some
 * track changes picture, gets the layer pictures from a loader, has a renderer draw the canvas,
 * and encodes the result. Most tests replace the loader and the renderer with stubs whose colours
 * encode the layer and frame number, so a pixel read back from the file tells which picture was
 * shown. Others feed a fixed canvas to check transparency, scaling and previews, or a renderer
 * that throws to see how far an export got. One test runs a decoded GIF through the exporter's own
 * loading.
 */
#include "io/gif/GIFExporter.h"

#include "io/GIFReadBack.h"
#include "io/gif/GIFDecoder.h"
#include "model/export/ExportError.h"
#include "model/gif/GIFExportError.h"
#include "platform/CancellationError.h"
#include "support/GIFTestFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using namespace velmora;
using velmora::test::readBackGIF;
using velmora::test::ReadBackGIF;

namespace {

QImage filled(QSize size, QRgb color) {
  QImage image(size, QImage::Format_RGBA8888_Premultiplied);
  // Filling with a QColor converts to the image's format; the overload taking an integer would
  // store the value as raw pixel data, with another channel order and no premultiplication.
  image.fill(QColor::fromRgba(color));
  return image;
}

ImportedImage asset(const QImage& image) {
  return {PixelImage(image), {}, {}, nullptr, {}};
}

ProjectLayerRecord layer(const QString& name) {
  ProjectLayerRecord record;
  record.id = QUuid::createUuid();
  record.name = name;
  return record;
}

// The source holds only a file signature and empty pictures, so tests using it pass a loader of
// their own; just the durations matter here.
GIFAnimation animation(const std::vector<double>& durations) {
  std::vector<GIFTimelineFrame> frames;
  for (std::size_t i = 0; i < durations.size(); ++i)
    frames.push_back({int(i), PixelImage(), durations[i]});
  GIFAnimation a;
  a.source = std::make_shared<GIFSource>(QByteArray("GIF89a"), std::move(frames), 1, 1);
  return a;
}

/// The colour a stub frame loader gives timeline frame `index` of layer `name`.
QRgb frameColor(const QString& name, int index) {
  // Red tells the layer and green the frame, distinct for indices 0 to 12. Blue is 90 throughout,
  // so no result equals the black that the stub renderer starts from.
  return qRgb(name == "A" ? 200 : 40, 20 * index, 90);
}

/// A project of animated layers "A", "B", … with the given frame durations,
/// rendered as a canvas one pixel per layer, each showing its layer's image.
struct AnimatedProject {
  ProjectSnapshot project;
  // Refers into this object's own project, so it has to be declared after it. A copied object
  // would still point at the original's layers, which is why copying is deleted below.
  QList<ProjectLayerRecord>& layers = project.manifest.layers;
  int loads = 0;

  explicit AnimatedProject(const std::vector<std::vector<double>>& tracks) {
    char name = 'A';
    for (const auto& durations : tracks) {
      layers.append(layer(QString(QChar(name++))));
      project.animations.insert(layers.back().id, animation(durations));
    }
  }
  AnimatedProject(const AnimatedProject&) = delete;

  // The returned function keeps a pointer to this object, which must outlive the export; the same
  // holds for renderer().
  GIFExporter::FrameLoader loader() {
    return [this](const GIFAnimation&, int index, const QString& name) {
      ++loads;
      return asset(filled(QSize(1, 1), frameColor(name, index)));
    };
  }

  GIFExporter::FrameRenderer renderer() const {
    return [this](const ProjectSnapshot& frame) {
      QImage canvas = filled(QSize(int(layers.size()), 1), qRgb(0, 0, 0));
      for (int x = 0; x < layers.size(); ++x) {
        const QUuid id = layers[x].id;
        // A layer without a picture stays black, which the colour checks on the finished file then
        // catch.
        if (!frame.images.contains(id))
          continue;
        canvas.setPixel(x, 0, frame.images[id].image.image().pixel(0, 0));
        // The animation shown is the one whose selected frame is drawn.
        const QRgb selected = frameColor(layers[x].name, frame.animations[id].selectedFrameIndex);
        EXPECT_EQ(frame.images[id].image.image().pixel(0, 0), selected);
      }
      return ExportRaster{PixelImage(canvas), 72};
    };
  }
};

/// A still project whose canvas is `canvas`.
GIFExporter::FrameRenderer stillRenderer(const QImage& canvas) {
  // Captures the canvas by value, so a temporary may be passed in.
  return [canvas](const ProjectSnapshot&) { return ExportRaster{PixelImage(canvas), 72}; };
}

// Error is named by the caller and the case type is deduced. An exception of another type is not
// caught here and fails the test by leaving it.
template <typename Error> void expectCase(const std::function<void()>& run, auto errorCase) {
  try {
    run();
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.errorCase(), errorCase);
  }
}

} // namespace

TEST(GIFExporterTest, FramesShowEachTrackAtItsSampleMoment) {
  // Both tracks last 0.3 s. A changes at 0.1 and 0.2, B at 0.15, which cuts the time into 0–0.1,
  // 0.1–0.15, 0.15–0.2 and 0.2–0.3.
  AnimatedProject p({{0.1, 0.1, 0.1}, {0.15, 0.15}});
  std::vector<std::pair<int, int>> reports;
  const GIFExportResult result = GIFExporter::exportAnimation(
      p.project, 2, 1, {}, p.renderer(),
      [&reports](int done, int total) { reports.emplace_back(done, total); }, {}, p.loader());

  // Compared exactly: 0.15 - 0.1 in doubles is slightly less than 0.05, so a plain difference of
  // the change times would not pass.
  EXPECT_EQ(result.durations, (std::vector<double>{0.1, 0.05, 0.05, 0.1}));
  EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  // Each track's picture is loaded once per frame it moves to.
  EXPECT_EQ(p.loads, 5);

  const ReadBackGIF gif = readBackGIF(result.data);
  ASSERT_TRUE(gif.ok);
  EXPECT_EQ(gif.loopCount, 0);
  // Pairs of frame indices, A's first, for the four stretches of time.
  const std::pair<int, int> shown[] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};
  const int delays[] = {10, 5, 5, 10};
  ASSERT_EQ(gif.frames.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gif.frames[i].delay, delays[i]);
    EXPECT_EQ(gif.frames[i].image.pixel(0, 0), frameColor("A", shown[i].first));
    EXPECT_EQ(gif.frames[i].image.pixel(1, 0), frameColor("B", shown[i].second));
  }
  EXPECT_EQ(result.preview.convertedTo(QImage::Format_RGBA8888), gif.frames[0].image);
}

TEST(GIFExporterTest, AStillProjectIsOneFrameWithoutALoopCount) {
  ProjectSnapshot project;
  project.manifest.layers.append(layer("still"));
  GIFExportOptions options;
  // Looping is asked for on purpose: with a single frame the file must still carry no loop count.
  options.loopsForever = true;
  int renders = 0;
  const QImage canvas = filled(QSize(3, 2), qRgb(10, 20, 30));
  const GIFExportResult result =
      GIFExporter::exportAnimation(project, 3, 2, options, [&](const ProjectSnapshot& frame) {
        ++renders;
        return stillRenderer(canvas)(frame);
      });
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(result.durations, std::vector<double>{0.1});
  const ReadBackGIF gif = readBackGIF(result.data);
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.frames[0].delay, 10);
  EXPECT_EQ(gif.loopCount, std::nullopt);
  EXPECT_EQ(gif.frames[0].image, canvas.convertedTo(QImage::Format_RGBA8888));
}

TEST(GIFExporterTest, TransparencyIsThresholdedOrLaidOverTheMatte) {
  // Three premultiplied pixels: empty, green at alpha 127 and green at alpha 128, on either side
  // of the threshold. The single row is 12 bytes without padding, so it can be filled in one run.
  QImage canvas(3, 1, QImage::Format_RGBA8888_Premultiplied);
  const uchar pixels[] = {0, 0, 0, 0, 0, 127, 0, 127, 0, 128, 0, 128};
  for (int i = 0; i < 12; ++i)
    canvas.bits()[i] = pixels[i];
  struct Case {
    const char* name;
    GIFExportOptions options;
    QRgb expected[3];
  };
  const double notANumber = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"kept: alpha 127 is transparent, 128 opaque",
       {true, true, 1, 1, 1},
       {0, 0, qRgb(0, 255, 0)}},
      {"matte, clamped",
       {true, false, 2, -1, notANumber},
       {qRgb(255, 0, 0), qRgb(128, 127, 0), qRgb(127, 128, 0)}},
      {"white matte",
       {true, false, 1, 1, 1},
       {qRgb(255, 255, 255), qRgb(128, 255, 128), qRgb(127, 255, 127)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GIFExportResult result =
        GIFExporter::exportAnimation({}, 3, 1, c.options, stillRenderer(canvas));
    const ReadBackGIF gif = readBackGIF(result.data);
    ASSERT_EQ(gif.frames.size(), 1u);
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(gif.frames[0].image.pixel(x, 0), c.expected[x]) << x;
  }
}

TEST(GIFExporterTest, TheCanvasIsResizedToTheOutputSize) {
  const GIFExportResult result = GIFExporter::exportAnimation(
      {}, 2, 3, {}, stillRenderer(filled(QSize(8, 12), qRgb(0, 0, 255))));
  const ReadBackGIF gif = readBackGIF(result.data);
  EXPECT_EQ(gif.width, 2);
  EXPECT_EQ(gif.height, 3);
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.frames[0].image,
            filled(QSize(2, 3), qRgb(0, 0, 255)).convertedTo(QImage::Format_RGBA8888));
}

TEST(GIFExporterTest, SizesAndFramesPastTheLimitsAreRefused) {
  // Throws as soon as a frame is rendered, so a different error shows that the export was refused
  // before any drawing.
  const auto refusingRenderer = [](const ProjectSnapshot&) -> ExportRaster {
    throw ExportError::render();
  };
  auto run = [&](int width, int height, int frames) {
    AnimatedProject p({std::vector<double>(std::size_t(frames), 0.1)});
    GIFExporter::exportAnimation(p.project, width, height, {}, refusingRenderer, {}, {},
                                 p.loader());
  };
  expectCase<ExportError>([&] { run(30001, 1, 1); }, ExportError::Case::tooLarge);
  expectCase<ExportError>([&] { run(0, 1, 1); }, ExportError::Case::tooLarge);
  // Each side is below 30,001, but the area is 200,020,000 pixels.
  expectCase<ExportError>([&] { run(20000, 10001, 1); }, ExportError::Case::tooLarge);
  // 2000 × 2000 allows 50 frames: the render of the first is reached.
  expectCase<ExportError>([&] { run(2000, 2000, 50); }, ExportError::Case::render);
  // The pixels of all frames count together: 50 frames make 200 million, and the 51st brings them
  // to 204 million.
  expectCase<GIFExportError>([&] { run(2000, 2000, 51); }, GIFExportError::Case::tooLarge);
}

TEST(GIFExporterTest, StopsWhenCancelled) {
  AnimatedProject p({{0.1, 0.1, 0.1}});
  std::stop_source stop;
  // Runs inside the export as its progress callback, so the stop request is in place before the
  // second frame begins.
  const auto cancelAfterFirst = [&stop](int done, int) {
    if (done == 1)
      stop.request_stop();
  };
  EXPECT_THROW(GIFExporter::exportAnimation(p.project, 1, 1, {}, p.renderer(), cancelAfterFirst,
                                            stop.get_token(), p.loader()),
               CancellationError);
  // The second and third pictures were never loaded.
  EXPECT_EQ(p.loads, 1);
}

TEST(GIFExporterTest, ExportsTheFramesOfARealGIF) {
  using namespace velmora::testing;
  GIFTestFrame first = solidGIFFrame(QRect(0, 0, 2, 2), 0);
  first.delayCentiseconds = 7;
  GIFTestFrame second = solidGIFFrame(QRect(0, 0, 2, 2), 2);
  second.delayCentiseconds = 30;
  ProjectSnapshot project;
  project.manifest.layers.append(layer("file"));
  GIFAnimation a;
  a.source = decodeGIF(makeGIF(2, 2, basicGIFPalette(), {first, second}));
  const QUuid id = project.manifest.layers.back().id;
  project.animations.insert(id, a);

  const GIFExportResult result =
      GIFExporter::exportAnimation(project, 2, 2, {}, [id](const ProjectSnapshot& frame) {
        return ExportRaster{frame.images.value(id).image, 72};
      });
  const ReadBackGIF gif = readBackGIF(result.data);
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[0].delay, 7);
  EXPECT_EQ(gif.frames[1].delay, 30);
  EXPECT_EQ(gif.frames[0].image.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(gif.frames[1].image.pixel(1, 1), qRgb(0, 0, 255));
  // Frame numbers start at 0, so 1 is the blue frame.
  EXPECT_EQ(GIFExporter::previewFrame(result.data, 1).pixel(0, 0), qRgb(0, 0, 255));
}

TEST(GIFExporterTest, PreviewFramesAreDecodedWithinTheirBounds) {
  const GIFExportResult wide = GIFExporter::exportAnimation(
      {}, 2400, 600, {}, stillRenderer(filled(QSize(2400, 600), qRgb(9, 9, 9))));
  // Both sides shrink by the same factor: 2400 to 1120 is 7/15, and 600 × 7/15 = 280.
  EXPECT_EQ(wide.preview.size(), QSize(1120, 280));
  // The file has one frame, so 1 is the first index past the end.
  expectCase<ExportError>([&] { GIFExporter::previewFrame(wide.data, 1); },
                          ExportError::Case::encode);
  expectCase<ExportError>([&] { GIFExporter::previewFrame(wide.data, -1); },
                          ExportError::Case::encode);
  expectCase<ExportError>([&] { GIFExporter::previewFrame("GIF89a garbage", 0); },
                          ExportError::Case::encode);
}
