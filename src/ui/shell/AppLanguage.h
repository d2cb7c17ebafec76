// AppLanguage: the interface language the user chose, stored for the next launch.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QSettings;

namespace velmora {

/// The interface languages offered, in menu order; `system` follows the
/// desktop's languages.
enum class AppLanguage { system, english, simplifiedChinese, traditionalChinese };

/// Every language, in menu order.
const std::vector<AppLanguage>& allAppLanguages();
/// "", "en", "zh-Hans", "zh-Hant".
QString rawValue(AppLanguage language);
/// Exactly the four raw values; none for any other text.
std::optional<AppLanguage> appLanguageFromRawValue(const QString& raw);
/// The title of its Language menu entry: "Follow System" in the interface
/// language, the others in their own language.
QString menuTitle(AppLanguage language);

/// The stored choice: "AppleLanguages", a list of strings in the program's
/// own settings, absent for the system's choice.
struct AppLanguageSetting {
  static constexpr const char* key = "AppleLanguages";

  /// The stored language. No value, a value that is no list of strings, an
  /// empty list or a first entry that is no offered language: `system`.
  static AppLanguage current(const QSettings& settings);
  /// Stores `language` (a one-entry list; `system` removes the key) and asks
  /// `offerRelaunch`, which answers whether to relaunch now; then `relaunch`
  /// runs. Choosing the current language does nothing. Main thread.
  static void choose(AppLanguage language, QSettings& settings,
                     const std::function<bool()>& offerRelaunch,
                     const std::function<void()>& relaunch);

  /// The translation the interface loads for `language`: "zh_CN", "zh_TW"
  /// or none (English). For `system`, the first of `systemLanguages` (BCP 47
  /// names in preference order) that is English or a Chinese script decides.
  static std::optional<QString> translationFor(AppLanguage language,
                                               const QStringList& systemLanguages);
};

} // namespace velmora
