/*
 * Draws the scope and mirrors the edit around it. Data comes in through refresh, which copies the
 * edit's scope and repaints the surface only if something differs; the surface's paint event then
 * hands the stored scope and mode to paintScope, which builds histogram paths or vectorscope
 * cells. Control goes the other way: clicks and menu choices only call the panel, and their effect
 * shows once refresh reads the edit again. The drawing helpers are static and depend on their
 * arguments alone, with the stored bins left unscaled until they are painted.
 */
#include "ui/panels/cameraraw/CameraRawScopeArea.h"

#include "model/adjustments/LevelsHistogram.h"
#include "platform/Localization.h"
#include "session/adjustments/FilterEdit.h"
#include "ui/panels/cameraraw/CameraRawControls.h"
#include "ui/panels/cameraraw/CameraRawSymbolButton.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Cells along one side of the vectorscope. Its bins lie in one flat list, so bin i belongs to
// column i % 64 and row i / 64.
constexpr int grid = 64;
const QColor switchOff(255, 255, 255, 140);
const QColor shadowBlue(10, 132, 255);
const QColor highlightRed(255, 69, 58);

/// The drawing surface: it paints what its area holds.
class ScopeSurface : public QWidget {
public:
  // Only keeps the reference: the area builds this surface in its initializer list, before its own
  // mode and scope members exist. They are first read when painting.
  explicit ScopeSurface(CameraRawScopeArea& area) : QWidget(&area), area_(area) {
    setObjectName(QStringLiteral("scope"));
    setFixedHeight(CameraRawScopeArea::scopeHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    CameraRawScopeArea::paintScope(painter, area_.scope(), area_.mode(), size());
  }

private:
  CameraRawScopeArea& area_;
};

} // namespace

