// SubjectMaskCache: the subject mask of the most recent picture, kept once.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace velmora {

/// A single-entry cache keyed by the picture's serial (QImage::cacheKey):
/// Qt gives every new image data a serial of its own and changes it when
/// the pixels are written, so a picture made later, even at a freed one's
/// address, never meets the old mask. The cache keeps no reference to the
/// picture. Thread-safe; the lock is held only to read or replace the
/// entry, never while detecting, so two threads asking for the same new
/// picture may both detect (the last to finish stays).
class SubjectMaskCache {
public:
  using Detect = std::function<QImage(const QImage&)>;

  explicit SubjectMaskCache(Detect detect);

  /// The process's cache, filled by SubjectRemoval::detectSubjectMask.
  static SubjectMaskCache& shared();

  /// The mask of `picture`: the held one when it was made for this very
  /// picture, else a fresh detection, which then replaces the entry. A
  /// detection that throws passes its error on and leaves the entry as it was.
  QImage mask(const QImage& picture);

  /// Empties the entry.
  void clear();

private:
  Detect detect_;
  std::mutex lock_;
  std::optional<qint64> key_;
  QImage value_;
};

} // namespace velmora
