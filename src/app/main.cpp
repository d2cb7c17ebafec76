// The editor's process entry: one instance per user, one editor window.
#include "app/SingleInstance.h"
#include "app/TessaryApplicationDelegate.h"
#include "ui/chrome/DarkAppearance.h"
#include "ui/chrome/PenInput.h"
#include "ui/shell/InterfaceTranslation.h"
#include "workspace/ProjectWorkspace.h"
#include "workspace/RecentProjects.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

using namespace velmora;

/// The files named on the command line: paths (relative to the working
/// folder) or file URLs, as a desktop launcher passes them.
static QList<QUrl> commandLineFiles(const QStringList& arguments) {
  QList<QUrl> files;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument.startsWith(u'-'))
      continue;
    const QUrl url(argument);
    if (url.isLocalFile())
      files.append(url);
    else
      // Made absolute without cleaning the text: a ".." after a linked
      // folder leads where the kernel takes it, which the open resolves.
      files.append(QUrl::fromLocalFile(
          QDir::isAbsolutePath(argument) ? argument : QDir::currentPath() + u'/' + argument));
  }
  return files;
}

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velmora"));
  QApplication::setOrganizationName(QStringLiteral("Velmora"));
  QApplication::setDesktopFileName(QStringLiteral("velmora"));
  const QList<QUrl> files = commandLineFiles(QApplication::arguments());
  {
    // The language chosen for this launch, from the program's own settings.
    QSettings settings;
    settings.setFallbacksEnabled(false);
    installInterfaceTranslation(settings);
  }

  SingleInstance instance(SingleInstance::defaultServerName());
  if (instance.handOff(files))
    return 0;
  instance.listen();

  TessaryApplicationDelegate delegate;
  applyDarkAppearance();
  // Watches for the first pen event from the start, so pen options show
  // once a pen was used anywhere.
  PenInput::shared();
  delegate.workspace().setRecentProjects(&RecentProjects::shared());
  QObject::connect(&instance, &SingleInstance::filesReceived, &delegate,
                   &TessaryApplicationDelegate::openURLs);
  delegate.showEditor();
  if (!files.isEmpty())
    delegate.openURLs(files);
  delegate.finishLaunching();
  return QApplication::exec();
}
