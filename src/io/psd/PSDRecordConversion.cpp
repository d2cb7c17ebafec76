#include "io/psd/PSDRecordConversion.h"

#include "model/document/Thumbnail.h"
#include "model/layers/LayerBlendMode.h"
#include "model/layers/LayerStackEdits.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/BitmapMemory.h"
#include "model/project/ProjectCapacity.h"
#include "model/project/ProjectLayerRecord.h"
#include "platform/CancellationError.h"
#include "platform/Localization.h"
#include "render/text/FontCatalog.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

constexpr double maxArtboardSide = 30000;
constexpr double maxArtboardPixels = 200'000'000;

/// The smallest integral rectangle holding `rect`, standardised.
QRectF outward(const QRectF& rect) {
  const QRectF r = rect.normalized();
  const double left = std::floor(r.left());
  const double top = std::floor(r.top());
  return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

LayerTransform wholeDocument(int width, int height) {
  LayerTransform transform;
  transform.origin = QPointF(0, 0);
  transform.size = QSizeF(width, height);
  transform.sampling = LayerSampling::high;
  return transform;
}

std::optional<QUuid> optionalID(const QUuid& id) {
  return id.isNull() ? std::nullopt : std::optional(id);
}

class Notes {
public:
  explicit Notes(QList<PSDConversion>& list) : list_(list) {}
  void add(const QString& layerName, const QString& message, qsizetype layersLeftOut = 0) {
    list_.append(PSDConversion{QUuid::createUuid(), layerName, message, layersLeftOut});
  }
  /// Removes the notes of layers left out from a layer up; how many layers
  /// they named.
  qsizetype takeLayersLeftOut() {
    qsizetype count = 0;
    list_.removeIf([&](const PSDConversion& note) {
      count += note.layersLeftOut;
      return note.layersLeftOut > 0;
    });
    return count;
  }

private:
  QList<PSDConversion>& list_;
};

/// The pixels of a mask fitted between two reports of the share done: a
/// cancel stops a large fitting within it.
constexpr std::int64_t maskFitChunkPixels = 16'000'000;

/// The farthest a layer's origin may lie from the canvas's, in pixels.
constexpr double farthestOrigin = 1'000'000;

/// Moves an origin beyond farthestOrigin (or not finite) to that distance;
/// whether it moved. Such a layer lies wholly off the canvas before and after.
bool bringWithinReach(LayerTransform& transform) {
  const auto reach = [](double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, -farthestOrigin, farthestOrigin);
  };
  const QPointF within(reach(transform.origin.x()), reach(transform.origin.y()));
  if (within == transform.origin)
    return false;
  transform.origin = within;
  return true;
}

/// Moves the members of each folder of `dropped` (folder id → its parent)
/// to the folder's nearest ancestor not dropped, and unclips the layers
/// whose clipping base is dropped.
void rehomeMembers(QList<ImageLayer>& layers,
                   const QHash<QUuid, std::optional<QUuid>>& droppedParent) {
  for (ImageLayer& layer : layers) {
    // A chain of dropped folders is never longer than the layers dropped.
    for (qsizetype steps = 0;
         layer.parentID && droppedParent.contains(*layer.parentID) && steps <= droppedParent.size();
         ++steps)
      layer.parentID = droppedParent.value(*layer.parentID);
    if (layer.maskSourceID && droppedParent.contains(*layer.maskSourceID))
      layer.maskSourceID.reset();
  }
}

