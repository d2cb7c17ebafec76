// What the leak checker of every test executable leaves unreported.

// Qt's PDF library never frees part of what it allocates while it loads a
// document (a few kilobytes per file, inside the library), nor does the HEVC
// encoder libheif uses for the tests' HEIF files (its frame filters, some
// 50 kilobytes an encoder); the leak checker is not to report the libraries'
// own memory.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6Pdf.so\nleak:libx265.so\n";
}
