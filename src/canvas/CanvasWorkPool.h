// The pool the canvas composites its tiles and reduced copies on.
#pragma once

class QThreadPool;

namespace velmora {

/// The canvas's own pool for its long jobs (tiles, patches, the transform
/// overlay's outline, exact adjustment renders), one thread per usable CPU,
/// kept for the process. Qt's global pool stays free for the split fills a
/// paint of the canvas waits for. Any thread may call this.
QThreadPool& canvasWorkPool();

} // namespace velmora
