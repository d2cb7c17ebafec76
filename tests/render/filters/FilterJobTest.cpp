/*
 * Runs filter jobs through renderFilterJob and checks the result against the source, against the
 * matching adjustment layer, or at chosen pixels. A job carries its kind, image, settings and
 * seed, the canvas sides its image touches and an optional selection; tests that set no kind rely
 * on the default one, a blur driven by settings.radius. Scene analysis is installed process-wide,
 * so tests that need a picture without a subject hold a NoSubject object while they render.
 * Failures meant for the user arrive as exceptions, and their type matters to the tests.
 */
#include "render/filters/FilterJob.h"

#include "model/adjustments/LayerAdjustment.h"
#include "model/export/ExportError.h"
#include "model/selection/DocumentSelection.h"
#include "render/adjustments/AdjustmentAppliers.h"
#include "render/filters/SceneAnalysis.h"
#include "vision/SubjectRemovalFailure.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;

namespace {

/// A colourful 8-bit picture with a transparent band at the bottom.
QImage fixture(int w = 32, int h = 24) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixelColor(x, y,
                          y >= h - 4 ? QColor(0, 0, 0, 0)
                                     : QColor((x * 37 + y * 11) % 256, (x * 5 + y * 29) % 256,
                                              (x * y * 7) % 256, 255));
  return image;
}

/// The scene analysis of a picture without a subject or a depth model,
/// while it lives.
struct NoSubject {
  // Replaces the installed analysis for the whole process. The mask reports its failure by
  // throwing, while the outline and the depth map just return no value, so a renderer meets both
  // ways of having no answer.
  NoSubject() {
    SceneAnalysis analysis;
    analysis.subjectMask = [](const PixelImage&) -> QImage {
      throw SubjectRemovalFailure::noSubject();
    };
    analysis.subjectOutline = [](const PixelImage&) { return std::optional<QImage>(); };
    analysis.depthMap = [](const PixelImage&) { return std::optional<DepthMap>(); };
    installSceneAnalysis(analysis);
  }
  // Runs also when a fatal assertion or an exception leaves the test early, so the stub does not
  // reach the tests that follow.
  ~NoSubject() { resetSceneAnalysis(); }
};

QImage solid(QColor color, int w = 20, int h = 20) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  image.fill(color);
  return image;
}

} // namespace

