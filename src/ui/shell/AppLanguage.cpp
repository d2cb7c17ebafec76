#include "ui/shell/AppLanguage.h"

#include "platform/Localization.h"

#include <QSettings>

namespace velmora {

const std::vector<AppLanguage>& allAppLanguages() {
  static const std::vector<AppLanguage> all = {AppLanguage::system, AppLanguage::english,
                                               AppLanguage::simplifiedChinese,
                                               AppLanguage::traditionalChinese};
  return all;
}

QString rawValue(AppLanguage language) {
  switch (language) {
  case AppLanguage::system:
    return QString();
  case AppLanguage::english:
    return QStringLiteral("en");
  case AppLanguage::simplifiedChinese:
    return QStringLiteral("zh-Hans");
  case AppLanguage::traditionalChinese:
    return QStringLiteral("zh-Hant");
  }
  return QString();
}

std::optional<AppLanguage> appLanguageFromRawValue(const QString& raw) {
  for (const AppLanguage language : allAppLanguages())
    if (rawValue(language) == raw)
      return language;
  return std::nullopt;
}

QString menuTitle(AppLanguage language) {
  switch (language) {
  case AppLanguage::system:
    return localized("Follow System");
  case AppLanguage::english:
    return QStringLiteral("English");
  case AppLanguage::simplifiedChinese:
    return QStringLiteral("简体中文");
  case AppLanguage::traditionalChinese:
    return QStringLiteral("繁體中文");
  }
  return QString();
}

namespace {

// A stored list of strings, read strictly.
std::optional<QStringList> storedList(const QVariant& value) {
  if (value.typeId() == QMetaType::QStringList)
    return value.toStringList();
  if (value.typeId() != QMetaType::QVariantList)
    return std::nullopt;
  QStringList strings;
  for (const QVariant& element : value.toList()) {
    if (element.typeId() != QMetaType::QString)
      return std::nullopt;
    strings.append(element.toString());
  }
  return strings;
}

} // namespace

AppLanguage AppLanguageSetting::current(const QSettings& settings) {
  const auto list = storedList(settings.value(QLatin1String(key)));
  if (!list || list->isEmpty() || list->front().isEmpty())
    return AppLanguage::system;
  return appLanguageFromRawValue(list->front()).value_or(AppLanguage::system);
}

void AppLanguageSetting::choose(AppLanguage language, QSettings& settings,
                                const std::function<bool()>& offerRelaunch,
                                const std::function<void()>& relaunch) {
  if (language == current(settings))
    return;
  if (language == AppLanguage::system)
    settings.remove(QLatin1String(key));
  else
    settings.setValue(QLatin1String(key), QVariantList{rawValue(language)});
  settings.sync();
  if (offerRelaunch && offerRelaunch() && relaunch)
    relaunch();
}

std::optional<QString> AppLanguageSetting::translationFor(AppLanguage language,
                                                          const QStringList& systemLanguages) {
  switch (language) {
  case AppLanguage::english:
    return std::nullopt;
  case AppLanguage::simplifiedChinese:
    return QStringLiteral("zh_CN");
  case AppLanguage::traditionalChinese:
    return QStringLiteral("zh_TW");
  case AppLanguage::system:
    break;
  }
  for (QString name : systemLanguages) {
    name = name.toLower().replace(u'_', u'-');
    if (name == QLatin1String("en") || name.startsWith(QLatin1String("en-")))
      return std::nullopt;
    if (name != QLatin1String("zh") && !name.startsWith(QLatin1String("zh-")))
      continue;
    const bool traditional =
        name.contains(QLatin1String("hant")) || name.endsWith(QLatin1String("-tw")) ||
        name.endsWith(QLatin1String("-hk")) || name.endsWith(QLatin1String("-mo"));
    return traditional ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN");
  }
  return std::nullopt;
}

} // namespace velmora
