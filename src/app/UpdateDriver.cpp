/*
 * Stands between the updater and the plain prompts: a found update gets an alert of its own, while
 * other events go to the wrapped standard driver or, for release notes, are dropped.
 * showUpdateFound closes the standard prompt, builds the alert with makeUpdateAlert and queues
 * runUpdateAlert on the event loop. The clicked button's index, stored as a property, comes back
 * through runModal and becomes the UpdateChoice given to the reply. The updater pointer may be
 * null; the automatic-install checkbox is then left out.
 */
#include "app/UpdateDriver.h"

#include "app/StandardUpdateDriver.h"
#include "app/Updater.h"
#include "platform/Localization.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace velmora {

UpdateDriver::AppInfo UpdateDriver::AppInfo::current() {
  const QString name = QCoreApplication::applicationName();
  return {name.isEmpty() ? QStringLiteral("Velmora") : name,
          QCoreApplication::applicationVersion()};
}

// runModal is a stored function that shows the alert and returns the index of the clicked button,
// or -1 when there is none. A null `standard` is replaced by a StandardUpdateDriver.
UpdateDriver::UpdateDriver(std::unique_ptr<UpdateUserDriver> standard, QObject* parent)
    : QObject(parent), runModal([](QMessageBox& alert) {
        alert.exec();
        // QMessageBox lists its buttons by role; the alert's order is the
        // order they were added in, kept as a property.
        const QVariant index =
            alert.clickedButton() ? alert.clickedButton()->property("alertIndex") : QVariant();
        return index.isValid() ? index.toInt() : -1;
      }),
      standard_(standard ? std::move(standard) : std::make_unique<StandardUpdateDriver>()) {}

UpdateDriver::~UpdateDriver() = default;

QStringList UpdateDriver::releaseNoteLines(const FoundUpdate& update) {
  const QVariant changes = update.properties.value(QStringLiteral("changes"));
  // Missing or non-text changes yield no lines, and the alert then gets no release notes.
  if (changes.typeId() != QMetaType::QString)
    return {};
  // CR LF comes first in the pattern, so the pair counts as one break.
  static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
  QStringList lines;
  for (QString piece : changes.toString().split(breaks, Qt::SkipEmptyParts)) {
    // Whitespace first (the space separators and the tab), then the bullet
    // characters and spaces.
    const auto isSpace = [](QChar c) {
      return c == u'\t' || c.category() == QChar::Separator_Space;
    };
    const auto isMark = [](QChar c) { return c == u'•' || c == u'-' || c == u'*' || c == u' '; };
    // Cuts the characters that `drop` accepts from both ends of `piece`, in place; a piece made up
    // only of them becomes empty.
    const auto trim = [&piece](auto&& drop) {
      qsizetype begin = 0;
      qsizetype end = piece.size();
      while (begin < end && drop(piece[begin]))
        ++begin;
      while (end > begin && drop(piece[end - 1]))
        --end;
      piece = piece.mid(begin, end - begin);
    };
    // The order matters: a leading tab is not in the mark set and would stop the second pass. A
    // tab followed by "- Faster zoom " becomes "- Faster zoom", then "Faster zoom"; a line of
    // "---" ends up empty and is left out.
    trim(isSpace);
    trim(isMark);
    if (!piece.isEmpty())
      lines.append(piece);
  }
  return lines;
}

std::unique_ptr<QMessageBox> UpdateDriver::makeUpdateAlert(const FoundUpdate& update,
                                                           UpdateStage stage) const {
  const bool downloaded = stage != UpdateStage::notDownloaded;
  auto alert = std::make_unique<QMessageBox>();
  alert->setObjectName(QStringLiteral("updateAlert"));
  alert->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
  if (QApplication::windowIcon().isNull())
    alert->setIcon(QMessageBox::Information);
  alert->setText(localized("A new version of %1 is available!").arg(appInfo.name));
  // arg with three values fills all places in one pass, so a % in a name or version is not taken
  // for a placeholder.
  alert->setInformativeText(
      downloaded ? localized("%1 %2 is ready to install — you have %3.")
                       .arg(appInfo.name, update.displayVersion, appInfo.version)
                 : localized("%1 %2 is now available — you have %3. Would you like to download "
                             "it now?")
                       .arg(appInfo.name, update.displayVersion, appInfo.version));

  const QStringList lines = releaseNoteLines(update);
  if (!lines.isEmpty()) {
    // The line break belongs to the translation key, so it is trimmed after the lookup. The label
    // shows rich text, hence the escaping: a < in a note appears as that character.
    QString html = QStringLiteral("<p style=\"margin:0\"><b>%1</b></p>")
                       .arg(localized("What’s new\n").trimmed().toHtmlEscaped());
    for (const QString& line : lines)
      html +=
          QStringLiteral("<p style=\"margin:0 0 4px 12px; text-indent:-12px\">•&nbsp;&nbsp;%1</p>")
              .arg(line.toHtmlEscaped());
    auto* notes = new QLabel(html, alert.get());
    notes->setObjectName(QStringLiteral("releaseNotes"));
    notes->setTextFormat(Qt::RichText);
    notes->setWordWrap(true);
    notes->setMaximumWidth(480);
    QFont small = notes->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    notes->setFont(small);
    if (auto* grid = qobject_cast<QGridLayout*>(alert->layout()))
      grid->addWidget(notes, grid->rowCount(), 1, 1, std::max(1, grid->columnCount() - 1));
  }

  // The order of both arrays is a contract with runUpdateAlert: index 0 installs, 1 dismisses and
  // 2 skips. Moving an entry means changing the mapping there.
  const char* titles[] = {downloaded ? VELMORA_TR_NOOP("Install and Relaunch")
                                     : VELMORA_TR_NOOP("Install Update"),
                          VELMORA_TR_NOOP("Remind Me Later"), VELMORA_TR_NOOP("Skip This Version")};
  const QMessageBox::ButtonRole roles[] = {QMessageBox::AcceptRole, QMessageBox::RejectRole,
                                           QMessageBox::DestructiveRole};
  for (int i = 0; i < 3; ++i) {
    QPushButton* button = alert->addButton(localized(titles[i]), roles[i]);
    button->setProperty("alertIndex", i);
    if (i == 0)
      alert->setDefaultButton(button);
  }
  if (updater && updater->allowsAutomaticUpdates()) {
    auto* automatic =
        new QCheckBox(localized("Automatically download and install updates in the future"));
    automatic->setChecked(updater->automaticallyDownloadsUpdates());
    alert->setCheckBox(automatic);
  }
  return alert;
}

