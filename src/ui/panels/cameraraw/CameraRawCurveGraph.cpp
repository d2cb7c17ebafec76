/*
 * Draws the tone curve and turns pointer presses, drags and double-clicks into changed curve
 * values. A press picks a Drag (point, split or region) and feeds it straight to continueDrag,
 * which later mouse moves call again with the new position. Each step reads the pending curve from
 * the panel afresh, alters a copy and hands it back through storeChannelPoints, setSplit or
 * updateCurve. Between events the widget keeps just the drag, the press position and the index of
 * the selected point, so that index has to be checked against the list whenever it is used.
 */
#include "ui/panels/cameraraw/CameraRawCurveGraph.h"

#include "render/cameraraw/CameraRawToneCurve.h"
#include "session/adjustments/FilterEdit.h"
#include "ui/panels/cameraraw/CameraRawControls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

using C = CameraRawCurveSettings;

const Curve& channelList(const C& curve, CameraRawPointChannel channel) {
  switch (channel) {
  case CameraRawPointChannel::red:
    return curve.red;
  case CameraRawPointChannel::green:
    return curve.green;
  case CameraRawPointChannel::blue:
    return curve.blue;
  case CameraRawPointChannel::rgb:
    break;
  }
  return curve.rgb;
}

} // namespace

CameraRawCurveGraph::CameraRawCurveGraph(CameraRawControls& panel, QWidget* parent)
    : QWidget(parent), panel_(panel) {
  setFixedHeight(150);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool CameraRawCurveGraph::pointPage() const {
  const FilterEdit* e = panel_.edit();
  // Without an edit the graph behaves as the point page over the default list.
  return !e || e->cameraRawCurvePage == CameraRawCurvePage::point;
}

// Returns a copy, because the settings it reads from are a local that ends with the call. Without
// an edit the RGB list of the default settings is used.
Curve CameraRawCurveGraph::channelPoints() const {
  const FilterEdit* e = panel_.edit();
  const CameraRawSettings settings = panel_.settings().cameraRaw;
  return channelList(settings.curve, e ? e->cameraRawPointChannel : CameraRawPointChannel::rgb);
}

std::optional<CurvePoint> CameraRawCurveGraph::selectedPoint() const {
  const Curve points = channelPoints();
  // The list can shrink under a kept index: with point 3 of a four-point curve selected, choosing
  // the two-point Linear preset leaves nothing at 3, and the result is empty.
  if (selected_ && *selected_ >= 0 && std::size_t(*selected_) < points.size())
    return points[std::size_t(*selected_)];
  return std::nullopt;
}

// Dropping the drag while the button is still down makes the remaining moves idle, since
// mouseMoveEvent needs both pressed_ and drag_.
void CameraRawCurveGraph::clearSelection() {
  selected_.reset();
  drag_.reset();
  update();
}

// ---- Drawing ----

void CameraRawCurveGraph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  const double h = height();
  QPainterPath frame;
  frame.addRoundedRect(rect(), 4, 4);
  painter.setClipPath(frame);
  painter.fillPath(frame, QColor(0, 0, 0, int(0.35 * 255)));
  painter.setPen(QPen(QColor(255, 255, 255, int(0.25 * 255)), 1));
  painter.drawLine(QPointF(0, h), QPointF(w, 0));

  // Spreads n samples over the full width and flips y, because curve value 1 belongs at the top
  // while widget y grows downwards.
  const auto polyline = [&](const auto& values, int n) {
    QPolygonF line;
    for (int i = 0; i < n; ++i)
      line << QPointF(n > 1 ? w * i / (n - 1) : 0, (1 - double(values(i))) * h);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawPolyline(line);
  };
  const CameraRawSettings settings = panel_.settings().cameraRaw;
  if (!pointPage()) {
    const C curve = settings.curve.sanitized();
    polyline([&](int i) { return parametricCurveValue(i / 63.0, curve); }, 64);
    painter.setPen(QPen(Qt::white, 3));
    // Splits are percentages of the width: 25 on a graph 300 wide puts its tick at x = 75.
    for (double split : {curve.shadowSplit, curve.darkSplit, curve.lightSplit})
      painter.drawLine(QPointF(split / 100 * w, h - 8), QPointF(split / 100 * w, h));
    return;
  }
  const Curve points = channelPoints();
  const CurveTable table = pointCurveTable(points);
  polyline([&](int i) { return table[std::size_t(i)]; }, 256);
  painter.setPen(Qt::NoPen);
  for (std::size_t i = 0; i < points.size(); ++i) {
    painter.setBrush(selected_ && std::size_t(*selected_) == i
                         ? palette().color(QPalette::Highlight)
                         : QColor(Qt::white));
    painter.drawEllipse(QPointF(points[i].x * w, (1 - points[i].y) * h), 4, 4);
  }
}

// ---- Pointer ----

std::optional<CameraRawCurveGraph::Drag> CameraRawCurveGraph::beginRegionDrag(QPointF start) const {
  const C curve = panel_.settings().cameraRaw.curve;
  const double p = start.x() / std::max(width(), 1) * 100;
  // The bottom strip is tested first, so a press there moves a split whichever region lies above
  // it. On a tie the lower split wins, as the comparison is strict.
  if (start.y() > height() - 18) {
    const double splits[] = {curve.shadowSplit, curve.darkSplit, curve.lightSplit};
    int nearest = 0;
    for (int i = 1; i < 3; ++i)
      if (std::abs(splits[i] - p) < std::abs(splits[nearest] - p))
        nearest = i;
    return Drag{Drag::divider, nearest, nullptr, 0};
  }
  // The tests run from the darkest split upwards and rely on the splits being in ascending order;
  // a press at or beyond lightSplit keeps the highlights default.
  double C::*field = &C::highlights;
  if (p < curve.shadowSplit)
    field = &C::shadows;
  else if (p < curve.darkSplit)
    field = &C::darks;
  else if (p < curve.lightSplit)
    field = &C::lights;
  // The value at the press is kept as the drag's start, so later steps work from it and rounding
  // does not add up.
  return Drag{Drag::region, 0, field, curve.*field};
}

