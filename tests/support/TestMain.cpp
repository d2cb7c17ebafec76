// The main of the test executables without widgets: a headless QGuiApplication
// with settings in a temporary folder, then GoogleTest.
#include "TestSettings.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  velmora::test::disableToolPreferences();
  QGuiApplication app(argc, argv);
  QTemporaryDir settingsFolder;
  if (!settingsFolder.isValid())
    return 1;
  velmora::test::keepSettingsIn(settingsFolder);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
