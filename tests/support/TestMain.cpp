// The main of every test executable: a headless QGuiApplication with settings in a temporary
// folder, then GoogleTest.
#include "TestSettings.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// Qt's PDF library never frees part of what it allocates while it loads a
// document (a few kilobytes per file, inside the library); the leak checker
// is not to report the library's own memory.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6Pdf.so\n";
}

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
