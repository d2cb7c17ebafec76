// The filters through the editor window: the Filter menu, the Image menu's colour filters,
// Content-Aware Fill in the Edit menu, Last Filter and its key, and the ways out of an open filter.
#include "canvas/CanvasView.h"
#include "kernels/retouch/AddNoise.h"
#include "model/adjustments/CurvesSettings.h"
#include "model/project/ProjectError.h"
#include "render/filters/DitherRenderer.h"
#include "render/filters/SceneAnalysis.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionController.h"
#include "ui/menus/EditorMenus.h"
#include "vision/SubjectRemovalFailure.h"

#include "support/EditorWindowFixture.h"
#include "support/PixelTestImages.h"

#include <QApplication>
#include <QMenu>

#include <cmath>
#include <functional>

namespace velmora {
namespace {

using namespace test;

// The editor window over one white 120 by 80 layer. The helpers read the open edit through the
// session, and look for the panel among the application's top-level widgets because it is a window
// of its own.
struct FilterWindow : EditorWindowFixture {
  FilterWindow() : EditorWindowFixture(whiteLayerDocument(120, 80)) {
    // Takes the starting revision as the saved one, so the document begins without unsaved
    // changes.
    session().history().setSavedRevision(session().history().revision());
  }
  AdjustmentEditController& edits() const { return session().adjustmentEdits(); }
  // Looks once and does not wait. Tests that expect the panel to go wrap this in waitUntil, since
  // the edit can end before its panel has disappeared. Visibility counts too: a closed widget may
  // still be listed.
  bool panelShown() const {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("filterPanel") && top->isVisible())
        return true;
    return false;
  }
  // Waits for the panel to become visible and returns null if it never does, so a caller must
  // check the result before using it.
  QWidget* panel() const {
    QWidget* found = nullptr;
    waitUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("filterPanel") && top->isVisible())
          found = top;
      return found != nullptr;
    });
    return found;
  }
  /// Opens `path` and waits for its first preview.
  void open(const char* path) const {
    // The edit has to exist as soon as the action returns; only its preview is waited for.
    action(path).trigger();
    ASSERT_TRUE(edits().filterEdit()) << path;
    // The edit is tested again on each poll, before its preview is read, because it may end while
    // events run. A failed ASSERT leaves this helper only, not the test that called it.
    ASSERT_TRUE(waitUntil(
        [&] { return edits().filterEdit() && edits().filterEdit()->preparedPreview.has_value(); }));
  }
};

class FilterMenuWindowTest : public WindowTest {};

TEST_F(FilterMenuWindowTest, TheFilterMenuListsEighteenFiltersAndOffersThoseThatRender) {
  FilterWindow w;
  QStringList titles;
  // The menu is reached as the parent of one of its own actions, so the titles come in menu order.
  // Separators are skipped, which leaves Last Filter and the eighteen filters.
  for (QAction* a : w.window.menus().action("Filter/Last Filter")->parentWidget()->actions())
    if (!a->isSeparator())
      titles.append(a->text());
  EXPECT_EQ(titles.join(", ").toStdString(),
            "Last Filter, Gaussian Blur…, Motion Blur…, Progressive Blur…, Sharpen…, Reduce "
            "Noise…, Add Noise…, Vignette…, Bloom / Glow…, RGB Split…, Lens Effects…, Tonal "
            "Contrast…, Dither…, Scanlines…, Volumetric Light…, Rim Light…, Lens Correction…, "
            "Camera Raw Filter…, Remove Background…");
  // Nothing has been applied in this window yet, so there is no filter to repeat.
  EXPECT_FALSE(w.action("Filter/Last Filter").isEnabled());
  EXPECT_TRUE(w.action("Filter/Gaussian Blur…").isEnabled());
  EXPECT_TRUE(w.action("Filter/Lens Correction…").isEnabled());
  for (const char* offered :
       {"Filter/Dither…", "Filter/Scanlines…", "Filter/Volumetric Light…", "Filter/Rim Light…"})
    EXPECT_TRUE(w.action(offered).isEnabled()) << offered;
  EXPECT_TRUE(w.action("Filter/Camera Raw Filter…").isEnabled());
  EXPECT_TRUE(w.action("Filter/Remove Background…").isEnabled());
  EXPECT_TRUE(w.action("Image/Curves…").isEnabled());
  EXPECT_EQ(w.action("Image/Curves…").shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
  EXPECT_TRUE(w.action("Image/Color Balance…").isEnabled());
  // On macOS Qt swaps these two modifiers: CTRL is the Command key and META the Control key.
  EXPECT_EQ(w.action("Filter/Last Filter").shortcut(),
            QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F));
  EXPECT_FALSE(w.action("Edit/Content-Aware Fill…").isEnabled()) << "no selection";
  EXPECT_EQ(w.action("Edit/Content-Aware Fill…").shortcut(),
            QKeySequence(Qt::SHIFT | Qt::Key_Backspace));
}

