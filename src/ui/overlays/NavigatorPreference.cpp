/*
 * Reads and writes one on/off setting and announces each write through a single process-wide
 * object.
 */
#include "ui/overlays/NavigatorPreference.h"

#include <QSettings>

namespace velmora {

NavigatorPreference& NavigatorPreference::shared() {
  static NavigatorPreference* preference = new NavigatorPreference;
  return *preference;
}

bool NavigatorPreference::isOn(const QSettings* settings) {
  if (!settings)
    return false;
  const QVariant value = settings->value(QLatin1String(key));
  // toBool alone would also accept text such as "yes", so strings are compared with "true" below.
  if (value.typeId() == QMetaType::Bool)
    return value.toBool();
  return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("true");
}

void NavigatorPreference::setOn(QSettings& settings, bool on) {
  settings.setValue(QLatin1String(key), on);
  emit changed();
}

} // namespace velmora
