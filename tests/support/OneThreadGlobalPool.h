// OneThreadGlobalPool: Qt's global thread pool held at one thread, as in a one-CPU process,
// and a paint that Qt splits over that pool.
#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QThreadPool>

namespace velmora::test {

/// Holds Qt's global pool at one thread for its lifetime, as a process on
/// one CPU has it: Qt's raster engine splits large fills over that pool and
/// the main thread waits for them, so any long job on it stalls a paint.
struct OneThreadGlobalPool {
  OneThreadGlobalPool() : threads(QThreadPool::globalInstance()->maxThreadCount()) {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
  }
  ~OneThreadGlobalPool() { QThreadPool::globalInstance()->setMaxThreadCount(threads); }
  OneThreadGlobalPool(const OneThreadGlobalPool&) = delete;
  OneThreadGlobalPool& operator=(const OneThreadGlobalPool&) = delete;
  int threads;
};

/// Paints what a window paints, large enough that Qt's raster engine splits
/// it over its global pool and waits for the parts: a gradient, a pattern
/// and a scaled picture. Returns the picture painted.
inline QImage paintSplitOverTheGlobalPool() {
  QImage target(1024, 768, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::transparent);
  QImage tile(16, 16, QImage::Format_ARGB32_Premultiplied);
  tile.fill(Qt::lightGray);
  QPainter painter(&target);
  QLinearGradient gradient(0, 0, 0, target.height());
  gradient.setColorAt(0, Qt::white);
  gradient.setColorAt(1, Qt::darkBlue);
  painter.fillRect(target.rect(), gradient);
  painter.fillRect(target.rect(), QBrush(tile));
  painter.setOpacity(0.5);
  painter.drawImage(QRectF(target.rect()), tile);
  return target;
}

} // namespace velmora::test
