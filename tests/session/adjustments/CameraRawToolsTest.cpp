// The Camera Raw Filter's edit: its group switches and resets, the canvas
// eyedroppers, targeted drags, guides and readout, and its apply.
#include "model/pixels/DeepImage.h"
#include "render/cameraraw/CameraRawStages.h"
#include "session/LayerSessionFixture.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/paint/PaintController.h"
#include "support/EventLoopWait.h"
#include "support/PixelTestImages.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// Pixel x of row 0 of the layer's picture; the rest is grey 128.
test::Pixel8 samplePixel(int x) {
  // The values are premultiplied: pixel 1 stores 64 and 32 at alpha 128, which is 64 × 255 / 128 ≈
  // 128 and 32 × 255 / 128 ≈ 64 unpremultiplied, the numbers the readout test expects. Pixel 7
  // falls through to the grey, and the defringe test samples it as a colour without a hue.
  switch (x) {
  case 0:
    return {0, 0, 0, 0}; // transparent
  case 1:
    return {64, 32, 0, 128}; // half-transparent
  case 2:
    return {51, 51, 51, 255}; // tone 0.2
  case 3:
    return {204, 51, 0, 255}; // hue 15
  case 4:
    return {170, 0, 255, 255}; // hue 280
  case 5:
    return {204, 0, 34, 255}; // hue 350
  case 6:
    return {204, 34, 0, 255}; // hue 10
  case 8:
    return {200, 150, 100, 255}; // warm
  default:
    return {128, 128, 128, 255};
  }
}

// Row 0 carries the sample colours and the other 19 rows are plain grey, so tests that need an
// even tone read further down, such as at (5, 5).
ImportedImage samplesAsset(bool deep = false) {
  const QImage image = eightBitImage(20, 20, [](int x, int y) {
    return y == 0 ? samplePixel(x) : test::Pixel8{128, 128, 128, 255};
  });
  ImportedImage asset{PixelImage(image), PixelImage(image), QStringLiteral("Photo"), nullptr,
                      std::nullopt};
  // The deep picture is widened from the same 8-bit values, so it adds depth but no finer levels.
  if (deep)
    asset.deep = PixelImage(image.convertToFormat(QImage::Format_RGBA64_Premultiplied));
  return asset;
}

/// "Photo" of 20 × 20 at (10, 10) in a 100 × 80 document, under an open
/// Camera Raw Filter whose first preview has ended.
struct RawFilterSession : LayerSession {
  explicit RawFilterSession(bool deep = false)
      : LayerSession({pixelLayer("Photo", std::nullopt, 10, 10, 20, 20)}, 100, 80) {
    // The document is edited as a local copy and handed back, and this has to happen before the
    // filter opens, because the edit builds its preview from the layer as it then stands.
    std::optional<CanvasDocument> document = session.document();
    document->layers.edit(0).asset = samplesAsset(deep);
    session.setDocument(std::move(document));
    select({"Photo"});
    filters().beginFilter(FilterKind::cameraRaw);
    // Waiting here lets a test set flags and settings without the first preview still being on its
    // way.
    waitIdle();
  }

  FilterController& filters() { return session.filters(); }
  const std::shared_ptr<FilterEdit>& edit() { return session.adjustmentEdits().filterEdit(); }
  // This is a reference into the open edit, so it must not be used once the filter has been
  // applied or cancelled, when edit() is null.
  CameraRawSettings& raw() { return edit()->settings.cameraRaw; }
  // A closed edit counts as idle. Both flags have to clear, as a change made during a render
  // leaves another one pending. A failed ASSERT leaves just this helper, not the test that called
  // it.
  void waitIdle() {
    ASSERT_TRUE(waitUntil([&] { return !edit() || (!edit()->preparing && !edit()->pending); }));
  }
  /// The document point over pixel (x, y) of the picture.
  static QPointF at(int x, int y = 0) { return {10 + x + 0.5, 10 + y + 0.5}; }
  // Changes go through refreshFilterPreview on a copy, the way a dialog would send them, so the
  // controller can compare them with the stored settings and sanitise them. On return the preview
  // matches the new values.
  void setRaw(const std::function<void(CameraRawSettings&)>& change) {
    FilterSettings settings = edit()->settings;
    change(settings.cameraRaw);
    filters().refreshFilterPreview(settings, true);
    waitIdle();
  }
};

} // namespace

