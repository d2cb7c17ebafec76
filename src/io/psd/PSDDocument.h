// PSDDocument: a Photoshop file as read: canvas, resolution, CMYK profile and layer records.
#pragma once

#include "io/cmyk/CMYKProfile.h"
#include "io/psd/PSDRecord.h"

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
};

} // namespace velmora
