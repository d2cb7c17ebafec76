// LanguageChooser: the Language menu's choice, stored, then an offer to relaunch into it.
#pragma once

#include "ui/shell/AppLanguage.h"

#include <QObject>

#include <functional>
#include <memory>

class QSettings;
class QWidget;

namespace velmora {

class Relauncher;

/// Stores the interface language in the program's own settings (no
/// system-wide fallbacks) and, when it changed, asks "Relaunch Velmora to
/// change the language?"; "Relaunch Now" relaunches through the normal quit.
/// Main thread only.
class LanguageChooser : public QObject {
  Q_OBJECT

public:
  /// `quit` asks the application to quit as Quit does.
  LanguageChooser(QWidget* window, std::function<void()> quit, QObject* parent = nullptr);
  ~LanguageChooser() override;

  QSettings& settings() const { return *settings_; }
  Relauncher& relauncher() const { return *relauncher_; }

  AppLanguage current() const;
  void choose(AppLanguage language);

  /// Asks whether to relaunch now; by default a modal alert over the window.
  /// Replaceable in tests.
  std::function<bool()> offerRelaunch;

  /// The alert's texts, in the interface language.
  static QString relaunchTitle();
  static QString relaunchText();

private:
  std::unique_ptr<QSettings> settings_;
  Relauncher* relauncher_;
};

} // namespace velmora