// Hiding a group keeps its values in the edit and neutralises them in what is rendered, so the
// test compares the stored settings with renderSettings() and with the preview job.
TEST(CameraRawToolsTest, AHiddenGroupRendersNeutralAndAResetSwitchesItBackOn) {
  RawFilterSession f;
  ASSERT_TRUE(f.edit());
  EXPECT_EQ(f.edit()->kind, FilterKind::cameraRaw);
  f.setRaw([](auto& s) {
    s.temperature = 30;
    s.exposure = 1;
    s.whiteBalance = CameraRawWhiteBalance::automatic;
  });
  // The return value says whether the switch changed: true for the first call, false for the
  // repeat.
  EXPECT_TRUE(f.filters().setShowsCameraRawGroup(CameraRawGroup::color, false));
  EXPECT_FALSE(f.filters().setShowsCameraRawGroup(CameraRawGroup::color, false));
  EXPECT_EQ(f.raw().temperature, 30);
  const FilterSettings rendered = f.edit()->renderSettings();
  EXPECT_EQ(rendered.cameraRaw.temperature, 0);
  // The white balance mode survives the hiding although the temperature is rendered as 0.
  EXPECT_EQ(rendered.cameraRaw.whiteBalance, CameraRawWhiteBalance::automatic);
  EXPECT_EQ(f.edit()->makePreviewJob().settings.cameraRaw.temperature, 0);

  // Resetting another group must leave the hidden one alone: exposure goes to 0 while temperature
  // keeps its 30.
  f.filters().resetCameraRawGroup(CameraRawGroup::light);
  EXPECT_EQ(f.raw().exposure, 0);
  EXPECT_EQ(f.raw().temperature, 30);
  // Resetting the hidden group also shows it again, and takes the mode from automatic back to
  // custom.
  f.filters().resetCameraRawGroup(CameraRawGroup::color);
  EXPECT_TRUE(f.edit()->showsCameraRawGroup(CameraRawGroup::color));
  EXPECT_EQ(f.raw().whiteBalance, CameraRawWhiteBalance::custom);
  EXPECT_EQ(f.raw().temperature, 0);
}

TEST(CameraRawToolsTest, ResettingGeometryDropsTheDraftAndTheMixerSelectsPointZero) {
  RawFilterSession f;
  f.setRaw([](auto& s) {
    s.geometry.rotate = 5;
    s.geometry.guides.push_back({0, 0, 1, 1});
    s.mixer.points.resize(3);
    s.mixer.hue[2] = 40;
  });
  // The draft and the selected point index live on the edit and not in its settings, so a reset
  // that replaced the settings alone would leave them behind. Index 2 would then point past the
  // emptied list of points.
  f.edit()->cameraRawGuideDraft = CameraRawGuideDraft{{0.1, 0.1}, {0.2, 0.2}};
  f.edit()->cameraRawPointIndex = 2;
  f.filters().resetCameraRawGroup(CameraRawGroup::geometry);
  f.filters().resetCameraRawGroup(CameraRawGroup::mixer);
  EXPECT_EQ(f.raw().geometry, CameraRawGeometrySettings{});
  EXPECT_FALSE(f.edit()->cameraRawGuideDraft);
  EXPECT_EQ(f.raw().mixer, CameraRawMixerSettings{});
  EXPECT_EQ(f.edit()->cameraRawPointIndex, 0);
}

TEST(CameraRawToolsTest, TheWhiteBalanceEyedropperNeutralisesTheUnfilteredPixel) {
  RawFilterSession f;
  f.edit()->samplesWhiteBalance = true;
  // Starting from automatic makes an accepted sample visible, since a successful press switches
  // the mode to custom.
  f.setRaw([](auto& s) { s.whiteBalance = CameraRawWhiteBalance::automatic; });
  // Transparent, outside the document or outside the picture: nothing.
  for (QPointF point : {RawFilterSession::at(0), QPointF(-1, 5), QPointF(50, 50)})
    f.filters().pressCameraRaw(point);
  EXPECT_EQ(f.raw().whiteBalance, CameraRawWhiteBalance::automatic);

  f.filters().pressCameraRaw(RawFilterSession::at(8));
  // The expected pair is computed from the stored colour of pixel 8, not from the preview, so a
  // sample taken after filtering would give different numbers.
  const auto expected = CameraRawTables::neutralWhiteBalance(200 / 255.0, 150 / 255.0, 100 / 255.0);
  ASSERT_TRUE(expected);
  EXPECT_EQ(f.raw().whiteBalance, CameraRawWhiteBalance::custom);
  EXPECT_EQ(f.raw().temperature, expected->first);
  EXPECT_EQ(f.raw().tint, expected->second);
  EXPECT_LT(expected->first, 0); // a warm colour is cooled
}

