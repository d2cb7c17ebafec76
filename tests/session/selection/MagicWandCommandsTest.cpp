// Wand clicks through the session: the step they make, what they sample, and what
// a click meeting a running wand, a replaced document or a closed tab leaves behind.
#include "model/selection/DocumentSelection.h"
#include "platform/WorkerPools.h"
#include "session/LayerSessionFixture.h"
#include "session/core/BusyStateController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SmartSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/EventLoopWait.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A layer of `image` named `name` covering the canvas from (0, 0).
ImageLayer pictureLayer(const char* name, const QImage& image) {
  // The layer takes its size from the image, so one image pixel covers one canvas unit and the
  // expected boxes can be read straight off the pixel columns and rows.
  ImageLayer layer = pixelLayer(name, std::nullopt, 0, 0, image.width(), image.height());
  layer.asset = ImportedImage{PixelImage(image), PixelImage(image), QString::fromUtf8(name),
                              nullptr, std::nullopt};
  return layer;
}

/// 8 × 4 pixels: a blue 4 × 4 square on the left, white to its right.
QImage twoSquares() {
  // Columns 0 to 3 are blue and 4 to 7 white over the full height, so the two colours meet along x
  // = 4.
  QImage image(8, 4, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::white);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      image.setPixelColor(x, y, Qt::blue);
  return image;
}

/// A session on an 8 × 4 canvas with the picture of `twoSquares` as "A".
struct WandSession : LayerSession {
  WandSession() : LayerSession({pictureLayer("A", twoSquares())}, 8, 4) {
    // Unless all layers are sampled, the wand reads the active layer, so "A" has to be selected
    // before a click.
    select({"A"});
    WandSettings settings;
    // With tolerance 0 only the sampled colour itself matches, which keeps the expected outlines
    // exact.
    settings.tolerance = 0;
    session.toolSettings().setWandSettings(settings);
  }
  // Starts from the current settings, so a change to one field keeps the others, such as the
  // tolerance of 0 set in the constructor.
  void setWand(const std::function<void(WandSettings&)>& change) {
    WandSettings settings = session.toolSettings().wandSettings();
    change(settings);
    session.toolSettings().setWandSettings(settings);
  }
  // The wand finishes after the call returns, so this starts it and then waits until the project
  // is no longer busy. A refused click leaves the project idle and gives true as well: the result
  // only says that nothing is running any more, and tests check the selection themselves.
  bool click(QPointF point, SelectionMode mode = SelectionMode::replace) {
    session.smartSelection().magicWand(point, mode);
    return waitUntil([this] { return !session.busyState().isProjectBusy(); });
  }
  // No selection and a selection with an empty path both come out as an empty rectangle, so a test
  // that must tell them apart looks at the document's selection instead.
  QRectF selectedBox() const {
    const std::optional<DocumentSelection>& selection = session.document()->selection;
    return selection ? selection->path.boundingRect() : QRectF();
  }
};

} // namespace

TEST(MagicWandCommandsTest, AClickReplacesAddsOrCutsAsOneStep) {
  WandSession s;
  // The new selection takes its antialiasing from the tool settings, which the check on
  // `antialiased` below relies on.
  s.session.toolSettings().setSelectionAntialiased(false);
  ASSERT_TRUE(s.click({1, 1}));
  ASSERT_TRUE(s.session.document()->selection);
  EXPECT_EQ(s.session.document()->selection->path, polygonPath({rectLoop(0, 0, 4, 4)}));
  EXPECT_FALSE(s.session.document()->selection->antialiased);
  EXPECT_EQ(s.undoNames(), "Magic Wand");

  // The white half joins the blue one and fills the 8 × 4 canvas; the cut after it removes the
  // blue half and leaves x = 4 to 8.
  ASSERT_TRUE(s.click({6, 1}, SelectionMode::add));
  EXPECT_EQ(s.selectedBox(), QRectF(0, 0, 8, 4));
  ASSERT_TRUE(s.click({1, 1}, SelectionMode::subtract));
  EXPECT_EQ(s.selectedBox(), QRectF(4, 0, 4, 4));
  EXPECT_EQ(s.undoNames(), "Magic Wand, Magic Wand, Magic Wand");
  s.undo();
  EXPECT_EQ(s.selectedBox(), QRectF(0, 0, 8, 4));
  EXPECT_FALSE(s.session.paint().brushError());
}

