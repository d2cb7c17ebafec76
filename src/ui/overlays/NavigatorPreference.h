// NavigatorPreference: the user setting that lets the navigator minimap show.
#pragma once

#include <QObject>

class QSettings;

namespace velmora {

/// "navigator.visible": written by the View menu's navigator item, read by
/// every canvas area, which the one shared object tells of each change.
/// Main thread only.
class NavigatorPreference : public QObject {
  Q_OBJECT

public:
  static constexpr const char* key = "navigator.visible";

  /// The one object of the process, made on first use.
  static NavigatorPreference& shared();

  /// The setting in `settings`, read strictly: a truth value, or its stored
  /// text "true"; anything else (and no settings) is off.
  static bool isOn(const QSettings* settings);
  /// Stores `on` in `settings` and tells the canvas areas.
  void setOn(QSettings& settings, bool on);

signals:
  void changed();
};

} // namespace velmora
