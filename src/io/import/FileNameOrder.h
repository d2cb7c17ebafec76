// FileNameOrder: the order a file browser lists names in, shared by every listing.
#pragma once

#include <QString>

namespace velmora {

/// Compares names in a file browser's order: runs of digits compare by their
/// value, other runs case-insensitively in the current locale; names still
/// equal then compare by their plain code units, so a sorted list never
/// depends on the order it came in. Negative, 0 or positive as `a` comes
/// before, is, or comes after `b`.
int compareFileNames(const QString& a, const QString& b);

} // namespace velmora
