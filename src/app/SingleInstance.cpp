/*
 * Lets a later launch pass its file URLs over a local socket to the instance already listening
 * under the same name. handOff is the sending side, listen and acceptConnection the receiving
 * side. A message has no length field or terminator: closing the connection ends it, so the
 * receiver collects bytes and parses them only on disconnect. The valid local files then leave
 * through filesReceived.
 */
#include "app/SingleInstance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSharedPointer>

#include <unistd.h>

namespace velmora {

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerName() {
  const QString overridden = qEnvironmentVariable("VELMORA_INSTANCE_NAME");
  if (!overridden.isEmpty())
    return overridden;
  // The numeric user id keeps users apart: id 1000 gives velmora-1000.
  return QStringLiteral("velmora-%1").arg(getuid());
}

bool SingleInstance::handOff(const QList<QUrl>& files, int timeoutMilliseconds) {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(timeoutMilliseconds))
    return false;
  QJsonArray list;
  for (const QUrl& file : files)
    list.append(file.toString(QUrl::FullyEncoded));
  socket.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
  // Each wait gets the full timeout, so one call may block for about three times that value.
  if (!socket.waitForBytesWritten(timeoutMilliseconds))
    return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState)
    socket.waitForDisconnected(timeoutMilliseconds);
  return true;
}

bool SingleInstance::listen() {
  // A repeated call reports the present state and does not connect the signal twice.
  if (server_)
    return server_->isListening();
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(serverName_)) {
    // Nobody answered handOff, so the socket is one left behind.
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_))
      return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
  return true;
}

void SingleInstance::acceptConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto received = QSharedPointer<QByteArray>::create();
    connect(socket, &QLocalSocket::readyRead, socket, [socket, received] {
      received->append(socket->readAll());
      if (received->size() > largestMessage) {
        // abort() leads to the disconnected handler, which must find the buffer empty to drop the
        // message.
        received->clear();
        socket->abort();
      }
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, received] {
      received->append(socket->readAll());
      socket->deleteLater();
      if (received->isEmpty() || received->size() > largestMessage)
        return;
      const QJsonDocument message = QJsonDocument::fromJson(*received);
      if (!message.isArray())
        return;
      const QJsonArray entries = message.array();
      QList<QUrl> files;
      for (const QJsonValue& entry : entries) {
        // An entry that is not a string becomes an empty URL, which is invalid and skipped.
        const QUrl url(entry.toString(), QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
          files.append(url);
      }
      // An empty list is a plain second launch: it brings the editor back.
      if (entries.isEmpty() || !files.isEmpty())
        emit filesReceived(files);
    });
  }
}

} // namespace velmora
