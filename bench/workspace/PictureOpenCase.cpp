// Writes one of the small picture files whose header declares far more than
// the file holds, or opens a picture file as File ▸ Open does: into a new
// tab of a workspace, through the import of its session.
//
//   velmora_picture_open_case write CASE PATH [SOURCE]
//   velmora_picture_open_case open PATH
//   velmora_picture_open_case clear WIDTH HEIGHT
//
// Run `open` under /usr/bin/time -v for its time and peak memory (or
// bench/open-figures.sh over a folder): it sleeps while the import works, so
// its CPU time is the import's own. It prints one line, the canvas made or
// the message the import left. A camera-raw file is developed as the develop
// dialog's Import develops it when none of its controls was touched, and a
// Photoshop file imported as its conversion sheet's Import imports it. `clear`
// is the yardstick of a canvas of that size: one bitmap made and cleared, as
// a reader must. The HEIF cases rewrite SOURCE, a real HEIF file, or without
// it a 512 × 512 picture with alpha written by libheif (the grid and
// overlay cases take its tiles); the progressive JPEG case may rewrite one.
// The `dng` case writes a 4,000 × 3,000 camera-raw file.
#include "model/pixels/BitmapMemory.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "support/DNGTestFile.h"
#include "support/LyingHeaderFiles.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

using namespace velmora;
using namespace velmora::testing;

