// SingleInstance: one running editor per user; later launches hand their files to it.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QLocalServer;

namespace velmora {

/// The local socket through which a launch finds the editor already running.
/// A launch first tries `handOff`; when no instance answers it `listen`s and
/// receives the files of the launches that follow. A message is the UTF-8
/// JSON array of the files' URLs, at most 4 MiB; anything else is ignored.
/// Main thread only.
class SingleInstance : public QObject {
  Q_OBJECT

public:
  static constexpr qint64 largestMessage = 4 * 1024 * 1024;

  explicit SingleInstance(QString serverName, QObject* parent = nullptr);
  ~SingleInstance() override;

  /// "velmora-" and the user's name, or $VELMORA_INSTANCE_NAME when set.
  static QString defaultServerName();

  /// Gives `files` to the instance that listens under the name; true when
  /// one took them (then this launch has nothing more to do).
  bool handOff(const QList<QUrl>& files, int timeoutMilliseconds = 3000);
  /// Starts receiving later launches' files; a socket left behind by an
  /// instance that ended without closing it is replaced. False when the name
  /// cannot be taken.
  bool listen();

signals:
  /// Files a later launch handed over, in its order; none when it was
  /// started without files.
  void filesReceived(const QList<QUrl>& files);

private:
  void acceptConnection();

  QString serverName_;
  QLocalServer* server_ = nullptr;
};

} // namespace velmora
