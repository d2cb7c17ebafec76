// PSDConvertedDocument: a Photoshop document turned into the program's own layers, with its report.
#pragma once

#include "io/psd/PSDConversion.h"
#include "model/layers/ImageLayer.h"

#include <QList>

namespace velmora {

/// The result of convertPSDRecords: the document's size and resolution, the
/// layers bottom first (layers inside Photoshop groups carry their folder's
/// id as `parentID`) and the notes the conversion sheet lists.
struct PSDConvertedDocument {
  int width = 0;
  int height = 0;
  double resolution = 72;
  QList<ImageLayer> layers;
  QList<PSDConversion> conversions;
};

} // namespace velmora
