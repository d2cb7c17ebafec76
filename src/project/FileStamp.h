// FileStamp: the metadata that tells, without reading a file, that its contents stayed as they
// were.
#pragma once

#include <cstdint>

struct stat;

namespace velmora {

/// A file's device, inode, size, modification time and change time, as one
/// fstat gave them. Any write to a file, and any way of putting another file
/// under its name, changes one of them: the change time cannot be set by a
/// program, and a rewrite that keeps the size and sets the old modification
/// time back still moves it.
///
/// A stamp proves nothing about a change made in the same tick of the
/// file-system clock as the stamp's own change time, which may keep that
/// time. A stamp is therefore `settled` only when the clock had already
/// passed its change time when the stamp was taken: every later change then
/// gives the file a later change time.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::int64_t changedSeconds = 0;
  std::int64_t changedNanoseconds = 0;

  /// The stamp of `status`.
  static FileStamp of(const struct stat& status);
  /// fstat of the open descriptor `fd`, then whether it is settled against
  /// the file-system clock read just after; false when fstat fails.
  static bool take(int fd, FileStamp& stamp, bool& settled);
  /// Waits until the file-system clock has passed the change time of this
  /// stamp, at most `maxMilliseconds`; true when it has.
  bool waitUntilPast(int maxMilliseconds) const;

  /// Whether a change time of `changed` is past, given the file-system
  /// clock's reading `now` (both in nanoseconds since the epoch). A file
  /// system may store times coarser than a nanosecond: a change time whose
  /// nanoseconds end in zeros counts as that coarse (2 s when they are all
  /// zero), and is past only once `now` lies a whole step beyond it.
  static bool isPast(std::int64_t changedSeconds, std::int64_t changedNanoseconds,
                     std::int64_t nowSeconds, std::int64_t nowNanoseconds);

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

} // namespace velmora
