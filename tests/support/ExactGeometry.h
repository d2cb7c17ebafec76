// ExactGeometry: exact comparisons of Qt's floating-point points and sizes.
#pragma once

#include <QPointF>
#include <QSizeF>

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace velmora::test {

/// QPointF and QSizeF compare with a relative tolerance; these compare each
/// coordinate as a double, bit for bit in value (0 equals −0).
inline ::testing::AssertionResult exactlyEqual(const QPointF& actual, const QPointF& expected) {
  if (actual.x() == expected.x() && actual.y() == expected.y())
    return ::testing::AssertionSuccess();
  std::ostringstream text;
  text << std::setprecision(17) << "(" << actual.x() << ", " << actual.y() << ") is not ("
       << expected.x() << ", " << expected.y() << ")";
  return ::testing::AssertionFailure() << text.str();
}

inline ::testing::AssertionResult exactlyEqual(const QSizeF& actual, const QSizeF& expected) {
  if (actual.width() == expected.width() && actual.height() == expected.height())
    return ::testing::AssertionSuccess();
  std::ostringstream text;
  text << std::setprecision(17) << actual.width() << " × " << actual.height() << " is not "
       << expected.width() << " × " << expected.height();
  return ::testing::AssertionFailure() << text.str();
}

} // namespace velmora::test
