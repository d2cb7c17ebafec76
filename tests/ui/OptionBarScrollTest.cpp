// The gradient and shape option bars scroll their items sideways when the bar is too narrow.
#include "session/core/EditorSession.h"
#include "ui/options/GradientControls.h"
#include "ui/options/ShapeControls.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace velmora {
namespace {

TEST(OptionBarScrollTest, ANarrowBarScrollsItsItemsSidewaysAtTheirOwnWidths) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QWidget>(EditorSession&)> make;
  };
  const Case cases[] = {
      {"gradient", [](EditorSession& s) { return std::make_unique<GradientControls>(s); }},
      {"shape", [](EditorSession& s) { return std::make_unique<ShapeControls>(s); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    // Declared after the session it was made with, so the bar is destroyed first.
    const std::unique_ptr<QWidget> bar = c.make(session);
    // The case's name is also the start of the object name: "gradientItems", "shapeItems".
    auto* scroll = bar->findChild<QScrollArea*>(QString::fromUtf8(c.name) + "Items");
    ASSERT_TRUE(scroll);
    QWidget* items = scroll->widget();
    ASSERT_TRUE(items);
    const int wanted = items->sizeHint().width();
    // The bar is about to become 300 wide; a row that fits would leave nothing to scroll.
    ASSERT_GT(wanted, 300);

    bar->resize(300, bar->height());
    bar->show();
    // Lets the pending layout run, so the sizes below are the settled ones.
    QApplication::processEvents();
    EXPECT_GE(items->width(), wanted) << "the row keeps its width";
    EXPECT_EQ(items->height(), scroll->viewport()->height()) << "and scrolls no other way";
    QScrollBar* sideways = scroll->horizontalScrollBar();
    // The range is what the viewport cannot show: a 500-wide row in a 300-wide viewport scrolls by
    // up to 200, and at the end sits at x = -200.
    EXPECT_EQ(sideways->maximum(), items->width() - scroll->viewport()->width());
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(sideways->isVisible()) << "without an indicator";
    sideways->setValue(sideways->maximum());
    EXPECT_EQ(items->x(), -sideways->maximum()) << "its far end comes into view";

    // A bar wide enough for the row shows it whole, without scrolling.
    bar->resize(wanted + 400, bar->height());
    QApplication::processEvents();
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
  }
}

} // namespace
} // namespace velmora
