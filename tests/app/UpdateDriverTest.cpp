#include "app/UpdateDriver.h"
#include "app/Updater.h"
#include "app/UpdaterDelegate.h"
#include "support/TemporaryFiles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A standard driver that records what reaches it and answers at once.
class RecordingDriver : public UpdateUserDriver {
public:
  // One word per prompt in order of arrival; those with a message add it after a colon, so a test
  // can compare both at once.
  QStringList calls;
  void showUpdateFound(const FoundUpdate&, UpdateStage,
                       std::function<void(UpdateChoice)> reply) override {
    calls << "found";
    // Answering within the call lets a test check the reply on the next line, without running the
    // event loop.
    reply(UpdateChoice::dismiss);
  }
  void showUpdatePermissionRequest(std::function<void(bool)> reply) override {
    calls << "permission";
    reply(false);
  }
  void showUserInitiatedUpdateCheck(std::function<void()>) override { calls << "check"; }
  void showUpdateReleaseNotes(const QByteArray&) override { calls << "notes"; }
  void showUpdateReleaseNotesFailedToDownload(const QString&) override { calls << "notesFailed"; }
  void showUpdateNotFound(const QString& error, std::function<void()> ack) override {
    calls << "notFound:" + error;
    ack();
  }
  void showUpdaterError(const QString& error, std::function<void()> ack) override {
    calls << "error:" + error;
    ack();
  }
  void showNoUpdateFeed(const QString& message, std::function<void()> ack) override {
    calls << "noFeed:" + message;
    ack();
  }
  void showDownloadInitiated(std::function<void()>) override { calls << "download"; }
  void showDownloadDidReceiveExpectedContentLength(quint64) override { calls << "length"; }
  void showDownloadDidReceiveData(quint64) override { calls << "data"; }
  void showDownloadDidStartExtractingUpdate() override { calls << "extract"; }
  void showExtractionReceivedProgress(double) override { calls << "progress"; }
  void showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) override {
    calls << "ready";
    reply(UpdateChoice::dismiss);
  }
  void showInstallingUpdate(bool, std::function<void()>) override { calls << "installing"; }
  void showUpdateInstalledAndRelaunched(bool, std::function<void()> ack) override {
    calls << "installed";
    ack();
  }
  void showUpdateInFocus() override { calls << "focus"; }
  void dismissUpdateInstallation() override { calls << "dismiss"; }
};

// An update feed delegate naming a fixed feed.
class FixedFeed : public UpdateFeedDelegate {
public:
  std::optional<QUrl> url;
  std::optional<QUrl> feedURL() const override { return url; }
};

struct DriverFixture {
  velmora::testing::TemporaryFiles files;
  QSettings settings{files.dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
  // Owned by `driver`, which wraps it in a unique pointer; this raw pointer only lets tests read
  // the recorded calls. The members are built in the order declared, so `standard` must stand
  // before `driver`, and `updater`, made from the driver, delegate and settings, after all three.
  RecordingDriver* standard = new RecordingDriver;
  UpdateDriver driver{std::unique_ptr<UpdateUserDriver>(standard)};
  UpdaterDelegate delegate;
  Updater updater{driver, delegate, settings};

  // Fixed name and version, which the expected alert texts repeat.
  DriverFixture() { driver.appInfo = {QStringLiteral("Velmora"), QStringLiteral("1.2")}; }

  // Shows a found update and answers its alert with `button` (0, 1, 2, or
  // -1 for closed otherwise), ticking the checkbox to `automatic` first.
  std::optional<UpdateChoice> answer(const FoundUpdate& update, UpdateStage stage, int button,
                                     std::optional<bool> automatic = std::nullopt) {
    std::optional<UpdateChoice> replied;
    int replies = 0;
    // Stands in for the modal dialog, which would otherwise block the test until someone clicked.
    driver.runModal = [&](QMessageBox& alert) {
      // An alert without a checkbox is left alone, so `automatic` then has no effect.
      if (automatic && alert.checkBox())
        alert.checkBox()->setChecked(*automatic);
      return button;
    };
    driver.showUpdateFound(update, stage, [&](UpdateChoice choice) {
      replied = choice;
      ++replies;
    });
    EXPECT_FALSE(replied); // the alert runs on a later turn
    // Runs the queued alert. It must happen before this method returns, because the callbacks
    // refer to its local variables.
    QCoreApplication::processEvents();
    // Exactly one reply: a missing one fails here as well as a doubled one.
    EXPECT_EQ(replies, 1);
    return replied;
  }
};

// With null `changes` the property is left out altogether, which differs from an empty text.
FoundUpdate update(const char* changes = nullptr) {
  FoundUpdate made;
  made.displayVersion = QStringLiteral("2.0");
  if (changes)
    made.properties.insert(QStringLiteral("changes"), QString::fromUtf8(changes));
  return made;
}

QStringList buttonTexts(const QMessageBox& alert) {
  QStringList texts(3);
  // Each text goes to the slot its `alertIndex` property names, so the result does not depend on
  // the order in which `buttons()` lists them. The indexes must lie between 0 and 2, the same
  // numbers `answer` takes.
  for (QAbstractButton* button : alert.buttons())
    texts[button->property("alertIndex").toInt()] = button->text();
  return texts;
}

} // namespace