/// Removes the folders that would lie inside more than a project's nesting
/// limit once `layers` go inside `enclosingFolders` folders; their members
/// go to the deepest kept folder above, with one note on that folder (or on
/// the first removed one when none is kept).
void flattenTooDeepFolders(QList<ImageLayer>& layers, int enclosingFolders, Notes& notes) {
  QHash<QUuid, const ImageLayer*> byID;
  for (const ImageLayer& layer : layers)
    byID.insert(layer.id, &layer);
  // A folder may have at most the limit less one enclosing folders.
  const int deepestFolder = projectFolderNestingLimit - 1;
  QHash<QUuid, std::optional<QUuid>> droppedParent;
  for (const ImageLayer& layer : layers) {
    if (!layer.isGroup)
      continue;
    int depth = enclosingFolders;
    for (std::optional<QUuid> parent = layer.parentID; parent && depth <= deepestFolder;
         parent = byID.contains(*parent) ? byID.value(*parent)->parentID : std::nullopt)
      ++depth;
    if (depth > deepestFolder)
      droppedParent.insert(layer.id, layer.parentID);
  }
  if (droppedParent.isEmpty())
    return;
  // Removed folders counted by the kept folder their members join (the null
  // id for the top level), with the name the note goes under.
  QHash<QUuid, std::pair<int, QString>> removedInto;
  for (auto it = droppedParent.cbegin(); it != droppedParent.cend(); ++it) {
    std::optional<QUuid> keeper = it.value();
    for (qsizetype steps = 0;
         keeper && droppedParent.contains(*keeper) && steps <= droppedParent.size(); ++steps)
      keeper = droppedParent.value(*keeper);
    const QUuid key = keeper.value_or(QUuid());
    auto& [count, name] = removedInto[key];
    if (count++ == 0)
      name = byID.contains(key) ? byID.value(key)->name : byID.value(it.key())->name;
  }
  for (const auto& [count, name] : std::as_const(removedInto))
    notes.add(name, localized("Folders nested more than 64 deep were removed (%1); their layers "
                              "are in this folder.")
                        .arg(count));
  layers.removeIf([&](const ImageLayer& layer) { return droppedParent.contains(layer.id); });
  rehomeMembers(layers, droppedParent);
}

/// Keeps the layers, bottom first, that a project can hold beside `host`
/// (by count and by manifest size, measured as the project's limits measure
/// them) and drops the rest with one line: the members of a dropped folder
/// move to its nearest kept ancestor, a clipping base that is dropped leaves
/// its clipped layers unclipped. With `placedInFolder`, each top-level layer
/// is measured with the parent it gains when it is placed.
void keepWhatAProjectHolds(QList<ImageLayer>& layers, const LayerList& host, bool placedInFolder,
                           Notes& notes) {
  std::int64_t bytes = manifestBytes(host);
  const qsizetype room = std::max<qsizetype>(maximumLayerCount - host.size(), 0);
  // Any identifier prints as long as the placement folder's.
  const QUuid placementParent = QUuid::createUuid();
  qsizetype kept = 0;
  for (; kept < layers.size() && kept < room; ++kept) {
    if (placedInFolder && !layers[kept].parentID) {
      ImageLayer placed = layers[kept];
      placed.parentID = placementParent;
      bytes += manifestRecordBytes(placed);
    } else {
      bytes += manifestRecordBytes(layers[kept]);
    }
    if (bytes > manifestByteLimit)
      break;
  }
  if (kept == layers.size())
    return;
  QHash<QUuid, std::optional<QUuid>> droppedParent;
  for (qsizetype i = kept; i < layers.size(); ++i)
    droppedParent.insert(layers[i].id, layers[i].parentID);
  // The layers an earlier cut left out lay above these: one line says both.
  const qsizetype dropped = layers.size() - kept + notes.takeLayersLeftOut();
  notes.add(layers[kept].name,
            dropped == 1
                ? localized("This layer is beyond what a project can hold and was not imported.")
                : localized("%1 layers beyond what a project can hold were not imported, from "
                            "this one up.")
                      .arg(QLocale().toString(qlonglong(dropped))),
            dropped);
  layers.resize(kept);
  rehomeMembers(layers, droppedParent);
}

bool isBaseKind(const ImageLayer& layer) {
  return !layer.isGroup && !layer.adjustment;
}

} // namespace

std::optional<LayerBlendMode> psdBlendMode(const QString& key) {
  static const QHash<QString, LayerBlendMode> modes{
      {"norm", LayerBlendMode::normal},      {"dark", LayerBlendMode::darken},
      {"mul ", LayerBlendMode::multiply},    {"idiv", LayerBlendMode::colorBurn},
      {"lbrn", LayerBlendMode::linearBurn},  {"lite", LayerBlendMode::lighten},
      {"scrn", LayerBlendMode::screen},      {"div ", LayerBlendMode::colorDodge},
      {"lddg", LayerBlendMode::linearDodge}, {"over", LayerBlendMode::overlay},
      {"sLit", LayerBlendMode::softLight},   {"hLit", LayerBlendMode::hardLight},
      {"vLit", LayerBlendMode::vividLight},  {"lLit", LayerBlendMode::linearLight},
      {"pLit", LayerBlendMode::pinLight},    {"hMix", LayerBlendMode::hardMix},
      {"diff", LayerBlendMode::difference},  {"smud", LayerBlendMode::exclusion},
      {"fsub", LayerBlendMode::subtract},    {"fdiv", LayerBlendMode::divide},
      {"hue ", LayerBlendMode::hue},         {"sat ", LayerBlendMode::saturation},
      {"colr", LayerBlendMode::color},       {"lum ", LayerBlendMode::luminosity},
  };
  if (const auto found = modes.constFind(key); found != modes.constEnd())
    return *found;
  return std::nullopt;
}

