// PSDConversion: one note of a Photoshop import report.
#pragma once

#include <QString>
#include <QUuid>

namespace velmora {

/// What happened to one layer on import (converted, rasterised, dropped).
struct PSDConversion {
  QUuid id;
  QString layerName;
  QString message;

  friend bool operator==(const PSDConversion&, const PSDConversion&) = default;
};

} // namespace velmora