TEST(UpdateDriverTest, TheAlertNamesTheReleaseAndItsStage) {
  DriverFixture f;
  // The stage changes the message and the first button only. A downloaded update and one being
  // installed read the same; just the one not yet downloaded asks about the download.
  struct Case {
    UpdateStage stage;
    QString informative;
    QString first;
  } cases[] = {
      {UpdateStage::notDownloaded,
       QStringLiteral("Velmora 2.0 is now available — you have 1.2. Would you like to download it "
                      "now?"),
       QStringLiteral("Install Update")},
      {UpdateStage::downloaded, QStringLiteral("Velmora 2.0 is ready to install — you have 1.2."),
       QStringLiteral("Install and Relaunch")},
      {UpdateStage::installing, QStringLiteral("Velmora 2.0 is ready to install — you have 1.2."),
       QStringLiteral("Install and Relaunch")},
  };
  for (const Case& c : cases) {
    const auto alert = f.driver.makeUpdateAlert(update(), c.stage);
    EXPECT_EQ(alert->text(), QStringLiteral("A new version of Velmora is available!"));
    EXPECT_EQ(alert->informativeText(), c.informative);
    EXPECT_EQ(buttonTexts(*alert), (QStringList{c.first, QStringLiteral("Remind Me Later"),
                                                QStringLiteral("Skip This Version")}));
  }
  // Without a version the running version reads empty.
  f.driver.appInfo = {QStringLiteral("Velmora"), QString()};
  EXPECT_EQ(f.driver.makeUpdateAlert(update(), UpdateStage::downloaded)->informativeText(),
            QStringLiteral("Velmora 2.0 is ready to install — you have ."));
}

