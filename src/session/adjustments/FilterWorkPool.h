// The pool filter, Levels and Hue/Saturation previews and applies render on.
#pragma once

class QThreadPool;

namespace velmora {

/// The adjustments' own pool for their renders (previews, applies,
/// histograms, the develop's analysis), one thread per usable CPU, kept for
/// the process. Qt's global pool stays free for the split fills a paint
/// waits for. Any thread may call this.
QThreadPool& filterWorkPool();

} // namespace velmora
