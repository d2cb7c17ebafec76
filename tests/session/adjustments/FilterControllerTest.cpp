// Starting a filter, its preview on the worker pool, applying and cancelling it, and Last Filter.
#include "session/adjustments/FilterController.h"

#include "model/pixels/DeepImage.h"
#include "render/filters/SceneAnalysis.h"
#include "session/LayerSessionFixture.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/BusyStateController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"
#include "session/paint/PaintController.h"
#include "support/EventLoopWait.h"
#include "support/PixelTestImages.h"
#include "vision/SubjectRemovalFailure.h"

#include <QPainter>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A renderer that holds every render until the test lets it go.
struct RenderGate {
  // One permit lets one render through, so a test decides exactly how many may finish.
  QSemaphore open;
  // Renders run on worker threads while the test reads the count from its own, hence the atomic.
  std::atomic<int> calls{0};
};

struct FilterSession : LayerSession {
  // The gate is shared with the renderer, so a worker still waiting on it keeps it alive after the
  // session is gone.
  std::shared_ptr<RenderGate> gate = std::make_shared<RenderGate>();
  int beeps = 0;

  /// "Photo" of 20 × 20 at (10, 10) in a 100 × 80 document.
  explicit FilterSession(std::optional<ImportedImage> asset = std::nullopt)
      : LayerSession({pixelLayer("Photo", std::nullopt, 10, 10, 20, 20)}, 100, 80) {
    if (asset) {
      std::optional<CanvasDocument> document = session.document();
      document->layers.edit(0).asset = asset;
      session.setDocument(std::move(document));
    }
    select({"Photo"});
    // Refusals are counted instead of sounded, which lets tests tell a refused action from one
    // that is silently ignored.
    filters().beep = [this] { ++beeps; };
  }
  // Lets through any render a test left waiting. Without the permits a worker would block on the
  // semaphore for good. This runs before the session itself is torn down.
  ~FilterSession() { gate->open.release(1000); }

  FilterController& filters() { return session.filters(); }
  AdjustmentEditController& adjustments() { return session.adjustmentEdits(); }
  const std::shared_ptr<FilterEdit>& edit() { return adjustments().filterEdit(); }

  /// Renders wait at the gate from now on.
  void holdRenders() {
    // The lambda captures the shared pointer and not the fixture, as it may still be running on a
    // worker when the fixture is destroyed.
    filters().renderer = [gate = gate](const FilterJob& job) {
      // Counted before the wait, so a count of 1 means that a render has started and is held, not
      // that it has finished.
      ++gate->calls;
      gate->open.acquire();
      return renderFilterJob(job);
    };
  }
  // Waits for at least n renders. Tests that need an exact number compare the count again
  // afterwards.
  void waitForCalls(int n) {
    ASSERT_TRUE(waitUntil([&] { return gate->calls.load() >= n; }));
  }
  void waitIdle() {
    // A closed edit counts as idle. Pending is checked as well as preparing, because a change made
    // during a render is rendered after it.
    ASSERT_TRUE(waitUntil([&] { return !edit() || (!edit()->preparing && !edit()->pending); }));
  }
  void waitClosed() {
    ASSERT_TRUE(waitUntil([&] { return !edit(); }));
  }
};

FilterSettings withRadius(FilterSettings settings, double radius) {
  settings.radius = radius;
  return settings;
}

} // namespace

TEST(FilterControllerTest, TenChangesDuringARenderMakeTwoRendersTheLastOneShown) {
  FilterSession f;
  f.holdRenders();
  f.filters().beginFilter(FilterKind::gaussianBlur);
  ASSERT_TRUE(f.edit());
  // The first render has to be held at the gate before the changes begin. Otherwise it could pick
  // up one of the new radii and the count of two would prove nothing.
  f.waitForCalls(1);
  for (int i = 1; i <= 10; ++i)
    f.filters().refreshFilterPreview(withRadius(f.edit()->settings, i), true);
  // One permit is for the render already waiting and one for the follow-up. Radii 1 to 9 are
  // overwritten while pending, so the second render sees 10.
  f.gate->open.release(2);
  f.waitForCalls(2);
  f.waitIdle();
  EXPECT_EQ(f.gate->calls.load(), 2);
  ASSERT_TRUE(f.edit()->preparedPreview);
  ASSERT_TRUE(f.edit()->preparedSettings);
  EXPECT_EQ(f.edit()->preparedSettings->radius, 10);
  // The preview is kept with the transform it was rendered for, which has to be the grown one or
  // the blurred picture would be drawn at the wrong size.
  EXPECT_EQ(f.edit()->preparedTransform, f.edit()->grownTransform);
}

// Opening a filter announces the edit once its first preview is under way,
// so that a dialog shows it is working from the start, and again when the
// preview is there.
TEST(FilterControllerTest, OpeningAnnouncesTheFirstPreviewUnderWay) {
  for (const FilterKind kind : {FilterKind::removeBackground, FilterKind::sharpen}) {
    SCOPED_TRACE(title(kind).toStdString());
    FilterSession f;
    f.holdRenders();
    QList<bool> preparing;
    // Connected before the filter opens, because the announcement under test comes while it is
    // opening.
    QObject::connect(&f.adjustments(), &AdjustmentEditController::filterEditChanged, [&] {
      // The signal is also sent for a closed edit, where there is no state to record.
      if (f.edit())
        preparing.append(f.edit()->preparing);
    });
    f.filters().beginFilter(kind);
    ASSERT_TRUE(f.edit());
    EXPECT_TRUE(preparing.contains(true)) << "the start of the first preview";
    f.gate->open.release(1);
    f.waitIdle();
    ASSERT_FALSE(preparing.isEmpty());
    // The last announcement has to report the finished state, or a dialog that listens to the
    // signal would go on showing that it is working.
    EXPECT_FALSE(preparing.back()) << "its end";
  }
}

TEST(FilterControllerTest, PreviewTurnedOffMidRenderShowsNothingWhenItEnds) {
  FilterSession f;
  f.holdRenders();
  f.filters().beginFilter(FilterKind::sharpen);
  f.waitForCalls(1);
  // The render cannot be called back once it has started, so its result still arrives and must be
  // dropped on arrival.
  f.filters().refreshFilterPreview(f.edit()->settings, false);
  f.gate->open.release(1);
  f.waitIdle();
  EXPECT_FALSE(f.edit()->preparing);
  EXPECT_FALSE(f.edit()->preparedPreview);
  // Switching the preview off must not queue a further render either.
  EXPECT_EQ(f.gate->calls.load(), 1);
}

