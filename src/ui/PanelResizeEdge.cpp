/*
 * Turns a left-button drag into panel widths. A press stores the position, the first real movement
 * reads the starting width, and the release clears both for the next drag.
 */
#include "ui/PanelResizeEdge.h"

#include "platform/Localization.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace velmora {

PanelResizeEdge::PanelResizeEdge(std::function<double()> width,
                                 std::function<void(double)> setWidth, double minimum,
                                 double maximum, QWidget* parent)
    : QWidget(parent), width_(std::move(width)), setWidth_(std::move(setWidth)), minimum_(minimum),
      maximum_(maximum) {
  setFixedWidth(stripWidth);
  setCursor(Qt::SplitHCursor);
  setToolTip(localized("Drag to resize the panel"));
}

// From 300, a drag of 40.5 to the right gives 259.5, rounded to 260 and then clamped.
double PanelResizeEdge::draggedWidth(double start, double translation, double minimum,
                                     double maximum) {
  // std::round takes halves away from zero.
  const double rounded = std::round(start - translation);
  return std::min(std::max(rounded, minimum), maximum);
}

void PanelResizeEdge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(width() / 2, 0, 1, height()), palette().color(QPalette::Mid));
}

void PanelResizeEdge::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  // Global, because the edge itself moves as the panel is resized.
  pressX_ = event->globalPosition().x();
  event->accept();
}

void PanelResizeEdge::mouseMoveEvent(QMouseEvent* event) {
  if (!pressX_)
    return QWidget::mouseMoveEvent(event);
  const double translation = event->globalPosition().x() - *pressX_;
  if (!startWidth_) {
    // Less than a point isn't a drag yet, so a plain click writes no width.
    if (std::abs(translation) < 1)
      return;
    startWidth_ = width_();
  }
  // Computed from the start each time, so rounding errors don't add up.
  setWidth_(draggedWidth(*startWidth_, translation, minimum_, maximum_));
  event->accept();
}

void PanelResizeEdge::mouseReleaseEvent(QMouseEvent* event) {
  pressX_.reset();
  startWidth_.reset();
  QWidget::mouseReleaseEvent(event);
}

} // namespace velmora