TEST(UpdateDriverTest, ReleaseNotesAreTrimmedOfBulletsAndBlankLines) {
  // The last case mixes line ends: a plain newline, a carriage return with newline and the Unicode
  // line separator each start a new line. "* Starred *" loses its star at both ends, and the inner
  // space of "Faster export" stays.
  struct Case {
    const char* name;
    QVariant changes;
    QStringList lines;
  } cases[] = {
      {"missing", QVariant(), {}},
      {"not a string", QVariant(42), {}},
      {"blank and bullets only", QStringLiteral("\n  \n•\n - \n***\r\n"), {}},
      {"trimmed",
       QStringLiteral("  - Faster export\n• Better masks\r\n* Starred *\u2028\tTabbed"),
       {"Faster export", "Better masks", "Starred", "Tabbed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FoundUpdate found;
    // The "missing" case has an invalid variant, so the property is not set at all; the number 42
    // is set and must give no lines either.
    if (c.changes.isValid())
      found.properties.insert(QStringLiteral("changes"), c.changes);
    EXPECT_EQ(UpdateDriver::releaseNoteLines(found), c.lines);
  }
  DriverFixture f;
  // Notes that trim down to nothing add no label, so the alert shows no empty heading.
  EXPECT_FALSE(f.driver.makeUpdateAlert(update("\n- \n"), UpdateStage::downloaded)
                   ->findChild<QLabel*>(QStringLiteral("releaseNotes")));
  const auto alert = f.driver.makeUpdateAlert(update("- One\n- Two"), UpdateStage::downloaded);
  const QLabel* notes = alert->findChild<QLabel*>(QStringLiteral("releaseNotes"));
  ASSERT_TRUE(notes);
  EXPECT_TRUE(notes->text().contains(QStringLiteral("What’s new")));
  EXPECT_TRUE(notes->text().contains(QStringLiteral("One")));
}

TEST(UpdateDriverTest, EachButtonGivesItsChoiceOnceAndTheCheckboxIsKept) {
  DriverFixture f;
  // No feed: automatic updates are not possible, so there is no checkbox.
  EXPECT_FALSE(f.driver.makeUpdateAlert(update(), UpdateStage::downloaded)->checkBox());
  EXPECT_EQ(f.answer(update(), UpdateStage::notDownloaded, 0), UpdateChoice::install);

  // The checkbox needs both a usable feed in the settings and a driver that knows its updater; the
  // alert above had neither.
  f.settings.setValue(QLatin1String(Updater::feedURLKey),
                      QStringLiteral("https://updates.example/velmora.json"));
  f.driver.updater = &f.updater;
  // Starts at true so that each case below flips the stored value: false, true, false, true. A
  // checkbox state that was not saved would therefore fail in every case.
  f.updater.setAutomaticallyDownloadsUpdates(true);
  const auto alert = f.driver.makeUpdateAlert(update(), UpdateStage::downloaded);
  ASSERT_TRUE(alert->checkBox());
  EXPECT_EQ(alert->checkBox()->text(),
            QStringLiteral("Automatically download and install updates in the future"));
  EXPECT_TRUE(alert->checkBox()->isChecked());

  // The checkbox counts whatever the answer is, even when the update is skipped or the alert is
  // closed otherwise (-1), which gives the same choice as Remind Me Later.
  struct Case {
    int button;
    bool automatic;
    UpdateChoice choice;
  } cases[] = {
      {2, false, UpdateChoice::skip},
      {1, true, UpdateChoice::dismiss},
      {0, false, UpdateChoice::install},
      {-1, true, UpdateChoice::dismiss},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    EXPECT_EQ(f.answer(update(), UpdateStage::downloaded, c.button, c.automatic), c.choice);
    EXPECT_EQ(f.updater.automaticallyDownloadsUpdates(), c.automatic);
  }
  // The dismissal of whatever the standard prompts showed came first.
  EXPECT_TRUE(f.standard->calls.contains(QStringLiteral("dismiss")));
}

TEST(UpdateDriverTest, AnInformationOnlyUpdateAndEveryOtherPromptGoToTheStandardDriver) {
  DriverFixture f;
  FoundUpdate notice = update();
  notice.informationOnly = true;
  std::optional<UpdateChoice> replied;
  f.driver.showUpdateFound(notice, UpdateStage::notDownloaded,
                           [&](UpdateChoice choice) { replied = choice; });
  // The reply is there without a turn of the event loop: the notice goes straight to the standard
  // driver, which answers at once, while the alert in `answer` has to wait.
  EXPECT_EQ(replied, UpdateChoice::dismiss);
  EXPECT_EQ(f.standard->calls, QStringList{"found"});

  int acks = 0;
  f.driver.showUpdateNotFound(QStringLiteral("none"), [&] { ++acks; });
  f.driver.showUpdaterError(QStringLiteral("bad"), [&] { ++acks; });
  f.driver.showUpdateInstalledAndRelaunched(true, [&] { ++acks; });
  f.driver.showReadyToInstallAndRelaunch([&](UpdateChoice) { ++acks; });
  f.driver.showUpdatePermissionRequest([&](bool) { ++acks; });
  // Five prompts with one callback each; any other sum means that a reply was lost or given twice.
  EXPECT_EQ(acks, 5);
  f.driver.showDownloadInitiated([] {});
  f.driver.showDownloadDidReceiveExpectedContentLength(10);
  f.driver.showDownloadDidReceiveData(5);
  f.driver.showUpdateReleaseNotes("notes");                             // nothing
  f.driver.showUpdateReleaseNotesFailedToDownload(QStringLiteral("x")); // nothing
  // Release notes are not passed on, while the download's progress is.
  EXPECT_FALSE(f.standard->calls.contains(QStringLiteral("notes")));
  EXPECT_TRUE(f.standard->calls.contains(QStringLiteral("length")));
}

TEST(UpdaterTest, WithoutAFeedACheckSaysNoneIsConfigured) {
  DriverFixture f;
  UpdaterDelegate delegate;
  // A delegate of its own, as constructed, names no feed.
  EXPECT_FALSE(delegate.feedURL());
  QString error;
  // Starting without a feed fails and gives the same message that the check below shows.
  EXPECT_FALSE(f.updater.start(&error));
  EXPECT_EQ(error, Updater::noFeedMessage());
  f.updater.checkForUpdates();
  EXPECT_EQ(f.standard->calls, QStringList{"noFeed:" + Updater::noFeedMessage()})
      << "a plain notice, not an error";
  EXPECT_FALSE(f.updater.allowsAutomaticUpdates());
  // Only an HTTPS feed counts.
  for (const char* url : {"http://updates.example/feed.json", "file:///etc/passwd", "nonsense"}) {
    // The updater is not rebuilt between these values, so `feedURL` has to follow the settings as
    // they change.
    f.settings.setValue(QLatin1String(Updater::feedURLKey), QString::fromUtf8(url));
    EXPECT_FALSE(f.updater.feedURL()) << url;
  }
  f.settings.setValue(QLatin1String(Updater::feedURLKey), QStringLiteral("https://u.example/f"));
  EXPECT_EQ(f.updater.feedURL(), QUrl(QStringLiteral("https://u.example/f")));
}

TEST(UpdaterTest, TheFeedOffersOnlyANewerReleaseThatCanBeChecked) {
  // Real bytes with their real digest and length, so the same release can also be used for the
  // `isIntact` checks at the end.
  const QByteArray package = "package bytes";
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
  const auto release = [&](const char* version, QJsonObject extra = {}) {
    QJsonObject made{{"version", version},
                     {"changes", "- Faster"},
                     {"url", QStringLiteral("https://u.example/velmora-%1.tar.gz").arg(version)},
                     {"length", package.size()},
                     {"sha256", digest}};
    // Inserting under an existing key replaces its value, so each case spoils one field of an
    // otherwise good release, such as the length with 0.
    for (auto it = extra.begin(); it != extra.end(); ++it)
      made.insert(it.key(), it.value());
    return made;
  };
  const auto feed = [](QJsonArray releases) {
    return QJsonDocument(QJsonObject{{"releases", releases}}).toJson();
  };
  // Only versions above 1.2 count: an equal 1.2 is not offered, and of 1.3, 2.0 and 1.9 the
  // highest wins, not the first or last. A release that fails a check is passed over without
  // spoiling the others, so 3.0 with a plain HTTP package leaves 1.5.
  const QVersionNumber running(1, 2);
  struct Case {
    const char* name;
    QByteArray feed;
    std::optional<QString> version; // none: no release offered
    // Separates two outcomes without a release: a feed that was read but offers nothing, and one
    // that could not be read. Cut-off data, extra bytes after the end and a feed one byte over the
    // limit belong to the second kind.
    bool unreadable = false;
  } cases[] = {
      {"newest of several", feed({release("1.3"), release("2.0"), release("1.9")}), "2.0"},
      {"none newer", feed({release("1.2"), release("1.1")}), std::nullopt},
      {"plain HTTP package skipped",
       feed({release("3.0", {{"url", "http://u.example/v.tar.gz"}}), release("1.5")}), "1.5"},
      {"bad digest skipped", feed({release("3.0", {{"sha256", "abcd"}})}), std::nullopt},
      {"no length skipped", feed({release("3.0", {{"length", 0}})}), std::nullopt},
      {"oversized skipped", feed({release("3.0", {{"length", 1e12}})}), std::nullopt},
      {"bad version skipped", feed({release("3.0beta"), release("x")}), std::nullopt},
      {"notice needs no package",
       feed({QJsonObject{{"version", "4.0"}, {"informationOnly", true}}}), "4.0"},
      {"not JSON", "<html>", std::nullopt, true},
      {"no releases", "{}", std::nullopt, true},
      {"too large", QByteArray(Updater::largestFeed + 1, ' '), std::nullopt, true},
      {"cut off half-way", feed({release("2.0"), release("3.0")}).chopped(40), std::nullopt, true},
      {"junk after the end", feed({release("2.0")}) + "\x01junk", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Updater::newestRelease(c.feed, running);
    // The result holds a string for an unreadable feed, otherwise an optional release.
    ASSERT_EQ(std::holds_alternative<QString>(result), c.unreadable);
    // Nothing more to check here; asking such a result for its release would throw.
    if (c.unreadable)
      continue;
    const auto& found = std::get<std::optional<Updater::Release>>(result);
    // An assertion, not an expectation, because the comparison below reads both values.
    ASSERT_EQ(found.has_value(), c.version.has_value());
    if (found)
      EXPECT_EQ(found->version.toString(), *c.version);
  }
  const auto found = std::get<std::optional<Updater::Release>>(
      Updater::newestRelease(feed({release("2.0")}), running));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->update.properties.value("changes").toString(), QStringLiteral("- Faster"));
  EXPECT_TRUE(Updater::isIntact(package, *found));
  // One letter differs and the length of 13 bytes stays the same, so only the digest can tell; the
  // next line adds a byte.
  EXPECT_FALSE(Updater::isIntact("package byteS", *found));
  EXPECT_FALSE(Updater::isIntact(package + "!", *found));
}
