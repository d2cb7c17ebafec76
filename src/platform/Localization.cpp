/*
 * Looks up user-facing text through Qt's translators, under one shared context.
 */
#include "platform/Localization.h"

#include <QCoreApplication>

namespace velmora {

static constexpr const char* kContext = "Velmora";

QString localized(const char* english) {
  return QCoreApplication::translate(kContext, english);
}

QString localized(const char* key, const char* english) {
  const QString text = QCoreApplication::translate(kContext, key);
  // Qt hands the key itself back when no table has an entry.
  if (text == QLatin1String(key))
    return QString::fromUtf8(english);
  return text;
}

} // namespace velmora
