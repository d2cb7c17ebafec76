// InterfaceTranslation: loads the interface language chosen for this launch.
#pragma once

#include <QString>

#include <optional>

class QSettings;

namespace velmora {

/// Installs the translation of the stored interface language (or of the
/// desktop's languages when the choice is to follow the system) into the
/// application: the program's own texts and Qt's standard ones. Call once at
/// launch, before any window is made. Returns the translation loaded
/// ("zh_CN", "zh_TW"), none for English.
std::optional<QString> installInterfaceTranslation(const QSettings& settings);

/// The resource path of a translation of the program's texts.
QString translationResource(const QString& translation);

} // namespace velmora