void UpdateDriver::showUpdateFound(const FoundUpdate& update, UpdateStage stage,
                                   std::function<void(UpdateChoice)> reply) {
  // An update that only informs does not get the alert with its install button; the standard
  // driver handles it and gives the reply.
  if (update.informationOnly) {
    standard_->showUpdateFound(update, stage, std::move(reply));
    return;
  }
  // Whatever the standard prompts show (a check's progress) goes first.
  standard_->dismissUpdateInstallation();
  std::shared_ptr<QMessageBox> alert = makeUpdateAlert(update, stage);
  // Queued so that the caller returns before the alert starts its nested event loop. The context
  // is qApp and not this, so the reply still comes if the driver is gone by then.
  QTimer::singleShot(0, qApp,
                     [alert, reply = std::move(reply), self = QPointer<UpdateDriver>(this)] {
                       runUpdateAlert(alert, reply, self);
                     });
}

void UpdateDriver::runUpdateAlert(std::shared_ptr<QMessageBox> alert,
                                  std::function<void(UpdateChoice)> reply,
                                  QPointer<UpdateDriver> self) {
  // `self` is null when the driver was destroyed while the call was queued; -1 then leads to
  // dismiss. It is checked again below because the driver may also go during the modal run.
  const int response = self && self->runModal ? self->runModal(*alert) : -1;
  // The checkbox is kept whichever button closed the alert.
  if (QCheckBox* automatic = alert->checkBox(); automatic && self && self->updater)
    self->updater->setAutomaticallyDownloadsUpdates(automatic->isChecked());
  // Index 1 and -1 both mean dismiss, so only 0 and 2 are told apart.
  if (reply)
    reply(response == 0   ? UpdateChoice::install
          : response == 2 ? UpdateChoice::skip
                          : UpdateChoice::dismiss);
}

// ---- Forwarded as they come ----

void UpdateDriver::showUpdatePermissionRequest(std::function<void(bool)> reply) {
  standard_->showUpdatePermissionRequest(std::move(reply));
}
void UpdateDriver::showUserInitiatedUpdateCheck(std::function<void()> cancellation) {
  standard_->showUserInitiatedUpdateCheck(std::move(cancellation));
}
// Notes delivered separately are ignored; the alert takes its notes from the update's changes
// property.
void UpdateDriver::showUpdateReleaseNotes(const QByteArray&) {}
void UpdateDriver::showUpdateReleaseNotesFailedToDownload(const QString&) {}
void UpdateDriver::showUpdateNotFound(const QString& error, std::function<void()> acknowledgement) {
  standard_->showUpdateNotFound(error, std::move(acknowledgement));
}
void UpdateDriver::showUpdaterError(const QString& error, std::function<void()> acknowledgement) {
  standard_->showUpdaterError(error, std::move(acknowledgement));
}

void UpdateDriver::showNoUpdateFeed(const QString& message, std::function<void()> acknowledgement) {
  standard_->showNoUpdateFeed(message, std::move(acknowledgement));
}
void UpdateDriver::showDownloadInitiated(std::function<void()> cancellation) {
  standard_->showDownloadInitiated(std::move(cancellation));
}
void UpdateDriver::showDownloadDidReceiveExpectedContentLength(quint64 length) {
  standard_->showDownloadDidReceiveExpectedContentLength(length);
}
void UpdateDriver::showDownloadDidReceiveData(quint64 length) {
  standard_->showDownloadDidReceiveData(length);
}
void UpdateDriver::showDownloadDidStartExtractingUpdate() {
  standard_->showDownloadDidStartExtractingUpdate();
}
void UpdateDriver::showExtractionReceivedProgress(double progress) {
  standard_->showExtractionReceivedProgress(progress);
}
void UpdateDriver::showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) {
  standard_->showReadyToInstallAndRelaunch(std::move(reply));
}
void UpdateDriver::showInstallingUpdate(bool applicationTerminated,
                                        std::function<void()> retryTerminatingApplication) {
  standard_->showInstallingUpdate(applicationTerminated, std::move(retryTerminatingApplication));
}
void UpdateDriver::showUpdateInstalledAndRelaunched(bool relaunched,
                                                    std::function<void()> acknowledgement) {
  standard_->showUpdateInstalledAndRelaunched(relaunched, std::move(acknowledgement));
}
void UpdateDriver::showUpdateInFocus() {
  standard_->showUpdateInFocus();
}
// Reaches the standard driver's prompt only; the modal update alert is not known to that driver.
void UpdateDriver::dismissUpdateInstallation() {
  standard_->dismissUpdateInstallation();
}

} // namespace velmora