std::optional<QString> psdBlendModeName(const QString& key) {
  if (const std::optional<LayerBlendMode> mode = psdBlendMode(key))
    return localized(blendModeTitle(*mode).toUtf8().constData());
  // The modes Photoshop writes that a layer here cannot keep.
  static const QHash<QString, const char*> others{
      {"diss", VELMORA_TR_NOOP("Dissolve")},
      {"dkCl", VELMORA_TR_NOOP("Darker Color")},
      {"lgCl", VELMORA_TR_NOOP("Lighter Color")},
  };
  if (const auto found = others.constFind(key); found != others.constEnd())
    return localized(*found);
  return std::nullopt;
}

std::optional<QUuid> nearestArtboardID(const PSDRecord& record,
                                       const QHash<QUuid, QUuid>& parentByID,
                                       const QSet<QUuid>& artboardIDs) {
  QUuid current = record.parentID;
  // A parent chain never runs longer than the records; a cycle ends the walk.
  for (qsizetype steps = 0; !current.isNull() && steps <= parentByID.size(); ++steps) {
    if (artboardIDs.contains(current))
      return current;
    current = parentByID.value(current);
  }
  return std::nullopt;
}

std::optional<std::vector<PSDArtboard>> processPSDRecords(const PSDDocument& document) {
  std::vector<const PSDRecord*> artboards;
  for (const PSDRecord& record : document.layers)
    if (record.isGroup && record.artboard)
      artboards.push_back(&record);
  if (artboards.empty())
    return std::nullopt;

  QSet<QUuid> artboardIDs;
  QHash<QUuid, QUuid> parentByID;
  for (const PSDRecord* artboard : artboards)
    artboardIDs.insert(artboard->id);
  for (const PSDRecord& record : document.layers)
    parentByID.insert(record.id, record.parentID);
  // Each record's artboard, found once: the split below then takes one pass
  // per artboard over a list, not a walk up every chain.
  QHash<QUuid, std::vector<std::size_t>> insideByArtboard;
  for (std::size_t i = 0; i < document.layers.size(); ++i)
    if (const std::optional<QUuid> board =
            nearestArtboardID(document.layers[i], parentByID, artboardIDs))
      insideByArtboard[*board].push_back(i);

  std::vector<PSDArtboard> result;
  for (const PSDRecord* artboard : artboards) {
    const QRectF rect = outward(*artboard->artboard);
    // A rectangle that is not finite is skipped like any oversized one.
    if (!(rect.width() >= 1 && rect.width() <= maxArtboardSide && rect.height() >= 1 &&
          rect.height() <= maxArtboardSide && rect.width() * rect.height() <= maxArtboardPixels) ||
        !std::isfinite(rect.left()) || !std::isfinite(rect.top()))
      continue;
    const QPointF shift(-rect.left(), -rect.top());
    PSDDocument split;
    split.width = int(rect.width());
    split.height = int(rect.height());
    split.resolution = document.resolution;
    split.cmykProfile = document.cmykProfile;
    for (const std::size_t index : insideByArtboard.value(artboard->id)) {
      PSDRecord shifted = document.layers[index];
      if (shifted.parentID == artboard->id)
        shifted.parentID = QUuid();
      if (shifted.isGroup)
        shifted.bounds = QRectF(0, 0, rect.width(), rect.height());
      else
        shifted.bounds.translate(shift);
      shifted.maskBounds.translate(shift);
      if (shifted.text)
        shifted.text->documentAnchor += shift;
      split.layers.push_back(std::move(shifted));
    }
    result.push_back(PSDArtboard{artboard->name, std::move(split)});
  }
  return result;
}

