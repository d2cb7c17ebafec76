// The main of the interface tests: a headless QApplication with settings in a
// temporary folder, then GoogleTest.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Sessions made without settings of their own read and write no "tool."
  // preferences, and every other setting goes to a folder of this process
  // alone: a run never sees what an earlier run or the user's editor stored.
  setenv("XCTestConfigurationFilePath", "", 1);
  QApplication app(argc, argv);
  QTemporaryDir settingsFolder;
  if (!settingsFolder.isValid())
    return 1;
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, settingsFolder.path());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