// The surface has to be created before the two switches, which are its children; the header's
// member order guarantees that.
CameraRawScopeArea::CameraRawScopeArea(CameraRawControls& panel, QWidget* parent)
    : QWidget(parent), panel_(panel), surface_(new ScopeSurface(*this)),
      shadows_(new CameraRawSymbolButton(QStringLiteral("triangle.fill"), switchOff, 10, surface_)),
      highlights_(
          new CameraRawSymbolButton(QStringLiteral("triangle.fill"), switchOff, 10, surface_)),
      readout_(new QLabel(readoutText(std::nullopt), this)),
      histogramItem_(new QAction(localized("Histogram"), this)),
      vectorscopeItem_(new QAction(localized("Vectorscope"), this)) {
  setObjectName(QStringLiteral("scopeArea"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(surface_);

  // This layout sits on the surface itself, so the switches lie over the drawn scope, and the
  // stretch between them pushes them to opposite edges.
  auto* switches = new QHBoxLayout(surface_);
  switches->setContentsMargins(4, 4, 4, 4);
  shadows_->setObjectName(QStringLiteral("shadowClipping"));
  shadows_->setToolTip(localized("Show clipped shadows in blue on the preview."));
  shadows_->setAccessibleName(localized("Shadow Clipping Indicator"));
  highlights_->setObjectName(QStringLiteral("highlightClipping"));
  highlights_->setToolTip(localized("Show clipped highlights in red on the preview."));
  highlights_->setAccessibleName(localized("Highlight Clipping Indicator"));
  switches->addWidget(shadows_, 0, Qt::AlignVCenter);
  switches->addStretch(1);
  switches->addWidget(highlights_, 0, Qt::AlignVCenter);
  connect(shadows_, &QAbstractButton::clicked, this,
          [this] { panel_.toggleClippingWarning(CameraRawClipping::shadows); });
  connect(highlights_, &QAbstractButton::clicked, this,
          [this] { panel_.toggleClippingWarning(CameraRawClipping::highlights); });

  histogramItem_->setCheckable(true);
  vectorscopeItem_->setCheckable(true);
  // QAction emits triggered for a user's choice but not for setChecked, so showMode can set the
  // check marks without calling back into the panel.
  connect(histogramItem_, &QAction::triggered, this,
          [this] { panel_.setScopeMode(CameraRawScopeMode::histogram); });
  connect(vectorscopeItem_, &QAction::triggered, this,
          [this] { panel_.setScopeMode(CameraRawScopeMode::vectorscope); });
  surface_->addAction(histogramItem_);
  surface_->addAction(vectorscopeItem_);
  surface_->setContextMenuPolicy(Qt::ActionsContextMenu);

  readout_->setObjectName(QStringLiteral("readout"));
  readout_->setToolTip(localized("Red, green, and blue of the pixel under the pointer."));
  QFont caption = readout_->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  caption.setStyleHint(QFont::Monospace);
  readout_->setFont(caption);
  readout_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(readout_);
  // Called directly because refresh calls showMode only on a change of mode, and the mode already
  // starts as histogram. Without it the name, tooltip and check marks would stay unset until the
  // first switch.
  showMode(CameraRawScopeMode::histogram);
}

// Stores the mode first, since the repaint requested at the end reads it back through the area.
void CameraRawScopeArea::showMode(CameraRawScopeMode mode) {
  mode_ = mode;
  const bool histogram = mode == CameraRawScopeMode::histogram;
  surface_->setAccessibleName(histogram ? localized("RGB histogram") : localized("Vectorscope"));
  surface_->setToolTip(
      histogram ? localized("Tones from black on the left to white on the right: blacks, shadows, "
                            "midtones, highlights, whites. Right-click to show the vectorscope.")
                : localized("Hue around the wheel, saturation outward from the center. "
                            "Right-click to show the histogram."));
  histogramItem_->setChecked(histogram);
  vectorscopeItem_->setChecked(!histogram);
  surface_->update();
}

void CameraRawScopeArea::refresh(const FilterEdit* edit) {
  const CameraRawScopeMode mode = edit ? edit->cameraRawScopeMode : CameraRawScopeMode::histogram;
  if (mode != mode_)
    showMode(mode);
  // Lives for the whole program so that the reference below has an empty scope to bind to when
  // there is no edit.
  static const std::optional<CameraRawScope> none;
  const std::optional<CameraRawScope>& scope = edit ? edit->cameraRawScope : none;
  // Compares the contents, so a refresh that brings the same scope causes no repaint here.
  if (scope != scope_) {
    scope_ = scope;
    surface_->update();
  }
  shadows_->setInk(edit && edit->showsShadowClipping ? shadowBlue : switchOff);
  highlights_->setInk(edit && edit->showsHighlightClipping ? highlightRed : switchOff);
  const QString text = readoutText(edit ? edit->cameraRawReadout : std::nullopt);
  if (readout_->text() != text)
    readout_->setText(text);
}

// For example, {12, 200, 7} gives "R 12   G 200   B 7". Each arg call fills the lowest-numbered
// placeholder left, so the order of the calls matters.
QString CameraRawScopeArea::readoutText(const std::optional<std::array<int, 3>>& readout) {
  if (!readout)
    return QStringLiteral("R \u2014   G \u2014   B \u2014");
  return QStringLiteral("R %1   G %2   B %3")
      .arg((*readout)[0])
      .arg((*readout)[1])
      .arg((*readout)[2]);
}

// Divides the three channels by one shared ceiling, so their heights can be compared with each
// other. Each path runs from the bottom left over the bins to the bottom right and closes along
// the base.
std::optional<std::array<QPainterPath, 3>>
CameraRawScopeArea::histogramPaths(const CameraRawScope& scope, QSizeF size) {
  const std::array<const std::vector<double>*, 3> channels = {&scope.red, &scope.green,
                                                              &scope.blue};
  double ceiling = 0;
  for (const std::vector<double>* bins : channels)
    ceiling = std::max(ceiling, histogramDisplayCeiling(*bins));
  // The ceiling is a divisor below: zero would give no usable share, and infinity would flatten
  // every finite bin to 0.
  if (!(ceiling > 0) || !std::isfinite(ceiling))
    return std::nullopt;
  const double w = size.width();
  const double h = size.height();
  std::array<QPainterPath, 3> paths;
  for (std::size_t c = 0; c < 3; ++c) {
    const std::vector<double>& bins = *channels[c];
    const double n = double(bins.size());
    QPainterPath& path = paths[c];
    path.setFillRule(Qt::WindingFill);
    path.moveTo(0, h);
    for (std::size_t i = 0; i < bins.size(); ++i) {
      double share = bins[i] / ceiling;
      // With a ceiling of 200 and a height of 110, a bin of 50 gives 0.25 and y = 82.5, while a
      // bin of 300 is held at 1 and y = 0. NaN is tested first because std::min would let it
      // through into the path.
      share = std::isnan(share) || share < 0 ? 0 : std::min(share, 1.0);
      // Each point stands at the left end of its bin: with 256 bins the last one is at 255/256 of
      // the width, and the line then drops to the bottom right corner. An empty channel skips the
      // loop, so n = 0 never divides.
      path.lineTo(w * double(i) / n, h - h * share);
    }
    path.lineTo(w, h);
    path.closeSubpath();
  }
  return paths;
}

// A 260 × 110 surface gives a square of side 110 at x = 75, y = 0.
QRectF CameraRawScopeArea::vectorscopeSquare(QSizeF size) {
  const double side = std::min(size.width(), size.height());
  return {(size.width() - side) / 2, (size.height() - side) / 2, side, side};
}

std::vector<CameraRawScopeArea::Cell>
CameraRawScopeArea::vectorscopeCells(const CameraRawScope& scope, QSizeF size) {
  std::vector<Cell> cells;
  const std::vector<double>& bins = scope.vectorscope;
  double largest = 0;
  for (double v : bins)
    if (v > largest)
      largest = v;
  if (!(largest > 0) || !std::isfinite(largest))
    return cells;
  const QRectF square = vectorscopeSquare(size);
  const double cell = square.width() / grid;
  // Bins beyond 4096 are ignored; a shorter list just leaves the later cells undrawn.
  const std::size_t count = std::min<std::size_t>(bins.size(), grid * grid);
  for (std::size_t i = 0; i < count; ++i) {
    const double v = bins[i];
    // Written as a negation so that NaN is skipped along with zero and negative bins.
    if (!(v > 0))
      continue;
    const double column = double(i % grid);
    const double row = double(i / grid);
    // y grows downwards, so rows are counted up from the bottom edge. In a square of side 110 a
    // cell is 1.71875 wide; bin 130 is column 2, row 2, and its top lies 5.15625 above the bottom.
    const QRectF rect(square.left() + column * cell, square.bottom() - (row + 1) * cell, cell + 0.2,
                      cell + 0.2);
    // A bin at half the largest gets 0.5 × 0.85 + 0.15 = 0.575. The 0.15 floor keeps faint cells
    // visible.
    cells.push_back({rect, std::min(v / largest, 1.0) * 0.85 + 0.15});
  }
  return cells;
}

void CameraRawScopeArea::paintScope(QPainter& painter, const std::optional<CameraRawScope>& scope,
                                    CameraRawScopeMode mode, QSizeF size) {
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath ground;
  ground.addRoundedRect(QRectF(QPointF(0, 0), size), 4, 4);
  painter.fillPath(ground, QColor(0, 0, 0, 89));
  if (!scope)
    return;
  // Set once the ground is filled, so that the scope drawn next stays inside the rounded corners.
  painter.setClipPath(ground);
  if (mode == CameraRawScopeMode::histogram) {
    const std::optional<std::array<QPainterPath, 3>> paths = histogramPaths(*scope, size);
    if (!paths)
      return;
    const std::array<QColor, 3> inks = {QColor(255, 69, 58, 140), QColor(48, 209, 88, 140),
                                        QColor(10, 132, 255, 140)};
    // The inks are translucent, so where channels overlap the earlier ones show through the later.
    for (std::size_t c = 0; c < 3; ++c)
      painter.fillPath((*paths)[c], inks[c]);
    return;
  }
  // Cell edges fall between pixels; antialiasing would blend them and soften the grid.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const Cell& cell : vectorscopeCells(*scope, size)) {
    QColor white(255, 255, 255);
    white.setAlphaF(float(cell.opacity));
    painter.fillRect(cell.rect, white);
  }
}

} // namespace velmora