TEST(MagicWandCommandsTest, AClickThatMatchesNothingDeselectsOnlyInReplaceMode) {
  // A 5 × 5 mean at the blue square's corner is neither blue nor white.
  WandSession s;
  // Around the click at x = 3 the sample spans columns 1 to 5, three blue and two white, so at
  // tolerance 0 the mean matches no pixel.
  s.setWand([](WandSettings& w) { w.sampleSize = WandSettings::SampleSize::fiveByFive; });
  // Something must be selected beforehand, or keeping the selection and dropping it would look the
  // same.
  s.session.selection().commitSelection(
      DocumentSelection{polygonPath({rectLoop(0, 0, 2, 2)}), true, 0}, "Select");
  ASSERT_TRUE(s.click({3, 1}, SelectionMode::add));
  EXPECT_EQ(s.selectedBox(), QRectF(0, 0, 2, 2));
  ASSERT_TRUE(s.click({3, 1}, SelectionMode::subtract));
  EXPECT_EQ(s.selectedBox(), QRectF(0, 0, 2, 2));
  // A replacing click without a match removes the selection, and its step is named "Deselect". The
  // add and subtract clicks before it recorded nothing, so the list holds two names.
  ASSERT_TRUE(s.click({3, 1}));
  EXPECT_FALSE(s.session.document()->selection);
  EXPECT_EQ(s.undoNames(), "Select, Deselect");
}

TEST(MagicWandCommandsTest, TheActiveLayerIsSampledAsPlacedOrEveryLayerAsShown) {
  // "B", half transparent and hidden, lies over the blue square's right half.
  QImage red(2, 4, QImage::Format_RGBA8888_Premultiplied);
  red.fill(Qt::red);
  ImageLayer over = hidden(pictureLayer("B", red));
  over.transform = placement(2, 0, 2, 4);
  over.opacity = 0.5;
  WandSession s;
  // This copy is kept because the folder is appended to it further down and the document is set a
  // second time.
  CanvasDocument document = *s.session.document();
  document.layers.append(over);
  s.session.setDocument(document);

  struct Case {
    const char* name;
    const char* active;
    bool allLayers;
    QRectF selected;
  };
  // The click at (3, 1) is the same for each case and lies on "B" as well as on the blue square,
  // so only the sampled source decides the box. A folder brings no pixels, which makes the whole 8
  // × 4 canvas one connected match.
  const Case cases[] = {
      // Its own pixels at its placement, opacity and visibility left out: the
      // transparent canvas around it matches too, but is not connected.
      {"active layer alone", "B", false, QRectF(2, 0, 2, 4)},
      // Every visible layer as the canvas shows it: "B" is hidden.
      {"all layers", "B", true, QRectF(0, 0, 4, 4)},
      {"a folder samples a transparent canvas", "F", false, QRectF(0, 0, 8, 4)},
  };
  document.layers.append(folderLayer("F"));
  s.session.setDocument(document);
  // The cases share a session. Each one sets the active layer and the sampling choice anew and
  // clicks in replace mode, so the previous case leaves no mark on its box.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.select({c.active});
    s.setWand([&](WandSettings& w) { w.sampleAllLayers = c.allLayers; });
    ASSERT_TRUE(s.click({3, 1}));
    EXPECT_EQ(s.selectedBox(), c.selected);
  }
}

TEST(MagicWandCommandsTest, ClicksOffTheCanvasOrDuringARunningWandAreIgnored) {
  WandSession s;
  // The canvas runs from 0 up to but not including 8 across and 4 down, so points on its right and
  // bottom edges are outside. The -0.5 guards against truncation, which would turn it into column
  // 0.
  const QPointF outside[] = {{8, 1}, {-0.5, 1}, {1, 4}};
  for (const QPointF point : outside) {
    s.session.smartSelection().magicWand(point, SelectionMode::replace);
    EXPECT_FALSE(s.session.busyState().isProjectBusy());
  }
  s.session.smartSelection().magicWand({1, 1}, SelectionMode::replace);
  // The busy flag is set within the call itself, so the second click meets the running wand
  // without any wait in between.
  ASSERT_TRUE(s.session.busyState().isProjectBusy());
  s.session.smartSelection().magicWand({6, 1}, SelectionMode::add);
  ASSERT_TRUE(waitUntil([&] { return !s.session.busyState().isProjectBusy(); }));
  // Had the second click counted, the white half would have widened the box to 8 × 4.
  EXPECT_EQ(s.selectedBox(), QRectF(0, 0, 4, 4));
  EXPECT_EQ(s.undoNames(), "Magic Wand");
}

