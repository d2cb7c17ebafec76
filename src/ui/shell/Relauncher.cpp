#include "ui/shell/Relauncher.h"

#include <QCoreApplication>
#include <QProcess>

namespace velmora {

const char* const Relauncher::script =
    "pid=$1; exe=$2; shift 2; "
    "for i in $(seq 600); do kill -0 \"$pid\" 2>/dev/null || exec \"$exe\" \"$@\"; sleep 0.1; "
    "done";

Relauncher::Relauncher(std::function<void()> quit, QObject* parent)
    : QObject(parent), startDetached([](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
      }),
      quit_(std::move(quit)) {
  connect(qApp, &QCoreApplication::aboutToQuit, this, &Relauncher::applicationEnds);
}

Relauncher::~Relauncher() = default;

QStringList Relauncher::scriptArguments(qint64 pid, const QString& executable,
                                        const QStringList& arguments) {
  return QStringList{QStringLiteral("-c"), QString::fromLatin1(script), QStringLiteral("relaunch"),
                     QString::number(pid), executable} +
         arguments;
}

void Relauncher::relaunch() {
  armed_ = true;
  if (quit_)
    quit_();
}

void Relauncher::quitCancelled() {
  armed_ = false;
}

void Relauncher::applicationEnds() {
  if (!armed_)
    return;
  armed_ = false;
  const QStringList arguments =
      scriptArguments(QCoreApplication::applicationPid(), QCoreApplication::applicationFilePath(),
                      QCoreApplication::arguments().mid(1));
  if (startDetached)
    startDetached(QStringLiteral("/bin/sh"), arguments);
}

} // namespace velmora
