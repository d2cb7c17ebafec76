/*
 * Edits one channel of a curves value that lives behind the binding. A pointer press or move on
 * the graph goes through drag to dragStep, which changes a copy of the curve; writeCurve puts that
 * copy into a freshly read value, hands it to `set` and refreshes the widgets from `get`. Of the
 * edit itself the widget keeps just the selected and dragged indices, which refer to the current
 * channel's curve. A release ends the drag but keeps the selection.
 */
#include "ui/panels/filter/CurvesControls.h"

#include "platform/Localization.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Titles in the order of the channel numbers: the picker's index is cast straight to LevelsChannel
// and back, so the two orders must agree.
constexpr const char* channelTitles[] = {VELMORA_TR_NOOP("RGB"), VELMORA_TR_NOOP("Red"),
                                         VELMORA_TR_NOOP("Green"), VELMORA_TR_NOOP("Blue")};

// Brings a coordinate into 0 to 255. NaN is caught first, since clamp would hand it back
// unchanged; 0 / 0 in a graph without size gives one.
double unitOf(double value) {
  return std::isnan(value) ? 0 : std::clamp(value, 0.0, 255.0);
}

} // namespace

/// The drawing and the pointer of the graph.
class CurvesControls::Graph : public QWidget {
public:
  explicit Graph(CurvesControls& controls) : QWidget(&controls), controls_(controls) {
    setFixedHeight(260);
    setObjectName(QStringLiteral("curvesGraph"));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    painter.fillRect(rect(), QColor(0, 0, 0, 89));
    painter.setPen(QPen(QColor(255, 255, 255, 31), 1));
    for (int i = 0; i <= 4; ++i) {
      painter.drawLine(QPointF(w * i / 4, 0), QPointF(w * i / 4, h));
      painter.drawLine(QPointF(0, h * i / 4), QPointF(w, h * i / 4));
    }
    const CurvesSettings settings = controls_.binding_.get();
    const std::size_t index = std::size_t(settings.channel);
    if (index >= settings.channels.size())
      return;
    const Curve& curve = settings.channels[index];
    // Curve y grows upwards and widget y downwards, hence 1 - y / 255: at height 260, output 255
    // lies at 0 and output 0 at 260.
    const auto at = [w, h](double x, double y) { return QPointF(w * x / 255, h * (1 - y / 255)); };
    if (curve.size() >= 2) {
      QPainterPath path;
      // The line is sampled at each of the 256 inputs, so it shows what evaluate gives between the
      // points, not straight links.
      for (int i = 0; i <= 255; ++i) {
        const QPointF p = at(i, CurvesSettings::evaluate(settings.channels, index, i));
        i == 0 ? path.moveTo(p) : path.lineTo(p);
      }
      painter.setPen(QPen(Qt::white, 2));
      painter.drawPath(path);
    }
    painter.setPen(Qt::NoPen);
    for (std::size_t k = 0; k < curve.size(); ++k) {
      painter.setBrush(controls_.selected_ == k ? palette().highlight().color()
                                                : QColor(Qt::white));
      painter.drawEllipse(at(curve[k].x, curve[k].y), 4, 4);
    }
  }
  void mousePressEvent(QMouseEvent* event) override { controls_.drag(event->position()); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton)
      controls_.drag(event->position());
  }
  void mouseReleaseEvent(QMouseEvent*) override { controls_.endDrag(); }

private:
  CurvesControls& controls_;
};

