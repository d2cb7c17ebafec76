// A drag sideways across a scrubbable label, as a user changes a value with it.
#pragma once

#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace velmora::test {

/// Presses on `label`, drags it `dx` points sideways in steps and releases.
inline void scrub(QLabel& label, int dx) {
  const QPoint start = label.rect().center();
  QTest::mousePress(&label, Qt::LeftButton, {}, start);
  const int steps = std::max(1, std::abs(dx) / 5);
  for (int i = 1; i <= steps; ++i)
    QTest::mouseMove(&label, start + QPoint(dx * i / steps, 0));
  QTest::mouseRelease(&label, Qt::LeftButton, {}, start + QPoint(dx, 0));
}

} // namespace velmora::test