TEST_F(FilterMenuWindowTest, AnOpenFilterPreviewsShowsItsPanelBlocksUndoAndItsCloseCancels) {
  FilterWindow w;
  w.open("Image/Curves…");
  QWidget* panel = w.panel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->windowTitle(), "Curves");
  // An open edit holds back both undo and the start of another filter, so the history cannot move
  // under it and a second edit cannot replace it.
  EXPECT_FALSE(w.action("Edit/Undo").isEnabled());
  EXPECT_FALSE(w.action("Filter/Gaussian Blur…").isEnabled());
  EXPECT_FALSE(w.action("Filter/Last Filter").isEnabled());
  // Closing the panel's window has to cancel like Escape does: the edit is gone at once and leaves
  // no step. Only the panel's disappearance is waited for.
  panel->close();
  EXPECT_FALSE(w.edits().filterEdit());
  EXPECT_EQ(w.undoNames(), "");
  EXPECT_TRUE(waitUntil([&] { return !w.panelShown(); }));

  w.open("Filter/Gaussian Blur…");
  w.workspace.confirmCloseAll({});
  // Passes whether the tab closed or stayed with its edit ended. The empty test comes first, so
  // the edit is asked for only while a tab remains.
  EXPECT_TRUE(w.workspace.tabs().empty() || !w.edits().filterEdit());
}

TEST_F(FilterMenuWindowTest, ReturnOnTheCanvasAppliesTheFilterAndEscapeCancelsIt) {
  FilterWindow w;
  w.open("Filter/Gaussian Blur…");
  w.key(Qt::Key_Escape);
  EXPECT_FALSE(w.edits().filterEdit());
  EXPECT_EQ(w.undoNames(), "");
  EXPECT_TRUE(waitUntil([&] { return !w.panelShown(); }));

  FilterSettings settings;
  settings.sharpenAmount = 250;
  // An edit takes its starting values from the settings held here, so they must be set before the
  // filter is opened.
  w.edits().setFilterSettings(settings);
  w.open("Filter/Sharpen…");
  w.key(Qt::Key_Return);
  // Applying may finish after the key press returns. The edit becoming null is the sign that the
  // undo names can be read.
  ASSERT_TRUE(waitUntil([&] { return !w.edits().filterEdit(); }));
  EXPECT_EQ(w.undoNames(), "Sharpen");
  EXPECT_TRUE(waitUntil([&] { return !w.panelShown(); }));
}

TEST_F(FilterMenuWindowTest, DitherScanlinesAndVolumetricLightPreviewAndApplyAsOneStep) {
  // Replaces the picture analysis with one that finds no subject, outline or depth, so the results
  // do not hang on a model. It belongs to no window and stays in force until the reset at the end.
  SceneAnalysis none;
  none.subjectMask = [](const PixelImage&) -> QImage { throw SubjectRemovalFailure::noSubject(); };
  none.subjectOutline = [](const PixelImage&) { return std::optional<QImage>(); };
  none.depthMap = [](const PixelImage&) { return std::optional<DepthMap>(); };
  installSceneAnalysis(none);
  FilterWindow w;
  const QImage before = w.pixels();
  w.open("Filter/Dither…");
  w.key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !w.edits().filterEdit(); }));
  w.open("Filter/Scanlines…");
  w.key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !w.edits().filterEdit(); }));
  w.open("Filter/Volumetric Light…");
  w.key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !w.edits().filterEdit(); }));
  // Each applied filter leaves one step of its own, named oldest first; the previews add none.
  EXPECT_EQ(w.undoNames(), "Dither, Scanlines, Volumetric Light");
  EXPECT_NE(w.pixels(), before);
  resetSceneAnalysis();
}

