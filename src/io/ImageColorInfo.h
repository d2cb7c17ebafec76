// ImageColorInfo: the colour model of an image file and the ICC profile it
// carries, read from the file's headers without decoding pixels.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmora {

/// What a JPEG or TIFF file says about the colours of its first picture.
struct ImageColorInfo {
  enum class Model { grey, rgb, cmyk, other };

  Model model = Model::other;
  /// The embedded ICC profile, whole; empty when the file carries none or its
  /// pieces do not fit together.
  QByteArray icc;

  /// The colour facts of the JPEG or TIFF file at `path`; none when it cannot
  /// be read or is neither. A damaged file gives none or what its headers
  /// hold up to the damage; nothing larger than the file is ever allocated.
  static std::optional<ImageColorInfo> read(const QString& path);
};

} // namespace velmora