// The dialog redraws on the announcement: a write that leaves the stored
// values as they were (the same settings, or ones clamped to what is stored)
// announces nothing.
TEST(FilterControllerTest, ARefreshAnnouncesTheEditOnlyWhenItsValuesChange) {
  FilterSession f;
  f.filters().beginFilter(FilterKind::bloomGlow);
  ASSERT_TRUE(f.edit());
  // The end of the first preview is announced too, so it has to be over before the counting
  // starts.
  f.waitIdle();
  int announced = 0;
  QObject::connect(&f.adjustments(), &AdjustmentEditController::filterEditChanged,
                   [&] { ++announced; });
  struct Case {
    const char* name;
    double amount;
    bool preview;
    int announcements;
  };
  // The cases build on one another in this order. The first stores 100, the second repeats it, the
  // third sends 180, which is clamped to the 100 already stored, and the last changes just the
  // preview flag.
  for (const Case& c :
       {Case{"a new amount", 100, true, 1}, Case{"the same again", 100, true, 0},
        Case{"clamped to what is stored", 180, true, 0}, Case{"the preview off", 100, false, 1}}) {
    SCOPED_TRACE(c.name);
    announced = 0;
    FilterSettings settings = f.edit()->settings;
    settings.bloomAmount = c.amount;
    f.filters().refreshFilterPreview(settings, c.preview);
    // Checked before the wait, so the count holds what the refresh itself announced and not the
    // end of the render it started.
    EXPECT_EQ(announced, c.announcements);
    EXPECT_EQ(f.edit()->settings.bloomAmount, 100);
    EXPECT_EQ(f.edit()->preview, c.preview);
    f.waitIdle();
  }
}

