// TypeFontPicker: the type tool's font lookups behind its drop-down list.
#pragma once

#include <QStringList>

namespace velmora {

/// The installed fonts as the type tool's font list offers them. The list
/// itself is a FontListPanel.
class TypeFontPicker {
public:
  /// The installed families, sorted ascending.
  static QStringList installedFamilies();
  /// The faces ("Family Style") of the installed family named by the
  /// longest run of leading words of `search` (whitespace already trimmed),
  /// tried as typed and then with each word capitalised; empty when the
  /// text is empty or no leading words name a family.
  static QStringList familyMemberNames(const QString& search);
};

} // namespace velmora
