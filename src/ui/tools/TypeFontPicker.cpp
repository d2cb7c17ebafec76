#include "ui/tools/TypeFontPicker.h"

#include <QFontDatabase>
#include <QRegularExpression>

#include <algorithm>

namespace velmora {

QStringList TypeFontPicker::installedFamilies() {
  QStringList families = QFontDatabase::families();
  families.removeDuplicates();
  std::sort(families.begin(), families.end());
  return families;
}

/// The faces of the installed family `family`; none when it is not installed.
static QStringList membersOf(const QString& family) {
  if (!QFontDatabase::hasFamily(family))
    return {};
  // hasFamily also answers for substitutes: the family must be one listed.
  const QStringList families = QFontDatabase::families();
  if (!families.contains(family))
    return {};
  QStringList members;
  for (const QString& style : QFontDatabase::styles(family))
    members.append(family + u' ' + style);
  return members;
}

QStringList TypeFontPicker::familyMemberNames(const QString& search) {
  const QStringList words =
      search.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  for (qsizetype n = words.size(); n >= 1; --n) {
    const QStringList leading = words.mid(0, n);
    QStringList members = membersOf(leading.join(u' '));
    if (members.isEmpty()) {
      QStringList capitalised;
      for (const QString& word : leading)
        capitalised.append(word.left(1).toUpper() + word.mid(1));
      members = membersOf(capitalised.join(u' '));
    }
    if (!members.isEmpty())
      return members;
  }
  return {};
}

} // namespace velmora
