/*
 * Builds the gradient map editor as a column of a painted bar, two colour wells and a check box,
 * all fed from one getter and setter pair. Settings flow out of the binding on refresh and on each
 * paint of the bar. They flow back only through the check box, since a click on a well just calls
 * the pick callback with a flag for its end. The refreshing_ flag tells a change made by refresh
 * from one made by the user. The constructor ends with a refresh, so the getter must already work
 * when the widget is built.
 */
#include "ui/panels/filter/GradientMapControls.h"

#include "platform/Localization.h"
#include "ui/panels/filter/FilterColorWell.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

/// The gradient, 20 points high, as wide as the dialog allows.
class GradientMapControls::Bar : public QWidget {
public:
  explicit Bar(GradientMapControls& controls) : QWidget(&controls), controls_(controls) {
    setObjectName(QStringLiteral("gradientMapBar"));
    setFixedHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString());
  }

protected:
  // Asks the binding for the colours on each paint instead of keeping them, so an update() is
  // enough to show new settings.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const auto [left, right] = barEnds(controls_.binding_.get());
    QLinearGradient ramp(box.topLeft(), box.topRight());
    ramp.setColorAt(0, FilterColorWell::fillOf(left));
    ramp.setColorAt(1, FilterColorWell::fillOf(right));
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    painter.fillPath(shape, ramp);
    // A pen one unit wide is centred on its path, so the 0.5 inset keeps the whole stroke inside
    // the widget: at a width of 200 the path runs from 0.5 to 199.5 and the stroke from 0 to 200.
    QPainterPath edge;
    edge.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    painter.setPen(QPen(QColor(0, 0, 0, 89), 1));
    painter.drawPath(edge);
  }

private:
  GradientMapControls& controls_;
};

GradientMapControls::GradientMapControls(Binding binding, std::function<void(bool)> pick,
                                         QWidget* parent)
    : QWidget(parent), binding_(std::move(binding)), pick_(std::move(pick)), bar_(new Bar(*this)),
      shadows_(new FilterColorWell(localized("Choose the shadows color"), this)),
      highlights_(new FilterColorWell(localized("Choose the highlights color"), this)),
      reverse_(new QCheckBox(localized("Reverse"), this)) {
  setObjectName(QStringLiteral("gradientMapControls"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(bar_);

  auto* wells = new QHBoxLayout;
  wells->setSpacing(20);
  // The highlights flag is what the pick callback receives, so it must match the well in the same
  // entry.
  const struct {
    FilterColorWell* well;
    const char* name;
    const char* objectName;
    bool highlights;
  } entries[] = {{shadows_, VELMORA_TR_NOOP("Shadows"), "shadowsWell", false},
                 {highlights_, VELMORA_TR_NOOP("Highlights"), "highlightsWell", true}};
  for (const auto& entry : entries) {
    auto* pair = new QHBoxLayout;
    pair->setSpacing(8);
    entry.well->setObjectName(QString::fromLatin1(entry.objectName));
    entry.well->setAccessibleName(localized("%1 color").arg(localized(entry.name)));
    // The flag is captured by value because the table is local to the constructor and gone by the
    // time of a click.
    connect(entry.well, &QAbstractButton::clicked, this, [this, highlights = entry.highlights] {
      if (pick_)
        pick_(highlights);
    });
    pair->addWidget(entry.well, 0, Qt::AlignVCenter);
    pair->addWidget(new QLabel(localized(entry.name), this), 0, Qt::AlignVCenter);
    wells->addLayout(pair);
  }
  wells->addStretch(1);
  column->addLayout(wells);

  reverse_->setObjectName(QStringLiteral("gradientMapReverse"));
  connect(reverse_, &QCheckBox::toggled, this, [this](bool on) {
    // setChecked in refresh emits toggled when the state changes; without this return, merely
    // showing a value would write it back.
    if (refreshing_)
      return;
    // Starts from a fresh copy so that both colours survive the write.
    GradientMapSettings changed = binding_.get();
    changed.reversed = on;
    binding_.set(changed);
  });
  column->addWidget(reverse_);
  refresh();
}

std::pair<PaletteColor, PaletteColor>
GradientMapControls::barEnds(const GradientMapSettings& settings) {
  if (settings.reversed)
    return {settings.highlights, settings.shadows};
  return {settings.shadows, settings.highlights};
}

// The flag can drop at the end because setChecked emits toggled before it returns. The bar only
// schedules its paint here and reads the binding again then.
void GradientMapControls::refresh() {
  refreshing_ = true;
  const GradientMapSettings s = binding_.get();
  shadows_->setColor(s.shadows);
  highlights_->setColor(s.highlights);
  reverse_->setChecked(s.reversed);
  bar_->update();
  refreshing_ = false;
}

} // namespace velmora