// The points the canvas places: the progressive blur's line and the radial
// RGB split's centre, each only on its own open kind, with finite points,
// and not while the edit commits.
TEST(FilterControllerTest, CanvasPointsMoveOnlyOnTheirOwnFilter) {
  const QPointF a(12, 14);
  const QPointF b(25.5, 40);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    FilterKind kind;
    bool radial;
    // Each case pairs the call with the change it should make to the settings. An empty change
    // means that the call has to be ignored.
    std::function<void(FilterController&)> act;
    std::function<void(FilterSettings&)> change;
  };
  const Case cases[] = {
      {"the line", FilterKind::progressiveBlur, false,
       [&](FilterController& c) { c.setProgressiveBlurHandles(a, b); },
       [&](FilterSettings& s) {
         s.progressiveStart = a;
         s.progressiveEnd = b;
       }},
      {"a line to nowhere", FilterKind::progressiveBlur, false,
       [&](FilterController& c) { c.setProgressiveBlurHandles(a, QPointF(nan, 3)); },
       [](FilterSettings&) {}},
      {"a line on another filter", FilterKind::rgbSplit, true,
       [&](FilterController& c) { c.setProgressiveBlurHandles(a, b); }, [](FilterSettings&) {}},
      {"the radial centre", FilterKind::rgbSplit, true,
       [&](FilterController& c) { c.moveRGBSplitCenter(b); },
       [&](FilterSettings& s) { s.rgbSplitCenter = b; }},
      {"the linear split keeps its centre", FilterKind::rgbSplit, false,
       [&](FilterController& c) { c.moveRGBSplitCenter(b); }, [](FilterSettings&) {}},
      {"a centre that is not finite", FilterKind::rgbSplit, true,
       [&](FilterController& c) { c.moveRGBSplitCenter(QPointF(1, nan)); }, [](FilterSettings&) {}},
      {"a centre on another filter", FilterKind::progressiveBlur, false,
       [&](FilterController& c) { c.moveRGBSplitCenter(b); }, [](FilterSettings&) {}},
      {"the volumetric light", FilterKind::volumetricLight, false,
       [&](FilterController& c) { c.moveVolumetricLight(b); },
       [&](FilterSettings& s) { s.volumetric.center = b; }},
      {"a light that is not finite", FilterKind::volumetricLight, false,
       [&](FilterController& c) { c.moveVolumetricLight(QPointF(nan, nan)); },
       [](FilterSettings&) {}},
      {"a light on another filter", FilterKind::rgbSplit, true,
       [&](FilterController& c) { c.moveVolumetricLight(b); }, [](FilterSettings&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterSession f;
    FilterSettings start;
    start.rgbSplitRadial = c.radial;
    // The radial choice is stored before the filter opens, because the edit takes its starting
    // settings from the controller.
    f.adjustments().setFilterSettings(start);
    f.filters().beginFilter(c.kind);
    ASSERT_TRUE(f.edit());
    f.waitIdle();
    // With the preview off, moving a point must not switch it back on, which the last check of the
    // loop looks at.
    f.filters().refreshFilterPreview(f.edit()->settings, false);
    // Taken after the filter has opened, as opening may itself place a line or a centre. The whole
    // settings are compared, so a change to any other field fails as well.
    FilterSettings expected = f.edit()->settings;
    c.change(expected);
    c.act(f.filters());
    EXPECT_EQ(f.edit()->settings, expected);
    EXPECT_FALSE(f.edit()->preview) << "the Preview flag stays";
  }
  // An edit being applied takes no point.
  FilterSession f;
  f.holdRenders();
  f.filters().beginFilter(FilterKind::progressiveBlur);
  ASSERT_TRUE(f.edit());
  f.gate->open.release(1);
  f.waitIdle();
  // Places a known line before the commit. With the preview on this also starts a render, which
  // stays at the gate.
  f.filters().setProgressiveBlurHandles(a, b);
  const FilterSettings before = f.edit()->settings;
  f.filters().commitFilterEdit();
  ASSERT_TRUE(f.edit() && f.edit()->committing);
  // The swapped ends would be accepted on an open edit. Here they must be ignored, as the apply is
  // already rendering with the earlier line.
  f.filters().setProgressiveBlurHandles(b, a);
  EXPECT_EQ(f.edit()->settings, before);
  // More permits than needed, so that both the leftover preview and the apply get through.
  f.gate->open.release(10);
  f.waitClosed();
}

TEST(FilterControllerTest, AResultFromAnOlderPreviewSourceIsShownButMatchesNoSettings) {
  FilterSession f;
  f.holdRenders();
  f.filters().beginFilter(FilterKind::bloomGlow);
  f.waitForCalls(1);
  const std::uint64_t version = f.edit()->previewSourceVersion;
  FilterSettings wider = f.edit()->settings;
  wider.bloomRadius = 60; // grows the canvas: a new preview source
  f.filters().refreshFilterPreview(wider, true);
  // A wider radius needs more margin around the layer, so the source picture is rebuilt and its
  // version goes up by one while the first render still works on the old one.
  EXPECT_EQ(f.edit()->previewSourceVersion, version + 1);
  // Just the first render is let through. The second stays at the gate, which keeps the state in
  // between still while it is checked.
  f.gate->open.release(1);
  f.waitForCalls(2);
  ASSERT_TRUE(waitUntil([&] { return f.edit()->preparedPreview.has_value(); }));
  // The old result is shown so that the user sees something, but no settings are recorded for it,
  // so it cannot be taken for the preview of the current ones.
  EXPECT_FALSE(f.edit()->preparedSettings);
  f.gate->open.release(1);
  f.waitIdle();
  ASSERT_TRUE(f.edit()->preparedSettings);
  EXPECT_EQ(f.edit()->preparedSettings->bloomRadius, 60);
}

TEST(FilterControllerTest, ApplyWritesOneStepNamedAfterTheFilterAndGrowsTheLayerToItsBlur) {
  FilterSession f;
  FilterSettings settings;
  // A small radius keeps the growth within the bounds checked below: for 2, at most 8 pixels on
  // each side and one for rounding, so less than 20 + 16 + 1 = 37.
  settings.radius = 2;
  f.adjustments().setFilterSettings(settings);
  f.filters().beginFilter(FilterKind::gaussianBlur);
  f.waitIdle();
  f.filters().commitFilterEdit();
  // The project has to be busy as soon as the commit returns, before the worker has finished.
  EXPECT_TRUE(f.session.busyState().isProjectBusy());
  f.waitClosed();
  EXPECT_FALSE(f.session.busyState().isProjectBusy());
  EXPECT_EQ(f.undoNames(), "Gaussian Blur");
  EXPECT_EQ(f.adjustments().lastFilter(), FilterKind::gaussianBlur);
  const ImageLayer& photo = f.layer("Photo");
  // Grown by the blur's reach and trimmed to what is not transparent, placed
  // so that nothing moves: the middle stays where it was.
  EXPECT_GT(photo.transform.size.width(), 20);
  EXPECT_LT(photo.transform.size.width(), 20 + 2 * 8 + 1);
  // The layer began at x = 10 with width 20, so its middle was 20. Growing evenly to both sides
  // keeps it there.
  EXPECT_NEAR(photo.transform.origin.x() + photo.transform.size.width() / 2, 20, 1e-9);
  EXPECT_EQ(photo.asset->image.width(), int(std::lround(photo.transform.size.width())));
}

TEST(FilterControllerTest, ALayerMovedWhileTheApplyRendersIsLeftAlone) {
  FilterSession f;
  f.filters().beginFilter(FilterKind::sharpen);
  f.waitIdle();
  // The gate goes in after the preview has finished, so the one render it holds is the apply's.
  f.holdRenders();
  f.filters().commitFilterEdit();
  f.waitForCalls(1);
  std::optional<CanvasDocument> document = f.session.document();
  // The move happens between the start of the apply and its result. Writing the result now would
  // put pixels made for the old place on the moved layer.
  document->layers.edit(0).transform.origin = QPointF(40, 40);
  const PixelImage before = document->layers[0].asset->image;
  f.session.setDocument(std::move(document));
  f.gate->open.release(1);
  f.waitClosed();
  EXPECT_EQ(f.layer("Photo").transform.origin, QPointF(40, 40));
  EXPECT_EQ(f.layer("Photo").asset->image, before);
  EXPECT_EQ(f.undoNames(), "");
  // Dropping the result must still end the busy state, or the project would stay locked.
  EXPECT_FALSE(f.session.busyState().isProjectBusy());
}

TEST(FilterControllerTest, SettingsThatChangeNothingApplyAsCancel) {
  struct Case {
    FilterKind kind;
    void (*set)(FilterSettings&);
  };
  // Each case zeroes what gives its filter an effect. Exposure and Lens Correction are already
  // neutral with default settings, so their setters are empty.
  const Case cases[] = {
      {FilterKind::sharpen, [](FilterSettings& s) { s.sharpenAmount = 0; }},
      {FilterKind::bloomGlow, [](FilterSettings& s) { s.bloomAmount = 0; }},
      {FilterKind::tonalContrast,
       [](FilterSettings& s) { s.tonalShadows = s.tonalMidtones = s.tonalHighlights = 0; }},
      {FilterKind::exposure, [](FilterSettings&) {}},
      {FilterKind::lensCorrection, [](FilterSettings&) {}},
  };
  for (const Case& c : cases) {
    FilterSession f;
    FilterSettings settings;
    c.set(settings);
    f.adjustments().setFilterSettings(settings);
    f.filters().beginFilter(c.kind);
    ASSERT_TRUE(f.edit()) << title(c.kind).toStdString();
    f.filters().commitFilterEdit();
    // No wait is needed, because a neutral commit closes the edit at once without rendering. It
    // also leaves Last Filter unset.
    EXPECT_FALSE(f.edit()) << title(c.kind).toStdString();
    EXPECT_EQ(f.undoNames(), "") << title(c.kind).toStdString();
    EXPECT_EQ(f.adjustments().lastFilter(), std::nullopt);
  }
}

TEST(FilterControllerTest, LastFilterAppliesAtOnceWithoutAPreviewAndColourFiltersAreNotRemembered) {
  FilterSession f;
  EXPECT_FALSE(f.filters().canRepeatLastFilter());
  // With nothing to repeat, the command beeps once and opens no edit.
  f.filters().repeatLastFilter();
  EXPECT_EQ(f.beeps, 1);
  f.filters().beginFilter(FilterKind::sharpen);
  f.waitIdle();
  f.filters().commitFilterEdit();
  f.waitClosed();
  ASSERT_TRUE(f.filters().canRepeatLastFilter());

  f.holdRenders();
  f.filters().repeatLastFilter();
  ASSERT_TRUE(f.edit());
  EXPECT_TRUE(f.edit()->repeating);
  EXPECT_TRUE(f.edit()->committing);
  // A single permit is enough only if repeating skips the preview. A preview render would use it
  // up and leave the apply waiting.
  f.gate->open.release(1);
  f.waitClosed();
  EXPECT_EQ(f.gate->calls.load(), 1); // the apply alone: no preview
  EXPECT_EQ(f.undoNames(), "Sharpen, Sharpen");

  // The ungated renderer is put back, since the rest of the test has no need to hold anything.
  f.filters().renderer = renderFilterJob;
  FilterSettings exposure = f.adjustments().filterSettings();
  // A non-zero exposure is needed, as a neutral one would be cancelled and leave no step.
  exposure.exposure.exposure = 1;
  f.adjustments().setFilterSettings(exposure);
  f.filters().beginFilter(FilterKind::exposure);
  f.waitIdle();
  f.filters().commitFilterEdit();
  f.waitClosed();
  EXPECT_EQ(f.undoNames(), "Sharpen, Sharpen, Exposure");
  // Exposure was applied and has its undo step, but Last Filter still names the Sharpen before it.
  EXPECT_EQ(f.adjustments().lastFilter(), FilterKind::sharpen);
}

TEST(FilterControllerTest, DeepPixelsStayDeepThroughTheApply) {
  ImportedImage asset = testAsset(20, 20);
  // The deep picture is attached by hand to an ordinary 8-bit asset, so the layer carries both.
  QImage deep(20, 20, QImage::Format_RGBA64_Premultiplied);
  deep.fill(Qt::red);
  asset.deep = PixelImage(deep);
  FilterSession f(asset);
  f.filters().beginFilter(FilterKind::sharpen);
  f.waitIdle();
  f.filters().commitFilterEdit();
  f.waitClosed();
  EXPECT_EQ(f.undoNames(), "Sharpen");
  ASSERT_TRUE(f.layer("Photo").asset->deep);
  EXPECT_EQ(f.layer("Photo").asset->deep->image().depth(), 64);
}

TEST(FilterControllerTest, RefusalsBeepExceptContentAwareFillWithoutASelection) {
  FilterSession f;
  f.filters().beginFilter(FilterKind::contentAwareFill);
  EXPECT_FALSE(f.edit());
  // Content-Aware Fill without a selection is refused silently, unlike the refusals below.
  EXPECT_EQ(f.beeps, 0);
  // An open Hue/Saturation edit blocks filters. An empty one will do, as its presence is what
  // counts.
  f.adjustments().setHueSaturation(std::make_shared<HueSaturationEdit>());
  EXPECT_FALSE(f.filters().canStart(FilterKind::gaussianBlur));
  f.filters().beginFilter(FilterKind::gaussianBlur);
  EXPECT_FALSE(f.edit());
  EXPECT_EQ(f.beeps, 1);
  f.adjustments().setHueSaturation(nullptr);

  f.filters().beginFilter(FilterKind::gaussianBlur);
  ASSERT_TRUE(f.edit());
  // A second filter is refused while the first is open, and the beep count goes from 1 to 2.
  f.filters().beginFilter(FilterKind::sharpen);
  EXPECT_EQ(f.beeps, 2);
  EXPECT_FALSE(f.filters().canRepeatLastFilter());
  f.filters().cancelFilterEdit();
  EXPECT_FALSE(f.edit());
  EXPECT_EQ(f.undoNames(), "");
}

TEST(FilterControllerTest, AMaskFollowingTheLayerKeepsItsPlaceWhenABlurGrowsTheLayer) {
  FilterSession f;
  std::optional<CanvasDocument> document = f.session.document();
  LayerMask mask;
  // The mask gets no placement of its own, so it follows the layer. The apply has to fix it to the
  // old transform, or it would stretch with the grown layer.
  mask.asset = testMaskAsset(20, 20);
  document->layers.edit(0).mask = mask;
  const LayerTransform before = document->layers[0].transform;
  f.session.setDocument(std::move(document));
  f.filters().beginFilter(FilterKind::gaussianBlur);
  f.waitIdle();
  f.filters().commitFilterEdit();
  f.waitClosed();
  const ImageLayer& photo = f.layer("Photo");
  EXPECT_NE(photo.transform, before);
  ASSERT_TRUE(photo.mask);
  EXPECT_EQ(photo.mask->placement, before) << "the mask covers the same part of the document";
}

TEST(FilterControllerTest, ContentAwareFillAppliesItsPreparedPreviewOnceItIsReady) {
  FilterSession f(std::optional<ImportedImage>(testAsset(40, 40)));
  std::optional<CanvasDocument> document = f.session.document();
  // The layer is sized like its 40 × 40 picture, so one pixel covers one document point. From its
  // origin at (10, 10) the selection at 25 to 31 covers pixels 15 to 21, well inside the picture.
  document->layers.edit(0).transform.size = QSizeF(40, 40);
  DocumentSelection selection;
  selection.path.addRect(QRectF(25, 25, 6, 6));
  document->selection = selection;
  f.session.setDocument(std::move(document));
  ASSERT_TRUE(f.filters().canContentAwareFill());
  f.holdRenders();
  f.filters().beginFilter(FilterKind::contentAwareFill);
  ASSERT_TRUE(f.edit());
  f.filters().commitFilterEdit(); // waits for the preview it applies
  // The commit is remembered but has not begun, because the fill applies its preview and that is
  // still held at the gate.
  EXPECT_FALSE(f.edit()->committing);
  // The single permit serves the preview. A second render for the apply would wait for good and
  // the edit would not close.
  f.gate->open.release(1);
  f.waitClosed();
  EXPECT_EQ(f.gate->calls.load(), 1) << "the prepared preview is applied, not rendered again";
  EXPECT_EQ(f.undoNames(), "Content-Aware Fill");
  EXPECT_EQ(f.adjustments().lastFilter(), std::nullopt);
}

TEST(FilterControllerTest, AGradientBeingPlacedIsSettledAndTheFilterThenStartsByItself) {
  FilterSession f;
  // A bare gradient edit is enough to stand for one being placed.
  f.session.gradient().setGradientEdit(std::make_shared<GradientEdit>());
  f.filters().beginFilter(FilterKind::gaussianBlur);
  // Settling happens within the call, so the gradient is gone and the filter open as soon as it
  // returns, without a beep.
  EXPECT_FALSE(f.session.gradient().gradientEdit());
  ASSERT_TRUE(f.edit()) << "the filter opens once the gradient is settled";
  EXPECT_EQ(f.edit()->kind, FilterKind::gaussianBlur);
  EXPECT_FALSE(f.edit()->repeating);
  EXPECT_EQ(f.beeps, 0);
  f.waitIdle();
  f.filters().commitFilterEdit();
  f.waitClosed();

  // Last Filter settles the gradient too, then applies at once.
  f.session.gradient().setGradientEdit(std::make_shared<GradientEdit>());
  // Both steps follow from one command here: the gradient is settled first, then the repeat
  // applies. The second Gaussian Blur in the undo names shows that it was not lost on the way.
  f.filters().repeatLastFilter();
  EXPECT_FALSE(f.session.gradient().gradientEdit());
  f.waitClosed();
  EXPECT_EQ(f.undoNames(), "Gaussian Blur, Gaussian Blur");
  EXPECT_EQ(f.beeps, 0);
}

TEST(FilterControllerTest, DeepLayersPreviewFromTheirDeepPixelsAtTheirDepth) {
  // Red four times brighter than white: half float keeps it, 16 bits clamp it.
  const QImage bright = halfFloatImage(20, 20, [](int, int) { return PixelF{4, 0, 0, 1}; });
  struct Case {
    QImage deep;
    bool floating;
  };
  // The 16-bit case is converted from the half-float picture, which clamps its red from 4 to 1.
  // The two differ in nothing but the range they can hold.
  for (const Case& c : {Case{bright, true},
                        Case{bright.convertToFormat(QImage::Format_RGBA64_Premultiplied), false}}) {
    SCOPED_TRACE(c.floating ? "half float" : "16 bits");
    FilterSession f(ImportedImage::fromDeepImage(c.deep, QStringLiteral("Photo")));
    FilterSettings darker = f.adjustments().filterSettings();
    // Two stops down is a quarter of the light. The half-float red goes from 4 to 1 and stays
    // white, while the clamped red goes from 1 to 0.25 and turns clearly darker.
    darker.exposure.exposure = -2;
    f.adjustments().setFilterSettings(darker);
    f.filters().beginFilter(FilterKind::exposure);
    ASSERT_TRUE(f.edit());
    ASSERT_TRUE(f.edit()->hdrPreviewSource);
    // The preview source has to keep the layer's own format. Reducing it before the filter runs
    // would lose the levels above white that the exposure is meant to bring back.
    EXPECT_EQ(f.edit()->hdrPreviewSource->format(), c.deep.format());
    f.waitIdle();
    ASSERT_TRUE(f.edit()->preparedPreview);
    const QImage preview = f.edit()->preparedPreview->image();
    EXPECT_EQ(preview.depth(), 32) << "shown at 8 bits";
    const int red = preview.pixelColor(10, 10).red();
    if (c.floating)
      EXPECT_GE(red, 250) << "two stops down from four times white is still white";
    else
      EXPECT_LT(red, 200) << "two stops down from white";
    f.filters().cancelFilterEdit();
  }
}

TEST(FilterControllerTest, AGrownCanvasRebuildsTheFloatSourceAroundTheLayer) {
  const QImage bright = halfFloatImage(20, 20, [](int, int) { return PixelF{4, 0, 0, 1}; });
  FilterSession f(ImportedImage::fromDeepImage(bright, QStringLiteral("Photo")));
  f.filters().beginFilter(FilterKind::gaussianBlur);
  ASSERT_TRUE(f.edit());
  const FilterEdit& edit = *f.edit();
  // This rectangle is where the layer lies within the canvas grown for the blur. Without it the
  // margin could not be told from the picture.
  ASSERT_TRUE(edit.grownInside);
  ASSERT_TRUE(edit.hdrPreviewSource);
  EXPECT_EQ(edit.hdrPreviewSource->size(), edit.previewSource.size());
  const QPoint centre = edit.grownInside->center();
  // One pixel up and left of the layer's corner, so already in the margin, which must be
  // transparent. A source stretched over the whole canvas would have colour here.
  const QPoint outside = edit.grownInside->topLeft() - QPoint(1, 1);
  ASSERT_EQ(edit.hdrPreviewSource->format(), QImage::Format_RGBA16FPx4_Premultiplied);
  EXPECT_NEAR(pixelF(*edit.hdrPreviewSource, centre.x(), centre.y())[0], 4, 0.01)
      << "the layer's pixels";
  EXPECT_EQ(pixelF(*edit.hdrPreviewSource, outside.x(), outside.y())[3], 0) << "the grown margin";
  const std::uint64_t version = edit.previewSourceVersion;
  // A radius of 30 needs a larger margin, which rebuilds the source. The float picture has to be
  // rebuilt with it to the same size, or the two would no longer line up.
  f.filters().refreshFilterPreview(withRadius(edit.settings, 30), true);
  EXPECT_GT(f.edit()->previewSourceVersion, version);
  ASSERT_TRUE(f.edit()->hdrPreviewSource);
  EXPECT_EQ(f.edit()->hdrPreviewSource->size(), f.edit()->previewSource.size());
  f.waitIdle();
  ASSERT_TRUE(f.edit()->preparedPreview);
  EXPECT_EQ(f.edit()->preparedPreview->image().depth(), 32);
}

TEST(FilterControllerTest, ApplyKeepsThePickedFilterColourAndCancelRestoresIt) {
  const PaletteColor blue{0, 0, 1};
  for (const bool apply : {true, false}) {
    SCOPED_TRACE(apply ? "apply" : "cancel");
    FilterSession f;
    ColorPickerController& picking = f.session.colorPicking();
    f.filters().beginFilter(FilterKind::vignette);
    ASSERT_TRUE(f.edit());
    // A second owner keeps the edit readable after it has closed, so the cancelled case can still
    // look at the colour that was restored.
    const std::shared_ptr<FilterEdit> edit = f.edit();
    const PaletteColor original = edit->settings.vignetteColor;
    picking.openVignetteColorPicker();
    ASSERT_TRUE(picking.colorPicker());
    picking.colorPicker()->setHsb(PickerHSB{}.fromRGB(blue));
    picking.applyPickerColorToFilter();
    // The edit takes the colour while the picker is still open. That is why cancelling has
    // something to put back.
    EXPECT_EQ(edit->settings.vignetteColor, blue) << "the colour follows the picker";
    if (apply) {
      f.filters().commitFilterEdit();
      // Checked before waiting for the apply, since the picker has to be gone by the time the
      // commit returns.
      EXPECT_FALSE(picking.colorPicker()) << "closed before the apply";
      f.waitClosed();
      EXPECT_EQ(f.undoNames(), "Vignette");
      EXPECT_EQ(f.adjustments().filterSettings().vignetteColor, blue);
    } else {
      f.filters().cancelFilterEdit();
      EXPECT_FALSE(picking.colorPicker());
      EXPECT_FALSE(f.edit());
      EXPECT_EQ(edit->settings.vignetteColor, original) << "the colour it opened with";
      EXPECT_EQ(f.undoNames(), "");
    }
  }
}

TEST(FilterControllerTest, APickerOnAnotherColourStaysOpenThroughCancel) {
  FilterSession f;
  ColorPickerController& picking = f.session.colorPicking();
  f.filters().beginFilter(FilterKind::gaussianBlur);
  ASSERT_TRUE(f.edit());
  // This picker belongs to a dialog's colour and not to the filter, so cancelling the filter has
  // no business closing it. It is ended by hand below.
  picking.openDialogColorPicker(QStringLiteral("Grid Color"), {0.5, 0.5, 0.5}, {});
  ASSERT_TRUE(picking.colorPicker());
  f.filters().cancelFilterEdit();
  EXPECT_FALSE(f.edit());
  EXPECT_TRUE(picking.colorPicker());
  picking.finishColorPicker(false);
}

namespace {

/// 100 × 80: a grey backdrop with a little grain and a blue disc of radius 25 at (50, 40).
ImportedImage discAsset() {
  QImage pixels(100, 80, QImage::Format_RGBA8888_Premultiplied);
  // The fixed seed gives the same grain on every run, so the mask does not vary from one run to
  // the next.
  std::uint32_t seed = 3;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) {
      // The arithmetic is unsigned, so an overflow wraps around as defined and simply yields the
      // next value.
      seed = seed * 1664525u + 1013904223u;
      // The top four bits are a number from 0 to 15, which makes a grain of -8 to 7. Red, for one,
      // then lies between 162 and 177.
      const int grain = int(seed >> 28) - 8;
      pixels.setPixelColor(x, y, QColor(170 + grain, 172 + grain, 168 + grain));
    }
  QPainter painter(&pixels);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(30, 60, 210));
  painter.drawEllipse(QPointF(50, 40), 25, 25);
  painter.end();
  return {PixelImage(pixels), PixelImage(pixels), QStringLiteral("Disc"), nullptr, std::nullopt};
}