TEST(MagicWandCommandsTest, AReplacedDocumentOrAClosedTabGetsNothing) {
  {
    WandSession s;
    int finished = 0;
    // Waiting for this signal shows that the run still ends, and frees the project, when its
    // result is dropped.
    QObject::connect(&s.session.smartSelection(), &SmartSelectionController::wandFinished,
                     [&] { ++finished; });
    s.session.smartSelection().magicWand({1, 1}, SelectionMode::replace);
    CanvasDocument other = testDocument({pictureLayer("A", twoSquares())}, 8, 4);
    // Picture and size are the same as before, so the new id is what marks this as another
    // document.
    other.id = QUuid::createUuid();
    s.session.setDocument(other);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    EXPECT_FALSE(s.session.busyState().isProjectBusy());
    EXPECT_FALSE(s.session.document()->selection);
    EXPECT_FALSE(s.session.paint().brushError());
    EXPECT_EQ(s.undoNames(), "");
  }
  // The tab's session goes while its wand runs: nothing reaches it.
  auto session = std::make_unique<EditorSession>();
  session->setDocument(testDocument({pictureLayer("A", twoSquares())}, 8, 4));
  session->layerSelection().setActiveLayerID(idOf("A"));
  session->smartSelection().magicWand({1, 1}, SelectionMode::replace);
  // The order matters: the session goes first, then the workers run out, then the event loop
  // delivers whatever they posted. There is no expectation to check; a late result reaching for
  // the destroyed session would show itself as a crash.
  session.reset();
  drainWorkerPools();
  QCoreApplication::processEvents();
}

TEST(MagicWandCommandsTest, AnOutlineTooDetailedIsReportedAndChangesNothing) {
  // A checkerboard of 2001 × 2001 outlined everywhere has over 8,000,000 edges.
  constexpr int side = 2001;
  // White squares number (2001² + 1) / 2 = 2,002,001, and with four edges each they make
  // 8,008,004. A side of 2000 would give exactly 8,000,000.
  QImage board(side, side, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      board.setPixel(x, y, (x + y) % 2 ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255));
  LayerSession s({pictureLayer("A", board)}, side, side);
  s.select({"A"});
  WandSettings settings;
  settings.tolerance = 0;
  // Turned off so that white pixels match across the whole board and not just those connected to
  // the clicked one.
  settings.contiguous = false;
  s.session.toolSettings().setWandSettings(settings);
  s.session.smartSelection().magicWand({0, 0}, SelectionMode::replace);
  ASSERT_TRUE(waitUntil([&] { return !s.session.busyState().isProjectBusy(); }));
  ASSERT_TRUE(s.session.paint().brushError());
  EXPECT_EQ(*s.session.paint().brushError(),
            "That selection is too detailed to outline. Try a different Tolerance, or turn on "
            "Contiguous.");
  EXPECT_FALSE(s.session.document()->selection);
  EXPECT_EQ(s.undoNames(), "");

  // The failure is said even when the document was replaced meanwhile.
  s.session.paint().setBrushError(std::nullopt);
  int finished = 0;
  QObject::connect(&s.session.smartSelection(), &SmartSelectionController::wandFinished,
                   [&] { ++finished; });
  s.session.smartSelection().magicWand({0, 0}, SelectionMode::replace);
  CanvasDocument other = *s.session.document();
  other.id = QUuid::createUuid();
  s.session.setDocument(other);
  ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
  // The first error was cleared before this run, so the message found here can only come from the
  // second wand. A successful result for a replaced document is dropped silently, but a failure is
  // still reported.
  ASSERT_TRUE(s.session.paint().brushError());
  EXPECT_EQ(*s.session.paint().brushError(),
            "That selection is too detailed to outline. Try a different Tolerance, or turn on "
            "Contiguous.");
  EXPECT_FALSE(s.session.document()->selection);
}
