/*
 * Checks that a canvas drawn with the help of its caches shows the same pixels as a document
 * flattened from scratch, and that the caches do no more work than they need to. The helpers build
 * tiny documents whose colours can be worked out by hand. Tests draw them through drawViewRegion
 * or a ShownCanvas and read hit, store and start counters to see which path was taken. A
 * CompositeSignature ties a kept composite or an exact render to the document state it was made
 * from, so a test has to take a new signature after an edit, before it draws or requests again.
 */
#include "canvas/AdjustmentCache.h"
#include "canvas/CanvasDrafts.h"
#include "canvas/CanvasLayerStack.h"
#include "canvas/CompositeSignature.h"
#include "canvas/ExactAdjustments.h"
#include "kernels/adjust/ColorCube.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"
#include "render/composite/ScaledPictureCache.h"
#include "render/paint/BrushStroke.h"

#include "CanvasFixtures.h"

#include "kernels/planes/PixelRegions.h"
#include "model/adjustments/CurvesSettings.h"
#include "model/adjustments/LensEffectSettings.h"
#include "model/adjustments/LevelsSettings.h"
#include "render/adjustments/AdjustmentAppliers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <condition_variable>
#include <mutex>

#include "io/cmyk/CMYK.h"
#include "session/view/ViewportController.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Gives the kinds listed here settings strong enough to alter a picture, since a neutral
// adjustment would let a test pass without the adjustment being drawn. The same settings serve
// documents of several sizes, so positions such as centres are in document pixels and not fitted
// to the picture at hand.
LayerAdjustment adjustmentOf(AdjustmentKind kind) {
  LayerAdjustment adjustment;
  adjustment.kind = kind;
  switch (kind) {
  case AdjustmentKind::exposure:
    adjustment.exposureSettings = ExposureSettings{1, 0, 1};
    break;
  case AdjustmentKind::levels: {
    LevelsSettings levels;
    levels.ranges[0] = {20, 1.4, 230, 10, 250};
    levels.ranges[2].gamma = 0.7;
    adjustment.levels = levels;
    break;
  }
  case AdjustmentKind::curves: {
    CurvesSettings curves;
    curves.channels[0] = {{0, 0}, {120, 170}, {255, 255}};
    adjustment.curves = curves;
    break;
  }
  case AdjustmentKind::gradientMap:
    // Two colours, each given as three fractions from 0 to 1, with the closing flag left off.
    adjustment.gradientMapSettings = GradientMapSettings{{0.2, 0, 0.4}, {1, 0.9, 0.5}, false};
    break;
  case AdjustmentKind::grain:
    adjustment.grainSettings = GrainSettings{60, 2, 50, 77};
    break;
  case AdjustmentKind::colorBalance:
    // The optional has to hold a value before its fields are set through the arrow; the same goes
    // for the filter layer settings below.
    adjustment.colorBalanceSettings = ColorBalanceSettings{};
    adjustment.colorBalanceSettings->midCyanRed = 50;
    adjustment.colorBalanceSettings->shadowYellowBlue = -40;
    break;
  case AdjustmentKind::rgbSplit:
    // Radial, streaked (the two-pass form) and centred off the middle.
    adjustment.filterLayerSettings = FilterLayerSettings{};
    adjustment.filterLayerSettings->rgbSplitDistance = 3;
    adjustment.filterLayerSettings->rgbSplitBlur = 4;
    adjustment.filterLayerSettings->rgbSplitAngle = 30;
    adjustment.filterLayerSettings->rgbSplitRadial = true;
    adjustment.filterLayerSettings->rgbSplitCenter = QPointF(9, 7);
    adjustment.filterLayerSettings->rgbSplitReach = 10;
    break;
  case AdjustmentKind::lensEffects: {
    // Echoes stepped across the picture, blurred: every part reads far away.
    LensEffectSettings lens;
    lens.effect = LensEffect::prism;
    lens.prismCopies = 3;
    lens.prismOffset = 15;
    lens.prismBlur = 40;
    lens.prismAngle = 30;
    adjustment.filterLayerSettings = FilterLayerSettings{};
    adjustment.filterLayerSettings->lens = lens;
    break;
  }
  case AdjustmentKind::hsv:
    adjustment.hue = 40;
    adjustment.saturation = 25;
    adjustment.lightness = -10;
    break;
  case AdjustmentKind::addNoise:
    adjustment.noiseAmount = 30;
    adjustment.noiseSeed = 5;
    break;
  case AdjustmentKind::motionBlur:
    adjustment.motionDistance = 6;
    adjustment.motionAngle = 30;
    break;
  case AdjustmentKind::progressiveBlur:
    adjustment.filterLayerSettings = FilterLayerSettings{};
    adjustment.filterLayerSettings->progressiveTo = 3;
    // Start and end share x = 12, so the line between them runs straight down from row 2 to row
    // 16, inside the 24 × 18 picture that the export comparison draws.
    adjustment.filterLayerSettings->progressiveStart = QPointF(12, 2);
    adjustment.filterLayerSettings->progressiveEnd = QPointF(12, 16);
    break;
  // A kind without a case keeps the default values of LayerAdjustment. The Gaussian blur is one of
  // them; clippedAndBlurredDocument sets its radius afterwards.
  default:
    break;
  }
  return adjustment;
}

ImageLayer adjustmentLayer(const char* name, AdjustmentKind kind, int w, int h) {
  ImageLayer layer = makeBlankLayer(QString::fromUtf8(name), w, h);
  // The id is derived from the name, so a test can look the layer up again without holding on to
  // it, as idOf("lens") does for exact renders.
  layer.id = idOf(name);
  layer.adjustment = adjustmentOf(kind);
  return layer;
}

ImageLayer filledLayer(const char* name, QRgb color, int x, int y, int w, int h) {
  ImageLayer layer = pixelLayer(name, std::nullopt, x, y, w, h);
  // The asset has the size of the placed rectangle, so one picture pixel covers one document pixel
  // and at zoom 1 the expected colour can be compared exactly.
  layer.asset = filledAsset(w, h, color);
  return layer;
}

