// The main of every test executable: a headless QGuiApplication, then GoogleTest.
#include <QGuiApplication>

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
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
