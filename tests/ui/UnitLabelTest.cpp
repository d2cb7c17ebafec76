/*
 * Checks the row that withUnitLabel builds from an input field and a unit text, first around a
 * bare line edit and then as it ends up in the grid settings sheet. The first test reads the row
 * through its layout, the second finds the widgets by their object names.
 */
#include "ui/dialogs/UnitLabel.h"

#include "session/core/EditorSession.h"
#include "ui/GridSettingsSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

TEST(UnitLabelTest, TheUnitFollowsTheFieldTwoPointsAfterIt) {
  for (const QString unit : {QStringLiteral("px"), QStringLiteral("°"), QString()}) {
    SCOPED_TRACE(unit.toStdString());
    QWidget parent;
    auto* field = new QLineEdit;
    field->setFixedWidth(42);
    QWidget* row = withUnitLabel(field, unit, &parent);
    ASSERT_EQ(row->layout()->count(), 2) << "an empty unit still has its text";
    EXPECT_EQ(row->layout()->itemAt(0)->widget(), field);
    auto* label = qobject_cast<QLabel*>(row->layout()->itemAt(1)->widget());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), unit) << "shown as given, never translated";
    EXPECT_EQ(static_cast<QHBoxLayout*>(row->layout())->spacing(), 2);
    EXPECT_EQ(field->width(), 42) << "the field keeps its own width";
    EXPECT_EQ(field->parentWidget(), row);
  }
}

TEST(UnitLabelTest, TheGridOpacityFieldShowsItsPercentSign) {
  QTemporaryDir dir;
  // The settings live in a file in the temporary folder, which is declared first so that it
  // outlives the session.
  EditorSession session{std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat),
                        true};
  GridSettingsSheet sheet(
      session, [](const LayoutGrid&, const GridAppearance&) {}, {}, LayoutGrid{64, 8},
      GridAppearance{});
  auto* opacity = sheet.findChild<QSpinBox*>("opacity");
  ASSERT_TRUE(opacity);
  // The percent sign stands in the label beside the field, so the spin box must not add one of its
  // own.
  EXPECT_EQ(opacity->suffix(), QString());
  EXPECT_EQ(opacity->width(), 48);
  auto* unit = opacity->parentWidget()->findChild<QLabel*>("unit");
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->text(), "%");
}
