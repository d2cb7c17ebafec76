/*
 * Shows one hue band as draggable markers between a plain hue strip and a shifted one, with the
 * edges in degrees below. Nothing here keeps a copy of the settings: painting, dragging and
 * refreshing each call read_ anew. A mouse event in the marker row reaches dragChanged, which
 * changes the band in a fresh copy, passes it to write_ and calls refresh to update the label and
 * schedule repaints. The edge being dragged is the only state kept between events, until dragEnded
 * clears it.
 */
#include "ui/panels/SpectrumEditor.h"

#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The order matters twice: nearestHandle gives a tie to the earlier edge, and readout prints the
// degrees in this sequence.
constexpr HueBandEdge edges[] = {HueBandEdge::falloffStart, HueBandEdge::rangeStart,
                                 HueBandEdge::rangeEnd, HueBandEdge::falloffEnd};

} // namespace

/// A strip of `slices` hues, plain or through the settings' shifts.
class SpectrumEditor::Strip : public QWidget {
public:
  Strip(SpectrumEditor& editor, bool shifted)
      : QWidget(&editor), editor_(editor), shifted_(shifted) {
    setFixedHeight(16);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const int n = editor_.slices_;
    if (n <= 0)
      return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 3, 3);
    painter.setClipPath(clip);
    const HueSaturationSettings settings = editor_.read_();
    const double w = width(), h = height();
    for (int i = 0; i < n; ++i) {
      // Each slice takes the hue at its left end: with 12 slices, slice 3 gets 3 / 12 * 360 = 90
      // degrees.
      double hue = double(i) / n * 360;
      if (shifted_)
        hue = settings.mappedHue(hue);
      // The extra half point overlaps the next slice, so antialiasing leaves no pale seams. The
      // clamp keeps the hue within the 0 to 1 that fromHsvF accepts.
      painter.fillRect(QRectF(i * w / n, 0, w / n + 0.5, h),
                       QColor::fromHsvF(float(std::clamp(hue / 360, 0.0, 1.0)), 1, 1));
    }
  }

private:
  SpectrumEditor& editor_;
  bool shifted_;
};

/// The four markers of the band, taking drags.
class SpectrumEditor::Markers : public QWidget {
public:
  explicit Markers(SpectrumEditor& editor) : QWidget(&editor), editor_(editor) {
    setObjectName(QStringLiteral("spectrumMarkers"));
    setFixedHeight(12);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const HueSaturationSettings settings = editor_.read_();
    const HueBand band = settings.band(settings.range);
    const double w = width(), h = height();
    const QColor ink = palette().color(QPalette::WindowText);
    // Markers are centred on their angle: in a row 360 points wide, an edge at 315 degrees gives a
    // block from 311.5 to 318.5.
    painter.fillRect(QRectF(w * band.falloffStart / 360 - 3.5, h / 2 - 2.5, 7, 5), ink);
    painter.fillRect(QRectF(w * band.rangeStart / 360 - 1, 0, 2, h), ink);
    painter.fillRect(QRectF(w * band.rangeEnd / 360 - 1, 0, 2, h), ink);
    painter.fillRect(QRectF(w * band.falloffEnd / 360 - 3.5, h / 2 - 2.5, 7, 5), ink);
  }
  // A press already counts as a drag step, so a plain click moves the nearest edge to the pointer.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton)
      editor_.dragChanged(event->position().x(), width());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton)
      editor_.dragChanged(event->position().x(), width());
  }
  void mouseReleaseEvent(QMouseEvent*) override { editor_.dragEnded(); }

private:
  SpectrumEditor& editor_;
};

SpectrumEditor::SpectrumEditor(std::function<HueSaturationSettings()> read,
                               std::function<void(const HueSaturationSettings&)> write, int slices,
                               QWidget* parent)
    : QWidget(parent), read_(std::move(read)), write_(std::move(write)),
      slices_(std::max(0, slices)), plain_(new Strip(*this, false)), markers_(new Markers(*this)),
      shifted_(new Strip(*this, true)), readout_(new QLabel(this)) {
  setObjectName(QStringLiteral("spectrumEditor"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  column->addWidget(plain_);
  column->addWidget(markers_);
  column->addWidget(shifted_);
  readout_->setObjectName(QStringLiteral("spectrumReadout"));
  readout_->setAlignment(Qt::AlignHCenter);
  readout_->setForegroundRole(QPalette::PlaceholderText);
  QFont caption = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // pointSizeF() is -1 for a font sized in pixels; the lower limit of 8 then still gives a valid
  // size.
  caption.setPointSizeF(std::max(8.0, font().pointSizeF() - 1));
  readout_->setFont(caption);
  column->addWidget(readout_);
  // Comes last because it uses the label, both strips and the marker row.
  refresh();
}

QWidget& SpectrumEditor::markerRow() const {
  return *markers_;
}

QWidget& SpectrumEditor::shiftedStrip() const {
  return *shifted_;
}

HueBandEdge SpectrumEditor::nearestHandle(const HueBand& band, double hue) {
  HueBandEdge nearest = HueBandEdge::falloffStart;
  double best = 0;
  bool found = false;
  for (const HueBandEdge edge : edges) {
    // The difference is taken along the strip: for a hue of 350, an edge at 10 is 340 away and not
    // 20. Edges that are not finite are passed over, and if none is left the result is
    // falloffStart.
    const double distance = std::fmod(std::abs(band.edge(edge) - hue), 360.0);
    if (std::isfinite(distance) && (!found || distance < best)) {
      best = distance;
      nearest = edge;
      found = true;
    }
  }
  return nearest;
}

void SpectrumEditor::dragChanged(double x, double width) {
  // Written as a negation so that a NaN width is turned away along with zero and negative ones.
  if (!(width > 0) || !std::isfinite(x))
    return;
  // Positions beyond the row stick to its ends: x = 400 in a row of 360 gives 360 degrees.
  const double hue = std::clamp(x, 0.0, width) / width * 360;
  HueSaturationSettings settings = read_();
  HueBand band = settings.band(settings.range);
  // The edge is chosen on the first event only, so dragging one marker past another does not
  // switch to the other.
  if (!dragging_)
    dragging_ = nearestHandle(band, hue);
  band.setEdge(*dragging_, hue);
  settings.bands[settings.range] = band;
  write_(settings);
  refresh();
}

QString SpectrumEditor::readout(const HueBand& band) {
  QStringList parts;
  // Angles are rounded to whole degrees for display only: 314.6 reads as 315°.
  for (const HueBandEdge edge : edges)
    parts.append(QString::number(std::lround(band.edge(edge))) + QStringLiteral("°"));
  return parts.join(QStringLiteral("   "));
}

// Only the label text is worked out here. The other three widgets are just marked for repainting
// and read the settings themselves when they paint.
void SpectrumEditor::refresh() {
  const HueSaturationSettings settings = read_();
  readout_->setText(readout(settings.band(settings.range)));
  plain_->update();
  markers_->update();
  shifted_->update();
}

} // namespace velmora
