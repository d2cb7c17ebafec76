/*
 * Runs a ProjectController through open, save, Save As, reload and close on real packages in
 * temporary folders, with the answers to its prompts queued beforehand. The commands report their
 * end through a callback, so most tests go through the fixture's blocking helpers; the tests about
 * overlapping work call the controller directly and wait on the event loop. Results are judged
 * from the questions and messages recorded in the prompts, the session's project URL and unsaved
 * state, the save count, and what can be read back from disk. A large group begins from the state
 * a save killed between its two renames leaves: an empty name with the old package beside it under
 * a hidden name. Answers have to be queued before the command that asks for them.
 */
#include "workspace/ProjectController.h"

#include "ProjectTestSupport.h"
#include "io/encoders/ImageExporter.h"
#include "project/PackageLock.h"
#include "project/PackageSiblingName.h"
#include "project/ProjectStore.h"
#include "session/core/BusyStateController.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ProjectSnapshotController.h"
#include "support/CaseFoldingView.h"
#include "support/EventLoopWait.h"
#include "support/InterruptedSave.h"
#include "workspace/RecentProjects.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <map>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;
using Choice = ProjectPrompts::SaveChoice;

namespace {

/// One controller alone, with scripted prompts, a private recent list and a
/// folder holding "A.tess" (layer "A").
struct ControllerFixture : LoneController {
  // The base class is built before this member, so dir already exists when the paths here and on
  // the next member are made from it. The ini file keeps the list out of the user's real settings.
  RecentProjects recent{
      std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat)};
  QString packageA = dir.filePath("A.tess");

  // Package A is written through the store and not by the controller, so a test begins with no
  // document, an empty recent list and a save count of 0.
  ControllerFixture() {
    controller.setRecentProjects(&recent);
    ProjectStore::write(smallProject("A"), packageA);
  }

  /// Runs a command to its end and gives its answer.
  template <typename Command> bool run(Command command) { return runToEnd(std::move(command)); }
  // An empty path leaves the choice to the scripted open panel, which takes it from
  // prompts.openAnswers.
  bool open(std::optional<QString> path) {
    return run([&](auto done) { controller.openProject(path, done); });
  }
  // False is Save, which asks for a place only when the project has none; true is Save As, which
  // takes its answer from prompts.saveAnswers. A cancelled panel and a failed write both give
  // false, so tests look at prompts.errors to tell them apart.
  bool save(bool saveAs) {
    return run([&](auto done) { controller.saveFromMenu(saveAs, done); });
  }
};

// Reads the package on disk and not a session, so it shows what was really written. An empty layer
// list gives the name of a default-made layer instead of an access out of range.
QString nameInPackage(const QString& path) {
  return ProjectStore::read(path).manifest.layers.value(0).name;
}

/// The id of a process that has ended (and was waited for).
pid_t endedProcess() {
  // The child leaves through _exit so that it runs none of the test program's exit handlers and
  // flushes none of its copied buffers. Without the wait it would remain a zombie, whose id the
  // system still counts as a process.
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

/// Moves the fixture's package A aside as a save of an ended process that was
/// killed between its two renames leaves it; gives the copy's name.
QString leavePackageAAside(const QString& dir, const QString& packageA) {
  // With process id 4321 the name is ".velmora-old.4321.Ab12Cd34.A.tess". The id has to belong to
  // an ended process, so that the copy does not look like part of a save still running.
  const QString aside = QStringLiteral(".velmora-old.%1.Ab12Cd34.A.tess").arg(endedProcess());
  // An ASSERT macro returns without a value and so cannot stand in a function that returns a
  // string; a failed rename is reported here and the function goes on.
  EXPECT_TRUE(QDir().rename(packageA, dir + u'/' + aside));
  return aside;
}

/// Every file under the package at `path` and its bytes, by relative path.
std::map<QString, QByteArray> bytesUnderPackage(const QString& path) {
  // Keys are relative to the package, so two maps are equal exactly when the same files hold the
  // same bytes. Hidden files count, while an empty folder leaves no entry.
  std::map<QString, QByteArray> files;
  QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    files[QDir(path).relativeFilePath(file.fileName())] = file.readAll();
  }
  return files;
}

// Keeps the given order, which matters where the recent list is compared: it puts the newest
// project first.
QList<QUrl> urlsOf(std::initializer_list<QString> paths) {
  QList<QUrl> urls;
  for (const QString& path : paths)
    urls.append(QUrl::fromLocalFile(path));
  return urls;
}

} // namespace

TEST(ProjectControllerTest, OpenEditSaveAndReopenGiveTheSameDocument) {
  ControllerFixture f;
  ASSERT_TRUE(f.open(f.packageA));
  EXPECT_EQ(f.session->projectURL(), QUrl::fromLocalFile(f.packageA));
  EXPECT_FALSE(f.session->history().hasUnsavedChanges());
  EXPECT_EQ(f.recent.urls(), urlsOf({f.packageA}));

  renameFirstLayer(*f.session, "Edited");
  EXPECT_TRUE(f.session->history().hasUnsavedChanges());
  ASSERT_TRUE(f.save(false));
  EXPECT_TRUE(f.prompts.asked.isEmpty()) << "a saved project is rewritten without a panel";
  EXPECT_FALSE(f.session->history().hasUnsavedChanges());
  // Counts finished saves: opening does not raise it, a failed write leaves it at 0, and two saves
  // in a row give 2.
  EXPECT_EQ(f.controller.saveGeneration(), 1);
  EXPECT_FALSE(f.isBusy());
  // Taken after the save, as the reference for what a fresh session must read back.
  const ProjectSnapshot saved = *f.session->projectSnapshots().makeProjectSnapshot();

  // A second fixture has a session and a controller of its own, so the edit can reach it only
  // through the package on disk.
  ControllerFixture other;
  ASSERT_TRUE(other.open(f.packageA));
  EXPECT_EQ(firstLayerName(*other.session), "Edited");
  const ProjectSnapshot reopened = *other.session->projectSnapshots().makeProjectSnapshot();
  // Comparing the whole manifest and the layer's pixels catches losses that the layer name alone
  // would not show.
  EXPECT_EQ(reopened.manifest, saved.manifest);
  EXPECT_EQ(reopened.images.value(projectID(1)).image.image(),
            saved.images.value(projectID(1)).image.image());
}

