// TextAlignment: the paragraph alignment of a text layer.
#pragma once

#include <QString>

#include <optional>

namespace velmora {

/// Paragraph alignment, listed left, center, right.
enum class TextAlignment { left, center, right };

/// The stored text of `alignment`: "Left", "Center" or "Right".
inline QString rawValue(TextAlignment alignment) {
  switch (alignment) {
  case TextAlignment::left:
    return QStringLiteral("Left");
  case TextAlignment::center:
    return QStringLiteral("Center");
  case TextAlignment::right:
    return QStringLiteral("Right");
  }
  return {};
}

/// The alignment stored as exactly `raw`, or nothing.
inline std::optional<TextAlignment> textAlignmentFromRawValue(const QString& raw) {
  for (TextAlignment alignment :
       {TextAlignment::left, TextAlignment::center, TextAlignment::right}) {
    if (rawValue(alignment) == raw)
      return alignment;
  }
  return std::nullopt;
}

} // namespace velmora
