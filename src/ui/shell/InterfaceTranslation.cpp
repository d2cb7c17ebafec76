#include "ui/shell/InterfaceTranslation.h"

#include "ui/shell/AppLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velmora {

QString translationResource(const QString& translation) {
  return QStringLiteral(":/i18n/velmora_%1.qm").arg(translation);
}

std::optional<QString> installInterfaceTranslation(const QSettings& settings) {
  const auto translation = AppLanguageSetting::translationFor(AppLanguageSetting::current(settings),
                                                              QLocale::system().uiLanguages());
  if (!translation)
    return std::nullopt;
  auto* own = new QTranslator(QCoreApplication::instance());
  if (!own->load(translationResource(*translation))) {
    delete own;
    return std::nullopt;
  }
  QCoreApplication::installTranslator(own);
  // Qt's own dialogs and buttons, when the desktop has their translation.
  auto* standard = new QTranslator(QCoreApplication::instance());
  if (standard->load(QStringLiteral("qtbase_") + *translation,
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(standard);
  else
    delete standard;
  QLocale::setDefault(QLocale(*translation));
  return translation;
}

} // namespace velmora
