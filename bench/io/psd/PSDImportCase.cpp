// Writes one of the heavy Photoshop test files, or imports one as the editor
// does up to the conversion sheet: reading, splitting into artboards and
// converting every document, with the document budget of this machine.
//
//   velmora_psd_import_case write CASE PATH
//   velmora_psd_import_case import PATH
//   velmora_psd_import_case draw KNOTS STROKE CANVASWIDTH CANVASHEIGHT
//   velmora_psd_import_case cancel PATH MILLISECONDS
//
// Run the import under /usr/bin/time -v for its time and peak memory.
// `cancel` imports on a thread of its own, cancels it after MILLISECONDS
// and prints how long the import took to stop after the cancel. `draw`
// plans and draws one stroked vector mask zigzagging through KNOTS knots,
// STROKE pixels wide, whatever the file's drawing allowance, and prints the
// rasteriser's edge rows it was charged and the time each row took.
#include "io/psd/PSDReader.h"
#include "io/psd/PSDRecordConversion.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "platform/CancellationError.h"
#include "platform/UserError.h"
#include "support/PSDHeavyFiles.h"

#include "io/psd/PSDVector.h"

#include <QFile>
#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// A path from near the canvas's top out to a knot 120 canvas widths to
/// the right (and `below` canvas heights below its middle) and back to near
/// its bottom.
std::vector<std::pair<double, double>> farKnotPath(double below = 0) {
  return {{0.05, 0.05}, {120, 0.5 + below}, {0.05, 0.95}};
}

std::map<std::string, PSDTestFile (*)()> heavyCases() {
  return {
      {"channelless", [] { return psdChannellessLayersFile(5); }},
      {"textboxes", [] { return psdTextBoxesFile(8, 14000); }},
      {"strokes", [] { return psdStrokedMasksFile(40, 4, 14000, 100); }},
      {"zigzag", [] { return psdStrokedMasksFile(1, 20000, 14000, 100); }},
      {"artboards", [] { return psdNestedArtboardsFile(100, 4800); }},
      {"runarray", [] { return psdLongRunArrayFile(3'900'000); }},
      {"packbits", [] { return psdPackBitsCanvasFile(30000, 6666); }},
      // One text box of nearly 200 megapixels on a canvas just larger.
      {"textbox14000", [] { return psdTextBoxesFile(1, 14000, 14100, 14100); }},
      // Vector masks, text boxes and undecoded channels on large canvases.
      {"strokes10wide", [] { return psdStrokedMasksFile(10, 50, 14000, 30000, 6666); }},
      {"strokes40wide", [] { return psdStrokedMasksFile(40, 50, 14000, 30000, 6666); }},
      {"onestrokewide", [] { return psdStrokedMasksFile(1, 50, 14000, 30000, 6666); }},
      {"zigzagwide", [] { return psdStrokedMasksFile(1, 20000, 14000, 30000, 6666); }},
      {"strokes6000", [] { return psdStrokedMasksFile(10, 57, 2000, 6000); }},
      // Thin strokes along long zigzags: one takes most of the allowance.
      {"strokesthin", [] { return psdStrokedMasksFile(4, 20, 5, 6000, 4000); }},
      {"textboxeswide", [] { return psdTextBoxesFile(4, 14000, 30000, 6666); }},
      {"textboxes9000", [] { return psdTextBoxesFile(8, 9000, 20000, 10000); }},
      // User masks: tiny ones fitted to the canvas, and ones covering it.
      {"maskstiny", [] { return psdMaskedLayersFile(8, 0, 0, 2, 2); }},
      {"maskswide", [] { return psdMaskedLayersFile(6, 4, 4, 30000, 6666); }},
      // Ten stroked 4-knot masks across a wide canvas, wide and thin.
      {"strokes4wide", [] { return psdStrokedMasksFile(10, 4, 14000, 30000, 6666); }},
      {"strokes4thin", [] { return psdStrokedMasksFile(10, 4, 10, 30000, 6666); }},
      // Masks stored over the whole canvas on layers of 10 pixels square.
      {"maskssmall", [] { return psdMaskedLayersFile(6, 10, 10, 30000, 6666); }},
      // Stroked paths through a knot 120 canvas widths to the right.
      {"farknot", [] { return psdStrokedPathFile(1, farKnotPath(), 10, 30000, 6666); }},
      {"farknots", [] { return psdStrokedPathFile(10, farKnotPath(), 10, 30000, 6666); }},
      // The same with the knot as far below the canvas as to its right.
      {"farknotdiagonal", [] { return psdStrokedPathFile(1, farKnotPath(120), 10, 30000, 6666); }},
      {"farknotsdiagonal",
       [] { return psdStrokedPathFile(10, farKnotPath(120), 10, 30000, 6666); }},
      // One CMYK layer of 100 megapixels.
      {"cmyk100", [] { return psdCMYKCanvasFile(15000, 6667); }},
      {"blackonly",
       [] {
         PSDTestFile file = psdChannellessLayersFile(4);
         for (PSDTestLayer& layer : file.layers) {
           layer.right = 20000;
           layer.bottom = 10000;
           layer.channels = {solidRawChannel(3, 16, 0)};
         }
         return file;
       }},
  };
}