namespace {

QByteArray readFile(const char* path) {
  QFile file(QString::fromLocal8Bit(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The real HEIF file a case rewrites: SOURCE, or one written here.
QByteArray heifSource(const char* source) {
  return source ? readFile(source) : encodedHEIFWithAlpha();
}

/// A camera-raw file of a smooth pattern, as large as a small camera's.
QByteArray cameraRawFile() {
  DNGTestFile dng;
  dng.width = 4000;
  dng.height = 3000;
  dng.value = [](int x, int y, int color) {
    return std::uint16_t(4096 + (x * 7 + y * 5 + color * 9000) % 40000);
  };
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("raw.dng"));
  QFile file(path);
  return dng.write(path) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::map<std::string, std::function<QByteArray(const char*)>> cases() {
  return {
      {"heif",
       [](const char* source) {
         return heifDeclaring(heifSource(source), {30000, 26666});
       }},
      {"webp-animated-8192",
       [](const char*) {
         return animatedWebPWithOnePixel({8192, 8192});
       }},
      {"webp-animated-16384",
       [](const char*) {
         return animatedWebPWithOnePixel({16384, 16384});
       }},
      {"webp-lossless-16384",
       [](const char*) {
         return uniformLosslessWebP({16384, 16384});
       }},
      {"jpeg-progressive",
       [](const char* source) {
         if (!source)
           return progressiveJPEG({320, 240}, QSize(30000, 26666));
         QByteArray bytes = readFile(source);
         const qsizetype frame = bytes.indexOf("\xFF\xC2");
         if (frame < 0)
           return QByteArray();
         bytes[frame + 5] = char(26666 >> 8);
         bytes[frame + 6] = char(26666 & 0xFF);
         bytes[frame + 7] = char(30000 >> 8);
         bytes[frame + 8] = char(30000 & 0xFF);
         return bytes;
       }},
      {"gif",
       [](const char*) {
         return gifScreenWithOnePixel({20000, 10000});
       }},
      {"jpeg-restart-markers",
       [](const char*) {
         return jpegOfRestartMarkers({320, 240}, {30000, 26666});
       }},
      {"jpeg-arithmetic",
       [](const char*) {
         return declaringJPEG(encodedJPEG({320, 240}, JPEGCoding::arithmetic, true),
                              {30000, 26666});
       }},
      {"jpeg-arithmetic-progressive-zeros",
       [](const char*) {
         const QByteArray real = encodedJPEG({320, 240}, JPEGCoding::arithmeticProgressive, true);
         return declaringJPEG(real, {30000, 26666}) + QByteArray(real.size(), '\0');
       }},
      {"jpeg-progressive-zeros",
       [](const char*) {
         return progressiveJPEG({320, 240}, QSize(30000, 26666)) +
                QByteArray(qsizetype(2350) << 10, '\0');
       }},
      {"webp-lossless-padded",
       [](const char*) {
         return uniformLosslessWebP({16384, 16384}, 64 << 10);
       }},
      {"heif-grid",
       [](const char* source) {
         return heifGridOfOneTile(heifSource(source), {30000, 30000}, {59, 59}, {16, 16}, false);
       }},
      {"heif-one-tile-grid",
       [](const char* source) {
         return heifGridOfOneTile(heifSource(source), {30000, 30000}, {1, 1}, {16, 16}, false);
       }},
      {"heif-alpha-grid",
       [](const char* source) {
         return heifGridOfOneTile(heifSource(source), {30000, 30000}, {59, 59}, {512, 512}, true);
       }},
      {"dng", [](const char*) { return cameraRawFile(); }},
      {"heif-overlay",
       [](const char* source) {
         return heifOverlayOfCopies(heifSource(source), {30000, 26666}, {{0, 0}}, {30000, 26666});
       }},
      {"heif-coded-large",
       [](const char* source) {
         return heifCodedAs(heifSource(source), {30000, 30000});
       }},
      {"heif-one-tile-grid-20000",
       [](const char* source) {
         return heifGridOfOneTile(heifSource(source), {20000, 20000}, {1, 1}, {16, 16}, false);
       }},
  };
}

int write(const char* name, const char* path, const char* source) {
  const auto all = cases();
  const auto found = all.find(name);
  if (found == all.end()) {
    std::fprintf(stderr, "unknown case %s\n", name);
    return 2;
  }
  const QByteArray bytes = found->second(source);
  QFile file(QString::fromLocal8Bit(path));
  if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    return 1;
  std::printf("%s: %lld bytes\n", path, static_cast<long long>(bytes.size()));
  return 0;
}

/// Calls `answer` on a later turn of the event loop, as a click comes, each
/// time `asks` holds after one of the `changes` of `imports`, if it still holds
/// then.
template <typename Asks, typename Answer, typename... Changes>
void answerWhenAsked(ImportController& imports, Asks asks, Answer answer, Changes... changes) {
  const auto queue = [&imports, asks, answer] {
    if (!asks())
      return;
    QMetaObject::invokeMethod(
        &imports,
        [asks, answer] {
          if (asks())
            answer();
        },
        Qt::QueuedConnection);
  };
  (QObject::connect(&imports, changes, &imports, queue), ...);
}

/// Answers the develop question of `imports` as the develop dialog's Import
/// does when none of its controls was touched: with the settings the
/// question proposed.
void developAsProposed(ImportController& imports) {
  answerWhenAsked(
      imports,
      [&imports] {
        return imports.showsRawDevelop() && imports.rawDevelop() && imports.rawContinuation &&
               !imports.rawImporting();
      },
      [&imports] { imports.completeRawDevelop(imports.rawDevelop()->settings, false); },
      &ImportController::showsRawDevelopChanged, &ImportController::rawDevelopChanged);
}

/// Answers the conversion question of a Photoshop file as the sheet's
/// Import button does, once the reading has listed what it converts.
void importAsListed(ImportController& imports) {
  answerWhenAsked(
      imports,
      [&imports] {
        return imports.conversionContinuation && imports.conversionRequest() &&
               !imports.conversionRequest()->isReading;
      },
      [&imports] { imports.answerPSDConversion(true); },
      &ImportController::conversionRequestChanged);
}

int open(const char* path) {
  ProjectWorkspace workspace;
  // The file opens into the workspace's one empty tab.
  developAsProposed(workspace.selectedTab().session().imports());
  importAsListed(workspace.selectedTab().session().imports());
  QEventLoop loop;
  bool done = false;
  QElapsedTimer timer;
  timer.start();
  workspace.open({QUrl::fromLocalFile(QString::fromLocal8Bit(path))}, std::nullopt, std::nullopt,
                 [&] {
                   done = true;
                   loop.quit();
                 });
  // Asleep until the import has ended.
  if (!done)
    loop.exec();
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  const EditorSession& session = workspace.selectedTab().session();
  if (const auto& document = session.document())
    std::printf("opened %d x %d in %.2f s\n", document->width, document->height, seconds);
  else
    std::printf(
        "refused in %.2f s: %s\n", seconds,
        session.imports().importError().value_or(QString()).simplified().toLocal8Bit().constData());
  return 0;
}

int clear(int width, int height) {
  QElapsedTimer timer;
  timer.start();
  QImage canvas = makeBitmap(QSize(width, height), QImage::Format_RGBA8888_Premultiplied);
  std::memset(writablePixels(canvas), 0, std::size_t(canvas.sizeInBytes()));
  std::printf("cleared %d x %d in %.2f s\n", width, height, double(timer.nsecsElapsed()) / 1e9);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc >= 4 && std::strcmp(argv[1], "write") == 0)
    return write(argv[2], argv[3], argc >= 5 ? argv[4] : nullptr);
  if (argc == 3 && std::strcmp(argv[1], "open") == 0)
    return open(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "clear") == 0)
    return clear(std::atoi(argv[2]), std::atoi(argv[3]));
  std::fprintf(stderr, "usage: %s write CASE PATH [SOURCE] | open PATH | clear WIDTH HEIGHT\n",
               argv[0]);
  return 2;
}
