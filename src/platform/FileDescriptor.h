// An open file descriptor that closes itself.
#pragma once

#include <unistd.h>

namespace velmora {

/// Owns a descriptor from open(2) and its kin; -1 holds none.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

} // namespace velmora