TEST(ProjectControllerTest, SaveAsMovesTheProjectAndTheRecentList) {
  ControllerFixture f;
  ASSERT_TRUE(f.open(f.packageA));
  const QString moved = f.dir.filePath("B.tess");

  // An empty answer stands for a cancelled panel.
  f.prompts.saveAnswers.push_back(std::nullopt);
  EXPECT_FALSE(f.save(true));
  // The brackets hold the name the panel suggests, here that of the package now open.
  EXPECT_EQ(f.prompts.asked, QStringList({"save: Save Project As [A.tess]"}));
  EXPECT_EQ(f.session->projectURL(), QUrl::fromLocalFile(f.packageA));
  EXPECT_FALSE(f.isBusy()) << "a cancelled panel ends the busy state";

  renameFirstLayer(*f.session, "Moved");
  f.prompts.saveAnswers.push_back(moved);
  ASSERT_TRUE(f.save(true));
  EXPECT_EQ(f.session->projectURL(), QUrl::fromLocalFile(moved));
  // The new place goes to the front and the old one stays in the list, because its package still
  // exists.
  EXPECT_EQ(f.recent.urls(), urlsOf({moved, f.packageA}));
  EXPECT_EQ(firstLayerName(*f.session), "Moved");

  ControllerFixture old;
  ASSERT_TRUE(old.open(f.packageA));
  EXPECT_EQ(firstLayerName(*old.session), "A") << "Save As leaves the old package alone";
}

TEST(ProjectControllerTest, ANewDocumentAsksForAnUntitledPackage) {
  ControllerFixture f;
  f.session->projectSnapshots().restoreSnapshot(smallProject("New"), QUrl());
  // With no project URL even a plain Save has to open the panel. It is titled "Save Project" and
  // not "Save Project As", and suggests "Untitled.tess".
  f.session->setProjectURL(std::nullopt);
  renameFirstLayer(*f.session, "Named");
  f.prompts.saveAnswers.push_back(f.dir.filePath("New.tess"));
  ASSERT_TRUE(f.save(false));
  EXPECT_EQ(f.prompts.asked, QStringList({"save: Save Project [Untitled.tess]"}));
  EXPECT_EQ(f.session->projectURL(), QUrl::fromLocalFile(f.dir.filePath("New.tess")));
}

TEST(ProjectControllerTest, ReloadFromDiskRestoresTheSavedState) {
  ControllerFixture f;
  ASSERT_TRUE(f.open(f.packageA));
  renameFirstLayer(*f.session, "Unsaved");
  // The edit exists only in the session, so reading package A again brings back "A", and the
  // document then counts as saved.
  ASSERT_TRUE(f.run([&](auto done) { f.controller.reloadFromDisk(f.packageA, done); }));
  EXPECT_EQ(firstLayerName(*f.session), "A");
  EXPECT_FALSE(f.session->history().hasUnsavedChanges());
  EXPECT_FALSE(f.isBusy());
}

TEST(ProjectControllerTest, EditsDuringAWriteStayUnsaved) {
  ControllerFixture f;
  ASSERT_TRUE(f.open(f.packageA));
  renameFirstLayer(*f.session, "Saved");
  std::optional<bool> written;
  // Called directly because f.save would run the event loop until the write had ended, leaving no
  // moment to edit in between.
  f.controller.saveFromMenu(false, [&](bool result) { written = result; });
  ASSERT_TRUE(f.controller.isWriting());
  EXPECT_FALSE(f.isBusy()) << "the write runs while the session stays editable";
  // The snapshot being written already holds "Saved", so this edit is not part of it.
  renameFirstLayer(*f.session, "Later");
  ASSERT_TRUE(waitUntil([&] { return written.has_value(); }));
  EXPECT_TRUE(*written);
  // The end of the write may mark as saved only the state it wrote. Marking the current state
  // would let "Later" be lost on close without a question.
  EXPECT_TRUE(f.session->history().hasUnsavedChanges());
}

TEST(ProjectControllerTest, ThePreviewRendersOnTheImageExportersWorkerNotTheStores) {
  ControllerFixture f;
  ASSERT_TRUE(f.open(f.packageA));
  renameFirstLayer(*f.session, "Saved");
  // The exporter's worker is held while the save starts.
  QSemaphore release;
  // The semaphore starts with no permits, so this job blocks the exporter's worker until release
  // is called below. Both controllers in this test use the same shared exporter.
  QFuture<void> holding = ImageExporter::shared().run([&release] { release.acquire(); });
  std::optional<bool> written;
  f.controller.saveFromMenu(false, [&](bool result) { written = result; });

  // Another tab reads a package while the save waits for its preview.
  ControllerFixture other;
  // This open runs to its end while the save is held. It would hang here if the preview were
  // rendered on the worker that reads packages.
  EXPECT_TRUE(other.open(f.packageA)) << "the store's worker is free";
  EXPECT_FALSE(written.has_value()) << "the save waits for the exporter's worker";
  // The save has not yet replaced the package, so the other session still reads the old name.
  EXPECT_EQ(firstLayerName(*other.session), "A");

  release.release();
  ASSERT_TRUE(waitUntil([&] { return written.has_value(); }));
  EXPECT_TRUE(*written);
  // The preview has to be in the package once the save reports success, and not arrive later.
  EXPECT_TRUE(QFileInfo(f.packageA + "/QuickLook/Preview.jpg").size() > 0);
  EXPECT_EQ(nameInPackage(f.packageA), "Saved");
  // The job refers to the local semaphore, so it must have ended before the semaphore is
  // destroyed.
  holding.waitForFinished();
}

