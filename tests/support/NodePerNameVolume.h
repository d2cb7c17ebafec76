// A volume whose hard links give each name a node of its own, as passthrough FUSE volumes
// (bindfs) do, for the lock files of this process.
#pragma once

#include "project/PackageLock.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velmora::testing {

/// While it lives, the lock files of this process (and of the children it
/// forks meanwhile) meet a volume where the name a hard link makes opens a
/// node of its own: linking a new lock file copies it under that name as a
/// file apart, so a lock taken on what one name opens excludes no one who
/// opens the other, while both names report one file, the one linked, as a
/// passthrough volume reports the file beneath. Not nested.
class NodePerNameVolume {
public:
  NodePerNameVolume() {
    volume_.link = [this](int folder, const char* from, const char* to) {
      return link(folder, from, to);
    };
    volume_.status = [this](int fd, struct stat& status) {
      return reported(::fstat(fd, &status), status);
    };
    volume_.statusAt = [this](int folder, const char* name, struct stat& status) {
      return reported(::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW), status);
    };
    PackageLock::setVolumeForTesting(&volume_);
  }
  ~NodePerNameVolume() { PackageLock::setVolumeForTesting(nullptr); }
  NodePerNameVolume(const NodePerNameVolume&) = delete;
  NodePerNameVolume& operator=(const NodePerNameVolume&) = delete;

  /// How many names a link gave a node of their own in this process.
  int links() const {
    const std::lock_guard hold(mutex_);
    return links_;
  }

private:
  using Node = std::pair<dev_t, ino_t>;

  /// `status` as the volume reports it when `result` is 0: the number of
  /// the file a name was linked from.
  int reported(int result, struct stat& status) const {
    if (result != 0)
      return result;
    const std::lock_guard hold(mutex_);
    const auto found = linkedFrom_.find({status.st_dev, status.st_ino});
    if (found != linkedFrom_.end())
      status.st_ino = found->second;
    return 0;
  }

  int link(int folder, const char* from, const char* to) {
    const int source = ::openat(folder, from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0)
      return -1;
    struct stat linked {};
    if (::fstat(source, &linked) != 0) {
      const int error = errno;
      ::close(source);
      errno = error;
      return -1;
    }
    const int copy = ::openat(folder, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (copy < 0) {
      const int error = errno;
      ::close(source);
      errno = error;
      return -1;
    }
    QByteArray bytes(qsizetype(linked.st_size), Qt::Uninitialized);
    const bool copied =
        ::pread(source, bytes.data(), std::size_t(bytes.size()), 0) == bytes.size() &&
        ::pwrite(copy, bytes.constData(), std::size_t(bytes.size()), 0) == bytes.size();
    struct stat made {};
    ::fstat(copy, &made);
    ::close(copy);
    ::close(source);
    if (!copied) {
      ::unlinkat(folder, to, 0);
      errno = EIO;
      return -1;
    }
    const std::lock_guard hold(mutex_);
    const auto earlier = linkedFrom_.find({linked.st_dev, linked.st_ino});
    linkedFrom_[{made.st_dev, made.st_ino}] =
        earlier == linkedFrom_.end() ? linked.st_ino : earlier->second;
    ++links_;
    return 0;
  }

  mutable std::mutex mutex_;
  std::map<Node, ino_t> linkedFrom_;
  int links_ = 0;
  PackageLock::Volume volume_;
};

} // namespace velmora::testing
