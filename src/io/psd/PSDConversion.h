// PSDConversion: one note of a Photoshop import report.
#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>

namespace velmora {

/// What happened to one layer on import (converted, rasterised, dropped).
struct PSDConversion {
  QUuid id;
  QString layerName;
  QString message;
  /// For a note of layers a project could not hold: how many were left
  /// out, from this note's layer up; 0 for every other note.
  qsizetype layersLeftOut = 0;

  friend bool operator==(const PSDConversion&, const PSDConversion&) = default;
};

} // namespace velmora