TEST(ProjectControllerTest, ASecondSaveWaitsForTheWriteInProgress) {
  ControllerFixture f;
  ASSERT_TRUE(f.open(f.packageA));
  renameFirstLayer(*f.session, "First");
  QStringList events;
  // The events list records the order of the two callbacks, and a failure would show in its text.
  f.controller.saveFromMenu(false, [&](bool ok) { events.append(ok ? "first" : "first failed"); });
  renameFirstLayer(*f.session, "Second");
  // Asked for while the first write still runs. It must write the document with "Second" in it,
  // and may not be answered by the end of the first write.
  f.controller.saveFromMenu(false, [&](bool ok) {
    events.append(ok ? "second" : "second failed");
    // The writing state has ended before the last callback runs, so a caller may start another
    // command from there.
    EXPECT_FALSE(f.controller.isWriting());
  });
  EXPECT_EQ(events, QStringList()) << "the second save did not start a write of its own";
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events, QStringList({"first", "second"}));
  // A count of 2 shows that two packages were written and the requests were not merged into one.
  EXPECT_EQ(f.controller.saveGeneration(), 2);
  EXPECT_FALSE(f.session->history().hasUnsavedChanges());

  ControllerFixture other;
  ASSERT_TRUE(other.open(f.packageA));
  EXPECT_EQ(firstLayerName(*other.session), "Second");
}

TEST(ProjectControllerTest, AFailedWriteKeepsTheProjectUnsaved) {
  ControllerFixture f;
  ASSERT_TRUE(f.open(f.packageA));
  renameFirstLayer(*f.session, "Lost?");
  const QString blocked = f.dir.filePath("file");
  // Opening creates the file, and the temporary QFile closes it at the end of the statement. A
  // plain file now stands where the chosen path needs a folder, so no package can be made inside
  // it.
  QFile(blocked).open(QIODevice::WriteOnly);
  f.prompts.saveAnswers.push_back(blocked + "/Inside.tess");
  EXPECT_FALSE(f.save(true));
  ASSERT_EQ(f.prompts.errors.size(), 1);
  // Only the opening words are compared here, since the reason after them comes from the failed
  // write.
  EXPECT_TRUE(f.prompts.errors[0].startsWith("Couldn’t save the project: "));
  EXPECT_EQ(f.session->projectURL(), QUrl::fromLocalFile(f.packageA));
  EXPECT_TRUE(f.session->history().hasUnsavedChanges());
  // A failed Save As leaves no trace in the session: the project keeps its old place, stays
  // unsaved and counts no save.
  EXPECT_EQ(f.controller.saveGeneration(), 0);
}

TEST(ProjectControllerTest, SaveAsOverAFolderThatIsNoProjectIsRefusedUntouched) {
  ControllerFixture f;
  ASSERT_TRUE(f.open(f.packageA));
  renameFirstLayer(*f.session, "Mine");
  const QString thesis = f.dir.filePath("thesis");
  QDir().mkpath(thesis);
  QFile chapter(thesis + "/chapter.txt");
  ASSERT_TRUE(chapter.open(QIODevice::WriteOnly));
  chapter.write("chapter one");
  chapter.close();
  // The chosen name is a link to the folder, so replacing what the name leads to would destroy the
  // chapter.
  ASSERT_TRUE(QFile::link(thesis, f.dir.filePath("Draft.tess")));
  f.prompts.saveAnswers.push_back(f.dir.filePath("Draft.tess"));
  EXPECT_FALSE(f.save(true));
  ASSERT_EQ(f.prompts.errors.size(), 1);
  EXPECT_EQ(f.prompts.errors[0],
            "Couldn’t save the project: “Draft.tess” is a link to a folder that isn’t a Velmora "
            "project, so the project wasn’t saved there. Choose another name.");
  // Hidden entries are listed too, so a half-written package or a temporary file left in the
  // folder would fail the test.
  EXPECT_EQ(QDir(thesis).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"chapter.txt"});
  EXPECT_EQ(f.session->projectURL(), QUrl::fromLocalFile(f.packageA));
  EXPECT_TRUE(f.session->history().hasUnsavedChanges());
}

TEST(ProjectControllerTest, OpeningAPackageAKilledSaveLeftAsideRestoresItAndSaysSo) {
  ControllerFixture f;
  // A save without exchange was killed between its two renames: the name is
  // empty and the old package waits beside it.
  const pid_t ended = endedProcess();
  ASSERT_TRUE(QDir().rename(
      f.packageA, f.dir.filePath(QStringLiteral(".velmora-old.%1.Ab12Cd34.A.tess").arg(ended))));
  // The copy goes back to its name first and is then opened from there, so the command succeeds.
  ASSERT_TRUE(f.open(f.packageA));
  EXPECT_EQ(firstLayerName(*f.session), "A");
  // The errors list also receives notices of commands that succeeded, so one entry here does not
  // mean a failure.
  ASSERT_EQ(f.prompts.errors.size(), 1);
  EXPECT_EQ(f.prompts.errors[0],
            "The project was restored: A save of “A.tess” was interrupted before it finished. The "
            "project was restored as it was before that save.");
  EXPECT_TRUE(QFileInfo(f.packageA).isDir());
}