TEST_F(FilterMenuWindowTest, DitherMakesADeepLayerTheDitheredEightBitLayerAsOneStep) {
  // Ramps whose levels lie between 8-bit ones; the half-float one runs up
  // to about twice white, so it stays half float.
  struct Case {
    const char* name;
    QImage deep;
  };
  // The 16-bit ramps stay in range at the far corner, x = 47 and y = 31: red is 64184, green 63784
  // and blue 40000 - 24769 = 15231. Larger factors or a larger picture could wrap around in
  // uint16_t.
  const Case cases[] = {
      {"16 bits", sixteenBitImage(48, 32,
                                  [](int x, int y) {
                                    return Pixel16{std::uint16_t(x * 1361 + y * 7),
                                                   std::uint16_t(y * 2053 + x * 3),
                                                   std::uint16_t(40000 - x * y * 17), 65535};
                                  })},
      {"half float",
       halfFloatImage(48, 32,
                      [](int x, int y) {
                        // Only red passes 1: it ends at 47 / 24, about 1.96, while green ends at
                        // 31 / 31 = 1 and blue at about 0.79.
                        return PixelF{float(x) / 24, float(y) / 31, 0.3f + float(x * y) / 3000, 1};
                      })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasDocument document = whiteLayerDocument(48, 32);
    document.layers.edit(0).asset = ImportedImage::fromDeepImage(c.deep, QStringLiteral("A"));
    EditorWindowFixture w(document);
    // Returns a copy taken from the document as it stands at the call, so one lambda serves
    // before, after, undone and redone.
    const auto asset = [&] { return *w.session().document()->layer(idOf("A"))->asset; };
    const ImportedImage before = asset();
    ASSERT_TRUE(before.deep);
    // Makes sure the layer really starts deep in the format of the case; otherwise the checks
    // below would prove nothing about deep layers.
    ASSERT_EQ(before.deep->image().format(), c.deep.format());
    AdjustmentEditController& edits = w.session().adjustmentEdits();
    FilterSettings settings;
    settings.dither.colors = DitherColors::original;
    settings.dither.levels = 4;
    settings.dither.pixelSize = 1;
    edits.setFilterSettings(settings);
    w.action("Filter/Dither…").trigger();
    ASSERT_TRUE(edits.filterEdit());
    // Waits for the preparation to end as well as for a preview, which is stricter than open(),
    // because the preview's pixels are compared here.
    ASSERT_TRUE(waitUntil([&] {
      const auto& edit = edits.filterEdit();
      return edit && !edit->preparing && edit->preparedPreview;
    }));
    // Taken before Return, since applying ends the edit and the preview goes with it. The
    // conversion matters because QImage equality also compares formats.
    const QImage preview = edits.filterEdit()->preparedPreview->image().convertToFormat(
        QImage::Format_RGBA8888_Premultiplied);
    w.key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !edits.filterEdit(); }));
    EXPECT_EQ(w.undoNames(), "Dither");
    EXPECT_FALSE(w.session().paint().brushError());

    // The layer's 8-bit pixels dithered are its result, as the preview showed.
    const QImage expected = renderDither(before.image.image(), settings.dither);
    ASSERT_NE(expected, before.image.image()) << "the dither changes the picture";
    EXPECT_EQ(preview, expected);
    // Used after applying and again after redo. The deep pixels must be gone in both, or the layer
    // would hold two pictures that disagree.
    const auto expectDithered = [&](const char* when) {
      const ImportedImage dithered = asset();
      EXPECT_FALSE(dithered.deep) << when;
      EXPECT_EQ(dithered.image.image().convertToFormat(QImage::Format_RGBA8888_Premultiplied),
                expected)
          << when;
    };
    expectDithered("applied");

    w.action("Edit/Undo").trigger();
    const ImportedImage undone = asset();
    // One undo has to restore both forms of the picture. Deep pixels rebuilt from the 8-bit ones
    // would fail the comparison, as the ramps lie between 8-bit levels.
    ASSERT_TRUE(undone.deep);
    EXPECT_EQ(undone.deep->image().format(), before.deep->image().format());
    EXPECT_EQ(undone.deep->image(), before.deep->image()) << "the very deep pixels";
    EXPECT_EQ(undone.image.image(), before.image.image());
    w.action("Edit/Redo").trigger();
    expectDithered("redone");
    EXPECT_EQ(w.undoNames(), "Dither");
  }
}

TEST_F(FilterMenuWindowTest, RimLightWithoutASubjectShowsTheErrorAndApplyReportsIt) {
  SceneAnalysis none;
  none.subjectMask = [](const PixelImage&) -> QImage { throw SubjectRemovalFailure::noSubject(); };
  installSceneAnalysis(none);
  FilterWindow w;
  w.action("Filter/Rim Light…").trigger();
  // Waits for an error instead of a preview, which is why this test does not use open().
  ASSERT_TRUE(waitUntil([&] {
    const auto& edit = w.edits().filterEdit();
    return edit && !edit->preparing && edit->previewError;
  }));
  const QString message = SubjectRemovalFailure::messageFor(SubjectRemovalFailure::Case::noSubject);
  EXPECT_EQ(*w.edits().filterEdit()->previewError, message);
  // Applying after a failed preview still ends the edit. It records no step, and the message moves
  // to the session's error text.
  w.key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !w.edits().filterEdit(); }));
  EXPECT_EQ(w.undoNames(), "");
  EXPECT_EQ(w.session().paint().brushError(), message);
  resetSceneAnalysis();
}

