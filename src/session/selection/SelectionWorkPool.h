// The pool selection commands find, trace and invert on.
#pragma once

class QThreadPool;

namespace velmora {

/// The selection commands' own pool for their long work (Color Range,
/// subject and object finding, loaded outlines, pixel inversion), one thread
/// per usable CPU, kept for the process. Qt's global pool stays free for the
/// split fills a paint waits for. Any thread may call this.
QThreadPool& selectionWorkPool();

} // namespace velmora
