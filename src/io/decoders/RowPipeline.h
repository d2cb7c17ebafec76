// RowPipeline: a decode that writes rows from the top down, and the work that follows it.
#pragma once

#include <QImage>

#include <functional>

namespace velmora {

/// Work that follows a decode: pieces, each of which reads only rows of the
/// bitmap above some row, run on the other threads of the row-band pool as
/// soon as those rows are final, while the decode goes on. `claim`,
/// `finish` and `exhausted` are called under the pipeline's lock, one at a
/// time; `run` without it, on any thread, several at once.
class RowFollower {
public:
  virtual ~RowFollower() = default;

  /// Called once, before any other call, with the pixels the decode
  /// writes (rows `rowBytes` apart).
  virtual void begin(const uchar* pixels, std::size_t rowBytes) = 0;

  /// A piece that reads no rows from `finalRows` on, or -1 when there is
  /// none now; a piece is handed out once. Pieces may also wait on pieces
  /// handed out before them that have not finished.
  virtual int claim(int finalRows) = 0;

  /// Runs a claimed piece. Never throws: a piece that fails marks the
  /// follower's work as failed.
  virtual void run(int piece) noexcept = 0;

  /// Records that `piece` has run; later claims may depend on it.
  virtual void finish(int piece) = 0;

  /// Whether every piece has been handed out.
  virtual bool exhausted() const = 0;
};

/// Tells the pipeline that rows [0, rows) of the bitmap are final.
using FinalRows = std::function<void(int rows)>;

/// Runs `decode`, which writes the rows of `bitmap` (fresh from
/// makeDecodeBitmap) from the top down and calls its argument each time
/// more rows are final, on one thread of the row-band pool, while the
/// other threads first map the bitmap's pages up to 64 MiB ahead of it (a fresh page
/// costs the thread that first writes it; mapping leaves the pixels as they
/// are) and then run the pieces of `follower` (when given) as the rows they
/// read become final. Returns once the decode and every piece it made
/// possible have run; pieces whose rows the decode never finished are not
/// run. A call from inside a pool task runs the decode and then the pieces
/// on the calling thread. What `decode` throws passes on once the rest has
/// stopped.
void decodeInPipeline(QImage& bitmap, const std::function<void(const FinalRows&)>& decode,
                      RowFollower* follower);

} // namespace velmora