ImportedImage psdRecordAsset(const PSDRecord& record) {
  ImportedImage asset;
  asset.image = PixelImage(record.image);
  asset.thumbnail = PixelImage(makeThumbnail(record.image));
  asset.name = record.name;
  return asset;
}

QHash<QUuid, ImportedImage> PSDDocument::recordThumbnails(PSDImportProgress* progress) const {
  QHash<QUuid, ImportedImage> assets;
  for (const PSDRecord& record : layers) {
    advance(progress);
    if (!record.image.isNull())
      assets.insert(record.id, psdRecordAsset(record));
  }
  return assets;
}

std::optional<QImage> fitPSDMask(const QImage& mask, const PSDRecord& record,
                                 const ImageLayer& layer, int documentWidth, int documentHeight,
                                 const std::function<void(double)>& fitted) {
  const int gridWidth = layer.asset ? layer.asset->image.width() : documentWidth;
  const int gridHeight = layer.asset ? layer.asset->image.height() : documentHeight;
  const LayerTransform& transform = layer.transform;
  const QRectF& maskBounds = record.maskBounds;
  if (gridWidth < 1 || gridHeight < 1 || !(transform.size.width() > 0) ||
      !(transform.size.height() > 0) || !(maskBounds.width() > 0) || !(maskBounds.height() > 0))
    return mask;

  const double sx = gridWidth / transform.size.width();
  const double sy = gridHeight / transform.size.height();
  const QRectF mapped((maskBounds.left() - transform.origin.x()) * sx,
                      (maskBounds.top() - transform.origin.y()) * sy, maskBounds.width() * sx,
                      maskBounds.height() * sy);
  if (outward(mapped) == QRectF(0, 0, gridWidth, gridHeight) && mask.width() == gridWidth &&
      mask.height() == gridHeight)
    return mask;

  QImage grey;
  try {
    grey = makeBitmap(QSize(gridWidth, gridHeight), QImage::Format_Grayscale8);
  } catch (...) {
    return std::nullopt;
  }
  const QImage source = mask.convertToFormat(QImage::Format_Grayscale8);
  const bool drawsSource = !source.isNull() && source.width() >= 1 && source.height() >= 1 &&
                           std::isfinite(mapped.left()) && std::isfinite(mapped.top()) &&
                           std::isfinite(mapped.width()) && std::isfinite(mapped.height());
  // Nearest-neighbour: each grid pixel whose centre falls in the mapped
  // rectangle takes the mask pixel under it; the others take the default.
  const int x0 =
      drawsSource ? int(std::clamp(std::floor(mapped.left()), 0.0, double(gridWidth))) : 0;
  const int x1 =
      drawsSource ? int(std::clamp(std::ceil(mapped.right()), 0.0, double(gridWidth))) : 0;
  std::vector<int> columns(std::size_t(std::max(x1 - x0, 0)), -1);
  for (int x = x0; x < x1; ++x) {
    const double u = (x + 0.5 - mapped.left()) / mapped.width();
    if (u >= 0 && u < 1)
      columns[std::size_t(x - x0)] = std::min(int(u * source.width()), source.width() - 1);
  }
  const int chunkRows = std::max(64, int(maskFitChunkPixels / gridWidth));
  for (int top = 0; top < gridHeight; top += chunkRows) {
    const int bottom = std::min(top + chunkRows, gridHeight);
    for (int y = top; y < bottom; ++y) {
      uchar* to = grey.scanLine(y);
      std::memset(to, record.maskDefault, std::size_t(gridWidth));
      const double v = (y + 0.5 - mapped.top()) / mapped.height();
      if (!drawsSource || !(v >= 0 && v < 1))
        continue;
      const uchar* from =
          source.constScanLine(std::min(int(v * source.height()), source.height() - 1));
      for (int x = x0; x < x1; ++x)
        if (const int column = columns[std::size_t(x - x0)]; column >= 0)
          to[x] = from[column];
    }
    if (fitted)
      fitted(double(bottom) / gridHeight);
  }
  return grey;
}

