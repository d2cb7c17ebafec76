// DroppedItem: one item of a drag and drop, as the import reads it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace velmora {

/// What a dropped item offers: the URL it carries, if any (a file, or an
/// address on the web), and the pictures it offers as data. The window maps
/// its platform's drop data to this value.
struct DroppedItem {
  /// One picture the item offers as bytes.
  struct Representation {
    /// The type of the bytes (a UniformType identifier such as "public.png").
    QString typeIdentifier;
    QByteArray data;
    /// The file name the source gave the picture; may be empty.
    QString fileName;
  };

  std::optional<QUrl> url;
  QList<Representation> representations;
};

} // namespace velmora
