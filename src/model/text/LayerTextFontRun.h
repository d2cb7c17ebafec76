// LayerTextFontRun: a font override over a range of a text layer's content.
#pragma once

#include <QString>

#include <cstdint>

namespace velmora {

/// The font of the UTF-16 units `location` … `location + length - 1`.
struct LayerTextFontRun {
  std::int64_t location = 0;
  std::int64_t length = 0;
  QString fontName;

  friend bool operator==(const LayerTextFontRun&, const LayerTextFontRun&) = default;
};

} // namespace velmora