TEST(CameraRawToolsTest, TheAutomaticEstimateAppliesOnlyToTheSameEditStillInAuto) {
  {
    RawFilterSession f;
    f.filters().autoWhiteBalance();
    EXPECT_EQ(f.raw().whiteBalance, CameraRawWhiteBalance::automatic);
    // The estimate arrives later through the event loop. Either value may be 0 for a given
    // picture, so a change in one of them is enough.
    ASSERT_TRUE(waitUntil([&] { return f.raw().temperature != 0 || f.raw().tint != 0; }));
  }
  {
    RawFilterSession f;
    f.filters().autoWhiteBalance();
    // The mode leaves automatic while the estimate is still due, and a late result must not
    // overwrite the user's own values.
    f.setRaw([](auto& s) { s.whiteBalance = CameraRawWhiteBalance::custom; });
    QEventLoop loop;
    // The right outcome is that nothing changes, so there is no condition to wait for. The loop
    // runs for 300 ms to give a late estimate time to arrive.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(f.raw().temperature, 0);
    EXPECT_EQ(f.raw().tint, 0);
  }
  {
    // Closed and opened again (a new edit) while the estimate runs.
    RawFilterSession f;
    f.filters().autoWhiteBalance();
    f.filters().cancelFilterEdit();
    f.filters().beginFilter(FilterKind::cameraRaw);
    FilterSettings settings = f.edit()->settings;
    // The new edit is put in automatic as well, so a check of the mode alone would let the old
    // estimate in. The result has to be matched to the edit that asked for it.
    settings.cameraRaw.whiteBalance = CameraRawWhiteBalance::automatic;
    f.filters().refreshFilterPreview(settings, true);
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(f.raw().temperature, 0);
  }
}

TEST(CameraRawToolsTest, TheDefringeEyedropperCentresTheNearerFringeOnTheHue) {
  struct Case {
    int pixel;
    bool purple;
    double low, high;
  };
  // The window reaches 25 degrees to each side of the sampled hue and is cut at 0 and 360. Hue 280
  // gives 255 to 305, hue 350 gives 325 to 360 instead of 375, and hue 10 gives 0 to 35 instead of
  // -15.
  const Case cases[] = {
      {4, true, 255, 305}, {5, true, 325, 360}, {6, false, 0, 35}, {7, false, 0, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixel);
    RawFilterSession f;
    // Green starts with an amount of its own and purple with 0, which separates the two rules: a
    // zero amount is raised to 50 when its fringe is picked, and an existing 30 is kept.
    f.setRaw([](auto& s) { s.optics.greenAmount = 30; });
    f.edit()->samplesDefringe = true;
    f.filters().pressCameraRaw(RawFilterSession::at(c.pixel));
    const CameraRawOpticsSettings& o = f.raw().optics;
    EXPECT_NEAR(c.purple ? o.purpleHueLow : o.greenHueLow, c.low, 1e-9);
    EXPECT_NEAR(c.purple ? o.purpleHueHigh : o.greenHueHigh, c.high, 1e-9);
    EXPECT_EQ(o.purpleAmount, c.purple ? 50 : 0);
    EXPECT_EQ(o.greenAmount, 30);
  }
}

