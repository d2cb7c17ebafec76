// PSDConversionRequest: the question the Photoshop conversion sheet asks.
#pragma once

#include "io/psd/PSDConversion.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace velmora {

/// The sheet's title, the title of its confirming button, the notes it lists
/// and whether the file is still being read, with how far the reading has
/// come (0 … 1; 0 until the first layer is read).
struct PSDConversionRequest {
  QUuid id;
  QString title;
  QString confirmTitle;
  QList<PSDConversion> conversions;
  bool isReading = false;
  double progress = 0;

  friend bool operator==(const PSDConversionRequest&, const PSDConversionRequest&) = default;
};

} // namespace velmora