/// A mask of w × h revealing its left `revealed` columns.
LayerMask columnsMask(int w, int h, int revealed) {
  // Rows are written through scanLine because QImage pads them to four bytes: a 6-pixel grey row
  // takes 8 bytes. With `revealed` 7 and `w` 12, columns 0 to 6 become 255 and columns 7 to 11
  // become 0.
  QImage grey(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      grey.scanLine(y)[x] = x < revealed ? 255 : 0;
  LayerMask mask;
  mask.asset = {PixelImage(grey), PixelImage(grey), QStringLiteral("Layer Mask"), nullptr,
                std::nullopt};
  return mask;
}

/// The document flattened as an export flattens it.
QImage flattened(const CanvasDocument& document) {
  QImage target(document.width, document.height, QImage::Format_RGBA8888_Premultiplied);
  // A new QImage holds undefined pixels, and the composite is blended over what is there, so the
  // target must be cleared first.
  target.fill(Qt::transparent);
  DrawingContext context(target);
  renderDocumentComposite(document, context);
  return target;
}

/// Bottom picture, an exposure layer over it, a small layer on top.
CanvasDocument adjustedDocument() {
  // Tests edit these layers by index: 0 is the picture, 1 the exposure and 2 the small blue layer
  // over columns and rows 0 to 2. Blue is a constant 64 in the picture, so the adjusted value is
  // the same wherever the small layer does not cover it.
  ImageLayer bottom = pixelLayer("bottom", std::nullopt, 0, 0, 16, 12);
  bottom.asset = assetOf(16, 12, [](int x, int y) { return qRgba(x * 12, y * 16, 64, 255); });
  return documentOf(16, 12,
                    {bottom, adjustmentLayer("exposure", AdjustmentKind::exposure, 16, 12),
                     filledLayer("top", blue, 0, 0, 3, 3)});
}

/// Runs the event loop for `milliseconds`.
void pause(int milliseconds) {
  // Events must run during the wait. A plain sleep would hold back queued timers and signals, and
  // a check that nothing more was started would then prove nothing.
  runEventsFor(milliseconds);
}

CanvasCaches cachesOf(AdjustmentCache& cache, const CanvasDocument& document,
                      const CanvasDrafts* drafts = nullptr) {
  // The signature is taken for a scale of 1 and the exact renders start out empty; a test that
  // wants them fills `exact` afterwards. The cache is held by address and must outlive the
  // returned value, and the signature describes the document as it is now, so an edit calls for a
  // new one.
  return {&cache, CompositeSignature::of(document, 1, {}, drafts), {}};
}

} // namespace

// Puts a masked folder with a multiplied member, a masked layer, a half-strength adjustment and a
// clipped layer into one document, so that an error in how the view combines any two of them shows
// as a differing pixel.
TEST(CanvasCachesTest, TheViewAgreesWithTheExportFlattenPixelForPixel) {
  ImageLayer bottom = pixelLayer("bottom", std::nullopt, 0, 0, 12, 10);
  bottom.asset = assetOf(12, 10, [](int x, int y) { return qRgba(20 * x, 25 * y, 90, 255); });
  ImageLayer folder = folderLayer("folder");
  folder.mask = columnsMask(12, 10, 7);
  folder.transform = placement(0, 0, 12, 10);
  ImageLayer member = filledLayer("member", qRgba(200, 180, 40, 255), 1, 1, 10, 8);
  member.parentID = folder.id;
  member.blendMode = LayerBlendMode::multiply;
  ImageLayer masked = filledLayer("masked", qRgba(0, 90, 160, 255), 2, 2, 6, 6);
  masked.mask = columnsMask(6, 6, 3);
  ImageLayer exposure = adjustmentLayer("exposure", AdjustmentKind::exposure, 12, 10);
  exposure.opacity = 0.7;
  ImageLayer clipped = clippedTo(filledLayer("clipped", green, 0, 4, 12, 3), "masked");
  const CanvasDocument document =
      documentOf(12, 10, {bottom, folder, member, masked, exposure, clipped});
  const QImage flat = flattened(document);

  AdjustmentCache cache;
  const CanvasCaches caches = cachesOf(cache, document);
  // Three passes over one document: without caches, with an empty cache that the pass fills, and
  // with the filled cache. Only the third can find something kept, hence the single hit expected
  // after the loop.
  for (const CanvasCaches* with : {static_cast<const CanvasCaches*>(nullptr), &caches, &caches}) {
    SCOPED_TRACE(with ? "cached" : "plain");
    EXPECT_EQ(drawViewRegion(document, QRect(0, 0, 12, 10), 1, {}, nullptr, with), flat);
  }
  EXPECT_EQ(cache.hitCount(), 1) << "the second cached frame starts from the kept composite";
}

// Places each kind twice: inside a folder with a mask and reduced opacity, and clipped to a small
// layer. These are different routes through the compositor, and both have to match the export.
TEST(CanvasCachesTest, EveryAdjustmentKindDrawsOnTheCanvasAsTheExportFlattensIt) {
  constexpr int w = 24, h = 18;
  ImageLayer bottom = pixelLayer("bottom", std::nullopt, 0, 0, w, h);
  // The top three rows are half transparent, so an adjustment that mishandles premultiplied colour
  // differs there even if it is right on the opaque rows.
  bottom.asset = assetOf(
      w, h, [](int x, int y) { return qRgba(10 * x, 14 * y, (x * y) % 256, y < 3 ? 128 : 255); });
  for (const AdjustmentKind kind : allAdjustmentKinds) {
    SCOPED_TRACE(adjustmentKindTitle(kind).toStdString());
    ImageLayer folder = folderLayer("folder");
    folder.transform = placement(0, 0, w, h);
    folder.opacity = 0.9;
    ImageLayer inside = adjustmentLayer("inside", kind, w, h);
    inside.parentID = folder.id;
    inside.opacity = 0.8;
    inside.mask = columnsMask(w, h, 17);
    ImageLayer small = filledLayer("small", qRgba(40, 200, 90, 255), 4, 4, 9, 7);
    ImageLayer clipped = clippedTo(adjustmentLayer("clipped", kind, w, h), "small");
    const CanvasDocument document = documentOf(w, h, {bottom, folder, inside, small, clipped});
    const QImage flat = flattened(document);
    EXPECT_EQ(drawViewRegion(document, QRect(0, 0, w, h), 1, {}, nullptr, nullptr), flat);
    // Parts of the view, as tiles draw them, agree with the same parts of the whole.
    for (const QRect part : {QRect(0, 0, w, 7), QRect(0, 7, w, h - 7), QRect(5, 3, 11, 9)}) {
      SCOPED_TRACE(part.y());
      // Grain, radial shifts and blurs depend on where a pixel lies or on its neighbours. A part
      // drawn from its own corner, or without the pixels around it, would differ from the same
      // part cut out of the whole, which would show as seams between tiles.
      EXPECT_EQ(drawViewRegion(document, part, 1, {}, nullptr, nullptr), flat.copy(part));
    }
  }
}

// Guards the comparisons with the export, which would also hold if an adjustment did nothing in
// both places. Here the flattened result must differ from the picture without the adjustment.
TEST(CanvasCachesTest, RenderedAdjustmentLayersChangeWhatLiesBeneath) {
  ImageLayer bottom = pixelLayer("bottom", std::nullopt, 0, 0, 12, 10);
  bottom.asset = assetOf(12, 10, [](int x, int y) {
    // The diagonal stripes put unlike colours side by side, so kinds that move or average pixels
    // change the picture as well as those that map colours.
    return (x + y) % 3 == 0 ? qRgba(200, 90, 30, 255) : qRgba(20 * x, 60, 25 * y, 255);
  });
  const CanvasDocument plain = documentOf(12, 10, {bottom});
  const QImage before = flattened(plain);
  for (const AdjustmentKind kind : allAdjustmentKinds) {
    // A kind without an applier has no pixel function to run, so no change can be asked of it.
    if (!adjustmentApplier(kind))
      continue;
    SCOPED_TRACE(adjustmentKindTitle(kind).toStdString());
    CanvasDocument document = plain;
    document.layers.append(adjustmentLayer("adjustment", kind, 12, 10));
    EXPECT_NE(flattened(document), before);
  }
}

