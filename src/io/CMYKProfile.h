// CMYKProfile: an ICC profile for CMYK proofing and export.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

/// A named profile with its ICC data; equal when both are equal.
struct CMYKProfile {
  QString name;
  QByteArray data;

  friend bool operator==(const CMYKProfile&, const CMYKProfile&) = default;
};

} // namespace velmora
