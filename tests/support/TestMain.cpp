// The main of every test executable: a headless QGuiApplication with settings in a temporary
// folder, then GoogleTest.
#include <QGuiApplication>
#include <QSettings>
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
  // Sessions made without settings of their own read and write no "tool."
  // preferences, as under any test harness, and every other setting goes to
  // a folder of this process alone.
  setenv("XCTestConfigurationFilePath", "", 1);
  QGuiApplication app(argc, argv);
  QTemporaryDir settingsFolder;
  if (!settingsFolder.isValid())
    return 1;
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, settingsFolder.path());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