TEST(FilterJobTest, AFilterAndTheFilterLayerOfItsKindGiveIdenticalPixels) {
  struct Case {
    FilterKind kind;
    std::function<void(FilterSettings&)> set;
    std::function<void(LayerAdjustment&)> layer;
  };
  // Creates the optional settings on first use, so a case can set one field and leave the rest at
  // their defaults.
  const auto group = [](LayerAdjustment& a) -> FilterLayerSettings& {
    if (!a.filterLayerSettings)
      a.filterLayerSettings = FilterLayerSettings{};
    return *a.filterLayerSettings;
  };
  // Each case sets the same effect twice, once as filter settings and once as a layer. Where the
  // filter side names only one value, the others written out on the layer side must equal the
  // filter's defaults: if the default sharpen radius changed, for instance, the pair would no
  // longer match.
  const Case cases[] = {
      {FilterKind::gaussianBlur, [](FilterSettings& s) { s.radius = 3; },
       [](LayerAdjustment& a) {
         a.kind = AdjustmentKind::gaussianBlur;
         a.blurRadius = 3;
       }},
      {FilterKind::motionBlur,
       [](FilterSettings& s) {
         s.distance = 12;
         s.angle = 30;
       },
       [](LayerAdjustment& a) {
         a.kind = AdjustmentKind::motionBlur;
         a.motionDistance = 12;
         a.motionAngle = 30;
       }},
      {FilterKind::sharpen, [](FilterSettings& s) { s.sharpenAmount = 180; },
       [&](LayerAdjustment& a) {
         a.kind = AdjustmentKind::sharpen;
         group(a).sharpen = SharpenLayerSettings{180, 1};
       }},
      {FilterKind::addNoise, [](FilterSettings& s) { s.amount = 40; },
       [](LayerAdjustment& a) {
         a.kind = AdjustmentKind::addNoise;
         a.noiseAmount = 40;
         a.noiseGaussian = false;
         a.noiseMonochromatic = false;
         // Has to equal the seed given to the job below, or the two noise patterns would differ.
         a.noiseSeed = 7;
       }},
      {FilterKind::bloomGlow, [](FilterSettings& s) { s.bloomAmount = 70; },
       [&](LayerAdjustment& a) {
         a.kind = AdjustmentKind::bloomGlow;
         group(a).bloomAmount = 70;
       }},
      {FilterKind::tonalContrast, [](FilterSettings& s) { s.tonalRadius = 4; },
       [&](LayerAdjustment& a) {
         a.kind = AdjustmentKind::tonalContrast;
         group(a).tonal = TonalLayerSettings{50, 4, 40, 60, 30};
       }},
      {FilterKind::exposure, [](FilterSettings& s) { s.exposure.exposure = 1.5; },
       [](LayerAdjustment& a) {
         a.kind = AdjustmentKind::exposure;
         a.exposureSettings = ExposureSettings{1.5, 0, 1};
       }},
      {FilterKind::grain, [](FilterSettings& s) { s.grain.amount = 60; },
       [](LayerAdjustment& a) {
         a.kind = AdjustmentKind::grain;
         a.grainSettings = GrainSettings{60, 1.5, 50, 7};
       }},
      {FilterKind::blackWhite, [](FilterSettings& s) { s.blackWhite.reds = 90; },
       [](LayerAdjustment& a) {
         a.kind = AdjustmentKind::blackWhite;
         BlackWhiteSettings b;
         b.reds = 90;
         a.blackWhiteSettings = b;
       }},
  };
  const QImage source = fixture();
  for (const Case& c : cases) {
    FilterJob job;
    job.kind = c.kind;
    job.image = source;
    job.seed = 7;
    c.set(job.settings);
    const QImage filtered = renderFilterJob(job);

    LayerAdjustment layer;
    c.layer(layer);
    // The applier writes into the buffer it is given, so it works on a deep copy and the source
    // stays intact for the later cases.
    QImage expected = source.copy();
    adjustmentApplier(layer.kind)(layer, AdjustmentFrame{}, ResampleLayout::rgba8, expected.bits(),
                                  std::size_t(expected.bytesPerLine()), expected.width(),
                                  expected.height());
    EXPECT_EQ(filtered, expected) << title(c.kind).toStdString();
    // Two renderers that both did nothing would agree, so the effect must also be visible.
    EXPECT_NE(filtered, source) << title(c.kind).toStdString();
  }
}

