#include "ui/shell/LanguageChooser.h"

#include "platform/Localization.h"
#include "ui/shell/Relauncher.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

namespace velmora {

LanguageChooser::LanguageChooser(QWidget* window, std::function<void()> quit, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>()),
      relauncher_(new Relauncher(std::move(quit), this)) {
  // Only the program's own settings hold its language.
  settings_->setFallbacksEnabled(false);
  offerRelaunch = [window = QPointer<QWidget>(window)] {
    QMessageBox alert(window);
    alert.setIcon(QMessageBox::Question);
    alert.setText(relaunchTitle());
    alert.setInformativeText(relaunchText());
    QPushButton* now = alert.addButton(localized("Relaunch Now"), QMessageBox::AcceptRole);
    alert.addButton(localized("Later"), QMessageBox::RejectRole);
    alert.setDefaultButton(now);
    alert.exec();
    return alert.clickedButton() == now;
  };
}

LanguageChooser::~LanguageChooser() = default;

QString LanguageChooser::relaunchTitle() {
  return localized("Relaunch Velmora to change the language?");
}

QString LanguageChooser::relaunchText() {
  return localized(
      "The new language is used from the next launch. Open projects are saved or closed as on "
      "Quit.");
}

AppLanguage LanguageChooser::current() const {
  return AppLanguageSetting::current(*settings_);
}

void LanguageChooser::choose(AppLanguage language) {
  AppLanguageSetting::choose(language, *settings_, offerRelaunch,
                             [relauncher = QPointer<Relauncher>(relauncher_)] {
                               if (relauncher)
                                 relauncher->relaunch();
                             });
}

} // namespace velmora
