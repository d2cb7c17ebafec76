// Feeds arbitrary bytes down the path File ▸ Open takes for a picture file:
// the input is written as a file whose extension follows its signature, the
// file's kind is chosen as the import chooses it, and the kind's reader runs
// with a small pixel budget (still pictures of every format, Photoshop
// flattened, GIF animations, SVG drawings, PDF pages and camera raw).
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

static QString extensionFor(const QByteArray& bytes) {
  if (bytes.startsWith("GIF8"))
    return QStringLiteral("gif");
  if (bytes.startsWith("%PDF"))
    return QStringLiteral("pdf");
  if (bytes.startsWith("<") || bytes.startsWith("\xEF\xBB\xBF<") || bytes.left(256).contains("<svg"))
    return QStringLiteral("svg");
  // Still pictures are recognised by their content whatever the extension.
  return QStringLiteral("img");
}

static void developRaw(const QString& path) {
  const std::optional<QSize> size = RawImporter::pixelSize(path);
  if (!size || std::int64_t(size->width()) * size->height() > pixelBudget / 4)
    return;
  const std::optional<RawDevelopSettings> settings = RawImporter::asShotSettings(path);
  (void)RawImporter::Queue::shared().develop(path, settings.value_or(RawDevelopSettings{})).result();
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QTemporaryDir folder;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString path = folder.filePath(QStringLiteral("input.") + extensionFor(bytes));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      std::abort();
    file.write(bytes);
  }
  try {
    read(path);
  } catch (const UserError&) {
  }
  // Content without a GIF, PDF or SVG signature is also read as the camera-raw
  // file the import would take it for under a camera-raw extension.
  if (extensionFor(bytes) == QLatin1String("img")) {
    const QString raw = folder.filePath(QStringLiteral("input.dng"));
    QFile::remove(raw);
    QFile::rename(path, raw);
    try {
      developRaw(raw);
    } catch (const UserError&) {
    }
  }
  return 0;
}
