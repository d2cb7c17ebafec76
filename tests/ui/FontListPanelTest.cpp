/*
 * Drives the searchable font list as a user would and checks what it shows and reports. A fixture
 * opens a panel and records its highlight, found and close callbacks; the tests then type, press
 * keys or move the pointer and compare the records with the panel's rows. Placement and the
 * building of name lists are checked through static functions, without a window. Several of those
 * checks name DejaVu faces, so these fonts must be installed where the tests run.
 */
#include "ui/floating/FontListPanel.h"

#include "ui/tools/TypeFontPicker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

struct PanelFixture {
  explicit PanelFixture(QStringList names = {"Arial", "Avenir Next", "Courier New",
                                             "Crème Brûlée Sans", "Georgia", "Helvetica Neue"},
                        QString selected = "Georgia",
                        std::function<QStringList(const QString&)> lookup = {}) {
    // The window has to be shown before the panel opens, since `isVisible()` is false for a child
    // of a hidden window.
    window.setGeometry(100, 100, 500, 400);
    window.show();
    panel =
        new FontListPanel(std::move(names), std::move(selected), {}, std::move(lookup), &window);
    // The callbacks are connected before `show`, so a report made while opening would be recorded
    // too.
    panel->onHighlight = [this](const QString& name) { highlighted.append(name); };
    panel->onFound = [this](const QStringList& names) { found.append(names); };
    panel->onClose = [this](const std::optional<QString>& choice) { closes.append(choice); };
    panel->show(QRect(20, 20, 120, 24), window);
  }
  // Sends the key straight to the search field, which makes the result immediate and independent
  // of which widget has the focus.
  void key(int code) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(&panel->searchField(), &press);
  }
  // `setText` emits `textChanged` but not `textEdited`, so the panel has to filter on any change
  // of the text.
  void type(const QString& text) { panel->searchField().setText(text); }

  QWidget window;
  FontListPanel* panel;
  QStringList highlighted;
  QStringList found;
  // An entry without a value means the panel was closed without a choice.
  QList<std::optional<QString>> closes;
};

} // namespace

TEST(FontListPanelTest, OpensBelowUnlessThereIsMoreRoomAbove) {
  struct Case {
    const char* name;
    QRect anchor;
    QRect frame;
  };
  // A screen 2000 tall; the anchor 20 tall at x 100.
  const QRect screen(0, 0, 1600, 2000);
  // The panel keeps a gap of 4 to the anchor: 1676 + 20 + 4 = 1700 leaves 300 below, which is
  // enough although there is more room above. In the second case 1776 + 24 = 1800 leaves 200, so
  // it opens above with its bottom at 1776 - 4 = 1772 and its top at 1772 - 440 = 1332. The width
  // is at least 300 and grows with the anchor; near the right edge x becomes 1600 - 300 = 1300.
  const Case cases[] = {
      {"300 below: below", {100, 1676, 120, 20}, {100, 1700, 300, 300}},
      {"200 below, more above: above", {100, 1776, 120, 20}, {100, 1332, 300, 440}},
      {"1000 below: below, at most 440", {100, 976, 120, 20}, {100, 1000, 300, 440}},
      {"a wide button sets the width", {100, 976, 500, 20}, {100, 1000, 500, 440}},
      {"near the right edge: shifted left", {1450, 976, 120, 20}, {1300, 1000, 300, 440}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FontListPanel::frameFor(c.anchor, screen), c.frame);
  }
  // 200 below and 150 above: below, 200 tall.
  EXPECT_EQ(FontListPanel::frameFor({100, 154, 120, 20}, QRect(0, 0, 1600, 378)),
            QRect(100, 178, 300, 200));
  EXPECT_EQ(FontListPanel::frameFor({100, 100, 120, 20}, std::nullopt).height(), 440)
      << "without a screen, the anchor grown by 1000";
}