// Reads one pixel that only the picture and the exposure reach, and one under the small top layer,
// which lies above the adjustment and must keep its exact blue.
TEST(CanvasCachesTest, AnAdjustmentLayerReRendersWhatLiesBeneathIt) {
  const CanvasDocument document = adjustedDocument();
  const QImage shown = drawViewRegion(document, QRect(0, 0, 16, 12), 1);
  // One stop brighter in linear light: sRGB 64 → about 90.
  EXPECT_NEAR(qBlue(shown.pixel(8, 8)), 90, 2);
  EXPECT_EQ(shown.pixel(1, 1), blue) << "the layer above is not adjusted";
}

// Tells reuse from rendering by the counters: a hit means the kept composite was the starting
// point, a store means it was made again. Each cached result is also compared with an uncached
// one, because a wrong hit would otherwise pass unseen.
TEST(CanvasCachesTest, TheCompositeAfterAnAdjustmentIsReusedUntilSomethingBeneathChanges) {
  AdjustmentCache cache;
  CanvasDocument document = adjustedDocument();
  const QRect region(0, 0, 16, 12);
  CanvasCaches caches = cachesOf(cache, document);
  drawViewRegion(document, region, 1, {}, nullptr, &caches);
  EXPECT_EQ(cache.storeCount(), 1);
  EXPECT_EQ(cache.hitCount(), 0);

  // A change above the adjustment layer reuses what lies beneath it.
  document.layers.edit(2).asset = filledAsset(3, 3, green);
  // The edit is at index 2, above the adjustment at index 1, so the part of the signature up to
  // the adjustment stays the same and the entry kept by the first draw still fits.
  caches = cachesOf(cache, document);
  EXPECT_EQ(drawViewRegion(document, region, 1, {}, nullptr, &caches),
            drawViewRegion(document, region, 1));
  EXPECT_EQ(cache.hitCount(), 1);
  EXPECT_EQ(cache.storeCount(), 1);
  // So does a part of the region kept.
  drawViewRegion(document, QRect(4, 4, 6, 5), 1, {}, nullptr, &caches);
  EXPECT_EQ(cache.hitCount(), 2);

  struct Change {
    const char* name;
    std::function<void(CanvasDocument&)> apply;
  } changes[] = {
      {"pixels beneath",
       [](CanvasDocument& d) { d.layers.edit(0).asset = filledAsset(16, 12, red); }},
      {"opacity beneath", [](CanvasDocument& d) { d.layers.edit(0).opacity = 0.5; }},
      {"blend mode beneath",
       [](CanvasDocument& d) { d.layers.edit(0).blendMode = LayerBlendMode::screen; }},
      {"placement beneath",
       [](CanvasDocument& d) { d.layers.edit(0).transform = placement(1, 0, 16, 12); }},
      {"the adjustment itself",
       [](CanvasDocument& d) {
         d.layers.edit(1).adjustment->exposureSettings = {2, 0, 1};
       }},
      {"the adjustment's mask",
       [](CanvasDocument& d) { d.layers.edit(1).mask = columnsMask(16, 12, 5); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Every change starts from a copy of the same document, so the cases do not build on one
    // another and each tests a single input of the signature.
    CanvasDocument changed = document;
    change.apply(changed);
    caches = cachesOf(cache, changed);
    const int stores = cache.storeCount();
    const int hits = cache.hitCount();
    EXPECT_EQ(drawViewRegion(changed, region, 1, {}, nullptr, &caches),
              drawViewRegion(changed, region, 1));
    // Exactly one more store and no more hits: the adjusted composite was made again, and no
    // outdated entry was used on the way.
    EXPECT_EQ(cache.storeCount(), stores + 1) << "rendered anew";
    EXPECT_EQ(cache.hitCount(), hits);
  }

  // Another zoom is another frame.
  caches = cachesOf(cache, document);
  const int stores = cache.storeCount();
  drawViewRegion(document, QRect(0, 0, 8, 6), 0.5, {}, nullptr, &caches);
  EXPECT_EQ(cache.storeCount(), stores + 1);
}

// A stroke alters its layer's pixels from frame to frame, so a composite kept with it would be
// outdated at once. The test draws two frames with the stroke as a draft and expects neither to
// store nor to hit.
TEST(CanvasCachesTest, TransientDraftsAndStrokesBeneathAreNeverCached) {
  AdjustmentCache cache;
  const CanvasDocument document = adjustedDocument();
  auto stroke = std::make_shared<BrushStroke>();
  stroke->layer = document.layers[0];
  stroke->width = 16;
  stroke->height = 12;
  // The source rectangle and the transform are those of the layer itself, so stroke pixels map one
  // to one onto the document.
  stroke->sourceRect = QRect(0, 0, 16, 12);
  stroke->paintTransform = document.layers[0].transform;
  QImage paint(4, 4, QImage::Format_RGBA8888_Premultiplied);
  paint.fill(Qt::green);
  // The tile covers columns 8 to 11 and rows 4 to 7. Pixel (9, 5), read below, lies inside it,
  // where the picture has red 9 × 12 = 108; a red of 0 therefore shows that the stroke covers the
  // picture.
  stroke->tiles.emplace(0, BrushStroke::Tile{QRect(8, 4, 4, 4), {}, PixelImage(paint), {}});
  CanvasDrafts drafts;
  drafts.stroke = stroke;
  const CanvasCaches caches = cachesOf(cache, document, &drafts);
  // The signature up to index 1 takes in the painted layer at index 0, which makes it transient
  // although the adjustment itself has not changed.
  EXPECT_TRUE(CompositeSignature::isTransient(caches.signature.upTo(1)));
  for (int frame = 0; frame < 2; ++frame) {
    const QImage shown = drawViewRegion(document, QRect(0, 0, 16, 12), 1, {}, &drafts, &caches);
    // The stroke is drawn on its layer, beneath the adjustment: brightened.
    EXPECT_EQ(qRed(shown.pixel(9, 5)), 0);
    EXPECT_GT(qGreen(shown.pixel(9, 5)), 250);
  }
  EXPECT_EQ(cache.storeCount(), 0);
  EXPECT_EQ(cache.hitCount(), 0);
  // Nothing is kept while the cache is off either.
  cache.setEnabled(false);
  const CanvasCaches plain = cachesOf(cache, document);
  drawViewRegion(document, QRect(0, 0, 16, 12), 1, {}, nullptr, &plain);
  EXPECT_EQ(cache.entryCount(), 0);
}

// Compares signatures directly, without drawing. Two signatures of the same input must be equal or
// nothing would be reused, and a differing input must change them or an outdated composite would
// be shown.
TEST(CanvasCachesTest, SignaturesPrintEqualInputsAlikeAndDifferentOnesApart) {
  const CanvasDocument document = adjustedDocument();
  const CompositeSignature base = CompositeSignature::of(document, 1, {}, nullptr);
  EXPECT_EQ(CompositeSignature::of(document, 1, {}, nullptr).upTo(2), base.upTo(2));
  EXPECT_FALSE(CompositeSignature::isTransient(base.upTo(2)));
  EXPECT_NE(CompositeSignature::of(document, 0.5, {}, nullptr).upTo(2), base.upTo(2));
  EXPECT_EQ(base.beneath(1), CompositeSignature::of(document, 0.5, {}, nullptr).beneath(1))
      << "what lies beneath does not depend on the zoom";
  CompositeDisplay display;
  // The display's overrides leave the document untouched but change what is seen, so the signature
  // has to include them as if they were edits.
  display.blendModes.insert(document.layers[0].id, LayerBlendMode::multiply);
  EXPECT_NE(CompositeSignature::of(document, 1, display, nullptr).upTo(0), base.upTo(0));
  display = {};
  display.transforms.insert(document.layers[0].id, placement(2, 2, 16, 12));
  EXPECT_NE(CompositeSignature::of(document, 1, display, nullptr).upTo(0), base.upTo(0));
  CanvasDocument folded = document;
  ImageLayer folder = folderLayer("folder");
  folder.mask = columnsMask(16, 12, 4);
  // The parent is set while index 0 is still the picture. Once the folder is put in front, index 0
  // is the folder, and that is the layer whose mask is switched off further down.
  folded.layers.edit(0).parentID = folder.id;
  folded.layers.prepend(folder);
  const CompositeSignature inFolder = CompositeSignature::of(folded, 1, {}, nullptr);
  folded.layers.edit(0).mask->isEnabled = false;
  EXPECT_NE(CompositeSignature::of(folded, 1, {}, nullptr).upTo(0), inFolder.upTo(0))
      << "a folder's mask is part of its members' entries";
}

namespace {

/// Lens effects as an inversion, so that an exact render shows.
void invertPixels(const LayerAdjustment&, const AdjustmentFrame&, ResampleLayout layout,
                  void* pixels, std::size_t rowBytes, int width, int height) {
  // The adjustment's settings and the frame are ignored on purpose: the result depends on the
  // input pixels alone, so the expected colour is simply 255 minus each channel.
  invertPixelRegion(layout, pixels, rowBytes, width, height);
}

AdjustmentApplier invertingLens(AdjustmentKind kind) {
  // A null applier for the other kinds leaves the lens effects layer as the one this lookup can
  // render.
  return kind == AdjustmentKind::lensEffects ? invertPixels : nullptr;
}

/// Holds renders on their worker until the test lets them go on.
class RenderGate {
public:
  // Renders that call pass() from now on wait. One that has already gone through is not called
  // back, so a test closes the gate before it makes its request.
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    // Wakes every waiting render. The lock has been released by then, so a woken thread can take
    // it straight away.
    opened_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    // The condition is checked before sleeping and after each wake-up. An open() that came before
    // the wait is therefore not missed, and a spurious wake-up lets nothing through.
    opened_.wait(lock, [this] { return open_; });
  }

private:
  std::mutex mutex_;
  std::condition_variable opened_;
  // Starts open, so a test that uses slowInvert without closing the gate is not held up.
  bool open_ = true;
};

// slowInvert is a plain function without captures, so the gate it waits on has to live at
// namespace scope. It is shared by the tests here, and one that closes it must open it again
// before it ends.
RenderGate slowRenders;

/// Inverts once `slowRenders` lets it.
void slowInvert(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                ResampleLayout layout, void* pixels, std::size_t rowBytes, int width, int height) {
  // Waits before touching any pixel, on the thread that runs the render, which leaves the test's
  // thread free to edit the document meanwhile.
  slowRenders.pass();
  invertPixels(adjustment, frame, layout, pixels, rowBytes, width, height);
}

/// A picture under a lens effects layer, with exact renders of it.
struct ExactFixture {
  // The layers are 0 for the uniform picture and 1 for the lens effects. On a uniform colour the
  // live effect, which shifts and blurs, changes nothing, so an inverted colour can only come from
  // an exact render.
  ExactFixture() {
    document = documentOf(8, 6,
                          {filledLayer("bottom", qRgba(200, 100, 0, 255), 0, 0, 8, 6),
                           adjustmentLayer("lens", AdjustmentKind::lensEffects, 8, 6)});
    // The source captures `this` and returns a copy of the document as it is when asked, so later
    // edits of `document` are seen. The fixture must stay where it was built, since a copy would
    // still refer to the first one.
    exact.setDocumentSource([this] { return document; });
    exact.setApplierLookup(invertingLens);
  }
  void request() { exact.request(document, CompositeSignature::of(document, 1, {}, nullptr)); }
  QImage shown() {
    // A new cache for each call keeps a composite from an earlier call out of the result. What
    // differs between two calls is then the document or the exact renders.
    AdjustmentCache cache;
    CanvasCaches caches = cachesOf(cache, document);
    caches.exact = exact.current();
    return drawViewRegion(document, QRect(0, 0, 8, 6), 1, {}, nullptr, &caches);
  }
  // Declared before `exact` so that it is destroyed after it: the source set in the constructor
  // reads this member for as long as `exact` can ask for it.
  CanvasDocument document;
  ExactAdjustments exact;
};

} // namespace

// Follows one render through its life: requested, waiting for the delay, kept, served, and
// outdated after an edit. The counters separate a render that was started from one whose result
// was kept.
TEST(CanvasCachesTest, AnExactRenderReplacesTheLiveOneOnceThePictureSettles) {
  ExactFixture f;
  f.request();
  EXPECT_TRUE(f.exact.current().isEmpty()) << "nothing before the settle delay";
  EXPECT_EQ(f.shown().pixel(3, 3), qRgba(200, 100, 0, 255)) << "the live preview";
  ASSERT_TRUE(waitUntil([&] { return f.exact.keptCount() == 1; }));
  // The picture's (200, 100, 0) inverted is (55, 155, 255), which the live preview cannot produce.
  EXPECT_EQ(f.shown().pixel(3, 3), qRgba(55, 155, 255, 255)) << "the exact render";
  // An unchanged picture is not rendered again.
  f.request();
  // Waits for twice the delay, long enough for a wrongly scheduled second render to show up in the
  // started count.
  pause(ExactAdjustments::settleDelay * 2);
  EXPECT_EQ(f.exact.startedCount(), 1);
  // A change beneath makes the render stale at once.
  f.document.layers.edit(0).opacity = 0.5;
  f.request();
  // Checked without running events in between, so the outdated picture must be gone by the time
  // request() returns and cannot flash up in the next frame.
  EXPECT_TRUE(f.exact.current().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return f.exact.keptCount() == 2; }));
  EXPECT_EQ(f.exact.current().size(), 1);
}