TEST(ProjectControllerTest, AStrangersPackageWhereACopyWaitsAsideOpensAndSavesNamingTheCopy) {
  // A save without exchange was killed between its two renames; then a sync
  // tool put another project, or an older backup of this one, complete, at
  // the empty name. Neither is the package that save put in place.
  const struct {
    const char* name;
    // When false, the package at the name gets another document id. Both cases expect the same
    // messages, so a matching id alone must not make Velmora take the package for the one the
    // killed save wrote.
    bool sameDocument;
  } cases[] = {
      {"another project", false},
      {"an older copy of the same project", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerFixture f;
    const QString aside = leavePackageAAside(f.dir.path(), f.packageA);
    ProjectSnapshot stranger = smallProject("Stranger", 2);
    if (!c.sameDocument)
      stranger.manifest.documentID = projectID(98);
    // The stranger is built in another folder and renamed into place, so that it arrives complete
    // and the store writes nothing at the name beside the waiting copy.
    QTemporaryDir elsewhere;
    ProjectStore::write(stranger, elsewhere.filePath("A.tess"));
    ASSERT_TRUE(QDir().rename(elsewhere.filePath("A.tess"), f.packageA));

    ASSERT_TRUE(f.open(f.packageA));
    EXPECT_EQ(firstLayerName(*f.session), "Stranger");
    ASSERT_EQ(f.prompts.errors.size(), 1);
    EXPECT_EQ(f.prompts.errors[0],
              "A copy of the project was kept: A save of “A.tess” was interrupted, and the "
              "project as it was before that save is kept beside it as “" +
                  aside +
                  "”. What stands at “A.tess” now came from elsewhere, so Velmora opened it and "
                  "left that copy as it was.");
    renameFirstLayer(*f.session, "Edited");
    ASSERT_TRUE(f.save(false));
    // Messages add up over the two commands: index 0 is the notice from opening, index 1 the one
    // from saving.
    ASSERT_EQ(f.prompts.errors.size(), 2);
    EXPECT_EQ(f.prompts.errors[1],
              "The project was saved: “A.tess” was saved. An earlier save of it was interrupted, "
              "and the project as it was before that save is kept beside it as “" +
                  aside +
                  "”, because what stood at “A.tess” wasn’t the project that save replaced. Open "
                  "or move that copy if you need it.");
    EXPECT_FALSE(f.session->history().hasUnsavedChanges());
    EXPECT_EQ(nameInPackage(f.packageA), "Edited");
    // Neither opening nor saving may use up the copy, because it is the only place where the
    // interrupted project still exists.
    EXPECT_EQ(nameInPackage(f.dir.filePath(aside)), "A");
  }
}

TEST(ProjectControllerTest, OpeningANameWhereSomethingElseStandsWhileACopyWaitsNamesBoth) {
  enum class Item { file, pipe, danglingLink };
  const struct {
    const char* name;
    Item item;
    // The words the message uses for what stands at the name; the rest of the sentence is the same
    // in the three cases.
    const char* standing;
  } cases[] = {
      {"a file", Item::file, "a file that isn’t a Velmora project"},
      {"a named pipe", Item::pipe, "a named pipe"},
      {"a link to nothing", Item::danglingLink, "a link to an item that doesn’t exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerFixture f;
    const QString aside = leavePackageAAside(f.dir.path(), f.packageA);
    switch (c.item) {
    case Item::file: {
      QFile file(f.packageA);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("another program's");
      break;
    }
    case Item::pipe:
      // A plain blocking open of a pipe without a writer does not return, so this case also shows
      // that the command comes to an end.
      ASSERT_EQ(::mkfifo(QFile::encodeName(f.packageA).constData(), 0644), 0);
      break;
    case Item::danglingLink:
      // "gone.tess" is never created. A check that follows links would call the name free,
      // although the link occupies it.
      ASSERT_TRUE(QFile::link(f.dir.filePath("gone.tess"), f.packageA));
      break;
    }
    // Unlike a complete package at the name, these items cannot be opened, and the copy may not be
    // put back over them, so the command fails.
    EXPECT_FALSE(f.open(f.packageA));
    ASSERT_EQ(f.prompts.errors.size(), 1);
    EXPECT_EQ(f.prompts.errors[0],
              "Couldn’t open the project: The file “A.tess” couldn’t be opened because it is now " +
                  QString::fromUtf8(c.standing) +
                  ". A save of it was interrupted, and the project as it was before that save is "
                  "kept beside it as “" +
                  aside + "”. Move away what now stands at “A.tess” to get it back.");
    EXPECT_EQ(nameInPackage(f.dir.filePath(aside)), "A");
    EXPECT_FALSE(f.isBusy());
  }
}

TEST(ProjectControllerTest, OpeningANameThatCannotBeLookedAtWhileACopyWaitsNamesTheCopy) {
  // An input/output error on the name itself, or on the manifest of a
  // folder standing there: the open fails as an open, saying why and
  // naming the copy, which stays where it is.
  const struct {
    const char* name;
    // The step of the read at which the error is injected.
    PackageWriteStep step;
    bool folderAtTheName;
  } cases[] = {
      {"the name itself", PackageWriteStep::lookUpName, false},
      {"the manifest of a folder at the name", PackageWriteStep::openManifest, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerFixture f;
    const QString aside = leavePackageAAside(f.dir.path(), f.packageA);
    if (c.folderAtTheName) {
      // An empty folder is enough, since the error is raised on opening the manifest, before its
      // content matters.
      ASSERT_TRUE(QDir().mkdir(f.packageA));
    }
    // The hook is asked at each step: an errno value makes that step fail, and 0 lets it go on.
    f.controller.readFaults = [&c](PackageWriteStep step) { return step == c.step ? EIO : 0; };
    EXPECT_FALSE(f.open(f.packageA));
    ASSERT_EQ(f.prompts.errors.size(), 1);
    EXPECT_EQ(f.prompts.errors[0],
              "Couldn’t open the project: The file “A.tess” couldn’t be opened because of an "
              "input/output error. A save of it was interrupted, and the project as it was before "
              "that save is kept beside it as “" +
                  aside + "”.");
    EXPECT_EQ(nameInPackage(f.dir.filePath(aside)), "A");
    // When the name could not be looked at, nothing may be put there on a guess, so it stays empty
    // in the first case and keeps its folder in the second.
    EXPECT_EQ(QFileInfo(f.packageA).isDir(), c.folderAtTheName);
    EXPECT_FALSE(f.isBusy());
  }
}

TEST(ProjectControllerTest, OpenSaveAndSaveAsKeptWaitingByAnotherSpellingNameIt) {
  // Names that differ only in case share one lock: while another window
  // saves one of them, File > Open, Save and Save As of the other say which
  // project is being saved, and change nothing.
  const struct {
    const char* name;
    const char* saving;
    const char* mine;
  } cases[] = {
      {"a capital is being saved", "A.tess", "a.tess"},
      {"a small letter is being saved", "a.tess", "A.tess"},
  };
  enum class Command { open, save, saveAs };
  for (const auto& c : cases) {
    for (const Command command : {Command::open, Command::save, Command::saveAs}) {
      SCOPED_TRACE(std::string(c.name) + (command == Command::open   ? ", Open"
                                          : command == Command::save ? ", Save"
                                                                     : ", Save As"));
      // The plain controller is used because ControllerFixture writes an "A.tess" of its own,
      // which would get in the way of the spellings tested here.
      LoneController f;
      const QString mine = f.dir.filePath(c.mine);
      ProjectStore::write(smallProject("Mine"), mine);
      // Opened before the lock is taken, so that the commands below start from a document with an
      // unsaved edit.
      ASSERT_TRUE(runToEnd([&](auto done) { f.controller.openProject(mine, done); }));
      renameFirstLayer(*f.session, "Edited");
      // Shortens the wait for the lock, which is held during the whole command, so that the
      // command gives up soon.
      f.controller.lockWait = std::chrono::milliseconds(50);
      const int folder =
          ::open(QFile::encodeName(f.dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(folder, 0);
      {
        // The lock is taken under the other spelling, while the package on disk has the name in
        // c.mine. The block releases it before the folder's descriptor is closed.
        const PackageLock saving(folder, c.saving, PackageLock::Mode::exclusive,
                                 std::chrono::milliseconds(50), f.dir.filePath(c.saving));
        ASSERT_TRUE(saving.held());
        // Save and Open are given their path already; only Save As asks a panel.
        if (command == Command::saveAs)
          f.prompts.saveAnswers.push_back(mine);
        EXPECT_FALSE(runToEnd([&](auto done) {
          if (command == Command::open)
            f.controller.openProject(mine, done);
          else
            f.controller.saveFromMenu(command == Command::saveAs, done);
        }));
      }
      ::close(folder);
      ASSERT_EQ(f.prompts.errors.size(), 1);
      EXPECT_EQ(f.prompts.errors[0],
                QString(command == Command::open ? "Couldn’t open the project: "
                                                 : "Couldn’t save the project: ") +
                    "The project “" + c.saving + "”, whose name differs from “" + c.mine +
                    "” only in case, is being saved elsewhere, by another window or program. Try "
                    "again when that save has finished.");
      // These checks hold for the three commands alike: the edit stays in the session, unsaved,
      // and the package keeps its old content.
      EXPECT_EQ(firstLayerName(*f.session), "Edited");
      EXPECT_TRUE(f.session->history().hasUnsavedChanges());
      EXPECT_EQ(nameInPackage(mine), "Mine");
      EXPECT_FALSE(f.isBusy());
    }
  }
}

TEST(ProjectControllerTest, SaveAsOntoTheNameOfAPackageLeftAsideAsksBeforeReplacingIt) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "Replace" : "Cancel");
    ControllerFixture f;
    ASSERT_TRUE(f.open(f.packageA));
    renameFirstLayer(*f.session, "Mine");
    // Another project whose save without exchange was killed between its two
    // renames: its name looks free, so the save panel asks nothing.
    const QString other = f.dir.filePath("Other.tess");
    ProjectStore::write(smallProject("Other"), other);
    const pid_t ended = endedProcess();
    ASSERT_TRUE(QDir().rename(
        other, f.dir.filePath(QStringLiteral(".velmora-old.%1.Ab12Cd34.Other.tess").arg(ended))));
    f.prompts.saveAnswers.push_back(other);
    f.prompts.replaceAnswers.push_back(replace);
    // The answer to the replace question decides the result: Cancel makes the save give false,
    // Replace makes it give true.
    EXPECT_EQ(f.save(true), replace);
    // Entry 0 is the question of the save panel, so the replace question is entry 1. If it was not
    // asked, value gives an empty string and the check fails without an access out of range.
    EXPECT_EQ(f.prompts.asked.value(1), "replace: “Other.tess” already exists. Replace it?");
    EXPECT_TRUE(f.prompts.errors.isEmpty()) << f.prompts.errors.join("; ").toStdString();
    // After Cancel the package is readable at its own name again: asking about it has put it back,
    // and declining does not undo that.
    EXPECT_EQ(nameInPackage(other), replace ? "Mine" : "Other");
    EXPECT_EQ(f.session->projectURL(), QUrl::fromLocalFile(replace ? other : f.packageA));
    EXPECT_EQ(f.session->history().hasUnsavedChanges(), !replace);
    // In both cases no hidden copy may remain, neither the one set aside nor one from this save.
    EXPECT_EQ(QDir(f.dir.path()).entryList({".velmora-*"}, QDir::AllEntries | QDir::Hidden),
              QStringList());
    EXPECT_FALSE(f.isBusy());
  }
}

TEST(ProjectControllerTest, SaveAsOntoACaseVariantOfAPackageLeftAsideAsksOnAFoldingVolume) {
  // On a volume that folds ASCII letters (found out by the save itself), a
  // name that differs only in their case is the name of the package an
  // interrupted save left aside: the package comes back, under its own
  // spelling, and the save asks.
  const struct {
    const char* name;
    // The long name has 230 letters and ".tess", 235 bytes in all. A prefix such as
    // ".velmora-old.1.Ab12Cd34." adds 24, which makes 259 and passes the usual limit of 255 bytes
    // for a file name.
    QString original;
    // Differs in ASCII letters only: in "CAFé.tess" the é stays small, because the folding tested
    // here does not cover it.
    QString variant;
  } cases[] = {
      {"a name too long for the sibling names", QString(230, u'o') + ".tess",
       QString(230, u'O') + ".tess"},
      {"a name with a letter beyond ASCII", "Café.tess", "CAFé.tess"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerFixture f;
    // Set up before the first command, so that the two spellings count as one name throughout the
    // test, whatever the real volume does.
    velmora::testing::foldLockNames(f.dir.path(), {c.original, c.variant});
    ASSERT_TRUE(f.open(f.packageA));
    renameFirstLayer(*f.session, "Mine");
    const QString original = f.dir.filePath(c.original);
    ProjectStore::write(smallProject("Other"), original);
    // Its next save, without exchange, was killed between its two renames.
    velmora::testing::killSaveAfterMoveAside(smallProject("Other"), original);
    // Guards the setup: if the package still stood at its name, the question below would prove
    // nothing about a copy set aside.
    ASSERT_FALSE(QFileInfo::exists(original));
    f.prompts.saveAnswers.push_back(f.dir.filePath(c.variant));
    f.prompts.replaceAnswers.push_back(false);
    EXPECT_FALSE(f.save(true));
    // The question uses the spelling the user chose, although the package comes back under its
    // original one.
    EXPECT_EQ(f.prompts.asked.value(1),
              QString("replace: “%1” already exists. Replace it?").arg(c.variant));
    EXPECT_TRUE(f.prompts.errors.isEmpty()) << f.prompts.errors.join("; ").toStdString();
    EXPECT_EQ(f.session->projectURL(), QUrl::fromLocalFile(f.packageA));
    EXPECT_EQ(QDir(f.dir.path()).entryList({".velmora-old.*"}, QDir::AllEntries | QDir::Hidden),
              QStringList());
    QStringList tess = QDir(f.dir.path()).entryList({"*.tess"}, QDir::Dirs);
    // Both lists are sorted by the same rule, because the order of a folder listing need not match
    // that of QStringList::sort.
    tess.sort();
    QStringList expected{"A.tess", c.original};
    expected.sort();
    EXPECT_EQ(tess, expected);
    for (const QString& name : tess)
      EXPECT_EQ(nameInPackage(f.dir.filePath(name)), name == "A.tess" ? "A" : "Other");
  }
}

TEST(ProjectControllerTest, OpeningAnotherSpellingRightAfterAnotherProcessesSavePutsBackItsCopy) {
  // A FUSE view of exFAT gives each spelling a node of its own and keeps a
  // name's attributes for a while: right after another process took the
  // lock, the lock file's other spelling shows older times. That process's
  // save was killed once the package had moved aside; File > Open of
  // "a.TESS" finds the package by the listing, puts it back and opens it.
  ControllerFixture f;
  const velmora::testing::OneNodePerNameView view({.staleTimes = true});
  // The killed save was writing "New", so finding "A" below shows that the state before that save
  // came back.
  velmora::testing::killSaveAfterMoveAside(smallProject("New"), f.packageA);
  ASSERT_FALSE(QFileInfo::exists(f.packageA));
  ASSERT_EQ(
      QDir(f.dir.path()).entryList({".velmora-old.*"}, QDir::AllEntries | QDir::Hidden).size(), 1);
  // The panel answers with a list of paths; here it holds one, in a spelling that is not on disk.
  f.prompts.openAnswers.push_back({f.dir.filePath("a.TESS")});
  EXPECT_TRUE(f.open(std::nullopt));
  EXPECT_EQ(f.prompts.errors,
            QStringList({"The project was restored: A save of “a.TESS” was interrupted before it "
                         "finished. The project was restored as it was before that save."}));
  EXPECT_EQ(firstLayerName(*f.session), "A");
  // The message repeats the spelling the user chose, while the project takes the name the package
  // really has, so later saves go to "A.tess".
  EXPECT_EQ(f.session->projectURL(), QUrl::fromLocalFile(f.packageA));
  EXPECT_EQ(QDir(f.dir.path()).entryList({"*.tess"}, QDir::Dirs), QStringList({"A.tess"}));
  EXPECT_EQ(QDir(f.dir.path()).entryList({".velmora-old.*"}, QDir::AllEntries | QDir::Hidden),
            QStringList());
}

TEST(ProjectControllerTest, SaveAsOntoANameEqualUnderFullCaseFoldingAsks) {
  // On a view that folds names by full Unicode case folding "STRASSE.tess"
  // is the entry "straße.tess": standing at its name, or waiting aside after
  // a killed save, that package is asked about and nothing is written
  // beside it.
  for (const bool aside : {false, true}) {
    SCOPED_TRACE(aside ? "waiting aside" : "standing");
    ControllerFixture f;
    // Full folding turns ß into "ss", so both names become "strasse.tess". Simple folding maps one
    // character to one and would keep them apart.
    const velmora::testing::OneNodePerNameView view(
        {.folds = velmora::testing::OneNodePerNameView::Folds::full});
    ASSERT_TRUE(f.open(f.packageA));
    renameFirstLayer(*f.session, "Mine");
    const QString original = f.dir.filePath("straße.tess");
    ProjectStore::write(smallProject("Other"), original);
    if (aside) {
      // Leaves the name empty and the package aside; without this step the package simply stands
      // at its name.
      velmora::testing::killSaveAfterMoveAside(smallProject("Other"), original);
      ASSERT_FALSE(QFileInfo::exists(original));
    }
    f.prompts.saveAnswers.push_back(f.dir.filePath("STRASSE.tess"));
    f.prompts.replaceAnswers.push_back(false);
    EXPECT_FALSE(f.save(true));
    EXPECT_EQ(f.prompts.asked.value(1), "replace: “STRASSE.tess” already exists. Replace it?");
    EXPECT_TRUE(f.prompts.errors.isEmpty()) << f.prompts.errors.join("; ").toStdString();
    EXPECT_EQ(f.session->projectURL(), QUrl::fromLocalFile(f.packageA));
    // Holds in both rounds: a package that waited aside is back at its name, and the declined save
    // has left nothing of its own.
    EXPECT_EQ(QDir(f.dir.path()).entryList({".velmora-*"}, QDir::AllEntries | QDir::Hidden),
              QStringList());
    QStringList tess = QDir(f.dir.path()).entryList({"*.tess"}, QDir::Dirs);
    tess.sort();
    // No "STRASSE.tess" may appear, since on such a view it would be a second package for the same
    // name.
    EXPECT_EQ(tess, QStringList({"A.tess", "straße.tess"}));
    EXPECT_EQ(nameInPackage(original), "Other");
  }
}

TEST(ProjectControllerTest, ASaveTheDiskCannotConfirmCountsAsSavedAndSaysSo) {
  ControllerFixture f;
  ASSERT_TRUE(f.open(f.packageA));
  renameFirstLayer(*f.session, "Written");
  // Fails only the sync of the parent folder. The new package is already in place then, as its
  // name read back below shows, so the save counts as done and the message is a notice.
  f.controller.writeFaults = [](PackageWriteStep step) {
    return step == PackageWriteStep::syncParent ? EIO : 0;
  };
  EXPECT_TRUE(f.save(false));
  EXPECT_EQ(nameInPackage(f.packageA), "Written");
  EXPECT_FALSE(f.session->history().hasUnsavedChanges());
  EXPECT_EQ(f.controller.saveGeneration(), 1);
  ASSERT_EQ(f.prompts.errors.size(), 1);
  EXPECT_TRUE(f.prompts.errors[0].startsWith(
      "The project was saved: “A.tess” was saved, but the system couldn’t confirm that it is "
      "safely on the disk"))
      << f.prompts.errors[0].toStdString();
}

TEST(ProjectControllerTest, OpeningFailuresKeepTheDocument) {
  struct Case {
    const char* name;
    QString path;
    // Compared as a beginning only: the missing file is checked with its reason, the unreadable
    // folder just with the opening words.
    const char* error;
  };
  // The cases share one fixture, so the second also shows that the first failure left the
  // controller usable.
  ControllerFixture f;
  ASSERT_TRUE(f.open(f.packageA));
  renameFirstLayer(*f.session, "Mine");
  const QString notAPackage = f.dir.filePath("Broken.tess");
  // An empty folder with the right ending, so there is no manifest to read.
  QDir().mkpath(notAPackage);
  const Case cases[] = {
      {"missing", f.dir.filePath("Gone.tess"),
       "Couldn’t open the project: The file “Gone.tess” couldn’t be opened because there is no "
       "such file."},
      {"unreadable", notAPackage, "Couldn’t open the project: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list keeps growing between commands, so it is emptied to let each case count its own
    // message.
    f.prompts.errors.clear();
    EXPECT_FALSE(f.open(c.path));
    ASSERT_EQ(f.prompts.errors.size(), 1);
    EXPECT_TRUE(f.prompts.errors[0].startsWith(QString::fromUtf8(c.error)))
        << f.prompts.errors[0].toStdString();
    EXPECT_EQ(firstLayerName(*f.session), "Mine");
    EXPECT_EQ(f.session->projectURL(), QUrl::fromLocalFile(f.packageA));
    EXPECT_FALSE(f.isBusy());
  }
  EXPECT_TRUE(f.prompts.asked.isEmpty()) << "nothing asks to save before the package was read";
}

TEST(ProjectControllerTest, OpenIsRefusedQuietlyWhileBusy) {
  ControllerFixture f;
  // Takes the busy state as another operation would, and must give it back at the end of the test.
  ASSERT_TRUE(f.controller.beginBusyOperation());
  EXPECT_FALSE(f.open(f.packageA));
  EXPECT_FALSE(f.session->document());
  // Being busy is no fault of the package, so the refusal shows only in the result and brings up
  // no message.
  EXPECT_TRUE(f.prompts.errors.isEmpty());
  f.controller.endBusyOperation();
}

TEST(ProjectControllerTest, TheSaveChangesPromptDecidesOnce) {
  struct Case {
    const char* name;
    std::vector<Choice> choices;
    std::optional<QString> saveAnswer;
    bool opened;
    // The name of the first layer in the session afterwards, while the next field is the one in
    // package A on disk. Saving first, for example, ends with "B" in the session and "Mine" in the
    // package.
    const char* layerAfter;
    const char* packageAfter;
  };
  const Case cases[] = {
      {"cancel keeps everything", {Choice::cancel}, std::nullopt, false, "Mine", "A"},
      {"don’t save drops the edit", {Choice::dontSave}, std::nullopt, true, "B", "A"},
      {"save writes first", {Choice::save}, std::nullopt, true, "B", "Mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerFixture f;
    const QString packageB = f.dir.filePath("B.tess");
    ProjectStore::write(smallProject("B"), packageB);
    ASSERT_TRUE(f.open(f.packageA));
    renameFirstLayer(*f.session, "Mine");
    for (Choice choice : c.choices)
      f.prompts.saveChoices.push_back(choice);
    EXPECT_EQ(f.open(packageB), c.opened);
    // The whole list is compared: one question and no save panel, because the project already has
    // a place on disk.
    EXPECT_EQ(f.prompts.asked, QStringList({"Save changes to A.tess?"}));
    EXPECT_EQ(firstLayerName(*f.session), c.layerAfter);
    EXPECT_FALSE(f.isBusy());
    EXPECT_EQ(nameInPackage(f.packageA), c.packageAfter);
  }
}

TEST(ProjectControllerTest, ClosingAnUnsavedProjectAsksOnce) {
  struct Case {
    const char* name;
    std::optional<Choice> choice;
    bool closed;
  };
  const Case cases[] = {
      {"cancel", Choice::cancel, false},
      {"save with a cancelled panel", Choice::save, false},
      {"don’t save", Choice::dontSave, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerFixture f;
    f.session->projectSnapshots().restoreSnapshot(smallProject("New"), QUrl());
    f.session->setProjectURL(std::nullopt);
    renameFirstLayer(*f.session, "Unsaved");
    // No answer is queued for the save panel, so in the save case it ends as cancelled, and the
    // close has to be called off with it.
    f.prompts.saveChoices.push_back(*c.choice);
    int windowsClosed = 0;
    // The first callback runs when the project has closed, the second gets the result either way.
    EXPECT_EQ(f.run([&](auto done) { f.controller.closeProject([&] { ++windowsClosed; }, done); }),
              c.closed);
    // Counts this question alone, because the save case also records the one from its panel.
    EXPECT_EQ(f.prompts.asked.count("Save changes to Untitled?"), 1);
    EXPECT_EQ(windowsClosed, c.closed ? 1 : 0);
    EXPECT_EQ(bool(f.session->document()), !c.closed);
    if (!c.closed) {
      EXPECT_EQ(firstLayerName(*f.session), "Unsaved");
      EXPECT_TRUE(f.session->history().hasUnsavedChanges());
    }
    EXPECT_FALSE(f.isBusy());
  }
}

TEST(ProjectControllerTest, ClosingASavedProjectAsksNothing) {
  ControllerFixture f;
  ASSERT_TRUE(f.open(f.packageA));
  // The callback for a closed window may be empty.
  EXPECT_TRUE(f.run([&](auto done) { f.controller.closeProject({}, done); }));
  EXPECT_TRUE(f.prompts.asked.isEmpty());
  EXPECT_FALSE(f.session->document());
  EXPECT_FALSE(f.session->projectURL());
}

TEST(ProjectControllerTest, OpeningTheProjectJustSavedByThePromptReadsItAgain) {
  ControllerFixture f;
  ASSERT_TRUE(f.open(f.packageA));
  renameFirstLayer(*f.session, "Mine");
  f.prompts.saveChoices.push_back(Choice::save);
  // The package is read before the question about unsaved changes appears, so that first read
  // still holds "A". The answer Save then rewrites the same package, and opening the earlier read
  // would bring the old state back.
  ASSERT_TRUE(f.open(f.packageA));
  EXPECT_EQ(f.prompts.asked, QStringList({"Save changes to A.tess?"}));
  EXPECT_EQ(firstLayerName(*f.session), "Mine") << "the package read before the save was stale";
  EXPECT_FALSE(f.session->history().hasUnsavedChanges());
  // One save, made by the prompt; reading the package again adds none.
  EXPECT_EQ(f.controller.saveGeneration(), 1);
}

TEST(ProjectControllerTest, APathWithDotDotAfterALinkedFolderSavesWhereItWasRead) {
  ControllerFixture f;
  // home/link leads to data/x, so home/link/../archive is data/archive; the
  // text with its ".." removed would name home/archive instead.
  QDir root(f.dir.path());
  ASSERT_TRUE(root.mkpath("home/archive") && root.mkpath("data/x") && root.mkpath("data/archive"));
  // A relative link target is resolved from the folder of the link, so "../data/x" starts at home
  // and leads to data/x.
  ASSERT_TRUE(QFile::link("../data/x", f.dir.filePath("home/link")));
  const QString reached = f.dir.filePath("data/archive/p.tess");
  const QString unrelated = f.dir.filePath("home/archive/p.tess");
  ProjectStore::write(smallProject("Reached", 2), reached);
  // A real project stands at the path that removing the ".." as text would give, so a wrong path
  // opens or overwrites something and does not merely fail.
  ProjectStore::write(smallProject("Unrelated", 3), unrelated);
  const std::map<QString, QByteArray> unrelatedBytes = bytesUnderPackage(unrelated);

  ASSERT_TRUE(f.open(f.dir.filePath("home/link/../archive/p.tess")));
  EXPECT_EQ(firstLayerName(*f.session), "Reached");
  // The session and the recent list keep the resolved path, so later saves do not depend on the
  // link.
  EXPECT_EQ(f.session->projectURL(), QUrl::fromLocalFile(reached));
  EXPECT_EQ(f.recent.urls(), urlsOf({reached}));
  renameFirstLayer(*f.session, "Edited");
  ASSERT_TRUE(f.save(false));
  EXPECT_TRUE(f.prompts.errors.isEmpty()) << f.prompts.errors.join("; ").toStdString();
  EXPECT_EQ(nameInPackage(reached), "Edited");

  // Save As through such a path lands where the kernel takes it too.
  renameFirstLayer(*f.session, "Copied");
  f.prompts.saveAnswers.push_back(f.dir.filePath("home/link/../archive/q.tess"));
  ASSERT_TRUE(f.save(true));
  const QString copied = f.dir.filePath("data/archive/q.tess");
  EXPECT_EQ(nameInPackage(copied), "Copied");
  EXPECT_EQ(f.session->projectURL(), QUrl::fromLocalFile(copied));
  // Checks the place that the shortened text would name.
  EXPECT_FALSE(QFileInfo::exists(f.dir.filePath("home/archive/q.tess")));

  // Compared after both saves, so neither Save nor Save As may have touched the other project.
  EXPECT_EQ(bytesUnderPackage(unrelated), unrelatedBytes)
      << "the unrelated project keeps its bytes";
  // Hidden entries count as well, so a lock file or a temporary package left in the wrong folder
  // would show.
  EXPECT_EQ(QDir(f.dir.filePath("home/archive"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"p.tess"});
}