PSDConvertedDocument convertPSDRecords(const PSDDocument& document, const PSDRecordAssets& assets,
                                       PSDImportProgress* progress) {
  PSDConvertedDocument converted;
  converted.width = document.width;
  converted.height = document.height;
  converted.resolution = document.resolution;
  Notes notes(converted.conversions);
  /// Whether each record made a layer.
  std::vector<bool> madeLayer(document.layers.size(), false);

  for (std::size_t index = 0; index < document.layers.size(); ++index) {
    // A record's step is done when its turn ends; a text box drawn in it
    // moves the share shown as its bands are drawn, and a cancel stops it
    // between two of them.
    const PSDImportProgress::Step step(progress);
    const PSDRecord& record = document.layers[index];
    if (record.croppedToCanvas)
      notes.add(record.name, localized("Cropped to the canvas so the file fits in memory. Pixels "
                                       "outside the canvas weren't imported."));
    for (const QString& line : record.notes)
      notes.add(record.name, line);

    // The share of the step the text's drawing reached; fitting the mask
    // moves the share on from there.
    double reached = 0;
    std::optional<PSDText::Source::Placement> placedText;
    switch (record.kind) {
    case PSDLayerKind::text:
      if (record.text) {
        try {
          placedText = record.text->placement([&](double share) {
            reached = share;
            step.reach(share);
          });
        } catch (const CancellationError&) {
          throw;
        } catch (...) {
          placedText.reset();
        }
      }
      if (placedText) {
        for (const QString& line : record.text->notes)
          notes.add(record.name, line);
        if (!FontCatalog::isInstalled(record.text->style.fontName))
          notes.add(record.name, localized("The font “%1” isn’t installed, so the text was drawn "
                                           "with the system font.")
                                     .arg(record.text->style.fontName));
      } else {
        notes.add(record.name, localized("Editable Photoshop text becomes pixels and can’t be "
                                         "retyped."));
      }
      break;
    case PSDLayerKind::smartObject:
      notes.add(record.name,
                localized("The smart object was rasterized. Linked contents can’t be edited."));
      break;
    case PSDLayerKind::effects:
      notes.add(record.name,
                localized("Layer effects were discarded, so the appearance may differ."));
      break;
    case PSDLayerKind::vector:
      if (!record.shape)
        notes.add(record.name, localized("Vector shape was rasterized to pixels."));
      else
        for (const QString& line : record.shapeNotes)
          notes.add(record.name, line);
      break;
    case PSDLayerKind::other:
      notes.add(record.name, localized("This Photoshop layer type isn’t supported and was "
                                       "imported as pixels."));
      break;
    case PSDLayerKind::raster:
    case PSDLayerKind::group:
    case PSDLayerKind::adjustment:
      break;
    }

    if (record.isGroup) {
      if (record.blendKey != QLatin1String("pass") && record.blendKey != QLatin1String("norm")) {
        if (const std::optional<QString> mode = psdBlendModeName(record.blendKey))
          notes.add(record.name, localized("Folder blend mode “%1” isn’t supported. The folder "
                                           "will be pass-through.")
                                     .arg(*mode));
        else
          notes.add(record.name, localized("The folder’s blend mode isn’t one Velmora knows. The "
                                           "folder will be pass-through."));
      }
    } else if (!psdBlendMode(record.blendKey) && record.blendKey != QLatin1String("pass")) {
      if (const std::optional<QString> mode = psdBlendModeName(record.blendKey))
        notes.add(record.name, localized("Blend mode “%1” isn’t supported and will be applied as "
                                         "Normal.")
                                   .arg(*mode));
      else
        notes.add(record.name, localized("The layer’s blend mode isn’t one Velmora knows and will "
                                         "be applied as Normal."));
    }

    if (record.kind == PSDLayerKind::adjustment) {
      if (!record.adjustment) {
        notes.add(record.name, localized("This adjustment type isn’t supported and was skipped."));
        continue;
      }
      notes.add(record.name, localized("Adjustment parameters may not match Photoshop exactly."));
    }

    ImageLayer layer;
    layer.id = record.id;
    layer.name = record.name;
    layer.isVisible = record.isVisible;
    layer.parentID = optionalID(record.parentID);
    layer.opacity = std::isnan(record.opacity) ? 1 : std::clamp(record.opacity, 0.0, 1.0);
    layer.effects = LayerEffects();
    layer.transform.sampling = LayerSampling::high;
    const LayerBlendMode blend = psdBlendMode(record.blendKey).value_or(LayerBlendMode::normal);

    if (record.isGroup) {
      layer.isGroup = true;
      layer.blendMode = LayerBlendMode::normal;
      layer.transform = wholeDocument(document.width, document.height);
    } else if (record.adjustment) {
      layer.transform = wholeDocument(document.width, document.height);
      layer.adjustment = record.adjustment;
      layer.blendMode = blend;
    } else if (placedText) {
      ImportedImage asset;
      asset.image = placedText->image;
      asset.thumbnail = PixelImage(std::move(placedText->thumbnail));
      asset.name = record.name;
      layer.asset = asset;
      layer.transform = placedText->transform;
      layer.text = LayerText{record.text->style, placedText->image};
      layer.blendMode = blend;
    } else if (!record.image.isNull()) {
      const auto found = assets.constFind(record.id);
      const ImportedImage asset = found != assets.constEnd() ? *found : psdRecordAsset(record);
      layer.asset = asset;
      layer.transform.origin = record.bounds.topLeft();
      layer.transform.size = record.bounds.width() > 0 && record.bounds.height() > 0
                                 ? record.bounds.size()
                                 : QSizeF(record.image.width(), record.image.height());
      layer.blendMode = blend;
      if (record.shape)
        layer.shape = LayerShape{*record.shape, asset.image};
    } else {
      layer.transform = wholeDocument(document.width, document.height);
      layer.blendMode = blend;
    }

    if (!record.mask.isNull()) {
      std::optional<LayerMask> mask;
      if (const std::optional<QImage> fitted =
              fitPSDMask(record.mask, record, layer, document.width, document.height,
                         [&](double share) { step.reach(reached + (1 - reached) * share); })) {
        try {
          mask = LayerMask{makeMaskAsset(*fitted), record.maskEnabled, std::nullopt,
                           record.maskLinked};
        } catch (...) {
          mask.reset();
        }
      }
      if (mask)
        layer.mask = std::move(mask);
      else
        notes.add(record.name, localized("The layer mask couldn’t be converted to 8-bit "
                                         "grayscale and was skipped."));
    }

    if (bringWithinReach(layer.transform))
      notes.add(record.name, localized("The layer lay more than 1,000,000 pixels from the canvas "
                                       "and was moved to that distance."));
    converted.layers.append(std::move(layer));
    madeLayer[index] = true;
  }

  // Clipping: a clipped layer takes the nearest unclipped pixel, text or
  // shape layer before it in its folder as its base.
  QHash<QUuid, qsizetype> position;
  for (qsizetype i = 0; i < converted.layers.size(); ++i)
    position.insert(converted.layers[i].id, i);
  QHash<QUuid, QUuid> clipBase; // by parent id; the null id is the top level
  for (std::size_t index = 0; index < document.layers.size(); ++index) {
    if (!madeLayer[index])
      continue;
    const PSDRecord& record = document.layers[index];
    ImageLayer& layer = converted.layers[position.value(record.id)];
    if (!record.clipping) {
      if (isBaseKind(layer))
        clipBase.insert(record.parentID, record.id);
      else
        clipBase.remove(record.parentID);
      continue;
    }
    const auto base = clipBase.constFind(record.parentID);
    if (base != clipBase.constEnd() && isBaseKind(converted.layers[position.value(*base)])) {
      layer.maskSourceID = *base;
      continue;
    }
    notes.add(record.name,
              localized("This clipping mask’s base isn’t supported, so clipping was skipped."));
  }
  keepWhatAProjectHolds(converted.layers, LayerList(), false, notes);
  return converted;
}

void fitPSDLayersInProject(QList<ImageLayer>& layers, QList<PSDConversion>& conversions,
                           const LayerList& host, int enclosingFolders) {
  Notes notes(conversions);
  for (ImageLayer& layer : layers)
    if (bringWithinReach(layer.transform))
      notes.add(layer.name, localized("The layer lay more than 1,000,000 pixels from the canvas "
                                      "and was moved to that distance."));
  flattenTooDeepFolders(layers, enclosingFolders, notes);
  keepWhatAProjectHolds(layers, host, enclosingFolders > 0, notes);
}

} // namespace velmora