// The second request comes before events have run, so the first has not started yet and must be
// replaced by the second, not queued in front of it.
TEST(CanvasCachesTest, TwoChangesWithinTheSettleDelayRenderOnceForTheSecond) {
  ExactFixture f;
  f.request();
  f.document.layers.edit(1).adjustment->blurRadius = 4;
  f.request();
  ASSERT_TRUE(waitUntil([&] { return f.exact.keptCount() == 1; }));
  // Without this wait the count could be read before a superfluous second render had a chance to
  // start.
  pause(ExactAdjustments::settleDelay * 2);
  EXPECT_EQ(f.exact.startedCount(), 1);
  EXPECT_EQ(f.exact.current().size(), 1);
}

TEST(CanvasCachesTest, AnExactRenderOfAPictureChangedMeanwhileIsDropped) {
  ExactFixture f;
  // The renders wait until the picture has changed, and go on before the
  // fixture waits for its worker, whatever fails.
  slowRenders.close();
  // Locals are destroyed in reverse order, so this guard, declared after the fixture, opens the
  // gate first. In the other order a failed ASSERT would leave the fixture waiting for a render
  // that is itself waiting at the gate.
  struct Reopen {
    ~Reopen() { slowRenders.open(); }
  } reopen;
  f.exact.setApplierLookup([](AdjustmentKind kind) -> AdjustmentApplier {
    return kind == AdjustmentKind::lensEffects ? slowInvert : nullptr;
  });
  f.request();
  // The first render must really be under way with the old picture before the edit. Otherwise the
  // two requests would merge during the delay and nothing would be dropped.
  ASSERT_TRUE(waitUntil([&] { return f.exact.startedCount() == 1; }));
  f.document.layers.edit(0).asset = filledAsset(8, 6, qRgba(0, 0, 0, 255));
  f.request();
  slowRenders.open();
  // Two renders start but one is kept. The first finishes with a picture that no longer matches
  // the latest request, so its result must not count, even for a moment.
  ASSERT_TRUE(waitUntil([&] { return f.exact.keptCount() == 1; }));
  EXPECT_EQ(f.exact.startedCount(), 2);
  // The second picture is black, so its inversion is white; the first would have given (55, 155,
  // 255).
  EXPECT_EQ(f.shown().pixel(3, 3), qRgba(255, 255, 255, 255)) << "the second picture, inverted";
}

