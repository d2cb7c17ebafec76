// Relauncher: quits through the normal path and starts the program again once it has gone.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace velmora {

/// A relaunch asked for arms the relauncher and quits the way Quit does,
/// so every open project is saved or closed as the user answers. Only when
/// the application really ends does it start a small shell script that waits
/// (up to 60 s, every 0.1 s) for this process to be gone and then starts the
/// same executable with the same arguments. A quit that is refused or
/// cancelled disarms it: nothing is started. The executable and arguments
/// reach the script as its own arguments, never as script text. Main thread.
class Relauncher : public QObject {
  Q_OBJECT

public:
  /// The script run by /bin/sh: $1 the process id, $2 the executable, the
  /// rest its arguments.
  static const char* const script;

  /// `quit` asks the application to quit through its normal path.
  explicit Relauncher(std::function<void()> quit, QObject* parent = nullptr);
  ~Relauncher() override;

  /// The /bin/sh arguments that relaunch `executable` with `arguments` once
  /// process `pid` has ended.
  static QStringList scriptArguments(qint64 pid, const QString& executable,
                                     const QStringList& arguments);

  bool isArmed() const { return armed_; }

  /// Arms and quits.
  void relaunch();
  /// The quit was refused or cancelled: nothing will be started.
  void quitCancelled();
  /// The application ends: starts the script when armed (once).
  void applicationEnds();

  /// Starts a detached process; replaceable in tests. A failure to start is
  /// ignored: the program quits all the same.
  std::function<bool(const QString& program, const QStringList& arguments)> startDetached;

private:
  std::function<void()> quit_;
  bool armed_ = false;
};

} // namespace velmora