CurvesControls::CurvesControls(Binding binding, QWidget* parent)
    : QWidget(parent), binding_(std::move(binding)) {
  setObjectName(QStringLiteral("curvesControls"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* channelRow = new QHBoxLayout;
  channelRow->addWidget(new QLabel(localized("Channel"), this));
  channel_ = new QComboBox(this);
  channel_->setObjectName(QStringLiteral("curvesChannel"));
  for (const char* title : channelTitles)
    channel_->addItem(localized(title));
  channelRow->addWidget(channel_);
  channelRow->addStretch(1);
  column->addLayout(channelRow);

  graph_ = new Graph(*this);
  column->addWidget(graph_);
  auto* hint = new QLabel(localized("Click to add a point. Drag to adjust."), this);
  hint->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(hint);

  auto* pointRow = new QHBoxLayout;
  readout_ = new QLabel(this);
  readout_->setObjectName(QStringLiteral("curvesReadout"));
  readout_->setFont(QFont(QStringLiteral("monospace")));
  remove_ = new QPushButton(localized("Remove point"), this);
  remove_->setObjectName(QStringLiteral("curvesRemovePoint"));
  pointRow->addWidget(readout_);
  pointRow->addStretch(1);
  pointRow->addWidget(remove_);
  column->addLayout(pointRow);
  reset_ = new QPushButton(localized("Reset curve"), this);
  reset_->setObjectName(QStringLiteral("curvesReset"));
  column->addWidget(reset_, 0, Qt::AlignLeft);

  // The activated signal fires only on the user's choice, so setCurrentIndex in refresh does not
  // come back here. Both indices belong to the old channel's curve and are dropped before the
  // switch.
  connect(channel_, &QComboBox::activated, this, [this](int index) {
    CurvesSettings settings = binding_.get();
    settings.channel = LevelsChannel(std::clamp(index, 0, 3));
    selected_.reset();
    dragging_.reset();
    binding_.set(settings);
    refresh();
  });
  connect(remove_, &QPushButton::clicked, this, [this] {
    Curve curve = currentCurve();
    if (!selected_ || *selected_ == 0 || *selected_ + 1 >= curve.size())
      return;
    curve.erase(curve.begin() + std::ptrdiff_t(*selected_));
    selected_.reset();
    writeCurve(curve);
  });
  connect(reset_, &QPushButton::clicked, this, [this] {
    selected_.reset();
    writeCurve(Curve{{0, 0}, {255, 255}});
  });
  refresh();
}

Curve CurvesControls::currentCurve() const {
  const CurvesSettings settings = binding_.get();
  const std::size_t index = std::size_t(settings.channel);
  return index < settings.channels.size() ? settings.channels[index] : Curve();
}

void CurvesControls::writeCurve(const Curve& curve) {
  CurvesSettings settings = binding_.get();
  const std::size_t index = std::size_t(settings.channel);
  // Fills a short list up to four channels; entries already present are kept and only the new ones
  // become neutral.
  if (index >= settings.channels.size())
    settings.channels.resize(4, Curve{{0, 0}, {255, 255}});
  settings.channels[index] = curve;
  binding_.set(settings);
  refresh();
}

bool CurvesControls::dragStep(Curve& curve, std::optional<std::size_t>& dragging,
                              std::optional<std::size_t>& selected, QPointF location, QSizeF size) {
  const double x = unitOf(location.x() / size.width() * 255);
  const double y = unitOf(255 - location.y() / size.height() * 255);
  bool changed = false;
  if (!dragging) {
    std::optional<std::size_t> nearest;
    double best = 0;
    for (std::size_t k = 0; k < curve.size(); ++k) {
      const double distance = std::hypot(curve[k].x - x, curve[k].y - y);
      if (!nearest || distance < best) {
        nearest = k;
        best = distance;
      }
    }
    // More than 1 unit to every point on either side leaves room for the clamp below, whose lower
    // bound must not pass its upper one, and makes the new x unique for the search after sorting.
    const bool roomy = std::all_of(curve.begin(), curve.end(),
                                   [x](const CurvePoint& p) { return std::abs(p.x - x) > 1; });
    // A grabbed point jumps to the pointer: a press at (110, 105) is about 11.2 units from a point
    // at (100, 100), so it takes that point instead of adding one.
    if (nearest && best < grabRadius) {
      dragging = nearest;
    } else if (curve.size() < maxPoints && x > 1 && x < 254 && roomy) {
      curve.push_back({x, y});
      std::stable_sort(curve.begin(), curve.end(),
                       [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
      changed = true;
      const auto found =
          std::find_if(curve.begin(), curve.end(), [x](const CurvePoint& p) { return p.x == x; });
      if (found != curve.end())
        dragging = std::size_t(found - curve.begin());
    }
  }
  if (!dragging || *dragging >= curve.size())
    return changed;
  const std::size_t k = *dragging;
  selected = k;
  CurvePoint& point = curve[k];
  point.y = y;
  // End points keep their x. A point between neighbours at 100 and 150 stays within 101 to 149, so
  // the order, and with it the dragged index, holds.
  if (k > 0 && k + 1 < curve.size())
    point.x = std::clamp(x, curve[k - 1].x + 1, curve[k + 1].x - 1);
  return true;
}

// dragStep updates both indices in place, so they carry over from the press to later moves. Either
// branch ends in refresh, as writeCurve calls it too.
void CurvesControls::drag(QPointF location) {
  Curve curve = currentCurve();
  if (dragStep(curve, dragging_, selected_, location, graph_->size()))
    writeCurve(curve);
  else
    refresh();
}

void CurvesControls::refresh() {
  const CurvesSettings settings = binding_.get();
  channel_->setCurrentIndex(int(settings.channel));
  const Curve curve = currentCurve();
  // The stored index may outlive its point if the value is changed elsewhere, so it counts only
  // while the curve reaches that far.
  const bool named = selected_ && *selected_ < curve.size();
  readout_->setVisible(named);
  // Fractions are cut, not rounded: an output of 127.9 reads 127.
  if (named)
    readout_->setText(localized("Input %1 · Output %2")
                          .arg(int(std::trunc(curve[*selected_].x)))
                          .arg(int(std::trunc(curve[*selected_].y))));
  remove_->setEnabled(named && *selected_ > 0 && *selected_ + 1 < curve.size());
  graph_->update();
}

} // namespace velmora
