// The main of the interface tests: a headless QApplication with settings in a
// temporary folder, then GoogleTest.
#include "TestSettings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

/// Starts every test with no mouse button and no modifier key held. The
/// application keeps what the last input event said was held, and a test
/// may end with a press never released or a click made with a modifier;
/// the next test would then start with a button or a key held that none of
/// its own input pressed.
class ReleaseHeldInput : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    if (buttons == Qt::NoButton && QGuiApplication::keyboardModifiers() == Qt::NoModifier)
      return;
    QWidget releasing;
    releasing.resize(8, 8);
    releasing.show();
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
      if (buttons.testFlag(button))
        QTest::mouseRelease(&releasing, button, Qt::NoModifier, QPoint(4, 4));
    // A key released with nothing held leaves no modifier behind, here and
    // in what listens to the keys.
    QTest::keyRelease(&releasing, Qt::Key_Shift, Qt::NoModifier);
    QApplication::processEvents();
  }
};

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  velmora::test::disableToolPreferences();
  QApplication app(argc, argv);
  QTemporaryDir settingsFolder;
  if (!settingsFolder.isValid())
    return 1;
  velmora::test::keepSettingsIn(settingsFolder);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ReleaseHeldInput);
  return RUN_ALL_TESTS();
}