TEST(FontListPanelTest, OpensOnTheCurrentNameAndFiltersByEveryWord) {
  PanelFixture f;
  ASSERT_TRUE(f.panel->isVisible());
  EXPECT_EQ(f.panel->shown().at(f.panel->selectedRow()), "Georgia");
  EXPECT_TRUE(f.highlighted.isEmpty()) << "opening reports nothing";
  EXPECT_FALSE(f.panel->clearButton().isVisible());

  struct Case {
    const char* query;
    QStringList shown;
  };
  // The words may stand in any order and match inside a name, ignoring case and accents. Two
  // spaces hold no word and so list the whole set, yet they still count as text for the clear
  // button.
  const Case cases[] = {
      {"ne", {"Avenir Next", "Courier New", "Helvetica Neue"}},
      {"NEW cour", {"Courier New"}},
      {"creme brulee", {"Crème Brûlée Sans"}},
      {"  ",
       {"Arial", "Avenir Next", "Courier New", "Crème Brûlée Sans", "Georgia", "Helvetica Neue"}},
      {"zapf", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    f.type(c.query);
    EXPECT_EQ(f.panel->shown(), c.shown);
    // Filtering moves the selection to the first row, even where Georgia is still listed; an empty
    // result has no row, hence -1.
    EXPECT_EQ(f.panel->selectedRow(), c.shown.isEmpty() ? -1 : 0);
    EXPECT_TRUE(f.panel->clearButton().isVisibleTo(f.panel)) << "any text shows the clear button";
  }
  f.panel->clearButton().click();
  EXPECT_EQ(f.panel->searchField().text(), "");
  EXPECT_EQ(f.panel->shown().size(), 6);
  EXPECT_FALSE(f.panel->clearButton().isVisibleTo(f.panel));
}

TEST(FontListPanelTest, ArrowKeysMoveReturnChoosesAndEachMoveIsReported) {
  PanelFixture f;
  f.type("ia");
  ASSERT_EQ(f.panel->shown(), QStringList({"Arial", "Georgia"}));
  f.key(Qt::Key_Up);
  EXPECT_EQ(f.panel->selectedRow(), 0) << "the first row stays";
  f.key(Qt::Key_Down);
  f.key(Qt::Key_Down);
  EXPECT_EQ(f.panel->selectedRow(), 1) << "the last row stays";
  // The second Down is reported although the row can't move: rows 1 and 1 again give Georgia
  // twice. A listener must therefore accept the same name more than once.
  EXPECT_EQ(f.highlighted, QStringList({"Arial", "Georgia", "Georgia"}));
  f.key(Qt::Key_Return);
  ASSERT_EQ(f.closes.size(), 1);
  EXPECT_EQ(f.closes[0], "Georgia");
  EXPECT_FALSE(f.panel->isVisible());
  // The panel object must survive its own close, as keys still reach it here. Neither a late
  // Return nor a direct `close` may report a second result.
  f.key(Qt::Key_Return);
  f.panel->close(std::nullopt);
  EXPECT_EQ(f.closes.size(), 1) << "a panel reports once";
}

TEST(FontListPanelTest, EscapeEmptiesTheSearchThenCloses) {
  PanelFixture f;
  f.type("zzz");
  // No row matches, so there is no name to choose and the panel must stay open.
  f.key(Qt::Key_Return);
  EXPECT_TRUE(f.closes.isEmpty()) << "Return with an empty list does nothing";
  // Escape depends on the text: with "zzz" in the field it just empties it, and with an empty
  // field it closes without a choice.
  f.key(Qt::Key_Escape);
  EXPECT_EQ(f.panel->searchField().text(), "");
  EXPECT_TRUE(f.panel->isVisible());
  f.key(Qt::Key_Escape);
  ASSERT_EQ(f.closes.size(), 1);
  EXPECT_EQ(f.closes[0], std::nullopt);
}

TEST(FontListPanelTest, ThePointerHighlightsTheNameUnderIt) {
  PanelFixture f;
  QListView& list = f.panel->list();
  const QRect second = list.visualRect(list.model()->index(1, 0));
  ASSERT_TRUE(second.isValid());
  // `visualRect` gives viewport coordinates, and a list view receives its mouse events through the
  // viewport, so the event goes there. No button is held: hovering is enough to move the
  // selection.
  QMouseEvent move(QEvent::MouseMove, QPointF(second.center()),
                   QPointF(list.viewport()->mapToGlobal(second.center())), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &move);
  EXPECT_EQ(f.highlighted, QStringList({"Avenir Next"}));
  EXPECT_EQ(f.panel->selectedRow(), 1);
}

TEST(FontListPanelTest, ASearchNamingAFamilyAddsItsFacesInOrder) {
  // The lookup also returns Arial, which is already in the list, so just the two Zen faces may be
  // added and reported. Arial isn't shown either, because its name doesn't contain the search
  // text.
  PanelFixture f({"Arial", "Georgia"}, "Nothing", [](const QString& query) {
    return query.startsWith("Zen") ? QStringList({"Zen Bold", "Arial", "Zen Light"})
                                   : QStringList();
  });
  EXPECT_EQ(f.panel->selectedRow(), -1) << "a current name not listed selects nothing";
  f.type("Zen");
  EXPECT_EQ(f.found, QStringList({"Zen Bold", "Zen Light"}));
  EXPECT_EQ(f.panel->names(), QStringList({"Arial", "Georgia", "Zen Bold", "Zen Light"}));
  EXPECT_EQ(f.panel->shown(), QStringList({"Zen Bold", "Zen Light"}));
  f.type("Zen B");
  // The fixture joins the reported names into one list, so this counts names and not calls. The
  // lookup answers again for "Zen B", but its faces are known by now.
  EXPECT_EQ(f.found.size(), 2) << "only names not listed yet are reported";
}

TEST(FontListPanelTest, TheListHoldsInstalledFacesAndThoseInUseWithTheirFamilies) {
  const QStringList names =
      TypeFontPicker::fontListNames({"Zeta", "DejaVuSans"}, {"Missing-Face", "DejaVuSerif", ""});
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end());
  // Compares with plain `QString` order, which is case-sensitive, so the list must be sorted by
  // that same rule.
  EXPECT_EQ(names, sorted);
  EXPECT_EQ(names.count("DejaVuSans"), 1);
  EXPECT_TRUE(names.contains("Missing-Face")) << "a face in use is listed though not installed";
  // This face is in neither argument; it comes from the family of DejaVuSerif, which is in use.
  EXPECT_TRUE(names.contains("DejaVuSerif-Bold")) << "with its family";
  EXPECT_FALSE(names.contains(""));
  // Not installed, or unable to draw its own name: the plain font.
  EXPECT_FALSE(TypeFontPicker::styledFontName("Missing-Face"));
  EXPECT_TRUE(TypeFontPicker::styledFontName("DejaVuSans"));
}

