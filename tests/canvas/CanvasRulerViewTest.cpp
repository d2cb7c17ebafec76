/*
 * Checks the ruler's spacing of labels, its list of ticks and what it paints. The first tests call
 * the static labelStep() and ticks() with plain numbers, so they need no session. The drawing test
 * shows a canvas beside a ruler on the same session and looks for ticks where the canvas's
 * viewport places document points.
 */
#include "canvas/CanvasRulerView.h"

#include "CanvasFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

TEST(CanvasRulerViewTest, LabelsAreAtLeastSeventyPointsApart) {
  // The step is the first whose distance on screen reaches 70: at 0.7 a step of 100 gives just 70,
  // at 0.69 only 69, so 200 follows. Steps stay between 1 and 50000, even where 50000 × 0.001
  // leaves labels 50 points apart.
  struct Case {
    double scale;
    double step;
  } cases[] = {{1, 100}, {0.7, 100}, {0.69, 200},    {1.4, 50},
               {70, 1},  {200, 1},   {0.001, 50000}, {0, 50000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(CanvasRulerView::labelStep(c.scale), c.step);
  }
}

TEST(CanvasRulerViewTest, TicksFollowZoomAndPan) {
  // At scale 1 with document 0 at 135 points: ticks every 10 pixels.
  const QList<CanvasRulerView::Tick> ticks = CanvasRulerView::ticks(1, 135, 300);
  ASSERT_FALSE(ticks.isEmpty());
  // Ticks have to reach past both ends, or the ruler would show a gap there.
  EXPECT_LE(ticks.front().position, 0);
  EXPECT_GE(ticks.back().position, 300);
  for (const CanvasRulerView::Tick& tick : ticks) {
    const double c = tick.position - 135;
    SCOPED_TRACE(c);
    EXPECT_EQ(std::fmod(std::abs(c), 10), 0);
    const bool labelled = std::fmod(std::abs(c), 100) == 0;
    // Within a label step of 100, the halfway tick is 5 long and the others 3.
    EXPECT_EQ(tick.length, labelled ? 8 : std::fmod(std::abs(c), 50) == 0 ? 5 : 3);
    EXPECT_EQ(tick.label.has_value(), labelled);
    if (labelled) {
      EXPECT_EQ(*tick.label, std::llround(c));
    }
  }
  // Left of the document the labels are negative.
  std::vector<long long> labels;
  for (const CanvasRulerView::Tick& tick : ticks)
    if (tick.label)
      labels.push_back(*tick.label);
  EXPECT_EQ(labels, (std::vector<long long>{-100, 0, 100}));

  // At 200 %, panned so that document 20 is at the ruler's start: a label
  // every 50 pixels, 100 points apart.
  std::vector<std::pair<double, long long>> placed;
  for (const CanvasRulerView::Tick& tick : CanvasRulerView::ticks(2, -40, 300))
    if (tick.label)
      placed.emplace_back(tick.position, *tick.label);
  // A position is -40 + 2 × the label, so 50 lands at 60. Label 0 would fall at -40, off the
  // ruler, and is left out.
  EXPECT_EQ(placed, (std::vector<std::pair<double, long long>>{{60, 50}, {160, 100}, {260, 150}}));
}

TEST(CanvasRulerViewTest, DrawsTheTicksWhereTheCanvasShowsThem) {
  EditorSession session;
  session.setDocument(documentOf(400, 300, {}));
  ShownCanvas shown(session, {600, 400});
  session.viewport().setZoom(1);
  CanvasRulerView ruler(session, CanvasGuide::Axis::horizontal);
  ruler.resize(600, CanvasRulerView::thickness);
  const auto tickAt = [&](double documentX) {
    const QImage image = ruler.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The place comes from the canvas's own mapping, so the ruler is not checked against its own
    // arithmetic.
    const double x = session.viewport().viewport().viewPoint({documentX, 0}, 400, 300).x();
    // The foot of the tick, on the ruler's inner edge, just above the edge line.
    return image.pixel(static_cast<int>(std::floor(x)), CanvasRulerView::thickness - 2);
  };
  const QRgb tickGrey = QColor::fromRgbF(0.62f, 0.62f, 0.62f).rgb();
  const QRgb rulerGrey = QColor::fromRgbF(0.2f, 0.2f, 0.2f).rgb();
  EXPECT_EQ(tickAt(0), tickGrey);
  EXPECT_EQ(tickAt(100), tickGrey);
  EXPECT_EQ(tickAt(105), rulerGrey);

  CanvasViewport viewport = session.viewport().viewport();
  // 25 is no multiple of the 10 between ticks: a ruler that ignored the pan would have no tick
  // under document 0 and one under 105.
  viewport.pan += QSizeF(25, 0);
  session.viewport().setViewport(viewport);
  EXPECT_EQ(tickAt(0), tickGrey);
  EXPECT_EQ(tickAt(105), rulerGrey);

  // Without a document the ruler is a plain strip.
  session.setDocument(std::nullopt);
  const QImage plain = ruler.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(plain.pixel(300, CanvasRulerView::thickness - 2), rulerGrey);
}