TEST(FilterJobTest, ABlurRepeatsTheEdgeOnCanvasSidesAndFadesElsewhere) {
  FilterJob job;
  job.image = solid(Qt::red);
  job.settings.radius = 4;
  // A set bit marks a side where the picture meets the canvas edge. There the blur continues the
  // edge colour outward, so a solid picture stays solid up to its border.
  job.canvasSides = leftSide | rightSide | topSide | bottomSide;
  const QImage kept = renderFilterJob(job);
  EXPECT_EQ(kept.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(kept.pixelColor(19, 10), QColor(Qt::red));

  // Only the right side is left out. The pixel at (19, 10) lies on that border and fades, while
  // the corner at (0, 0) touches two marked sides and stays red.
  job.canvasSides = leftSide | topSide | bottomSide;
  const QImage faded = renderFilterJob(job);
  EXPECT_EQ(faded.pixelColor(0, 0), QColor(Qt::red));
  // On a faded side about half of a symmetric blur's weight falls outside the picture, which puts
  // alpha near 128, well below the limit of 200.
  EXPECT_LT(faded.pixelColor(19, 10).alpha(), 200);

  job.canvasSides = 0;
  EXPECT_LT(renderFilterJob(job).pixelColor(0, 0).alpha(), 200);
}

TEST(FilterJobTest, AGaussianBlurThatPreservesTransparencyKeepsTheSourceAlpha) {
  FilterJob job;
  job.image = fixture();
  job.settings.radius = 5;
  job.settings.preserveTransparency = true;
  const QImage result = renderFilterJob(job);
  for (int y = 0; y < result.height(); ++y)
    for (int x = 0; x < result.width(); ++x)
      ASSERT_EQ(result.pixelColor(x, y).alpha(), job.image.pixelColor(x, y).alpha())
          << x << "," << y;
  // Returning the source untouched would keep its alpha too, so the colours must have changed.
  EXPECT_NE(result, job.image);
}

TEST(FilterJobTest, ASelectionLimitsTheEffectAndAnEmptyOneLeavesTheSource) {
  FilterJob job;
  job.image = fixture();
  job.settings.radius = 3;
  QPainterPath half;
  half.addRect(0, 0, 16, 24);
  // The selection covers columns 0 to 15. The checks below compare columns 20 to 31 and 0 to 11,
  // which leaves four columns on either side of the selection's edge unchecked.
  job.selection = DocumentSelection{half, false, 0}.clip(32, 24);
  const QImage limited = renderFilterJob(job);
  EXPECT_EQ(limited.copy(20, 0, 12, 24), job.image.copy(20, 0, 12, 24));
  EXPECT_NE(limited.copy(0, 0, 12, 24), job.image.copy(0, 0, 12, 24));

  // An empty clip is not the same as no selection: without one, as in the blur tests above, the
  // filter works on the whole picture, while this one selects nothing.
  job.selection = SelectionClip{QRect(), std::nullopt};
  EXPECT_EQ(renderFilterJob(job), job.image);
}

TEST(FilterJobTest, DeepPixelsStayDeep) {
  // Covers 16-bit integer and 16-bit float pixels; a detour through 8 bits that forgot to convert
  // back would show in the format.
  for (QImage::Format format :
       {QImage::Format_RGBA64_Premultiplied, QImage::Format_RGBA16FPx4_Premultiplied}) {
    FilterJob job;
    job.image = fixture().convertToFormat(format);
    job.settings.radius = 2;
    const QImage result = renderFilterJob(job);
    EXPECT_EQ(result.format(), format);
    EXPECT_EQ(result.size(), job.image.size());
  }
}

// Every kind meets the thinnest pictures with a picture of the same size or
// a message for the user, at 8 and 16 bits: nothing reads past a row or
// divides by a side of zero.
TEST(FilterJobTest, EveryKindRendersTheThinnestPicturesOrSaysWhyNot) {
  for (FilterKind kind : allFilterKinds())
    for (QSize size : {QSize(1, 1), QSize(1, 7), QSize(7, 1)})
      for (QImage::Format format :
           {QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGBA64_Premultiplied}) {
        SCOPED_TRACE(title(kind).toStdString() + " " + std::to_string(size.width()) + "×" +
                     std::to_string(size.height()));
        FilterJob job;
        job.kind = kind;
        job.image = fixture(size.width(), size.height()).convertToFormat(format);
        // Only a UserError counts as a proper refusal. Any other exception leaves the test body
        // and makes the test fail.
        try {
          const QImage result = renderFilterJob(job);
          EXPECT_EQ(result.size(), size);
        } catch (const UserError&) {
          // Remove Background and Rim Light find no subject; Content-Aware Fill has no source.
        }
      }
}

TEST(FilterJobTest, EveryKindHasARendererAndLensCorrectionChangesThePicture) {
  for (FilterKind kind : allFilterKinds())
    EXPECT_TRUE(filterKindRenders(kind)) << title(kind).toStdString();
  FilterJob lens;
  lens.kind = FilterKind::lensCorrection;
  lens.image = fixture();
  lens.settings.distortion = 60;
  EXPECT_NE(renderFilterJob(lens), lens.image);
}

TEST(FilterJobTest, RemoveBackgroundClearsAroundTheSubjectAtTheSourceDepth) {
  // This test installs no stub, so the subject is found by the default analysis: a blue disc 60
  // pixels across in the middle of a plain grey picture.
  QImage picture(160, 120, QImage::Format_RGBA64_Premultiplied);
  picture.fill(QColor(150, 155, 160));
  {
    // The inner block ends the painter before the picture is handed to the job.
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 60, 220));
    painter.drawEllipse(QPointF(80, 60), 30, 30);
  }
  FilterJob job;
  job.kind = FilterKind::removeBackground;
  job.image = picture;
  ASSERT_TRUE(filterKindRenders(job.kind));
  const QImage result = renderFilterJob(job);
  EXPECT_EQ(result.format(), QImage::Format_RGBA64_Premultiplied);
  // The limits leave room for a soft mask: the disc's centre must be nearly opaque and a point
  // near the corner nearly clear, but neither has to be exact.
  EXPECT_GE(result.pixelColor(80, 60).alphaF(), 0.9);
  EXPECT_LE(result.pixelColor(5, 5).alphaF(), 0.1);

  // A picture without a subject says so.
  FilterJob flat = job;
  // The same grey without the disc leaves nothing to tell from the background.
  flat.image.fill(QColor(150, 155, 160));
  EXPECT_THROW(renderFilterJob(flat), SubjectRemovalFailure);
}