TEST_F(FilterMenuWindowTest, CurvesAppliesItsPerChannelTablesExactlyOnASteepCurve) {
  // Every level once: red rises, green falls, blue stays at a middle grey.
  QImage ramp(256, 2, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 256; ++x)
      ramp.setPixelColor(x, y, QColor(x, 255 - x, 128));
  EditorWindowFixture w(pictureDocument(ramp));
  FilterSettings settings;
  // Black to white over eight input levels on the master curve, a bend on red.
  settings.curves.channels[0] = {{0, 0}, {124, 0}, {132, 255}, {255, 255}};
  settings.curves.channels[1] = {{0, 0}, {64, 100}, {255, 255}};
  w.session().adjustmentEdits().setFilterSettings(settings);
  w.action("Image/Curves…").trigger();
  ASSERT_TRUE(w.session().adjustmentEdits().filterEdit());
  EXPECT_EQ(w.session().adjustmentEdits().filterEdit()->settings.curves, settings.curves);
  w.key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !w.session().adjustmentEdits().filterEdit(); }));
  EXPECT_EQ(w.undoNames(), "Curves");
  const QImage applied = w.pixels().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  // Each level is the rule's value stored to the nearest level.
  double worst = 0;
  for (int x = 0; x < 256; ++x) {
    const QColor got = applied.pixelColor(x, 1);
    const int levels[3] = {x, 255 - x, 128};
    const int values[3] = {got.red(), got.green(), got.blue()};
    for (std::size_t k = 0; k < 3; ++k) {
      // The channel's own curve comes first, and its unrounded result goes into the master at
      // index 0. Red 64, for instance, becomes 100 on its own curve, and the master is then
      // evaluated at 100.
      const double own = CurvesSettings::evaluate(settings.curves.channels, k + 1, levels[k]);
      const double expected = CurvesSettings::evaluate(settings.curves.channels, 0, own);
      worst = std::max(worst, std::abs(values[k] - expected));
    }
  }
  // Storing to the nearest level can be off by half a level at most; the small extra allows for
  // floating-point error.
  EXPECT_LE(worst, 0.5 + 1e-4) << "levels off the per-channel tables";
}

TEST_F(FilterMenuWindowTest, ColourFiltersRefuseSettingsOutOfRangeWithoutAStep) {
  struct Case {
    const char* path;
    // Breaks one value of otherwise default settings, so a refusal can only come from that value.
    std::function<void(FilterSettings&)> breakSettings;
  };
  const Case cases[] = {
      {"Image/Black & White…", [](FilterSettings& s) { s.blackWhite.reds = 400; }},
      {"Image/Color Balance…", [](FilterSettings& s) { s.colorBalance.midCyanRed = -150; }},
      {"Image/Curves…",
       [](FilterSettings& s) {
         s.curves.channels[2] = {{0, 0}, {128, 300}, {255, 255}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FilterWindow w;
    const QImage before = w.pixels();
    FilterSettings settings;
    c.breakSettings(settings);
    w.edits().setFilterSettings(settings);
    w.action(c.path).trigger();
    // The filter still opens with bad settings; the refusal arrives as a preview error once
    // preparation ends.
    ASSERT_TRUE(waitUntil([&] {
      const auto& edit = w.edits().filterEdit();
      return edit && !edit->preparing && edit->previewError;
    }));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !w.edits().filterEdit(); }));
    EXPECT_EQ(w.undoNames(), "") << "no step for a picture that was not made";
    EXPECT_EQ(w.session().paint().brushError(), ProjectError::invalid().message());
    EXPECT_EQ(w.pixels(), before);
  }
}

