// The record assembly of a Photoshop document: the flat list of layer records,
// bottom first, becomes records with identities and group links.
#include "io/psd/PSDReader.h"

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

bool hasEffectsBlock(const PSDReader::Blocks& extra) {
  return extra.contains(QStringLiteral("lfx2")) || extra.contains(QStringLiteral("lrFX")) ||
         extra.contains(QStringLiteral("lmfx"));
}

/// The pixels the text's image will take: its box rounded up; the largest
/// count for a box that is not finite.
std::int64_t textRasterPixels(const LayerTextStyle& style) {
  const QSizeF box = TextRenderer::boxSize(style);
  const double w = std::ceil(box.width());
  const double h = std::ceil(box.height());
  if (!(w >= 0 && h >= 0 && w * h < 9.0e15))
    return INT64_MAX;
  return std::int64_t(w) * std::int64_t(h);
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
                                              double canvasWidth, double canvasHeight) {
  // What vector layers may still render into.
  std::int64_t remaining = std::max(budget, std::int64_t(0));
  const auto charge = [&](const QImage& image) {
    remaining = std::max(remaining - std::int64_t(image.width()) * image.height(), std::int64_t(0));
  };
  const double canvasArea = canvasWidth * canvasHeight;
  const std::int64_t canvasPixels =
      canvasArea >= 0 && canvasArea < 9.0e15 ? std::int64_t(canvasArea) : 0;
  std::vector<OpenFolder> pending;
  std::size_t keptLevels = 0;
  /// Folders left out inside each kept folder, by its id.
  QHash<QUuid, int> flattened;
  std::vector<PSDRecord> records;
  records.reserve(layers.size());
  for (RawLayer& layer : layers) {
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

    std::optional<PSDText::Source> text;
    if (record.kind == PSDLayerKind::text)
      text = PSDText::source(layer.extra);
    // The text is drawn when it converts: its image is charged now, before
    // anything is drawn. A box far larger than the canvas is what a file
    // declares, not what it shows: its text keeps the file's own pixels.
    const std::int64_t textPixels = text ? textRasterPixels(text->style) : 0;
    if (text && textPixels > std::max(canvasPixels, smallTextPixels)) {
      record.notes.append(localized("The text box is larger than the canvas, so the text was "
                                    "imported as pixels."));
      text.reset();
    } else if (text && textPixels > remaining) {
      record.notes.append(localized("The text box is too large for the memory left for this "
                                    "document, so the text was imported as pixels."));
      text.reset();
    }
    if (text) {
      remaining -= textPixels;
      record.text = std::move(text);
    } else if (!record.isGroup) {
      if (std::optional<PSDVector::Live> live =
              PSDVector::live(layer.extra, remaining, canvasWidth, canvasHeight)) {
        charge(live->image);
        record.image = std::move(live->image);
        record.bounds = live->bounds;
        record.shape = live->style;
        record.shapeNotes = std::move(live->notes);
        record.kind = PSDLayerKind::vector;
      } else if (record.image.isNull()) {
        if (std::optional<PSDVector::Raster> raster =
                PSDVector::raster(layer.extra, remaining, canvasWidth, canvasHeight)) {
          charge(raster->image);
          record.image = std::move(raster->image);
          record.bounds = raster->bounds;
          record.croppedToCanvas = record.croppedToCanvas || raster->croppedToCanvas;
          record.kind = PSDLayerKind::vector;
        }
      }
    }

    if (!layer.maskFromRender)
      record.mask = std::move(layer.maskImage);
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