std::optional<CameraRawCurveGraph::Drag> CameraRawCurveGraph::beginPointDrag(QPointF start) {
  const double x = start.x() / std::max(width(), 1);
  const double y = 1 - start.y() / std::max(height(), 1);
  Curve points = channelPoints();
  if (!points.empty()) {
    std::size_t nearest = 0;
    double best = std::hypot(points[0].x - x, points[0].y - y);
    for (std::size_t i = 1; i < points.size(); ++i) {
      const double d = std::hypot(points[i].x - x, points[i].y - y);
      if (d < best) {
        best = d;
        nearest = i;
      }
    }
    // Distance is measured in the unit square, so the reach is wider than tall: at 300 by 150 it
    // is 16.5 across but 8.25 up or down.
    if (best < 0.055) {
      selected_ = int(nearest);
      return Drag{Drag::point, int(nearest), nullptr, 0};
    }
  }
  // A list of 16 points takes no more; the press then yields no drag, though an existing point can
  // still be grabbed above.
  if (points.size() > 15)
    return std::nullopt;
  if (x <= 0.01 || x >= 0.99 || std::any_of(points.begin(), points.end(), [x](const CurvePoint& p) {
        return std::abs(p.x - x) <= 0.01;
      }))
    return std::nullopt;
  points.push_back({x, std::clamp(y, 0.0, 1.0)});
  std::stable_sort(points.begin(), points.end(),
                   [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
  // The index is looked up after sorting. Exact comparison works because x was copied unchanged
  // and the check above kept it more than 0.01 from the other points.
  int index = 0;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (points[i].x == x)
      index = int(i);
  // Selected before the store, so a redraw caused by the write already finds the new point for the
  // readout.
  selected_ = index;
  panel_.storeChannelPoints(points);
  return Drag{Drag::point, index, nullptr, 0};
}

void CameraRawCurveGraph::continueDrag(QPointF location, QPointF translation) {
  if (!drag_)
    return;
  const double w = std::max(width(), 1);
  const double h = std::max(height(), 1);
  switch (drag_->kind) {
  case Drag::point: {
    Curve points = channelPoints();
    const int i = drag_->index;
    if (i < 0 || std::size_t(i) >= points.size())
      return;
    CurvePoint& p = points[std::size_t(i)];
    p.y = std::clamp(1 - location.y() / h, 0.0, 1.0);
    // The first and last points move in y alone. An interior point stays between its neighbours,
    // which keeps the list sorted and its index valid during the drag.
    if (i > 0 && std::size_t(i) + 1 < points.size())
      p.x = std::min(std::max(location.x() / w, points[std::size_t(i) - 1].x + pointGap),
                     points[std::size_t(i) + 1].x - pointGap);
    panel_.storeChannelPoints(points);
    break;
  }
  case Drag::divider:
    panel_.setSplit(drag_->index, std::clamp(location.x() / w * 100, 2.0, 98.0));
    break;
  case Drag::region: {
    // Dragging up gives a negative translation, so at height 150 a move of 15 up adds 20 to the
    // start value.
    const double v = std::clamp(drag_->start - translation.y() / h * 200, -100.0, 100.0);
    const auto field = drag_->field;
    panel_.updateCurve([field, v](C& curve) { curve.*field = std::round(v); });
    break;
  }
  }
  update();
}

void CameraRawCurveGraph::removeNearestPoint(QPointF location) {
  if (!pointPage() || width() <= 0)
    return;
  Curve points = channelPoints();
  if (points.size() <= 2)
    return;
  const double x = location.x() / width();
  // The search covers indexes 1 to size - 2, so the end points cannot be removed. It compares x
  // alone, so the height of the click does not matter.
  std::size_t nearest = 1;
  for (std::size_t i = 2; i + 1 < points.size(); ++i)
    if (std::abs(points[i].x - x) < std::abs(points[nearest].x - x))
      nearest = i;
  if (!(std::abs(points[nearest].x - x) < 0.04))
    return;
  points.erase(points.begin() + std::ptrdiff_t(nearest));
  selected_.reset();
  panel_.storeChannelPoints(points);
  update();
}

void CameraRawCurveGraph::press(QPointF at) {
  pressed_ = true;
  dragStart_ = at;
  drag_ = pointPage() ? beginPointDrag(at) : beginRegionDrag(at);
  // Applying the press at once makes a grabbed point or split jump to the pointer without waiting
  // for a move; a region just gets its starting value, rounded.
  continueDrag(at, QPointF());
}

void CameraRawCurveGraph::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  press(event->position());
}

void CameraRawCurveGraph::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_)
    return;
  if (!drag_) {
    // A press that hit nothing stays idle for the rest of its drag.
    return;
  }
  continueDrag(event->position(), event->position() - dragStart_);
}

void CameraRawCurveGraph::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  pressed_ = false;
  drag_.reset();
  update();
}

void CameraRawCurveGraph::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  // The second click reaches the drag first, then the point goes.
  press(event->position());
  // Ends the drag before the removal, since its index would otherwise point at another entry of
  // the shortened list on the next move.
  drag_.reset();
  removeNearestPoint(event->position());
}

} // namespace velmora
