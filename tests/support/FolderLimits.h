// Folders a save meets in the field: a full disk, a read-only volume, a folder the user may not
// write.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::testing {

enum class FolderLimit {
  /// A 256 KiB file system.
  full,
  /// A file system remounted read-only.
  readOnly,
  /// A folder without write permission, used by an unprivileged process.
  unwritable,
};

/// Runs `prepare(folder)`, then limits the folder, then `body(folder)`, all in
/// a child process (the file systems are mounted in its own mount namespace,
/// and a root child drops to "nobody" for `unwritable`), and gives the text
/// `body` returned, or a note of how the child ended when it did not return.
/// None when this system cannot make such a folder (no right to mount or to
/// change user): the caller skips.
inline std::optional<QString> underFolderLimit(FolderLimit limit,
                                               const std::function<void(const QString&)>& prepare,
                                               const std::function<QString(const QString&)>& body) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("limited"));
  QDir().mkdir(folder);
  const QByteArray path = QFile::encodeName(folder);
  int channel[2];
  if (::pipe(channel) != 0)
    return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(120); // a stuck child ends, and the test reports it, instead of hanging the run
    ::close(channel[0]);
    const auto answer = [&](const QByteArray& text, int status) {
      ::write(channel[1], text.constData(), std::size_t(text.size()));
      ::_exit(status);
    };
    if (limit != FolderLimit::unwritable &&
        (::unshare(CLONE_NEWNS) != 0 ||
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         ::mount("tmpfs", path.constData(), "tmpfs", 0, "size=256k") != 0))
      answer({}, 77);
    prepare(folder);
    if (limit == FolderLimit::readOnly &&
        ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      answer({}, 77);
    if (limit == FolderLimit::unwritable) {
      ::chmod(path.constData(), 0555);
      ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
      if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        answer({}, 77);
    }
    answer(body(folder).toUtf8(), 0);
  }
  ::close(channel[1]);
  QByteArray text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(path.constData(), 0755);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
    return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return QStringLiteral("the child ended with status %1").arg(status);
  return QString::fromUtf8(text);
}

} // namespace velmora::testing