void convertAndReport(const PSDDocument& document, const char* title) {
  const PSDConvertedDocument converted = convertPSDRecords(document, document.recordThumbnails());
  std::printf("%s: %d x %d, %lld layers, %lld notes\n", title, converted.width, converted.height,
              (long long)converted.layers.size(), (long long)converted.conversions.size());
  // Each line once, with the number of layers it was given to.
  std::map<QString, int> lines;
  for (const PSDConversion& line : converted.conversions)
    ++lines[line.message];
  for (const auto& [message, layers] : lines)
    std::printf("  %d x %s\n", layers, qPrintable(message));
}

/// Draws the first layer's vector mask of a stroked-masks file, timed.
int drawOneStroke(int knots, double stroke, int canvasWidth, int canvasHeight) {
  const PSDTestFile file = psdStrokedMasksFile(1, knots, stroke, canvasWidth, canvasHeight);
  PSDVector::Blocks blocks;
  for (const PSDTestBlock& block : file.layers[0].blocks)
    blocks.insert(QString::fromLatin1(block.key), QByteArrayView(block.data));
  const std::optional<PSDVector::RasterPlan> plan =
      PSDVector::planRaster(blocks, canvasWidth, canvasHeight);
  if (!plan)
    return 1;
  const auto start = std::chrono::steady_clock::now();
  const std::optional<PSDVector::Raster> raster = PSDVector::drawRaster(*plan);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!raster)
    return 1;
  std::printf("%d knots, pen %.0f (drawn %.0f), canvas %d x %d, image %lld MP: %lld edge rows, "
              "%.3f s, %.3f us a row\n",
              knots, stroke, plan->penWidth, canvasWidth, canvasHeight,
              (long long)(plan->pixels() / 1'000'000), (long long)plan->edgeRows, seconds,
              plan->edgeRows > 0 ? seconds * 1e6 / double(plan->edgeRows) : 0.0);
  return 0;
}

} // namespace

/// The whole import of `data` as the editor makes it, reporting to `progress`.
void importWhole(QByteArrayView data, PSDImportProgress* progress) {
  const PSDDocument document =
      PSDReader::read(data, documentPixelBudget(), CMYKProfileLocations::standard(), progress);
  if (const std::optional<std::vector<PSDArtboard>> artboards = processPSDRecords(document)) {
    for (const PSDArtboard& artboard : *artboards)
      convertPSDRecords(artboard.document, artboard.document.recordThumbnails(progress), progress);
    return;
  }
  convertPSDRecords(document, document.recordThumbnails(progress), progress);
}

/// Imports `data` on a thread of its own, cancels after `milliseconds` and
/// prints how long the import went on after the cancel.
int cancelAfter(QByteArrayView data, int milliseconds) {
  using Clock = std::chrono::steady_clock;
  PSDImportProgress progress;
  std::atomic<bool> finished{false};
  Clock::time_point ended;
  const char* outcome = "finished";
  std::thread worker([&] {
    try {
      importWhole(data, &progress);
    } catch (const CancellationError&) {
      outcome = "cancelled";
    } catch (const UserError&) {
      outcome = "refused";
    }
    ended = Clock::now();
    finished = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  const Clock::time_point cancelled = Clock::now();
  const bool before = finished;
  progress.cancel();
  worker.join();
  if (before) {
    std::printf("finished before the cancel at %d ms\n", milliseconds);
    return 0;
  }
  std::printf("cancel at %d ms: %s %.3f s later, at %.0f%%\n", milliseconds, outcome,
              std::chrono::duration<double>(ended - cancelled).count(), 100 * progress.fraction());
  return 0;
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc == 6 && std::strcmp(argv[1], "draw") == 0)
    return drawOneStroke(std::atoi(argv[2]), std::atof(argv[3]), std::atoi(argv[4]),
                         std::atoi(argv[5]));
  if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
    const auto cases = heavyCases();
    const auto found = cases.find(argv[2]);
    if (found == cases.end())
      return 2;
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly) || out.write(found->second().bytes()) < 0)
      return 1;
    return 0;
  }
  const bool cancels = argc == 4 && std::strcmp(argv[1], "cancel") == 0;
  if (!cancels && (argc != 3 || std::strcmp(argv[1], "import") != 0))
    return 2;
  QFile file(QString::fromLocal8Bit(argv[2]));
  if (!file.open(QIODevice::ReadOnly))
    return 1;
  uchar* mapped = file.map(0, file.size());
  if (!mapped)
    return 1;
  const QByteArrayView data(mapped, file.size());
  if (cancels)
    return cancelAfter(data, std::atoi(argv[3]));
  try {
    const PSDDocument document = PSDReader::read(data, documentPixelBudget());
    if (const std::optional<std::vector<PSDArtboard>> artboards = processPSDRecords(document)) {
      std::printf("%zu artboards\n", artboards->size());
      for (const PSDArtboard& artboard : *artboards)
        convertAndReport(artboard.document, qPrintable(artboard.name));
    } else {
      convertAndReport(document, "document");
    }
  } catch (const UserError& error) {
    std::printf("refused: %s\n", qPrintable(error.message()));
  }
  return 0;
}
