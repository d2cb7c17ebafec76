// What the leak checker of every test executable leaves unreported.

// Qt's PDF library never frees part of what it allocates while it loads a
// document (a few kilobytes per file, inside the library); the leak checker
// is not to report the library's own memory.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6Pdf.so\n";
}
