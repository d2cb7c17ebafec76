// PSDDocument: a Photoshop file as read: canvas, resolution, CMYK profile and layer records.
#pragma once

#include "io/cmyk/CMYKProfile.h"
#include "io/psd/PSDImportProgress.h"
#include "io/psd/PSDRecord.h"
#include "model/pixels/ImportedImage.h"

#include <QHash>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmora {

/// The result of PSDReader::read. An immutable value once read; safe to hand
/// between threads.
class PSDDocument {
public:
  int width = 0;
  int height = 0;
  /// Pixels per inch, 1 … 9600 (72 when the file gives none).
  double resolution = 72;
  /// The profile CMYK layers were converted through; none for RGB documents.
  std::optional<CMYKProfile> cmykProfile;
  /// One record per layer or group, bottom layer first.
  std::vector<PSDRecord> layers;

  /// For every record with pixels: its image, a thumbnail of at most 96
  /// pixels and its name, by record id (a later record of the same id wins).
  /// Throws ExportError::render when a thumbnail cannot be made.
  /// Each record is a step of `progress`, when given.
  QHash<QUuid, ImportedImage> recordThumbnails(PSDImportProgress* progress = nullptr) const;
};

} // namespace velmora