TEST(CameraRawToolsTest, ThePointColourEyedropperAppendsOrResamples) {
  RawFilterSession f;
  f.edit()->samplesPointColor = true;
  // No point colours and index 0: the first is appended, the index stays.
  f.filters().pressCameraRaw(RawFilterSession::at(3));
  ASSERT_EQ(f.raw().mixer.points.size(), 1u);
  EXPECT_NEAR(f.raw().mixer.points[0].hue, 15, 1e-9);
  EXPECT_EQ(f.edit()->cameraRawPointIndex, 0);
  // A second sample re-samples it, keeping its shifts.
  f.setRaw([](auto& s) {
    // Each of these fields is treated differently by a new sample: the shift survives, the range
    // returns to 30 and the visualisation is switched off.
    s.mixer.points[0].hueShift = 20;
    s.mixer.points[0].hueRange = 90;
    s.mixer.points[0].visualize = true;
  });
  f.filters().pressCameraRaw(RawFilterSession::at(4));
  ASSERT_EQ(f.raw().mixer.points.size(), 1u);
  EXPECT_NEAR(f.raw().mixer.points[0].hue, 280, 1); // read from the developed preview
  EXPECT_EQ(f.raw().mixer.points[0].hueShift, 20);
  EXPECT_EQ(f.raw().mixer.points[0].hueRange, 30);
  EXPECT_FALSE(f.raw().mixer.points[0].visualize);
  // Three points and none selected: the fourth is appended and selected.
  f.setRaw([](auto& s) { s.mixer.points.resize(3); });
  // With three points, 7 is out of range and counts as no selection, so the press appends at index
  // 3.
  f.edit()->cameraRawPointIndex = 7;
  f.filters().pressCameraRaw(RawFilterSession::at(5));
  EXPECT_EQ(f.raw().mixer.points.size(), 4u);
  EXPECT_EQ(f.edit()->cameraRawPointIndex, 3);
  // Eight and none selected: unchanged.
  f.setRaw([](auto& s) { s.mixer.points.resize(8); });
  // Eight points is the limit. With nothing selected there is no point to re-sample either, so the
  // press has no effect.
  f.edit()->cameraRawPointIndex = -1;
  f.filters().pressCameraRaw(RawFilterSession::at(5));
  EXPECT_EQ(f.raw().mixer.points.size(), 8u);
}

TEST(CameraRawToolsTest, TargetedDragsMoveTheCurveOrTheMixerFromThePress) {
  RawFilterSession f;
  f.edit()->targetsCameraRawCurve = true;
  const QPointF start = RawFilterSession::at(2);
  ASSERT_TRUE(f.filters().pressCameraRaw(start));
  ASSERT_TRUE(f.edit()->cameraRawDrag);
  // Pixel 2 is grey 51, and 51 / 255 = 0.2, a tone that falls in the shadows part of the curve.
  EXPECT_NEAR(f.edit()->cameraRawDrag->tone, 0.2, 1e-9);
  // Document y grows downwards, so subtracting from it drags up. Each point of travel counts 0.35,
  // which makes 100 points 35. The 400 of the next drag would make 140 and is held at 100.
  EXPECT_TRUE(f.filters().dragCameraRaw(start - QPointF(0, 100)));
  EXPECT_NEAR(f.raw().curve.shadows, 35, 1e-9);
  f.filters().dragCameraRaw(start - QPointF(0, 400));
  EXPECT_EQ(f.raw().curve.shadows, 100);
  // Each drag is measured from the press and not from the previous position, so coming back to the
  // start restores the settings exactly, even after the value ran into its limit.
  f.filters().dragCameraRaw(start + QPointF(0, 100));
  f.filters().dragCameraRaw(start);
  EXPECT_EQ(f.raw(), CameraRawSettings{});
  f.filters().releaseCameraRaw();
  EXPECT_FALSE(f.edit()->cameraRawDrag);

  // The point page nudges the nearest point of the chosen curve.
  f.edit()->cameraRawCurvePage = CameraRawCurvePage::point;
  f.edit()->cameraRawPointChannel = CameraRawPointChannel::green;
  f.filters().pressCameraRaw(start);
  f.filters().dragCameraRaw(start - QPointF(0, 100));
  // Tone 0.2 lies nearer the end point at 0 than the one at 1, so that one rises, by 100 × 0.0035
  // = 0.35. The x position stays put.
  EXPECT_EQ(f.raw().curve.green, (Curve{{0, 0.35}, {1, 1}}));
  f.filters().releaseCameraRaw();

  // The mixer: hue 15 moves Reds and Oranges by 0.625 × the change.
  f.setRaw([](auto& s) { s = CameraRawSettings{}; });
  // The curve target is switched off before the mixer's is switched on, so the next press can mean
  // just one of them.
  f.edit()->targetsCameraRawCurve = false;
  f.edit()->targetsCameraRawMixer = true;
  f.edit()->cameraRawMixerTab = CameraRawMixerTab::saturation;
  f.filters().pressCameraRaw(RawFilterSession::at(3));
  f.filters().dragCameraRaw(RawFilterSession::at(3) - QPointF(0, 40));
  // A drag of 40 points is a change of 40 × 0.35 = 14, and each of the two neighbouring colours
  // takes 0.625 of it, 8.75. The open tab decides which list moves, so the hue list stays at zero.
  EXPECT_NEAR(f.raw().mixer.saturation[0], 0.625 * 14, 1e-9);
  EXPECT_NEAR(f.raw().mixer.saturation[1], 0.625 * 14, 1e-9);
  EXPECT_EQ(f.raw().mixer.saturation[2], 0);
  EXPECT_EQ(f.raw().mixer.hue, std::vector<double>(8, 0.0));
  f.filters().releaseCameraRaw();
  // A press on a transparent pixel starts no drag.
  f.filters().pressCameraRaw(RawFilterSession::at(0));
  EXPECT_FALSE(f.edit()->cameraRawDrag);
}

