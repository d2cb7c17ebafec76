// The record assembly of a Photoshop document: the flat list of layer records,
// bottom first, becomes records with identities and group links.
#include "io/psd/PSDReader.h"

#include "io/import/ImageImportError.h"
#include "io/psd/PSDError.h"
#include "io/psd/PSDText.h"
#include "io/psd/PSDVector.h"
#include "platform/Localization.h"
#include "render/text/TextRenderer.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <cmath>

namespace velmora {

namespace {

constexpr std::uint32_t openFolder = 1;
constexpr std::uint32_t closedFolder = 2;
constexpr std::uint32_t boundingDivider = 3;

/// The most folders one inside another a document keeps: a folder may have
/// at most 63 enclosing folders.
constexpr std::size_t deepestFolderLevel = 64;
/// Text images up to this many pixels stay live on any canvas.
constexpr std::int64_t smallTextPixels = 16'000'000;
/// The longest layer name kept, in UTF-16 units (Photoshop's own limit).
constexpr qsizetype longestLayerName = 255;
/// The largest artboard the conversion makes a document of, in pixels.
constexpr double largestArtboardPixels = 200'000'000;
/// The rasteriser's work all vector drawings of one file may take, in rows
/// walked along their edges, an edge's columns counted 64 to a row, each
/// path cut near the canvas first (PSDVector::RasterPlan::edgeRows). A row takes
/// 2 to 5 µs in a Release build, the most for strokes thousands of pixels
/// wide across a canvas 30,000 wide: at most about 2 s of drawing. One thin
/// stroke zigzagging through 20 knots over 4,000 rows takes 365,000 rows;
/// wide strokes along long zigzags ask for millions.
constexpr std::int64_t vectorEdgeRowAllowance = 400'000;
/// A live shape's image holds the whole shape, on the canvas or off it. Up
/// to this many pixels, or twice the canvas's, it stays live; a larger one
/// is drawn within the canvas, as any path is, so that no shape costs more
/// than a few canvases whatever the size it declares.
constexpr std::int64_t smallShapePixels = 16'000'000;
constexpr std::int64_t liveShapeCanvases = 2;

bool hasEffectsBlock(const PSDReader::Blocks& extra) {
  return extra.contains(QStringLiteral("lfx2")) || extra.contains(QStringLiteral("lrFX")) ||
         extra.contains(QStringLiteral("lmfx"));
}

/// The text box's pixel size, rounded up; zero when it is not finite.
QSize textRasterSize(const LayerTextStyle& style) {
  const QSizeF box = TextRenderer::boxSize(style);
  const double w = std::ceil(box.width());
  const double h = std::ceil(box.height());
  if (!(w >= 0 && h >= 0 && w < INT_MAX && h < INT_MAX))
    return QSize(INT_MAX, INT_MAX);
  return QSize(int(w), int(h));
}

/// What one layer will draw, decided for every layer before any is drawn.
struct PlannedDrawing {
  std::optional<PSDText::Source> text;
  std::optional<PSDVector::LivePlan> live;
  std::optional<PSDVector::RasterPlan> raster;
  QStringList notes;
  /// The vector drawing was left out: the layer holds only its own pixels.
  bool vectorLeftOut = false;
  /// The user mask was left out: fitted to what the layer shows, it would
  /// not fit the budget.
  bool maskLeftOut = false;
};

/// The line of a user mask left out for the memory it would take.
QString maskLeftOutLine() {
  return localized("The layer mask is too large for the memory left for this document, so it "
                   "was left out.");
}

/// The pixels the conversion allocates to fit a decoded user mask to what
/// the layer shows: its drawing or its own pixels, else the whole document
/// (`documentPixels`, an artboard's where that is larger than the canvas);
/// none when the mask already covers exactly that image.
std::int64_t fittedMaskPixels(const PSDRawLayer& layer, const PlannedDrawing& plan, bool isGroup,
                              double canvasWidth, double canvasHeight, double documentPixels) {
  const std::optional<QRectF> shown = [&]() -> std::optional<QRectF> {
    if (isGroup)
      return std::nullopt;
    if (plan.text)
      return QRectF(QPointF(), QSizeF(textRasterSize(plan.text->style)));
    if (plan.live)
      return plan.live->bounds;
    if (plan.raster)
      return plan.raster->bounds;
    if (!layer.image.isNull())
      return QRectF(double(layer.left), double(layer.top), double(layer.width()),
                    double(layer.height()));
    return std::nullopt;
  }();
  const QRectF grid = shown.value_or(QRectF(0, 0, canvasWidth, canvasHeight));
  const QRectF mask(double(layer.maskLeft), double(layer.maskTop), double(layer.maskWidth()),
                    double(layer.maskHeight()));
  if (mask == grid && (shown || documentPixels <= canvasWidth * canvasHeight))
    return 0;
  const double pixels = shown ? std::ceil(grid.width()) * std::ceil(grid.height()) : documentPixels;
  return pixels >= 0 && pixels < 9.0e15 ? std::int64_t(pixels) : INT64_MAX;
}

/// The text and vector drawings of `layers`, charged in file order against
/// `budget` pixels (what the layers' own pixels left), and the vector
/// drawings against the rasteriser's allowance as well. A drawing that does
/// not fit is left out with a line; the layer keeps its own pixels, if any.
/// Then each decoded user mask is charged, in file order, for the image the
/// conversion fits it to; one that does not fit is released and left out.
std::vector<PlannedDrawing> planDrawings(std::vector<PSDRawLayer>& layers, std::int64_t budget,
                                         double canvasWidth, double canvasHeight) {
  std::int64_t remaining = std::max(budget, std::int64_t(0));
  std::int64_t edgeRows = vectorEdgeRowAllowance;
  const double canvasArea = canvasWidth * canvasHeight;
  const std::int64_t canvasPixels =
      canvasArea >= 0 && canvasArea < 9.0e15 ? std::int64_t(canvasArea) : 0;
  const std::int64_t largestLiveShape = std::max(
      smallShapePixels, std::min(canvasPixels, INT64_MAX / liveShapeCanvases) * liveShapeCanvases);
  std::vector<PlannedDrawing> plans(layers.size());
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const PSDRawLayer& layer = layers[i];
    PlannedDrawing& plan = plans[i];
    const std::uint32_t section = layer.section.value_or(0);
    if (section == boundingDivider)
      continue;
    const bool isGroup = section == openFolder || section == closedFolder;
    std::optional<PSDText::Source> text;
    if (PSDReader::layerKind(layer, isGroup) == PSDLayerKind::text)
      text = PSDText::source(layer.extra);
    if (text) {
      // A box far larger than the canvas is what a file declares, not what
      // it shows: its text keeps the file's own pixels.
      const QSize box = textRasterSize(text->style);
      const std::int64_t pixels = std::int64_t(box.width()) * box.height();
      const bool beyondCanvas =
          pixels > std::max(canvasPixels, smallTextPixels) ||
          (pixels > smallTextPixels && (box.width() > canvasWidth || box.height() > canvasHeight));
      if (beyondCanvas) {
        plan.notes.append(localized("The text box is larger than the canvas, so the text was "
                                    "imported as pixels."));
      } else if (pixels > remaining) {
        plan.notes.append(localized("The text box is too large for the memory left for this "
                                    "document, so the text was imported as pixels."));
      } else {
        remaining -= pixels;
        plan.text = std::move(text);
        continue;
      }
    }
    if (isGroup)
      continue;

    const bool ownPixels = !layer.image.isNull();
    enum class Reason { limits, budget, beyondCanvas, work };
    const auto leftOut = [&](Reason reason) {
      plan.vectorLeftOut = true;
      switch (reason) {
      case Reason::limits:
        plan.notes.append(ownPixels ? localized("The vector shape is larger than 30,000 pixels a "
                                                "side or 200 megapixels, so the layer keeps its "
                                                "own pixels.")
                                    : localized("The vector shape is larger than 30,000 pixels a "
                                                "side or 200 megapixels, so it was left out."));
        break;
      case Reason::budget:
        plan.notes.append(ownPixels ? localized("The vector shape is too large for the memory "
                                                "left for this document, so the layer keeps its "
                                                "own pixels.")
                                    : localized("The vector shape is too large for the memory "
                                                "left for this document, so it was left out."));
        break;
      case Reason::beyondCanvas:
        plan.notes.append(localized("The vector shape is far larger than the canvas, so the "
                                    "layer keeps its own pixels."));
        break;
      case Reason::work:
        plan.notes.append(localized("The vector shape’s path and stroke would take too long to "
                                    "draw, so it was left out."));
        break;
      }
    };
    // A live shape whose image would pass the limits, the memory left or
    // the share of the canvas a live shape may take is not kept live: the
    // layer keeps its own pixels, else its path is drawn within the canvas
    // as any other path is.
    std::optional<PSDVector::LivePlan> live;
    std::optional<Reason> notLive;
    try {
      live = PSDVector::planLive(layer.extra, canvasWidth, canvasHeight);
    } catch (const ImageImportError&) {
      notLive = Reason::limits;
    }
    if (live) {
      if (live->pixels() > remaining)
        notLive = Reason::budget;
      else if (live->pixels() > largestLiveShape)
        notLive = Reason::beyondCanvas;
    }
    if (live && !notLive) {
      remaining -= live->pixels();
      plan.live = std::move(live);
      continue;
    }
    if (ownPixels) {
      if (notLive)
        leftOut(*notLive);
      continue;
    }
    std::optional<PSDVector::RasterPlan> raster;
    try {
      raster = PSDVector::planRaster(
          layer.extra, canvasWidth, canvasHeight,
          notLive ? PSDVector::shapeGeometry(layer.extra, canvasWidth, canvasHeight)
                  : std::nullopt);
    } catch (const ImageImportError&) {
      leftOut(Reason::limits);
      continue;
    }
    if (!raster)
      continue;
    if (raster->pixels() > remaining) {
      leftOut(Reason::budget);
    } else if (raster->edgeRows > edgeRows) {
      leftOut(Reason::work);
    } else {
      remaining -= raster->pixels();
      edgeRows -= raster->edgeRows;
      plan.raster = std::move(raster);
    }
  }
  // A layer inside an artboard becomes a layer of the artboard's document.
  double documentPixels = std::max(canvasArea, 0.0);
  for (const PSDRawLayer& layer : layers) {
    const std::uint32_t section = layer.section.value_or(0);
    if (section != openFolder && section != closedFolder)
      continue;
    if (const std::optional<QRectF> board = PSDText::artboardRect(layer.extra)) {
      const double area = std::ceil(board->width()) * std::ceil(board->height());
      if (area > documentPixels && area <= largestArtboardPixels)
        documentPixels = area;
    }
  }
  for (std::size_t i = 0; i < layers.size(); ++i) {
    PSDRawLayer& layer = layers[i];
    const std::uint32_t section = layer.section.value_or(0);
    if (layer.maskImage.isNull() || layer.maskFromRender || section == boundingDivider)
      continue;
    const bool isGroup = section == openFolder || section == closedFolder;
    const std::int64_t fitted =
        fittedMaskPixels(layer, plans[i], isGroup, canvasWidth, canvasHeight, documentPixels);
    if (fitted > remaining) {
      plans[i].maskLeftOut = true;
      layer.maskImage = QImage();
    } else {
      remaining -= fitted;
    }
  }
  return plans;
}

/// A folder opened by a section divider: its record's id, and whether it is
/// kept (a folder nested too deep is left out and its layers go to the
/// deepest kept folder, whose id it carries).
struct OpenFolder {
  QUuid id;
  bool kept = true;
};

} // namespace

