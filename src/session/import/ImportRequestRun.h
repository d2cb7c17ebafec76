// ImportRequestRun: the state of one import request while the drain imports it, shared by the
// import routes.
#pragma once

#include "io/import/ImageImportError.h"
#include "platform/UserError.h"
#include "session/import/ImportController.h"

#include <QFileInfo>
#include <QPointF>
#include <QString>
#include <QUrl>

#include <optional>

namespace velmora {

/// The state of one request while the drain imports it.
struct ImportController::RequestRun {
  ImportRequest request;
  /// Where every picture of the request is centred: none when the request
  /// began without a document.
  std::optional<QPointF> point;
  /// The file being imported.
  qsizetype file = 0;
  /// The session had no document when the current file began.
  bool createdDocument = false;
  /// The imports were ended: no further file is begun.
  bool ended = false;
};

/// "file name: message", the line of a file that failed.
inline QString failureLine(const QUrl& url, const QString& message) {
  const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.fileName();
  return name + QStringLiteral(": ") + message;
}

/// Runs `body`, which reads a reader's result and places it; gives the
/// message of the error that ended it, or none. An error that is not the
/// user's to read says the file is unreadable.
template <typename Body> std::optional<QString> failureOf(Body&& body) {
  try {
    body();
    return std::nullopt;
  } catch (const UserError& error) {
    return error.message();
  } catch (...) {
    return ImageImportError::unreadable().message();
  }
}

} // namespace velmora
