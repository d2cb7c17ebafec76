// parseTrimmedInt: reads a text as a pixel side.
#pragma once

#include <QStringView>

#include <optional>

namespace velmora {

/// The whole number 1…30000 that `text` spells once spaces and tabs around it
/// are dropped (an optional sign, then ASCII digits only), or nothing. Line
/// breaks are not dropped, so "512\n" is no side.
std::optional<int> parseTrimmedInt(QStringView text);

} // namespace velmora
