// PSDRecordConversion: Photoshop layer records turned into folders, pixel, shape, text and
// adjustment layers.
#pragma once

#include "io/psd/PSDConvertedDocument.h"
#include "io/psd/PSDDocument.h"
#include "model/layers/LayerBlendMode.h"
#include "model/layers/LayerList.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

/// The pixel assets of records by record id (PSDDocument::recordThumbnails).
using PSDRecordAssets = QHash<QUuid, ImportedImage>;

/// One artboard of a document split into a document of its own.
struct PSDArtboard {
  QString name;
  PSDDocument document;
};

/// None when no group has an artboard rectangle; otherwise one document per
/// usable artboard (integral sides 1 … 30,000, at most 200,000,000 pixels),
/// in record order, holding the records inside it shifted to its origin.
/// Never throws.
std::optional<std::vector<PSDArtboard>> processPSDRecords(const PSDDocument& document);

/// The program's layers for `document`'s records, in record order, and one
/// note per feature converted, rasterised or dropped. Assets missing from
/// `assets` are made on the spot. What a project cannot hold is brought
/// within it: a layer more than 1,000,000 pixels from the canvas moves to
/// that distance, and the layers past the project's layer count or manifest
/// size are dropped (members of a dropped folder join its nearest kept
/// ancestor), each with a note. Throws only ExportError::render for a
/// thumbnail that cannot be made; every other problem becomes a note.
/// Each record is a step of `progress`, when given, and a text box drawn
/// moves the share within its record's step band by band; CancellationError
/// is thrown once the import is cancelled, between two records or two bands
/// of a text box, and nothing converted is kept.
PSDConvertedDocument convertPSDRecords(const PSDDocument& document, const PSDRecordAssets& assets,
                                       PSDImportProgress* progress = nullptr);

/// Brings converted `layers` (bottom first) within what a project holds once
/// they join `host`, the layers already in the document, inside
/// `enclosingFolders` folders (when there are any, the top-level layers
/// are measured with the parent they gain there): a layer more than 1,000,000 pixels from the
/// canvas moves to that distance, a folder that would lie deeper than a
/// project nests is removed (its members join the nearest kept folder), and
/// the layers past the project's layer count or manifest size are dropped
/// (as convertPSDRecords drops them); each change adds a note to
/// `conversions`.
void fitPSDLayersInProject(QList<ImageLayer>& layers, QList<PSDConversion>& conversions,
                           const LayerList& host, int enclosingFolders);

/// The blend mode of a four-character key; none for "pass" and unknown keys.
std::optional<LayerBlendMode> psdBlendMode(const QString& key);
/// The name a user knows the blend mode of a four-character key by, in the
/// interface's language ("Multiply" for "mul ", "Dissolve" for "diss");
/// none for "pass" and keys Photoshop does not write.
std::optional<QString> psdBlendModeName(const QString& key);

/// The nearest artboard above `record`, starting from its parent.
std::optional<QUuid> nearestArtboardID(const PSDRecord& record,
                                       const QHash<QUuid, QUuid>& parentByID,
                                       const QSet<QUuid>& artboardIDs);

/// `record`'s mask on the pixel grid of `layer` (its asset, else the
/// document): unchanged when it covers that grid exactly, else redrawn on it
/// over the mask default; none when no bitmap can be made. A redrawn mask
/// is made in chunks of rows, after each of which `fitted`, when given,
/// hears the share done and may throw to stop.
std::optional<QImage> fitPSDMask(const QImage& mask, const PSDRecord& record,
                                 const ImageLayer& layer, int documentWidth, int documentHeight,
                                 const std::function<void(double)>& fitted = {});

/// The asset of a record's pixels: the image, its thumbnail and the record's name.
ImportedImage psdRecordAsset(const PSDRecord& record);

} // namespace velmora
