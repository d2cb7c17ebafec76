// Feeds arbitrary bytes down the path File ▸ Open takes for a picture file:
// the input is written as a file whose extension follows its signature, the
// file's kind is chosen as the import chooses it, and the kind's reader runs
// with a small pixel budget (still pictures of every format, Photoshop
// flattened, GIF animations, SVG drawings, PDF pages and camera raw). Content
// that may be a still picture or a camera-raw file is then read the other
// way too, as the import would read it under the other extension.
#include "io/import/ImageImporter.h"
#include "io/import/ImportFileKind.h"
#include "io/raw/RawImporter.h"
#include "platform/UserError.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

using namespace velmora;

/// Small enough that a declared size the readers accept stays far below
/// the fuzzer's memory limit.
static constexpr std::int64_t pixelBudget = 16'000'000;

/// Whether `bytes` begins like a camera-raw file: a TIFF carrying the DNG
/// version tag or Canon's CR2 mark, or the signature of a raw format of its
/// own.
static bool looksRaw(const QByteArray& bytes) {
  const bool intel = bytes.startsWith(QByteArray("II*\0", 4));
  const bool motorola = bytes.startsWith(QByteArray("MM\0*", 4));
  if (intel && bytes.mid(8, 2) == "CR")
    return true;
  // The DNG version tag (50706) in the file's byte order, anywhere in its
  // first IFDs.
  if (intel && bytes.left(65536).contains(QByteArray("\x12\xC6\x01\0", 4)))
    return true;
  if (motorola && bytes.left(65536).contains(QByteArray("\xC6\x12\0\x01", 4)))
    return true;
  for (const char* signature : {"FUJIFILM", "IIRO", "IIRS", "MMOR", "IIU", "FOVb"})
    if (bytes.startsWith(signature))
      return true;
  return bytes.startsWith(QByteArray("\0MRM", 4)) || bytes.mid(4, 8) == "ftypcrx " ||
         bytes.mid(6, 8) == "HEAPCCDR";
}

static QString extensionFor(const QByteArray& bytes) {
  if (bytes.startsWith("GIF8"))
    return QStringLiteral("gif");
  if (bytes.startsWith("%PDF"))
    return QStringLiteral("pdf");
  if (bytes.startsWith("<") || bytes.startsWith("\xEF\xBB\xBF<") ||
      bytes.left(256).contains("<svg"))
    return QStringLiteral("svg");
  // The camera-raw reader takes a file by its extension and reads its
  // content whatever the make.
  if (looksRaw(bytes))
    return QStringLiteral("dng");
  // Still pictures are recognised by their content whatever the extension.
  return QStringLiteral("img");
}

static void developRaw(const QString& path) {
  const std::optional<QSize> size = RawImporter::pixelSize(path);
  if (!size || std::int64_t(size->width()) * size->height() > pixelBudget / 4)
    return;
  const std::optional<RawDevelopSettings> settings = RawImporter::asShotSettings(path);
  (void)RawImporter::Queue::shared()
      .develop(path, settings.value_or(RawDevelopSettings{}))
      .result();
}

static void read(const QString& path) {
  switch (importFileKind(path)) {
  case ImportFileKind::gif:
    ImageImporter::importGIFFile(path, pixelBudget);
    return;
  case ImportFileKind::svg:
    ImageImporter::rasterizeSVG(path, 0, 0, true, pixelBudget);
    return;
  case ImportFileKind::pdf:
    ImageImporter::pdfPages(path, std::nullopt, pixelBudget, 8);
    return;
  case ImportFileKind::cameraRaw:
    developRaw(path);
    return;
  case ImportFileKind::photoshop:
    ImageImporter::shared().decodeImage(path, true, pixelBudget);
    return;
  case ImportFileKind::still:
    ImageImporter::shared().decodeImage(path, false, pixelBudget, true);
    return;
  }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

/// Writes `bytes` as the file `name` of the input folder; its path.
static QString written(const QByteArray& bytes, const QString& name) {
  static QTemporaryDir folder;
  const QString path = folder.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    std::abort();
  file.write(bytes);
  return path;
}

static void readAs(const QByteArray& bytes, const QString& extension) {
  const QString path = written(bytes, QStringLiteral("input.") + extension);
  try {
    read(path);
  } catch (const UserError&) {
  }
  QFile::remove(path);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString extension = extensionFor(bytes);
  readAs(bytes, extension);
  // Content without a GIF, PDF or SVG signature goes to the still reader
  // under a picture's extension and to the camera-raw reader under a raw one.
  if (extension == QLatin1String("img"))
    readAs(bytes, QStringLiteral("dng"));
  else if (extension == QLatin1String("dng"))
    readAs(bytes, QStringLiteral("img"));
  return 0;
}
