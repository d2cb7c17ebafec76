// The settings of a test program: neither the user's nor an earlier run's.
#pragma once

#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

namespace velmora::test {

/// Sessions made without settings of their own then read and write no
/// "tool." preferences, as under any test harness. Call before the
/// application object is made.
inline void disableToolPreferences() {
  setenv("XCTestConfigurationFilePath", "", 1);
}

/// Sends every other setting of this process to `folder`, which must be
/// valid and live as long as the tests run.
inline void keepSettingsIn(const QTemporaryDir& folder) {
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, folder.path());
}

} // namespace velmora::test