TEST(CameraRawToolsTest, GuidesAreDrawnInOrderAndSwitchUprightToGuided) {
  RawFilterSession f;
  f.edit()->drawingCameraRawGeometryGuide = true;
  f.filters().pressCameraRaw(QPointF(12, 15));
  f.filters().dragCameraRaw(QPointF(28, 14));
  f.filters().dragCameraRaw(QPointF(90, 90)); // outside: the end stays
  f.filters().releaseCameraRaw();
  f.filters().pressCameraRaw(QPointF(20, 20)); // a click: a guide of length 0
  f.filters().releaseCameraRaw();
  const std::vector<CameraRawGeometryGuide>& guides = f.raw().geometry.guides;
  // Sanitising drops the click's guide of length 0.
  ASSERT_EQ(guides.size(), 1u);
  // Guides are stored as fractions of the picture, not as document points. The press at (12, 15)
  // is (2, 5) inside the 20 × 20 layer, hence 0.1 and 0.25, and the end at (28, 14) is 18 / 20 and
  // 4 / 20.
  EXPECT_DOUBLE_EQ(guides[0].startX, 0.1);
  EXPECT_DOUBLE_EQ(guides[0].startY, 0.25);
  EXPECT_DOUBLE_EQ(guides[0].endX, 0.9);
  EXPECT_DOUBLE_EQ(guides[0].endY, 0.2);
  EXPECT_EQ(f.raw().geometry.upright, CameraRawUprightMode::guided);
  EXPECT_FALSE(f.edit()->cameraRawGuideDraft);
  // The tool stays on after a guide is finished, so several can be drawn in a row.
  EXPECT_TRUE(f.edit()->drawingCameraRawGeometryGuide);
}

TEST(CameraRawToolsTest, TheReadoutShowsTheDevelopedColourUnderThePointer) {
  RawFilterSession f;
  f.filters().updateCameraRawReadout(RawFilterSession::at(1));
  EXPECT_EQ(f.edit()->cameraRawReadout, (std::array<int, 3>{128, 64, 0}));
  f.filters().updateCameraRawReadout(RawFilterSession::at(0));
  EXPECT_FALSE(f.edit()->cameraRawReadout);
  // This point lies inside the document but beside the picture, and it clears the readout just as
  // a transparent pixel does.
  f.filters().updateCameraRawReadout(QPointF(95, 5));
  EXPECT_FALSE(f.edit()->cameraRawReadout);
}

TEST(CameraRawToolsTest, NothingIsSampledOrResetWhileTheEditCommits) {
  RawFilterSession f;
  f.setRaw([](auto& s) { s.exposure = 1; });
  f.edit()->samplesWhiteBalance = true;
  // The flag is set by hand, which holds the edit in its committing state without a render that
  // could end during the checks.
  f.edit()->committing = true;
  f.filters().pressCameraRaw(RawFilterSession::at(8));
  f.filters().resetCameraRawGroup(CameraRawGroup::light);
  EXPECT_EQ(f.raw().exposure, 1);
  EXPECT_EQ(f.raw().temperature, 0);
  f.edit()->committing = false;
}

