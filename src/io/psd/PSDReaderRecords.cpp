// The record assembly of a Photoshop document: the flat list of layer records,
// bottom first, becomes records with identities and group links.
#include "io/psd/PSDReader.h"

#include "io/psd/PSDError.h"
#include "io/psd/PSDText.h"
#include "io/psd/PSDVector.h"
#include "platform/Localization.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::uint32_t openFolder = 1;
constexpr std::uint32_t closedFolder = 2;
constexpr std::uint32_t boundingDivider = 3;

bool hasEffectsBlock(const PSDReader::Blocks& extra) {
  return extra.contains(QStringLiteral("lfx2")) || extra.contains(QStringLiteral("lrFX")) ||
         extra.contains(QStringLiteral("lmfx"));
}

} // namespace

std::vector<PSDRecord> PSDReader::makeRecords(std::vector<RawLayer>& layers, std::int64_t budget,
                                              double canvasWidth, double canvasHeight) {
  // What vector layers may still render into.
  std::int64_t remaining = std::max(budget, std::int64_t(0));
  const auto charge = [&](const QImage& image) {
    remaining = std::max(remaining - std::int64_t(image.width()) * image.height(), std::int64_t(0));
  };
  std::vector<QUuid> pending;
  std::vector<PSDRecord> records;
  records.reserve(layers.size());
  for (RawLayer& layer : layers) {
    const std::uint32_t section = layer.section.value_or(0);
    if (section == boundingDivider) {
      pending.push_back(QUuid::createUuid());
      continue;
    }
    PSDRecord record;
    record.isGroup = section == openFolder || section == closedFolder;
    if (record.isGroup && !pending.empty()) {
      record.id = pending.back();
      pending.pop_back();
    } else {
      record.id = QUuid::createUuid();
    }
    if (!pending.empty())
      record.parentID = pending.back();

    record.name = layer.name.isEmpty() ? localized("Layer") : layer.name;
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
    if (text) {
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
      record.adjustment = adjustment(layer.extra);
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