int maskAt(const FilterSession& f, int x, int y) {
  const std::optional<LayerMask>& mask = f.session.document()->layers[0].mask;
  // Without a mask the result is -1, which no grey level can equal, so a missing mask fails the
  // checks instead of passing as black.
  return mask ? qGray(mask->asset.image.image().pixel(x, y)) : -1;
}

} // namespace

TEST(FilterControllerTest, RemoveBackgroundGivesTheLayerAMaskThatHidesItsBackground) {
  struct Case {
    const char* name;
    bool selectLeftHalf;
    bool hadMask;
  };
  const Case cases[] = {
      {"whole layer", false, false},
      {"a selection: white outside it", true, false},
      {"an existing mask clips it and stays outside the selection", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterSession f(discAsset());
    std::optional<CanvasDocument> document = f.session.document();
    ImageLayer& layer = document->layers.edit(0);
    // The layer covers the whole document at one pixel a point, so the same coordinates serve the
    // selection, the old mask and the picture.
    layer.transform = placement(0, 0, 100, 80);
    if (c.hadMask) {
      QImage half(100, 80, QImage::Format_Grayscale8);
      half.fill(255);
      // The old mask hides the upper half and shows the lower, so a probe above y = 40 tells
      // whether it was combined with the new one.
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
          half.setPixel(x, y, qRgb(0, 0, 0));
      layer.mask = LayerMask{};
      layer.mask->asset = {PixelImage(half), PixelImage(half), QStringLiteral("Layer Mask"),
                           nullptr, std::nullopt};
    }
    if (c.selectLeftHalf) {
      DocumentSelection selection;
      selection.path.addRect(QRectF(0, 0, 50, 80));
      document->selection = selection;
    }
    // Kept from before the filter, to show that the background is hidden by the mask and not
    // erased from the picture.
    const QImage pixels = layer.asset->image.image();
    f.session.setDocument(std::move(document));
    ASSERT_TRUE(f.filters().canStart(FilterKind::removeBackground));
    f.filters().beginFilter(FilterKind::removeBackground);
    ASSERT_TRUE(f.edit());
    f.filters().commitFilterEdit(); // waits for its preview
    f.waitClosed();
    EXPECT_FALSE(f.session.paint().brushError());
    EXPECT_EQ(f.undoNames(), "Remove Background");
    const ImageLayer& done = f.session.document()->layers[0];
    EXPECT_EQ(done.asset->image.image(), pixels) << "the pixels stay";
    ASSERT_TRUE(done.mask);
    // No placement means that the new mask follows the layer when it is moved.
    EXPECT_FALSE(done.mask->placement);
    EXPECT_TRUE(f.session.layerSelection().isMaskSelected());
    // Inside the selection (or everywhere) the backdrop is hidden, the disc shown.
    EXPECT_EQ(maskAt(f, 5, 75), 0);
    EXPECT_EQ(maskAt(f, 45, 50), 255);
    // This point is as far inside the disc as the one before, about 11 from the centre with a
    // radius of 25, but it lies above y = 40. It is hidden just when the old mask was there to
    // clip it.
    EXPECT_EQ(maskAt(f, 45, 30), c.hadMask ? 0 : 255);
    // Outside the selection the old mask, or full visibility, stays (within
    // a level of the selection's smooth coverage).
    EXPECT_NEAR(maskAt(f, 95, 75), c.selectLeftHalf ? 255 : 0, 1);
    // At y = 5 the point is outside the selection and in the black half of the old mask. It is
    // therefore white only with a selection and no earlier mask.
    EXPECT_NEAR(maskAt(f, 95, 5), c.selectLeftHalf && !c.hadMask ? 255 : 0, 1);
    // One undo takes back the whole step: a layer without a mask loses it again, and one with a
    // mask has one still.
    f.undo();
    EXPECT_EQ(f.session.document()->layers[0].mask.has_value(), c.hadMask);
  }
}

namespace {

/// Stands in for the depth model while it lives.
struct FakeDepthModel {
  explicit FakeDepthModel(bool ready, bool estimates = true) {
    SceneAnalysis analysis;
    // The answer is a future that has already finished, so no model is loaded and the test chooses
    // whether it succeeds.
    analysis.prepareDepth = [ready] { return QtFuture::makeReadyFuture(ready); };
    analysis.subjectMask = [](const PixelImage&) -> QImage {
      throw SubjectRemovalFailure::noSubject();
    };
    analysis.subjectOutline = [](const PixelImage&) { return std::optional<QImage>(); };
    analysis.depthMap = [estimates](const PixelImage&) -> std::optional<DepthMap> {
      if (!estimates)
        return std::nullopt;
      DepthMap d;
      d.width = 4;
      d.height = 4;
      // The integer division gives the row, so the four rows hold 0, 1/3, 2/3 and 1. The depth
      // rises from top to bottom and is even across.
      for (int i = 0; i < 16; ++i)
        d.values.push_back(float(i / 4) / 3);
      return d;
    };
    // The analysis is installed for the whole process, so the destructor has to put the usual one
    // back before the next test.
    installSceneAnalysis(analysis);
  }
  ~FakeDepthModel() { resetSceneAnalysis(); }
};

} // namespace

TEST(FilterControllerTest, ExtractDepthAddsTheDepthAboveTheLayerAsOneStep) {
  FakeDepthModel model(true);
  FilterSession f;
  std::optional<CanvasDocument> document = f.session.document();
  LayerTransform& turned = document->layers.edit(0).transform;
  turned.rotation = 30;
  turned.flipX = true;
  // A copy is needed, as the reference leads into a document that is moved away on the next line.
  const LayerTransform placement = turned;
  f.session.setDocument(std::move(document));
  int preparingChanges = 0;
  QObject::connect(&f.session.adjustmentEdits(), &AdjustmentEditController::preparingDepthChanged,
                   [&] { ++preparingChanges; });
  f.filters().beginFilter(FilterKind::volumetricLight);
  ASSERT_TRUE(f.edit());
  f.filters().extractDepth();
  // Extraction ends the filter at once and goes on by itself, so it cannot depend on the edit from
  // here on.
  EXPECT_FALSE(f.edit()) << "the filter closes unapplied";
  EXPECT_TRUE(f.filters().preparingDepth());
  ASSERT_TRUE(waitUntil([&] { return f.layers().size() == 2; }));
  EXPECT_FALSE(f.filters().preparingDepth());
  // One change when the preparing begins and one when it ends.
  EXPECT_EQ(preparingChanges, 2);
  const ImageLayer& depth = f.layers()[1];
  EXPECT_EQ(depth.name, QStringLiteral("Depth"));
  // The depth takes over the rotation and the flip as well, so that it lies exactly over the
  // picture it was made from.
  EXPECT_EQ(depth.transform, placement);
  EXPECT_EQ(depth.parentID, f.layer("Photo").parentID);
  EXPECT_EQ(f.session.layerSelection().activeLayerID(), depth.id);
  ASSERT_TRUE(depth.asset);
  EXPECT_EQ(depth.asset->image.width(), f.layer("Photo").asset->image.width());
  const QImage grey = depth.asset->image.image();
  EXPECT_EQ(grey.pixelColor(3, 2).alpha(), 255);
  // The values rise downwards, so row 1 has to be darker than row 18. Equal or swapped levels
  // would mean an empty or inverted picture.
  EXPECT_LT(grey.pixelColor(3, 1).red(), grey.pixelColor(3, 18).red()) << "white is near";
  EXPECT_EQ(f.undoNames(), "Extract Depth");
  EXPECT_EQ(f.beeps, 0);
  f.undo();
  EXPECT_EQ(f.layers().size(), 1);
}

TEST(FilterControllerTest, ExtractDepthRefusals) {
  struct Case {
    const char* name;
    bool ready, estimates, removeLayer;
  };
  // Each case makes a different stage fail, with the others working: preparing the model,
  // estimating the depth, and finding the layer to put the result above.
  const Case cases[] = {
      {"the model never readies", false, true, false},
      {"no estimate", true, false, false},
      {"the layer is gone", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDepthModel model(c.ready, c.estimates);
    FilterSession f;
    f.filters().beginFilter(FilterKind::volumetricLight);
    f.filters().extractDepth();
    EXPECT_FALSE(f.edit());
    // The layer goes after the extraction has begun, so the result comes back for a layer that no
    // longer exists.
    if (c.removeLayer) {
      std::optional<CanvasDocument> document = f.session.document();
      document->layers.clear();
      f.session.setDocument(std::move(document));
    }
    // The beep is what marks the end of a failed extraction, so it serves as the condition to wait
    // for.
    ASSERT_TRUE(waitUntil([&] { return f.beeps == 1; }));
    EXPECT_FALSE(f.filters().preparingDepth());
    EXPECT_EQ(f.layers().size(), c.removeLayer ? 0 : 1);
    EXPECT_EQ(f.undoNames(), "");
  }
}

TEST(FilterControllerTest, ExtractDepthIgnoresOtherFiltersAndACommittingEdit) {
  FakeDepthModel model(true);
  FilterSession f;
  f.filters().beginFilter(FilterKind::gaussianBlur);
  f.filters().extractDepth();
  EXPECT_TRUE(f.edit()) << "another filter stays open";
  f.filters().cancelFilterEdit();

  f.filters().beginFilter(FilterKind::volumetricLight);
  ASSERT_TRUE(f.edit());
  // Set by hand to hold the edit in the middle of an apply. It is cleared again below, as no
  // commit is running that would do it.
  f.edit()->committing = true;
  f.filters().extractDepth();
  EXPECT_TRUE(f.edit());
  EXPECT_FALSE(f.filters().preparingDepth());
  f.edit()->committing = false;
  // Both calls are ignored without a sound, unlike the failures in the test before.
  EXPECT_EQ(f.beeps, 0);
}

/// Detail everywhere in levels of the given depth: a 16-bit picture whose
/// levels lie between 8-bit ones, a half-float one (its last column above
/// white, so that it stays half float), or its 8-bit image.
static ImportedImage finelyDetailedAsset(int depth) {
  QImage deep(20, 20, QImage::Format_RGBA64_Premultiplied);
  for (int y = 0; y < 20; ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(deep.scanLine(y));
    for (int x = 0; x < 20; ++x) {
      // The first column is about half transparent, to cover premultiplied colour as well. Its
      // alpha is no 8-bit level either: 128 widens to 128 × 257 = 32896, and this is 4 above.
      const int alpha = x == 0 ? 32900 : 65535;
      // The products spread the levels over the whole range, and the remainder brings them back
      // into 16 bits. Red at x = 1, y = 0 is 3109, between the 8-bit levels 12 (3084) and 13
      // (3341).
      const int levels[3] = {(x * 3109 + y * 1187) % 65536, (x * 1321 + y * 2903) % 65536,
                             (x * y * 1777 + 5000) % 65536};
      // Colours are multiplied by alpha to suit the premultiplied format. The product can reach
      // 65535 × 65535, too much for a 32-bit int, so it is formed in 64 bits.
      for (int c = 0; c < 3; ++c)
        row[4 * x + c] = std::uint16_t(std::int64_t(levels[c]) * alpha / 65535);
      row[4 * x + 3] = std::uint16_t(alpha);
    }
  }
  if (depth == 16)
    return ImportedImage::fromDeepImage(deep, QStringLiteral("Photo"));
  if (depth == 32) {
    QImage half = deep.convertToFormat(QImage::Format_RGBA16FPx4_Premultiplied);
    for (int y = 0; y < 20; ++y) {
      // Each pixel has four 16-bit channels, so the last column of 20 begins 4 × 19 values into
      // the row.
      auto* last = reinterpret_cast<std::uint16_t*>(half.scanLine(y)) + 4 * 19;
      // Red runs from 1.5 in row 0 to 1.975 in row 19, above white in each row.
      last[0] = floatToHalf(1.5f + float(y) / 40);
    }
    return ImportedImage::fromDeepImage(half, QStringLiteral("Photo"));
  }
  ImportedImage asset = ImportedImage::fromDeepImage(deep, QStringLiteral("Photo"));
  // The 8-bit picture is made from the same deep one and then loses it, so the depths are compared
  // on one subject.
  asset.deep.reset();
  return asset;
}

TEST(FilterControllerTest, TheApplyGivesExactlyThePixelsThePreviewShowedAtEveryDepth) {
  struct Case {
    const char* name;
    FilterKind kind;
    int depth; // 8, 16, or 32 for half float
  };
  const Case cases[] = {
      {"vignette, 8 bits", FilterKind::vignette, 8},
      {"vignette, 16 bits", FilterKind::vignette, 16},
      {"vignette, half float", FilterKind::vignette, 32},
      {"tonal contrast, 8 bits", FilterKind::tonalContrast, 8},
      {"tonal contrast, 16 bits", FilterKind::tonalContrast, 16},
      {"tonal contrast, half float", FilterKind::tonalContrast, 32},
      {"sharpen, 16 bits", FilterKind::sharpen, 16},
      {"add noise, 16 bits", FilterKind::addNoise, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportedImage asset = finelyDetailedAsset(c.depth);
    // A half-float picture could be reduced to 16 bits on import, and the case would then repeat
    // the one before it without anyone noticing.
    if (c.depth == 32)
      ASSERT_TRUE(asset.deep && isFloatingPointImage(asset.deep->image()));
    FilterSession f(asset);
    FilterSettings settings = f.adjustments().filterSettings();
    // The strong settings are given to every case, whichever filter it opens. A weak effect could
    // hide a difference in rounding between the preview and the apply.
    settings.vignetteAmount = 100;
    settings.vignetteMidpoint = 10;
    settings.tonalAmount = 100;
    settings.tonalRadius = 3;
    settings.tonalShadows = settings.tonalMidtones = settings.tonalHighlights = 100;
    f.adjustments().setFilterSettings(settings);
    f.filters().beginFilter(c.kind);
    ASSERT_TRUE(f.edit());
    // Pixels can be compared one to one only if the preview is at full size.
    ASSERT_EQ(f.edit()->previewScale, 1);
    f.waitIdle();
    ASSERT_TRUE(f.edit()->preparedPreview);
    // Both pictures are brought to the same byte layout, so the comparison below can go through
    // the raw bytes.
    const QImage preview =
        f.edit()->preparedPreview->image().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    f.filters().commitFilterEdit();
    f.waitClosed();
    ASSERT_EQ(f.undoNames(), title(c.kind).toStdString());
    EXPECT_EQ(bool(f.layer("Photo").asset->deep), c.depth > 8);
    const QImage applied = f.layer("Photo").asset->image.image().convertToFormat(
        QImage::Format_RGBA8888_Premultiplied);
    ASSERT_EQ(applied.size(), preview.size());
    int worst = 0;
    // A row is 20 pixels of four bytes, hence 80, so alpha is compared along with the colours. The
    // largest difference is kept, which makes a failure say how far apart they are.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 80; ++x)
        worst = std::max(
            worst, std::abs(int(applied.constScanLine(y)[x]) - int(preview.constScanLine(y)[x])));
    EXPECT_EQ(worst, 0) << "levels between the preview and the applied picture";
    // Without this, a filter that did nothing in both places would pass as a perfect match.
    EXPECT_NE(applied, asset.image.image()) << "the filter changed the picture";
  }
}

TEST(FilterControllerTest, VolumetricLightOpensWithItsLightOnThePicturesBrightestRegion) {
  // The analysis finds no subject and no depth, so the light has nothing but the picture's
  // brightness to go by.
  SceneAnalysis none;
  none.subjectMask = [](const PixelImage&) -> QImage { throw SubjectRemovalFailure::noSubject(); };
  none.subjectOutline = [](const PixelImage&) { return std::optional<QImage>(); };
  none.depthMap = [](const PixelImage&) { return std::optional<DepthMap>(); };
  installSceneAnalysis(none);
  // A dark picture with one bright patch at pixels 14 … 17, 2 … 5; the layer
  // lies at (10, 10), so the patch covers document points 24 … 28, 12 … 16.
  QImage dark(20, 20, QImage::Format_RGBA8888_Premultiplied);
  dark.fill(QColor(20, 20, 30));
  for (int y = 2; y < 6; ++y)
    for (int x = 14; x < 18; ++x)
      dark.setPixelColor(x, y, Qt::white);
  ImportedImage asset = testAsset(20, 20, QStringLiteral("Photo"));
  asset.image = PixelImage(dark);
  FilterSession f(asset);
  FilterSettings remembered = f.adjustments().filterSettings();
  // A remembered position far from the patch shows that opening the filter chooses the place anew
  // instead of reusing the last one.
  remembered.volumetric.center = QPointF(90, 70);
  f.adjustments().setFilterSettings(remembered);
  f.filters().beginFilter(FilterKind::volumetricLight);
  ASSERT_TRUE(f.edit());
  // Read before waiting for the preview, as the light is already placed when the filter opens.
  const std::optional<QPointF> center = f.edit()->settings.volumetric.center;
  ASSERT_TRUE(center);
  EXPECT_TRUE(QRectF(24, 12, 4, 4).contains(*center)) << center->x() << ", " << center->y();
  f.waitIdle();
  f.filters().cancelFilterEdit();
  // No guard object does this here, so the usual analysis is put back by hand, after the filter
  // that used the replacement has closed.
  resetSceneAnalysis();
}