TEST(FilterJobTest, TheOwnRenderersDrawAtTheJobsSizeAndDepth) {
  // These kinds must still draw when the analysis offers neither a subject nor a depth map, and
  // the picture has to change even so.
  const NoSubject analysis;
  for (FilterKind kind : {FilterKind::dither, FilterKind::scanlines, FilterKind::volumetricLight}) {
    for (QImage::Format format :
         {QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGBA64_Premultiplied}) {
      FilterJob job;
      job.kind = kind;
      job.image = fixture().convertToFormat(format);
      EXPECT_TRUE(filterKindRenders(kind));
      const QImage result = renderFilterJob(job);
      EXPECT_EQ(result.format(), format) << title(kind).toStdString();
      EXPECT_EQ(result.size(), job.image.size());
      EXPECT_NE(result, job.image) << title(kind).toStdString();
    }
  }
}

TEST(FilterJobTest, RimLightWithoutASubjectFailsWithTheAnalysisMessage) {
  const NoSubject analysis;
  FilterJob job;
  job.kind = FilterKind::rimLight;
  job.image = fixture();
  EXPECT_TRUE(filterKindRenders(job.kind));
  // The call can end in three ways: returning at all is a failure, an ExportError means the cause
  // was wrapped on its way out, and only the original failure type passes, with the message of its
  // noSubject case.
  try {
    renderFilterJob(job);
    ADD_FAILURE() << "rendered without a subject";
  } catch (const ExportError&) {
    ADD_FAILURE() << "the subject error became a render error";
  } catch (const SubjectRemovalFailure& error) {
    EXPECT_EQ(error.message(),
              SubjectRemovalFailure::messageFor(SubjectRemovalFailure::Case::noSubject));
  }
}

TEST(FilterJobTest, AProgressiveBlurWithBothRadiiZeroReturnsTheSource) {
  FilterJob job;
  job.kind = FilterKind::progressiveBlur;
  job.image = fixture();
  job.settings.progressiveFrom = 0;
  job.settings.progressiveTo = 0;
  job.canvasSides = leftSide | topSide;
  // Zero blur must give back exactly the same image, even with only some canvas sides marked.
  EXPECT_EQ(renderFilterJob(job), job.image);
  job.settings.progressiveTo = 20;
  EXPECT_NE(renderFilterJob(job), job.image);
}

TEST(FilterJobTest, AnRGBSplitCarriesTheEdgeColourOutwardOnCanvasSides) {
  FilterJob job;
  job.kind = FilterKind::rgbSplit;
  job.image = solid(QColor(200, 120, 40), 24, 16);
  job.settings.rgbSplitDistance = 6;
  // With the edge colour carried outward, each shifted channel of a solid picture reads the same
  // value everywhere, so the split cannot be seen even in the outermost columns 0 and 23.
  job.canvasSides = leftSide | rightSide | topSide | bottomSide;
  const QImage kept = renderFilterJob(job);
  for (int x : {0, 23})
    EXPECT_EQ(kept.pixelColor(x, 8), QColor(200, 120, 40)) << x;
  // With no side marked, channels shifted by 6 pixels reach past the picture and find no edge
  // colour there, so both border columns change.
  job.canvasSides = 0;
  const QImage faded = renderFilterJob(job);
  for (int x : {0, 23})
    EXPECT_NE(faded.pixelColor(x, 8), QColor(200, 120, 40)) << "the split fades at " << x;
}
TEST(FilterJobTest, AProgressiveBlurWithoutEndsRampsDownTheJobsImageWhateverItsSides) {
  FilterJob job;
  job.kind = FilterKind::progressiveBlur;
  job.image = fixture();
  job.settings.progressiveFrom = 0;
  job.settings.progressiveTo = 20;
  // Sums the absolute change in red along one row; 32 is the fixture's default width.
  const auto change = [&](const QImage& out, int y) {
    int sum = 0;
    for (int x = 0; x < 32; ++x)
      sum += std::abs(out.pixelColor(x, y).red() - job.image.pixelColor(x, y).red());
    return sum;
  };
  // No canvas side and all four must both pass: the ramp follows the job's own image from top to
  // bottom and must not shift with the sides.
  for (int sides : {0, leftSide | rightSide | topSide | bottomSide}) {
    SCOPED_TRACE(sides);
    job.canvasSides = sides;
    const QImage out = renderFilterJob(job);
    // The top row may change by less than a quarter of what row 10 does. As the sums cannot be
    // negative, this also fails when row 10 did not change at all. Row 10 lies well above the
    // transparent band, which starts at row 20.
    EXPECT_LT(change(out, 0) * 4, change(out, 10)) << "nearly sharp at the top";
  }
}