std::vector<PSDRecord> PSDReader::makeRecords(std::vector<RawLayer>& layers, std::int64_t budget,
                                              double canvasWidth, double canvasHeight,
                                              PSDImportProgress* progress) {
  // Every drawing is charged before the first is drawn.
  std::vector<PlannedDrawing> plans = planDrawings(layers, budget, canvasWidth, canvasHeight);
  std::vector<OpenFolder> pending;
  std::size_t keptLevels = 0;
  /// Folders left out inside each kept folder, by its id.
  QHash<QUuid, int> flattened;
  std::vector<PSDRecord> records;
  records.reserve(layers.size());
  for (std::size_t index = 0; index < layers.size(); ++index) {
    // A record's drawing moves the share within its step band by band, and
    // a cancel stops it between two bands.
    const PSDImportProgress::Step step(progress);
    RawLayer& layer = layers[index];
    PlannedDrawing& plan = plans[index];
    const std::uint32_t section = layer.section.value_or(0);
    if (section == boundingDivider) {
      if (keptLevels < deepestFolderLevel) {
        pending.push_back({QUuid::createUuid(), true});
        ++keptLevels;
      } else {
        pending.push_back({pending.back().id, false});
      }
      continue;
    }
    PSDRecord record;
    record.isGroup = section == openFolder || section == closedFolder;
    if (record.isGroup && !pending.empty()) {
      const OpenFolder folder = pending.back();
      pending.pop_back();
      if (!folder.kept) {
        ++flattened[folder.id];
        continue;
      }
      --keptLevels;
      record.id = folder.id;
    } else {
      record.id = QUuid::createUuid();
    }
    if (!pending.empty())
      record.parentID = pending.back().id;
    if (const int left = flattened.take(record.id); left > 0)
      record.notes.append(localized("Folders nested more than 64 deep were removed (%1); their "
                                    "layers are in this folder.")
                              .arg(left));

    record.name = layer.name.trimmed().isEmpty() ? localized("Layer") : layer.name;
    if (record.name.size() > longestLayerName) {
      record.name.truncate(record.name[longestLayerName - 1].isHighSurrogate()
                               ? longestLayerName - 1
                               : longestLayerName);
      record.notes.append(localized("The layer’s name was cut to its first 255 characters."));
    }
    record.isVisible = !layer.hidden;
    record.clipping = layer.clipping;
    record.croppedToCanvas = layer.cropped;
    record.maskDefault = layer.maskDefault;
    record.maskLinked = layer.maskLinked;
    record.maskEnabled = !layer.maskDisabled;
    record.blendKey = record.isGroup && layer.blendKey == QLatin1String("norm")
                          ? QStringLiteral("pass")
                          : layer.blendKey;
    record.kind = layerKind(layer, record.isGroup);
    record.opacity = record.kind == PSDLayerKind::effects || hasEffectsBlock(layer.extra)
                         ? layer.opacity / 255.0
                         : layer.opacity / 255.0 * (layer.fill / 255.0);

    if (record.isGroup) {
      record.bounds = QRectF(0, 0, canvasWidth, canvasHeight);
    } else {
      record.bounds = QRectF(double(layer.left), double(layer.top),
                             double(std::max(layer.width(), std::int64_t(0))),
                             double(std::max(layer.height(), std::int64_t(0))));
      record.image = std::move(layer.image);
    }

    record.notes.append(plan.notes);
    // Its own line says what became of a vector drawing left out.
    if (plan.vectorLeftOut && record.kind == PSDLayerKind::vector)
      record.kind = PSDLayerKind::raster;
    if (plan.text) {
      record.text = std::move(plan.text);
    } else if (plan.live) {
      PSDVector::Live live = PSDVector::drawLive(*plan.live);
      record.image = std::move(live.image);
      record.bounds = live.bounds;
      record.shape = live.style;
      record.shapeNotes = std::move(live.notes);
      record.kind = PSDLayerKind::vector;
    } else if (plan.raster) {
      const auto drawn = [&step](double share) { step.reach(share); };
      if (std::optional<PSDVector::Raster> raster = PSDVector::drawRaster(*plan.raster, drawn)) {
        record.image = std::move(raster->image);
        record.bounds = raster->bounds;
        record.croppedToCanvas = record.croppedToCanvas || raster->croppedToCanvas;
        record.kind = PSDLayerKind::vector;
      }
      plan.raster.reset();
    }

    if (!layer.maskFromRender)
      record.mask = std::move(layer.maskImage);
    if (layer.maskLeftOut || plan.maskLeftOut)
      record.notes.append(maskLeftOutLine());
    if (layer.maskOverNothing)
      record.notes.append(localized("The layer has no pixels for its mask to cover, so the mask "
                                    "was left out."));
    if (layer.unreadChannels)
      record.notes.append(localized("The layer’s pixels are in channels this document’s color "
                                    "mode doesn’t read, so they were left out."));
    record.maskBounds = QRectF(double(layer.maskLeft), double(layer.maskTop),
                               double(layer.maskWidth()), double(layer.maskHeight()));

    if (record.isGroup) {
      record.artboard = PSDText::artboardRect(layer.extra);
    } else {
      record.adjustment = adjustment(layer.extra, &record.notes);
      if (record.adjustment)
        record.kind = PSDLayerKind::adjustment;
    }
    records.push_back(std::move(record));
  }
  if (!pending.empty())
    throw PSDError::truncated();
  return records;
}

} // namespace velmora