TEST(CanvasCachesTest, NoExactRenderIsAskedForInTheseCases) {
  struct Case {
    const char* name;
    std::function<void(CanvasDocument&)> apply;
  } cases[] = {
      {"floating-point pixels",
       [](CanvasDocument& d) {
         QImage deep(8, 6, QImage::Format_RGBA32FPx4_Premultiplied);
         deep.fill(Qt::red);
         d.layers.edit(0).asset->deep = PixelImage(deep);
       }},
      {"clipped to another layer",
       [](CanvasDocument& d) { d.layers.edit(1).maskSourceID = idOf("bottom"); }},
      {"another kind",
       [](CanvasDocument& d) {
         d.layers.edit(1).adjustment = adjustmentOf(AdjustmentKind::exposure);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExactFixture f;
    c.apply(f.document);
    f.request();
    // The key is read right after the request, with no wait, so the check concerns whether a
    // render was asked for and not whether one has finished.
    EXPECT_TRUE(f.exact.latestKey(idOf("lens")).isEmpty());
  }
}

// Repeats the reuse checks through a real view and session, where the canvas takes the signatures
// itself. Store and hit counts are compared with a baseline because the number of tiles in the
// view is not fixed here.
TEST(CanvasCachesTest, TheCanvasKeepsTheCompositeBeneathAnAdjustmentLayer) {
  EditorSession session;
  session.setDocument(adjustedDocument());
  ShownCanvas shown(session);
  session.viewport().setZoom(4);
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  QImage frame = shown.frame();
  // At zoom 4 a document pixel covers 4 × 4 device pixels, so offset 8 × 4 + 1 = 33 lies inside
  // document pixel (8, 8). The small layer ends at device offset 12 and does not reach it.
  EXPECT_NEAR(qBlue(frame.pixel(origin + QPoint(8 * 4 + 1, 8 * 4 + 1))), 90, 2);
  const AdjustmentCache& cache = shown.view.adjustmentCache();
  // `cache` refers to the view's own cache, so its counters move with later frames; this value has
  // to be copied now to serve as the baseline.
  const int stores = cache.storeCount();
  EXPECT_GE(stores, 1);

  CanvasDocument changed = *session.document();
  changed.layers.edit(2).asset = filledAsset(3, 3, green);
  session.setDocument(changed);
  frame = shown.frame();
  // Offset (5, 5) at zoom 4 is document pixel (1, 1), inside the 3 × 3 layer whose colour was just
  // changed.
  EXPECT_EQ(frame.pixel(origin + QPoint(5, 5)), green);
  EXPECT_EQ(cache.storeCount(), stores) << "nothing beneath the adjustment was drawn again";
  EXPECT_GE(cache.hitCount(), 1);

  // The new picture keeps blue at 64, so the adjusted value is again about 90. The store count,
  // not the colour, is what shows that the composite was made anew.
  changed.layers.edit(0).asset = filledAsset(16, 12, qRgba(0, 0, 64, 255));
  session.setDocument(changed);
  frame = shown.frame();
  EXPECT_GT(cache.storeCount(), stores);
  EXPECT_NEAR(qBlue(frame.pixel(origin + QPoint(8 * 4 + 1, 8 * 4 + 1))), 90, 2);

  // A hidden adjustment layer loses its kept composite.
  changed.layers.edit(1).isVisible = false;
  session.setDocument(changed);
  shown.frame();
  EXPECT_EQ(cache.entryCount(), 0);
}

// The picture cache holds layers already scaled to the zoom. Opacity and blend mode apply when
// these are combined, so changing them needs no new scaling, while new pixels need it for their
// own layer alone.
TEST(CanvasCachesTest, ARedrawBlendsTheKeptLayerPicturesAndAnEditResamplesOnlyItsLayer) {
  constexpr int w = 300, h = 200;
  const auto picture = [&](const char* name, int seed) {
    ImageLayer layer = pixelLayer(name, std::nullopt, 0, 0, w, h);
    layer.asset = assetOf(w, h, [seed](int x, int y) {
      return qRgba((x * 7 + seed * 40) % 256, (y * 5 + seed * 90) % 256, (x + y + seed) % 256, 255);
    });
    return layer;
  };
  ImageLayer middle = picture("middle", 1);
  middle.opacity = 0.7;
  ImageLayer top = picture("top", 2);
  top.opacity = 0.5;
  top.blendMode = LayerBlendMode::multiply;
  CanvasDocument document = documentOf(
      w, h,
      {picture("bottom", 0), adjustmentLayer("levels", AdjustmentKind::levels, w, h), middle, top});
  EditorSession session;
  session.setDocument(document);
  ShownCanvas shown(session);
  // At 0.37 the layers have to be scaled down, so drawing them fills the picture cache: at least
  // three stores for the three pixel layers, since the adjustment has no picture of its own.
  session.viewport().setZoom(0.37);
  shown.frame();
  const ScaledPictureCache& pictures = shown.view.pictureCache();
  const int stores = pictures.storeCount();
  const int hits = pictures.hitCount();
  EXPECT_GE(stores, 3);

  // What a view showing `document` from scratch shows.
  const auto fresh = [](const CanvasDocument& shownDocument) {
    // A session and view of its own, so nothing kept by `shown` can make both sides of a
    // comparison wrong in the same way.
    EditorSession other;
    other.setDocument(shownDocument);
    ShownCanvas view(other);
    other.viewport().setZoom(0.37);
    return view.frame();
  };
  // The opacity of a layer above the adjustment and of one beneath it: the
  // layers drawn again are blended from their kept pictures.
  for (const int changed : {3, 0}) {
    SCOPED_TRACE(changed);
    document.layers.edit(changed).opacity = 0.4;
    session.setDocument(document);
    EXPECT_EQ(shown.frame(), fresh(document));
    EXPECT_EQ(pictures.storeCount(), stores) << "no layer was resampled";
  }
  // Changing the top layer blends at least the two layers above the adjustment from kept pictures.
  // Changing the bottom one blends all three, which gives the 2 + 3.
  EXPECT_GE(pictures.hitCount(), hits + 2 + 3);

  // New pixels in one layer: that layer alone is resampled.
  document.layers.edit(2).asset = picture("middle", 5).asset;
  session.setDocument(document);
  EXPECT_EQ(shown.frame(), fresh(document));
  // One store more than before, although three layers are visible: the other two still use their
  // kept pictures.
  EXPECT_EQ(pictures.storeCount(), stores + 1);
}

// Each expected colour is computed by sending the unproofed pixel through the same lookup cube by
// itself, so the test checks which cube the view picks and where it applies it.
TEST(CanvasCachesTest, SoftProofAndGamutWarningChangeThePageAndNothingElse) {
  const std::optional<CMYKProfile> profile =
      CMYKProfile::fromICC(CMYKProfile::genericName, defaultCMYKProfile());
  // Without a usable profile there is nothing to compare with, so the test is skipped and not
  // failed.
  if (!profile)
    GTEST_SKIP() << "no system CMYK profile";
  const std::optional<CMYK::ProofLookups> lookups = CMYK::proofLookups(*profile);
  ASSERT_TRUE(lookups);
  EditorSession session;
  // Saturated green lies outside every print gamut; mid grey inside.
  session.setDocument(documentOf(40, 20,
                                 {filledLayer("green", green, 0, 0, 20, 20),
                                  filledLayer("grey", qRgba(128, 128, 128, 255), 20, 0, 20, 20)}));
  ShownCanvas shown(session);
  session.viewport().setZoom(1);
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  // Taken before a proof profile is set; every later comparison goes back to this frame.
  const QImage plain = shown.frame();
  const auto expected = [&](const QByteArray& cube, QRgb pixel) {
    // A picture of one pixel in the layout the cube function works on, so the result needs no
    // conversion before it is compared.
    QImage one(1, 1, QImage::Format_RGBA8888_Premultiplied);
    one.setPixel(0, 0, pixel);
    mapOverWhiteThroughCube(one.bits(), std::size_t(one.bytesPerLine()), 1, 1,
                            reinterpret_cast<const float*>(cube.constData()), CMYK::cubeDimension);
    return one.pixel(0, 0);
  };
  struct Case {
    const char* name;
    bool proof;
    bool warning;
    // A reference into `lookups`, which is declared earlier in this test and so outlives the
    // cases.
    const QByteArray& cube;
  } cases[] = {
      {"soft proof", true, false, lookups->proof},
      {"gamut warning", false, true, lookups->marked},
      {"both", true, true, lookups->warning},
  };
  session.viewport().setProofProfile(profile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.viewport().setProofsColors(c.proof);
    session.viewport().setShowsGamutWarning(c.warning);
    const QImage frame = shown.frame();
    // The page is 40 wide with green in columns 0 to 19 and grey from 20 on, so x = 5 reads the
    // green and x = 25 the grey.
    for (const QPoint at : {QPoint(5, 5), QPoint(25, 5)}) {
      const QRgb proofed = expected(c.cube, plain.pixel(origin + at));
      const QRgb got = frame.pixel(origin + at);
      EXPECT_NEAR(qRed(got), qRed(proofed), 1);
      EXPECT_NEAR(qGreen(got), qGreen(proofed), 1);
      EXPECT_NEAR(qBlue(got), qBlue(proofed), 1);
    }
    // Beyond the page the frame is as it was.
    EXPECT_EQ(frame.pixel(origin + QPoint(-20, -20)), plain.pixel(origin + QPoint(-20, -20)));
    // (60, 30) is past the page's 40 × 20 corner, and (-20, -20) is before its origin. A proof
    // applied to the whole view would change the backdrop at these points.
    EXPECT_EQ(frame.pixel(origin + QPoint(60, 30)), plain.pixel(origin + QPoint(60, 30)));
  }
  // The warning marks the green in mid grey.
  const QRgb marked = shown.frame().pixel(origin + QPoint(5, 5));
  EXPECT_NEAR(qGreen(marked), 128, 2);
  session.viewport().setProofsColors(false);
  session.viewport().setShowsGamutWarning(false);
  // An exact match with the first frame: switching both off must bring back the unproofed pixels
  // and leave nothing of the proof in kept tiles.
  EXPECT_EQ(shown.frame().pixel(origin + QPoint(5, 5)), plain.pixel(origin + QPoint(5, 5)));
}

namespace {

/// A base with an exposure layer and a pixel layer clipped to it, a Gaussian
/// blur over them and a small layer on top.
CanvasDocument clippedAndBlurredDocument() {
  // The edits in the test below address the layers by index: 0 base, 1 exposure, 2 member, 3 blur,
  // 4 top. Layers 1 and 2 are clipped to the base, so a change to them has to reach the composite
  // kept after the blur.
  ImageLayer base = pixelLayer("base", std::nullopt, 0, 0, 20, 14);
  base.asset = assetOf(20, 14, [](int x, int y) { return qRgba(x * 12, y * 16, 90, 255); });
  ImageLayer exposure =
      clippedTo(adjustmentLayer("exposure", AdjustmentKind::exposure, 20, 14), "base");
  ImageLayer member = clippedTo(filledLayer("member", blue, 3, 2, 8, 6), "base");
  ImageLayer blur = adjustmentLayer("blur", AdjustmentKind::gaussianBlur, 20, 14);
  blur.adjustment->blurRadius = 2;
  return documentOf(20, 14, {base, exposure, member, blur, filledLayer("top", green, 14, 8, 4, 4)});
}

} // namespace

// Fills the cache from the original, then draws an edited copy with that same cache. An entry
// wrongly taken as still valid shows up as a difference from the flattened copy.
TEST(CanvasCachesTest, KeptCompositesFollowEveryEditBeneathAndAboveClippedAndSpatialLayers) {
  struct Edit {
    const char* name;
    std::function<void(CanvasDocument&)> apply;
  } edits[] = {
      {"nothing", [](CanvasDocument&) {}},
      {"clipped member's opacity", [](CanvasDocument& d) { d.layers.edit(2).opacity = 0.4; }},
      {"clipped member hidden", [](CanvasDocument& d) { d.layers.edit(2).isVisible = false; }},
      {"clipped member's blend mode",
       [](CanvasDocument& d) { d.layers.edit(2).blendMode = LayerBlendMode::difference; }},
      {"clipped member's pixels",
       [](CanvasDocument& d) { d.layers.edit(2).asset = filledAsset(8, 6, red); }},
      {"clipped adjustment",
       [](CanvasDocument& d) {
         d.layers.edit(1).adjustment->exposureSettings = {-1, 0, 1};
       }},
      {"base pixels", [](CanvasDocument& d) { d.layers.edit(0).asset = filledAsset(20, 14, red); }},
      {"blur radius", [](CanvasDocument& d) { d.layers.edit(3).adjustment->blurRadius = 4; }},
      {"blur hidden", [](CanvasDocument& d) { d.layers.edit(3).isVisible = false; }},
      {"layer above", [](CanvasDocument& d) { d.layers.edit(4).asset = filledAsset(4, 4, red); }},
  };
  const CanvasDocument original = clippedAndBlurredDocument();
  const QRect whole(0, 0, 20, 14);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    AdjustmentCache cache;
    // Frames of the original, the whole view and a tile of it, fill the cache.
    CanvasCaches caches = cachesOf(cache, original);
    drawViewRegion(original, whole, 1, {}, nullptr, &caches);
    // The 9 × 7 part comes after the whole view, so the cache is also asked for a region smaller
    // than one it has just been given.
    drawViewRegion(original, QRect(2, 3, 9, 7), 1, {}, nullptr, &caches);
    EXPECT_GT(cache.storeCount(), 0) << "a document with a blur layer is cached too";
    CanvasDocument changed = original;
    edit.apply(changed);
    const QImage flat = flattened(changed);
    caches = cachesOf(cache, changed);
    // The first two regions repeat those used to fill the cache, where an outdated entry would fit
    // by position. The third, columns 12 to 19, was not drawn separately before and holds the
    // small top layer.
    for (const QRect part : {whole, QRect(2, 3, 9, 7), QRect(12, 0, 8, 14)}) {
      SCOPED_TRACE(part.x());
      EXPECT_EQ(drawViewRegion(changed, part, 1, {}, nullptr, &caches), flat.copy(part));
    }
  }
  // An unchanged picture starts from the kept composite after the blur.
  AdjustmentCache cache;
  const CanvasCaches caches = cachesOf(cache, original);
  drawViewRegion(original, whole, 1, {}, nullptr, &caches);
  const int hits = cache.hitCount();
  EXPECT_EQ(drawViewRegion(original, whole, 1, {}, nullptr, &caches), flattened(original));
  // One hit, not one for each adjustment: starting after the blur at index 3 makes it unnecessary
  // to look up the exposure beneath it.
  EXPECT_EQ(cache.hitCount(), hits + 1);
}

// An exact render is first completed and served, then an edit makes the layer unfit for one.
// Refusing new renders is not enough, since the one already kept would go on covering the changed
// picture.
TEST(CanvasCachesTest, ALayerThatCanNoLongerHaveAnExactRenderLosesTheOneShown) {
  struct Case {
    const char* name;
    std::function<void(CanvasDocument&)> apply;
  } cases[] = {
      {"half-float layer added beneath",
       [](CanvasDocument& d) {
         QImage deep(8, 6, QImage::Format_RGBA16FPx4_Premultiplied);
         deep.fill(Qt::red);
         ImageLayer layer = filledLayer("deep", red, 0, 0, 8, 6);
         layer.asset->deep = PixelImage(deep);
         // Inserted at index 1, the layer pushes the lens effects to index 2 and lies beneath
         // them, so its floating-point pixels become part of their input.
         d.layers.insert(1, layer);
       }},
      {"newly clipped", [](CanvasDocument& d) { d.layers.edit(1).maskSourceID = idOf("bottom"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExactFixture f;
    f.exact.setSettleDelayForTesting(0);
    f.request();
    ASSERT_TRUE(waitUntil([&] { return f.exact.keptCount() == 1; }));
    ASSERT_EQ(f.exact.current().size(), 1);
    c.apply(f.document);
    f.request();
    EXPECT_TRUE(f.exact.current().isEmpty()) << "the old picture is no longer served";
    EXPECT_TRUE(f.exact.latestKey(idOf("lens")).isEmpty());
    // Drawn without caches, this is the live result that the fixture's frame must equal now that
    // no exact render is left.
    const QImage live = drawViewRegion(f.document, QRect(0, 0, 8, 6), 1);
    EXPECT_EQ(f.shown(), live);
  }
}

// The gate keeps the first render running for as long as the test needs, which makes the otherwise
// brief overlap of a running render and newer requests repeatable.
TEST(CanvasCachesTest, OneExactRenderRunsForAKeyAndANewerKeyWaitsForIt) {
  ExactFixture f;
  f.exact.setSettleDelayForTesting(0);
  f.exact.setApplierLookup([](AdjustmentKind kind) -> AdjustmentApplier {
    return kind == AdjustmentKind::lensEffects ? slowInvert : nullptr;
  });
  int started = 0;
  QObject::connect(&f.exact, &ExactAdjustments::started, [&] { ++started; });
  slowRenders.close();
  // Declared after the fixture so that it opens the gate before the fixture is destroyed, even
  // when an ASSERT leaves the test early.
  struct Reopen {
    ~Reopen() { slowRenders.open(); }
  } reopen;
  f.request();
  ASSERT_TRUE(waitUntil([&] { return started == 1; }));
  // Pans and hovers while it runs ask for the same key again and again.
  for (int step = 0; step < 20; ++step) {
    // The document is unchanged, so each request carries the key that is already being rendered.
    // With a delay of 0, a request that ignored this would start another render as soon as events
    // run.
    f.request();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(f.exact.startedCount(), 1);
  // Two changes meanwhile: only the newer waits, and only for the running one.
  f.document.layers.edit(0).asset = filledAsset(8, 6, green);
  f.request();
  QCoreApplication::processEvents();
  f.document.layers.edit(0).asset = filledAsset(8, 6, qRgba(0, 0, 0, 255));
  f.request();
  QCoreApplication::processEvents();
  // Still one: both newer pictures have been requested, but nothing starts alongside the render
  // held at the gate.
  EXPECT_EQ(f.exact.startedCount(), 1);
  slowRenders.open();
  ASSERT_TRUE(waitUntil([&] { return f.exact.keptCount() == 1; }));
  QCoreApplication::processEvents();
  // Three keys were requested and two rendered. The green picture was replaced while it waited,
  // and the first result is dropped on arrival because its key is outdated, so one render is kept.
  EXPECT_EQ(started, 2) << "the first key, then the newest";
  EXPECT_EQ(f.shown().pixel(3, 3), qRgba(255, 255, 255, 255)) << "the newest picture, inverted";
}

// Overrides shown on the canvas but not stored in the document must reach the exact render too, or
// the picture would jump back to the stored state when the render replaces the live preview.
TEST(CanvasCachesTest, ExactRendersFlattenWhatTheCanvasShows) {
  struct Case {
    const char* name;
    CompositeDisplay display;
  } cases[] = {
      {"another GIF frame", {}},
      {"a hovered blend mode", {}},
  };
  // The first case swaps in an opaque (0, 40, 120), which hides the layer beneath it, so its
  // inverted render is (255, 215, 135).
  cases[0].display.images.insert(idOf("bottom"), filledAsset(8, 6, qRgba(0, 40, 120, 255)));
  cases[1].display.blendModes.insert(idOf("bottom"), LayerBlendMode::difference);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExactFixture f;
    f.exact.setSettleDelayForTesting(0);
    // A second layer beneath, so that a blend mode shows.
    f.document.layers.prepend(filledLayer("under", qRgba(60, 200, 30, 255), 0, 0, 8, 6));
    // The signature and the request get the same display. If they differed, the key would describe
    // a picture other than the one rendered.
    f.exact.request(f.document, CompositeSignature::of(f.document, 1, c.display, nullptr),
                    c.display);
    ASSERT_TRUE(waitUntil([&] { return f.exact.keptCount() == 1; }));
    CanvasDocument beneath = f.document;
    // Removes the lens effects layer, the last in the list, which leaves just what lies beneath
    // it. That is flattened with the display and then inverted by hand to give the expected
    // render.
    beneath.layers.removeLast();
    QImage expected(8, 6, QImage::Format_RGBA8888_Premultiplied);
    expected.fill(Qt::transparent);
    DrawingContext context(expected);
    renderDocumentComposite(beneath, context, c.display);
    invertPixelRegion(ResampleLayout::rgba8, expected.bits(), std::size_t(expected.bytesPerLine()),
                      8, 6);
    EXPECT_EQ(f.exact.current().value(idOf("lens")).image(), expected);
  }
}

// The given render is blue while the picture beneath is orange, so the colour shows which one was
// drawn, and the size of the cache shows how much was composited.
TEST(CanvasCachesTest, AnExactRenderIsDrawnAloneWithoutTheWholeDocumentBeneath) {
  const CanvasDocument document =
      documentOf(240, 160,
                 {filledLayer("bottom", qRgba(200, 100, 0, 255), 0, 0, 240, 160),
                  adjustmentLayer("lens", AdjustmentKind::lensEffects, 240, 160)});
  QImage render(240, 160, QImage::Format_RGBA8888_Premultiplied);
  render.fill(QColor(0, 0, 255));
  AdjustmentCache cache;
  CanvasCaches caches = cachesOf(cache, document);
  caches.exact.insert(idOf("lens"), PixelImage(render));
  const QRect tile(32, 32, 64, 64);
  const QImage shown = drawViewRegion(document, tile, 1, {}, nullptr, &caches);
  // Pixel (10, 10) of the tile is (42, 42) in the document, well inside both the page and the
  // render.
  EXPECT_EQ(shown.pixel(10, 10), blue);
  // Only the tile was composited: the composite kept after the layer is its size.
  EXPECT_EQ(cache.entryCount(), 1);
  // 64 × 64 pixels of 4 bytes make 16,384 bytes; the whole 240 × 160 document would have taken
  // 153,600.
  EXPECT_EQ(cache.cachedBytes(), 64 * 64 * 4);
}

// Painting has to return quickly, so tiles come from worker threads and a paint shows what is
// ready. The test looks at the view once before the uncovered tiles can be in place and once after
// they are.
TEST(CanvasCachesTest, TilesAreCompositedOnThePoolNeverWhilePainting) {
  EditorSession session;
  session.setDocument(documentOf(2400, 1600, {filledLayer("red", red, 0, 0, 2400, 1600)}));
  ShownCanvas shown(session, {300, 200});
  session.viewport().setZoom(1);
  const QImage before = shown.frame();
  const QPoint middle(150, 100);
  ASSERT_EQ(before.pixel(middle), red);
  // The number of tiles before the pan, compared at the end to show that the uncovered ones were
  // made and kept.
  const qsizetype held = shown.view.cachedTileCount();
  // A pan of 700 rows, more than two tiles and more than any view size the
  // canvas had, uncovers tiles: until the pool has made them the page shows bare.
  CanvasViewport moved = session.viewport().viewport();
  moved.pan += QSizeF(0, -700);
  moved.followsFit = false;
  session.viewport().setViewport(moved);
  EXPECT_FALSE(shown.view.isPictureReady());
  // grab() paints the widget at once without waiting for the pool, whereas frame() below returns
  // the completed picture. Red at this point would mean that the paint itself had composited the
  // tile.
  const QImage painted = shown.view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_NE(painted.pixel(middle), red) << "composited inside the paint event";
  EXPECT_EQ(shown.frame().pixel(middle), red);
  EXPECT_GT(shown.view.cachedTileCount(), held) << "the uncovered tiles were made";
}

// A failure must be reported and not pass for an empty picture: by a null image, by a false
// return, and by a flag on the view. The flag must also clear once drawing works again.
TEST(CanvasCachesTest, APartWhoseLayersCannotBeDrawnSaysSo) {
  struct FailingKernels {
    // The failure switch is global, so it is turned off in a destructor. An assertion that leaves
    // the scope early then cannot make later tests fail.
    FailingKernels() { failAdjustmentsForTesting(true); }
    ~FailingKernels() { failAdjustmentsForTesting(false); }
  };
  {
    const FailingKernels failing;
    EXPECT_TRUE(drawViewRegion(adjustedDocument(), QRect(0, 0, 16, 12), 1).isNull());
    QImage target(16, 12, QImage::Format_RGBA8888_Premultiplied);
    DrawingContext context(target);
    EXPECT_FALSE(renderDocumentComposite(adjustedDocument(), context));
  }
  EditorSession session;
  ShownCanvas shown(session);
  {
    const FailingKernels failing;
    session.setDocument(adjustedDocument());
    shown.frame();
    EXPECT_TRUE(shown.view.hasDrawFailure());
  }
  CanvasDocument changed = *session.document();
  // An edit beneath the adjustment makes the view composite again, this time with working kernels,
  // and that successful draw has to clear the flag.
  changed.layers.edit(0).opacity = 0.9;
  session.setDocument(changed);
  shown.frame();
  EXPECT_FALSE(shown.view.hasDrawFailure());
}
