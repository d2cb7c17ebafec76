/*
 * Tests how a later launch of the program hands its files to the instance already running, and how
 * the application takes them. The first tests pair two `SingleInstance` objects under one fresh
 * name in a single process, or write raw bytes to the server's socket. A further test starts the
 * real executable as a second process and follows its file into an open document. The last one
 * covers quitting while files are being opened. Deliveries arrive as signals, so the tests run the
 * event loop until they come.
 */
#include "app/SingleInstance.h"

#include "app/TessaryApplicationDelegate.h"
#include "io/CorpusFiles.h"
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "support/EventLoopWait.h"
#include "ui/EditorWindow.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QLocalSocket>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

using namespace velmora;

/// A server name no other test or running editor uses.
static QString uniqueName() {
  return QStringLiteral("velmora-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

TEST(SingleInstanceTest, ASecondInstanceHandsItsFilesToTheFirst) {
  const QString name = uniqueName();
  SingleInstance first(name);
  ASSERT_TRUE(first.listen());
  QList<QUrl> received;
  QObject::connect(&first, &SingleInstance::filesReceived,
                   [&](const QList<QUrl>& files) { received = files; });

  // A space and a non-ASCII letter show that the paths come through the transport unchanged.
  const QList<QUrl> files = {QUrl::fromLocalFile("/pictures/a b.png"),
                             QUrl::fromLocalFile(QString::fromUtf8("/pictures/ü.jpg"))};
  SingleInstance second(name);
  ASSERT_TRUE(second.handOff(files));
  ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
  EXPECT_EQ(received, files);
}

TEST(SingleInstanceTest, ALaunchWithoutFilesIsHandedOverToo) {
  const QString name = uniqueName();
  SingleInstance first(name);
  ASSERT_TRUE(first.listen());
  // Deliveries are counted because an empty list could not be told from no delivery at all.
  int deliveries = 0;
  QObject::connect(&first, &SingleInstance::filesReceived, [&](const QList<QUrl>& files) {
    EXPECT_TRUE(files.isEmpty());
    ++deliveries;
  });
  ASSERT_TRUE(SingleInstance(name).handOff({}));
  EXPECT_TRUE(waitUntil([&] { return deliveries == 1; }));
}

TEST(SingleInstanceTest, WithoutARunningInstanceNothingIsHandedOff) {
  // Nobody listens under this fresh name, so the hand-off must report failure; the caller then
  // knows that it is the only instance.
  SingleInstance alone(uniqueName());
  EXPECT_FALSE(alone.handOff({QUrl::fromLocalFile("/pictures/a.png")}, 500));
}

TEST(SingleInstanceTest, IgnoresMessagesThatAreNotAListOfFiles) {
  const QString name = uniqueName();
  SingleInstance first(name);
  ASSERT_TRUE(first.listen());
  int deliveries = 0;
  QObject::connect(&first, &SingleInstance::filesReceived,
                   [&](const QList<QUrl>&) { ++deliveries; });
  // In turn: no JSON, JSON that is no array, a web address, an array holding a number, and a
  // message ten bytes over the limit.
  const QByteArray messages[] = {"not json", "{\"a\": 1}", "[\"https://example.com/a.png\"]",
                                 "[42]", QByteArray(SingleInstance::largestMessage + 10, '[')};
  for (const QByteArray& message : messages) {
    QLocalSocket socket;
    socket.connectToServer(name);
    ASSERT_TRUE(socket.waitForConnected(-1));
    socket.write(message);
    socket.waitForBytesWritten(-1);
    socket.disconnectFromServer();
    // A missing signal cannot be waited for, so the server gets a fixed time per message in which
    // a wrong delivery would show.
    runEventsFor(100);
  }
  EXPECT_EQ(deliveries, 0);
}

TEST(SingleInstanceTest, ASecondLaunchOfTheProgramHandsItsFileToTheFirst) {
  if (!corpusAvailable())
    GTEST_SKIP() << "no corpus";
  const QString name = uniqueName();
  SingleInstance first(name);
  ASSERT_TRUE(first.listen());
  TessaryApplicationDelegate delegate;
  QObject::connect(&first, &SingleInstance::filesReceived, &delegate,
                   &TessaryApplicationDelegate::openURLs);

  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The child process takes its server name from the environment, so it reaches this test's server
  // and not an editor the developer has open.
  environment.insert("VELMORA_INSTANCE_NAME", name);
  // Lets the child run without a display.
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(environment);
  second.start(QStringLiteral(VELMORA_EXECUTABLE), {corpusFile("jpeg/testorig.jpg")});
  ASSERT_TRUE(second.waitForStarted(-1));
  // The first instance must keep answering while the second one waits.
  ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);

  // The child's exit shows only that the file was handed over; opening it goes on in this process.
  ASSERT_TRUE(waitUntil(
      [&] { return delegate.workspace().selectedTab().session().document().has_value(); }));
  ASSERT_NE(delegate.window(), nullptr);
  EXPECT_TRUE(delegate.window()->isVisible());
  // The picture's width shows that this very file was decoded.
  EXPECT_EQ(delegate.workspace().selectedTab().session().document()->width, 227);
}

TEST(TessaryApplicationDelegateTest, RefusesToQuitWhileOpeningFiles) {
  if (!corpusAvailable())
    GTEST_SKIP() << "no corpus";
  TessaryApplicationDelegate delegate;
  EXPECT_EQ(delegate.window(), nullptr);
  EXPECT_TRUE(delegate.shouldTerminate());
  delegate.openURLs({QUrl::fromLocalFile(corpusFile("jpeg/testorig.jpg"))});
  ASSERT_NE(delegate.window(), nullptr);
  // Checked before the event loop runs again, while the opening is still under way.
  EXPECT_FALSE(delegate.shouldTerminate());
  ASSERT_TRUE(waitUntil([&] { return !delegate.workspace().isManaging(); }));
  EXPECT_TRUE(delegate.shouldTerminate());
}