TEST(CameraRawToolsTest, ApplyLeavesHiddenGroupsOutAndKeepsDeepPixelsDeep) {
  RawFilterSession f(true);
  f.setRaw([](auto& s) {
    s.exposure = 1;
    s.temperature = 80;
  });
  f.filters().setShowsCameraRawGroup(CameraRawGroup::color, false);
  // Pixel (5, 5) is neutral grey. That makes red and blue equal before the apply, and a
  // temperature of 80 would pull them apart.
  const std::uint16_t before = pixel16(f.layer("Photo").asset->deep->image(), 5, 5)[0];
  f.filters().commitFilterEdit();
  ASSERT_TRUE(waitUntil([&] { return !f.edit(); }));
  EXPECT_EQ(f.undoNames(), "Camera Raw Filter");
  const ImportedImage& asset = *f.layer("Photo").asset;
  ASSERT_TRUE(asset.deep);
  EXPECT_EQ(asset.deep->image().depth(), 64);
  const Pixel16 after = pixel16(asset.deep->image(), 5, 5);
  EXPECT_GT(after[0], before);
  EXPECT_EQ(after[0], after[2]); // the hidden white balance was not applied
  EXPECT_EQ(f.session.adjustmentEdits().lastFilter(), FilterKind::cameraRaw);
  // The remembered settings are the rendered ones, so the hidden temperature of 80 is stored as 0.
  EXPECT_EQ(f.session.adjustmentEdits().filterSettings().cameraRaw.temperature, 0);
}

TEST(CameraRawToolsTest, ANeutralApplyCancelsButRemembersTheSettings) {
  RawFilterSession f;
  // A grain size without any grain leaves the picture unchanged. The commit then closes the edit
  // at once, with no render to wait for and no undo step, yet the size is still remembered.
  f.setRaw([](auto& s) { s.grainSize = 80; });
  f.filters().commitFilterEdit();
  EXPECT_FALSE(f.edit());
  EXPECT_EQ(f.undoNames(), "");
  EXPECT_EQ(f.session.adjustmentEdits().filterSettings().cameraRaw.grainSize, 80);
}

TEST(CameraRawToolsTest, ThePreviewKeepsItsScopeAndTheBrightnessOfItsSource) {
  RawFilterSession f;
  ASSERT_TRUE(f.edit()->cameraRawScope);
  ASSERT_TRUE(f.edit()->cameraRawBrightness);
  // The brightness is stored with the version of the source it was measured on, which tells a
  // current measurement from one of an earlier source.
  EXPECT_EQ(f.edit()->cameraRawBrightness->first, f.edit()->previewSourceVersion);
  EXPECT_TRUE(f.edit()->makePreviewJob().cameraRawBrightness);
  // Nearly the whole picture is grey 128, so that level has to be filled in the scope.
  EXPECT_GT(f.edit()->cameraRawScope->red[128], 0);
}

TEST(CameraRawToolsTest, APreviewJobCarriesTheViewsOfTheEdit) {
  RawFilterSession f;
  EXPECT_EQ(f.edit()->visualizedPointColorIndex(), -1);
  EXPECT_EQ(f.edit()->makePreviewJob().visualizesPointColor, -1);
  f.setRaw([](auto& s) { s.mixer.points = {{}, {}}; });
  f.edit()->cameraRawPointIndex = 1;
  // Being selected is not enough. The index is reported once the selected point also has its
  // visualize flag set, and -1 stands for none.
  EXPECT_EQ(f.edit()->visualizedPointColorIndex(), -1); // not visualised
  f.setRaw([](auto& s) { s.mixer.points[1].visualize = true; });
  f.edit()->cameraRawClipping = CameraRawClipping::shadows;
  f.edit()->cameraRawSharpenMask = true;
  const FilterJob job = f.edit()->makePreviewJob();
  EXPECT_EQ(job.visualizesPointColor, 1);
  EXPECT_EQ(job.cameraRawClipping, CameraRawClipping::shadows);
  EXPECT_TRUE(job.showsSharpenMask);
}
