/*
 * Checks the export dialog on its own with a small raster, then the export items that the editor
 * window puts in its File menu. The first test reads the offered formats, picks one with a scale,
 * clicks the export button and decodes the returned bytes. Widgets are found by type or by button
 * text, and findChild returns one match, so a second combo box or spin box in the dialog could
 * make that test drive the wrong widget.
 */
#include "ui/ExportAsDialog.h"

#include "support/PixelTestImages.h"
#include "ui/EditorWindow.h"
#include "workspace/ProjectWorkspace.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A 4 × 4 rendered canvas without a project: no GIF, Channel Pack or EXR.
ExportSheetInput plainInput(ExportFormat start) {
  ExportSheetInput input;
  input.raster.image = PixelImage(eightBitImage(4, 4, [](int x, int y) {
    return Pixel8{std::uint8_t(x * 60), std::uint8_t(y * 60), 90, 255};
  }));
  input.initialFormat = start;
  return input;
}

QAbstractButton* buttonNamed(QWidget& parent, const QString& text) {
  // The text must match in full, ellipsis character included; null when no button has it.
  for (QAbstractButton* button : parent.findChildren<QAbstractButton*>())
    if (button->text() == text)
      return button;
  return nullptr;
}

} // namespace

TEST(ExportAsDialogTest, OffersTheFormatsTheInputAllowsAndExportsTheChosenOne) {
  // EXR is asked for but not offered for this input, so the dialog has to fall back to PNG.
  ExportAsDialog dialog(plainInput(ExportFormat::exr));
  dialog.show();
  auto* format = dialog.findChild<QComboBox*>();
  ASSERT_TRUE(format);
  QStringList offered;
  for (int i = 0; i < format->count(); ++i)
    offered.append(format->itemText(i));
  EXPECT_EQ(offered, QStringList({"PNG", "JPEG", "TIFF", "PDF"}));
  EXPECT_EQ(format->currentText(), "PNG") << "EXR needs a half-float raster";

  format->setCurrentIndex(1);
  auto* scale = dialog.findChild<QSpinBox*>();
  ASSERT_TRUE(scale);
  scale->setValue(50);
  QAbstractButton* exportButton = buttonNamed(dialog, "Export…");
  ASSERT_TRUE(exportButton);
  exportButton->click();
  ASSERT_TRUE(dialog.exported());
  EXPECT_EQ(dialog.exported()->format, ExportFormat::jpeg);
  // Half of 4 is 2: decoding the bytes shows that the scale reached the encoder and not just the
  // spin box.
  EXPECT_EQ(QImage::fromData(dialog.exported()->data, "JPEG").size(), QSize(2, 2));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ExportAsDialogTest, TheFileMenuOffersTheExports) {
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  QMenu* file = window.menuBar()->actions().value(0)->menu();
  ASSERT_TRUE(file);
  QStringList items;
  for (QAction* action : file->actions())
    if (action->text().startsWith("Export"))
      items.append(action->text());
  EXPECT_EQ(items,
            QStringList({"Export PNG…", "Export JPEG…", "Export As…", "Export Layer as PNG…"}));
}