TEST(FontListPanelTest, ASearchFindsTheFamilyOfItsLongestLeadingWords) {
  // For the first query the whole text names no family, but its first three words do, and they win
  // over the shorter "dejavu sans". Words after the family, such as "extra words", are ignored.
  const struct {
    const char* query;
    const char* expected; // a face the result holds; nullptr: empty
  } cases[] = {
      {"dejavu sans mono bold", "DejaVuSansMono-Bold"},
      {"DEJAVU SERIF extra words", "DejaVuSerif-Italic"},
      {"NoSuchFamilyAnywhere", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const QStringList faces = TypeFontPicker::familyFaces(c.query);
    // Tests for one face and not for the full result, since the faces of a family depend on what
    // is installed.
    if (c.expected)
      EXPECT_TRUE(faces.contains(c.expected)) << faces.join(", ").toStdString();
    else
      EXPECT_TRUE(faces.isEmpty());
  }
}

// A face that holds the characters of its name but draws nothing for them
// (esint10 on some systems) is named in the interface font, as a symbol face
// is; a face that can draw its name shows it in itself.
TEST(FontListPanelTest, AFaceThatCannotDrawItsNameIsNamedInTheInterfaceFont) {
  QFont serif(QStringLiteral("DejaVu Serif"));
  serif.setPixelSize(13);
  // One character without ink is enough to fail the whole text, even though "Serif" before it can
  // be drawn. U+FFFF is a noncharacter in Unicode, so no font is expected to hold it.
  const struct {
    const char* name;
    QString text;
    bool draws;
  } texts[] = {
      {"its own name", QStringLiteral("DejaVuSerif-Bold 10"), true},
      {"a character no face holds", QStringLiteral("Serif") + QChar(0xFFFF), false},
      {"a blank Hangul filler", QStringLiteral("Serif") + QChar(0x3164), false},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TypeFontPicker::drawsText(serif, c.text), c.draws);
  }

  // A large face, so that a row drawn in it tells from the interface font.
  QFont own(QStringLiteral("DejaVu Serif"));
  own.setPixelSize(26);
  // Replaces the real drawing test, so the outcome doesn't depend on whether esint10 is installed
  // or how it behaves.
  const auto draws = [](const QFont&, const QString& name) { return name != "esint10"; };
  QWidget window;
  window.setGeometry(100, 100, 500, 500);
  window.show();
  // The row font callback holds `own` and `draws` by reference, so both must live as long as the
  // panel may ask for fonts. The empty current name matches neither row.
  auto* panel = new FontListPanel(
      {"DejaVuSerif", "esint10"}, QString(),
      [&](const QString& name) { return TypeFontPicker::rowFont(own, name, draws); }, {}, &window);
  panel->show(QRect(20, 20, 120, 24), window);
  QListView& list = panel->list();
  QApplication::processEvents();
  const QModelIndex drawn = list.model()->index(0, 0);
  const QModelIndex fallback = list.model()->index(1, 0);
  EXPECT_EQ(drawn.data(Qt::FontRole).value<QFont>(), own);
  // An invalid value, not the interface font itself, is what makes the view draw the row in its
  // own font.
  EXPECT_FALSE(fallback.data(Qt::FontRole).isValid());

  // The ink of a row: the box of the pixels that differ from its left edge.
  const QImage pixels = list.viewport()->grab().toImage();
  const auto ink = [&](const QModelIndex& index) {
    const QRect row = list.visualRect(index);
    // The background is sampled per row, one pixel in from the left edge, so this spot must be
    // free of ink.
    const QRgb ground = pixels.pixel(row.left() + 1, row.center().y());
    // Starts as a null rectangle; uniting it with the first inked pixel gives just that pixel, and
    // a blank row leaves it empty.
    QRect box;
    for (int y = row.top(); y <= row.bottom(); ++y)
      for (int x = row.left(); x <= row.right(); ++x)
        if (pixels.pixel(x, y) != ground)
          box |= QRect(x, y, 1, 1);
    return box;
  };
  const QRect named = ink(fallback);
  ASSERT_FALSE(named.isEmpty()) << "a blank row";
  const QRect expected = list.fontMetrics().tightBoundingRect(QStringLiteral("esint10"));
  EXPECT_NEAR(named.width(), expected.width(), 3) << "the name in the interface font";
  EXPECT_NEAR(named.height(), expected.height(), 3);
  // Compares what was really painted, at 26 pixels against the interface font, so a row that
  // carries the right font role but is drawn in the wrong font still fails.
  EXPECT_GT(ink(drawn).height(), named.height() + 4) << "the other row in its own large face";
  panel->close(std::nullopt);
}