TEST_F(FilterMenuWindowTest, AddNoiseAppliesItsOwnKernelOverTheDialogsWholeRange) {
  for (const double amount : {0.1, 100.0, 300.0, 400.0}) {
    SCOPED_TRACE(amount);
    QImage picture(64, 48, QImage::Format_RGBA8888_Premultiplied);
    // The colours stay within 8 bits, up to 4 * 63 = 252 and 5 * 47 = 235. The first eight columns
    // are half transparent, so premultiplied pixels are covered too.
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        picture.setPixelColor(x, y, QColor(4 * x, 5 * y, 128, x < 8 ? 128 : 255));
    EditorWindowFixture w(pictureDocument(picture));
    AdjustmentEditController& edits = w.session().adjustmentEdits();
    FilterSettings settings;
    settings.amount = amount;
    settings.gaussian = true;
    edits.setFilterSettings(settings);
    w.action("Filter/Add Noise…").trigger();
    ASSERT_TRUE(edits.filterEdit());
    // Read while the edit exists: the expected picture needs the same seed to get the same noise.
    const std::uint32_t seed = edits.filterEdit()->seed;
    // Read with the edit open, so the preview must leave these pixels alone; otherwise the
    // expected picture would carry the noise twice.
    const QImage before = w.pixels().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    w.key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !edits.filterEdit(); }));
    ASSERT_EQ(w.undoNames(), "Add Noise");
    EXPECT_FALSE(w.session().paint().brushError());
    // The layer lies at the document's origin: its pixels are document pixels.
    QImage expected = before.copy();
    addNoise(expected.bits(), expected.width(), expected.height(),
             std::size_t(expected.bytesPerLine()),
             AddNoiseSettings{true, false, seed, 0, 0, float(amount)});
    EXPECT_EQ(w.pixels().convertToFormat(QImage::Format_RGBA8888_Premultiplied), expected);
  }
}

TEST_F(FilterMenuWindowTest, LastFilterIsNamedAfterTheAppliedFilterAndItsKeyAppliesItAtOnce) {
  FilterWindow w;
  FilterSettings settings;
  settings.sharpenAmount = 250;
  w.edits().setFilterSettings(settings);
  w.open("Filter/Sharpen…");
  w.session().filters().commitFilterEdit();
  ASSERT_TRUE(waitUntil([&] { return !w.edits().filterEdit(); }));
  EXPECT_EQ(w.undoNames(), "Sharpen");
  EXPECT_EQ(w.action("Filter/Last Filter").text(), "Last Filter: Sharpen");
  ASSERT_TRUE(w.action("Filter/Last Filter").isEnabled());

  w.key(Qt::Key_F, Qt::ControlModifier | Qt::MetaModifier);
  // Waits for the second step itself. A null edit would not do as a sign, because it is already
  // null before the key is pressed.
  ASSERT_TRUE(waitUntil([&] { return w.undoNames() == "Sharpen, Sharpen"; }));
  EXPECT_FALSE(w.edits().filterEdit());
  EXPECT_FALSE(w.panelShown()) << "a repeat applies without its panel";
}

TEST_F(FilterMenuWindowTest, ShiftWithEitherDeleteKeyOnTheCanvasStartsContentAwareFill) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool opens;
  };
  // The menu shortcut names Backspace only, so Forward Delete needs its own handling. The last
  // case shows that an added Control must not count as a match.
  for (const Case& c : {Case{"Shift+Forward Delete", Qt::Key_Delete, Qt::ShiftModifier, true},
                        Case{"Shift+Backspace", Qt::Key_Backspace, Qt::ShiftModifier, true},
                        Case{"Ctrl+Shift+Forward Delete", Qt::Key_Delete,
                             Qt::ShiftModifier | Qt::ControlModifier, false}}) {
    SCOPED_TRACE(c.name);
    FilterWindow w;
    QPainterPath path;
    path.addRect(QRectF(40, 20, 10, 10));
    // Committing the selection enables the fill and may leave a step of its own, so the names are
    // compared with those read afterwards, not with an empty list.
    w.session().selection().commitSelection(DocumentSelection{path, false, 0},
                                            QStringLiteral("Select"));
    ASSERT_TRUE(w.session().filters().canContentAwareFill());
    const std::string before = w.undoNames();
    w.key(c.key, c.modifiers);
    // A reference to the controller's own pointer, not a copy: it turns null when the edit is
    // cancelled, so it must not be used after that.
    const std::shared_ptr<FilterEdit>& edit = w.edits().filterEdit();
    EXPECT_EQ(edit != nullptr, c.opens);
    if (edit) {
      EXPECT_EQ(edit->kind, FilterKind::contentAwareFill);
      w.session().filters().cancelFilterEdit();
    }
    EXPECT_EQ(w.undoNames(), before) << "nothing deleted";
    EXPECT_TRUE(w.session().document()->selection) << "the selection stays";
  }
}

} // namespace
} // namespace velmora
