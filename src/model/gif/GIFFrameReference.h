// GIFFrameReference: one entry of an animated layer's explicit play order.
#pragma once

#include <QJsonObject>

namespace velmora {

/// One entry of an explicit play order: the frame index it names and the file
/// frame whose pixels and duration it shows.
struct GIFFrameReference {
  int index = 0;
  int sourceIndex = 0;

  friend bool operator==(const GIFFrameReference&, const GIFFrameReference&) = default;

  /// The stored form: keys "index" and "sourceIndex".
  QJsonObject toJson() const;
  /// Requires both keys as integers; throws DecodingError otherwise.
  static GIFFrameReference fromJson(const QJsonObject& object);
};

} // namespace velmora
