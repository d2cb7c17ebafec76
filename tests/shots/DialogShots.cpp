// Opens each document dialog in the editor's dark appearance and saves what
// the screen shows of it as a PNG, so anyone can look at the dialogs without
// clicking through the editor. Not a test; scripts/dialog-shots.sh runs it on
// a virtual display.
// usage: velmora_dialog_shots <output folder>
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "ui/CanvasSizeSheet.h"
#include "ui/GridSettingsSheet.h"
#include "ui/ImageSizeSheet.h"
#include "ui/NewCanvasSheet.h"
#include "ui/TrimSheet.h"
#include "ui/chrome/DarkAppearance.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

using namespace velmora;

namespace {

// Keeps the event loop running for the given time, because windows are shown and painted only
// while events are handled; a plain sleep would leave them blank. The short sleep in each round
// keeps the loop from using a full core.
void settle(int milliseconds = 300) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

/// Shows `window`, lets it draw and saves the screen's pixels under it.
bool shoot(QWidget& window, const QString& path) {
  window.move(40, 40);
  window.show();
  window.raise();
  window.activateWindow();
  // The window has to be on the screen and painted before its pixels are read.
  settle();
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  // The frame geometry takes in the title bar and borders, so they appear in the picture.
  const QRect frame = window.frameGeometry();
  // Window id 0 stands for the whole screen, from which the frame's rectangle is cut.
  QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  // If the screen cannot be read, the widget draws itself instead; that picture has no window
  // frame.
  if (shot.isNull())
    shot = window.grab();
  window.hide();
  const bool saved = shot.save(path);
  std::printf("%s %s (%dx%d)\n", saved ? "saved" : "FAILED", qPrintable(path), shot.width(),
              shot.height());
  return saved;
}

CanvasDocument documentOf(int width, int height, double resolution) {
  CanvasDocument document;
  document.width = width;
  document.height = height;
  document.resolution = resolution;
  return document;
}

} // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    // 2 means wrong usage, while 1 at the end means that a picture could not be saved.
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(out.path());
  // Applied before the first widget is created, so each dialog is built with the dark look.
  applyDarkAppearance();
  // Declared before the session and therefore destroyed after it, so the settings file's folder
  // outlives its user. The session works on this file and leaves the user's own settings alone.
  QTemporaryDir settings;
  EditorSession session(
      std::make_unique<QSettings>(settings.filePath("s.ini"), QSettings::IniFormat), true);
  const CanvasDocument document = documentOf(1920, 1080, 72);
  bool ok = true;
  // Takes ownership of the sheet. Deletion on close is turned off so that the delete at the end is
  // the only one.
  const auto sheetShot = [&](QDialog* sheet, const char* title, const char* name) {
    sheet->setWindowTitle(QString::fromUtf8(title));
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    // shoot stands on the left of && so that it still runs after an earlier failure, while ok
    // remembers that failure.
    ok = shoot(*sheet, out.filePath(QString::fromLatin1(name))) && ok;
    delete sheet;
  };

  {
    QWidget host;
    host.setWindowTitle(QStringLiteral("New canvas"));
    host.resize(640, 460);
    host.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&host);
    // The host becomes the sheet's parent and deletes it at the end of the block.
    layout->addWidget(new NewCanvasSheet(session, {}, &host), 0, Qt::AlignCenter);
    ok = shoot(host, out.filePath(QStringLiteral("new-canvas.png"))) && ok;
  }

  sheetShot(new CanvasSizeSheet(document, session, {}), "Canvas Size", "canvas-size.png");
  {
    auto* sheet = new CanvasSizeSheet(document, session, {});
    // The controls are looked up by object name and used without a null check, so renaming one in
    // the sheet breaks this code.
    sheet->findChild<QComboBox*>("units")->setCurrentIndex(1);
    sheet->findChild<QCheckBox*>("locked")->setChecked(true);
    sheet->enterSide(2000, true);
    sheet->setAnchor(6);
    auto* extension = sheet->findChild<QComboBox*>("extension");
    // Finds the entry by its stored data, not its visible text or its position in the list.
    extension->setCurrentIndex(extension->findData(QStringLiteral("Custom")));
    sheetShot(sheet, "Canvas Size", "canvas-size-custom-invalid.png");
  }

  ImageSizeSheetStart start;
  start.width = document.width;
  start.height = document.height;
  // The current and the last resolution both start from the document's 72.
  start.resolution = start.lastResolution = document.resolution;
  start.units = QStringList({"Pixels", "Percent", "Inches", "Centimeters"});
  start.unit = start.units.front();
  sheetShot(new ImageSizeSheet(document, start, {}), "Image Size", "image-size.png");
  {
    auto* sheet = new ImageSizeSheet(document, start, {});
    // Set before the sheet is shown, so the picture has the state with resampling off.
    sheet->setResample(false);
    sheetShot(sheet, "Image Size", "image-size-resample-off.png");
  }

  TrimOptions trim;
  sheetShot(new TrimSheet(trim, {}), "Trim", "trim.png");

  GridAppearance appearance;
  appearance.preset = GridAppearance::Preset::lightBlue;
  appearance.style = GridAppearance::Style::dashedLines;
  appearance.opacity = 45;
  sheetShot(new GridSettingsSheet(session, {}, {}, LayoutGrid{100, 3}, appearance), "Grid",
            "grid.png");
  // Uses the same appearance as the picture before, so the two differ only in the grid values.
  sheetShot(new GridSettingsSheet(session, {}, {}, LayoutGrid{4, 5}, appearance), "Grid",
            "grid-invalid.png");
  return ok ? 0 : 1;
}
