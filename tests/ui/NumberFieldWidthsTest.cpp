// Number fields as wide as the widest value they show: the option bars' and
// the layers panel's fields through the editor window, and the fitting rule
// itself.
#include "session/tools/ToolSettingsController.h"
#include "support/EditorWindowFixture.h"
#include "support/LineEditText.h"
#include "ui/chrome/FittedFieldWidth.h"

#include <QLineEdit>
#include <QLocale>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

using NumberFieldWidthsTest = WindowTest;

/// Numbers as a user in the United States reads them, while it lives.
struct UnitedStatesNumbers {
  UnitedStatesNumbers() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  ~UnitedStatesNumbers() { QLocale::setDefault(before); }
  QLocale before;
};

} // namespace

// Each field of a tool's option bar, and the layers panel's opacity, shows
// the widest value it can hold whole in the window's own fonts.
TEST_F(NumberFieldWidthsTest, EveryOptionBarFieldShowsItsWidestValueWhole) {
  struct Case {
    NavigationTool tool;
    const char* field;
    const char* widest;
  };
  const Case cases[] = {
      {NavigationTool::type, "textSizeField", "1,999.999"},
      {NavigationTool::type, "textTrackingField", "-99.999"},
      {NavigationTool::type, "textLeadingField", "5000"},
      {NavigationTool::brush, "sizeField", "2,000"},
      {NavigationTool::brush, "hardnessField", "100"},
      {NavigationTool::brush, "opacityField", "100"},
      {NavigationTool::brush, "smoothingField", "100"},
      {NavigationTool::blur, "radiusField", "49.9"},
      {NavigationTool::shape, "shapeWidthField", "5,000"},
      {NavigationTool::gradient, "gradientOpacityField", "100"},
      {NavigationTool::zoom, "zoomField", "3199.99"},
  };
  UnitedStatesNumbers numbers;
  EditorWindowFixture w(whiteLayerDocument(400, 300));
  w.window.resize(1400, 900);
  // The blur tool's radius shows in its blur mode, the line width for lines.
  w.session().toolSettings().setBlurMode(BlurToolMode::blur);
  w.session().toolSettings().setShapeKind(ShapeKind::line);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " of " + rawValue(c.tool).toStdString());
    w.session().toolSettings().setTool(c.tool);
    QApplication::processEvents();
    int shown = 0;
    for (QLineEdit* field : w.window.findChildren<QLineEdit*>(QString::fromLatin1(c.field))) {
      if (!field->isVisible())
        continue;
      ++shown;
      const QString before = field->text();
      field->setText(QString::fromUtf8(c.widest));
      EXPECT_TRUE(showsTextWhole(*field)) << field->width() << " points";
      field->setText(before);
    }
    EXPECT_GT(shown, 0) << "no such field shows";
  }
}

// A field fits the widest of its values, keeps its least width for short
// ones, and fits again when its font grows.
TEST(FittedFieldWidthTest, AFieldFitsItsWidestValueAndFollowsItsFont) {
  QWidget window;
  auto* field = new QLineEdit(&window);
  fitFieldToValues(*field, {QStringLiteral("7"), QStringLiteral("1,999.999")}, 10);
  EXPECT_EQ(field->width(), fittedFieldWidth(*field, QStringLiteral("1,999.999")));
  EXPECT_EQ(field->minimumWidth(), field->maximumWidth()) << "a fixed width";

  fitFieldToValues(*field, {QStringLiteral("7")}, 200);
  EXPECT_EQ(field->width(), 200) << "refitted: the least width wins over a short value";

  fitFieldToValues(*field, {QStringLiteral("1,999.999")});
  const int small = field->width();
  QFont larger = field->font();
  larger.setPointSizeF(larger.pointSizeF() * 2);
  window.setFont(larger);
  EXPECT_GT(field->width(), small);
  EXPECT_EQ(field->width(), fittedFieldWidth(*field, QStringLiteral("1,999.999")));

  struct Range {
    double lower, upper;
    int decimals;
    QStringList texts;
  };
  const Range ranges[] = {
      {0, 100, 0, {"0", "100"}},
      {-5, 5, 2, {"-5.00", "5.00", "-4.99", "4.99"}},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.texts.join(' ').toStdString());
    EXPECT_EQ(rangeEndTexts(r.lower, r.upper, r.decimals,
                            [&r](double v) { return QString::number(v, 'f', r.decimals); }),
              r.texts);
  }
}
