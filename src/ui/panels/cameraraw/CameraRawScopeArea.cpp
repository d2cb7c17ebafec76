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

constexpr int grid = 64;
const QColor switchOff(255, 255, 255, 140);
const QColor shadowBlue(10, 132, 255);
const QColor highlightRed(255, 69, 58);

/// Each byte of `x` times `a` / 255, rounded.
QRgb byteMultiplied(QRgb x, uint a) {
  uint t = (x & 0xff00ff) * a;
  t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
  t &= 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = x + ((x >> 8) & 0xff00ff) + 0x800080;
  x &= 0xff00ff00;
  return x | t;
}

/// `ink` at opacity `alpha` over the premultiplied `destination`.
QRgb over(QRgb ink, int alpha, QRgb destination) {
  const QRgb source = qPremultiply(qRgba(qRed(ink), qGreen(ink), qBlue(ink), alpha));
  return source + byteMultiplied(destination, uint(255 - alpha));
}

/// The drawing surface: it paints what its area holds.
class ScopeSurface : public QWidget {
public:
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
  showMode(CameraRawScopeMode::histogram);
}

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
  static const std::optional<CameraRawScope> none;
  const std::optional<CameraRawScope>& scope = edit ? edit->cameraRawScope : none;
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

QString CameraRawScopeArea::readoutText(const std::optional<std::array<int, 3>>& readout) {
  if (!readout)
    return QStringLiteral("R \u2014   G \u2014   B \u2014");
  return QStringLiteral("R %1   G %2   B %3")
      .arg((*readout)[0])
      .arg((*readout)[1])
      .arg((*readout)[2]);
}

double CameraRawScopeArea::histogramCeiling(const CameraRawScope& scope) {
  double ceiling = 0;
  for (const std::vector<double>* bins : {&scope.red, &scope.green, &scope.blue})
    ceiling = std::max(ceiling, histogramDisplayCeiling(*bins));
  return std::isfinite(ceiling) ? ceiling : 0;
}

std::optional<std::array<QPainterPath, 3>>
CameraRawScopeArea::histogramPaths(const CameraRawScope& scope, QSizeF size) {
  const std::array<const std::vector<double>*, 3> channels = {&scope.red, &scope.green,
                                                              &scope.blue};
  const double ceiling = histogramCeiling(scope);
  if (!(ceiling > 0))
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
      share = std::isnan(share) || share < 0 ? 0 : std::min(share, 1.0);
      path.lineTo(w * double(i) / n, h - h * share);
    }
    path.lineTo(w, h);
    path.closeSubpath();
  }
  return paths;
}

QImage CameraRawScopeArea::histogramImage(const CameraRawScope& scope, QSize pixels) {
  const double ceiling = histogramCeiling(scope);
  const int w = pixels.width();
  const int h = pixels.height();
  if (!(ceiling > 0) || w <= 0 || h <= 0 || w > 8192 || h > 8192)
    return {};
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull())
    return {};
  image.fill(Qt::transparent);
  const std::array<const std::vector<double>*, 3> channels = {&scope.red, &scope.green,
                                                              &scope.blue};
  const std::array<QRgb, 3> inks = {qRgb(255, 69, 58), qRgb(48, 209, 88), qRgb(10, 132, 255)};
  std::vector<double> shares;
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (std::size_t c = 0; c < 3; ++c) {
    const std::vector<double>& bins = *channels[c];
    const std::size_t n = bins.size();
    if (n == 0)
      continue;
    shares.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double share = bins[i] / ceiling;
      shares[i] = std::isnan(share) || share < 0 ? 0 : std::min(share, 1.0);
    }
    const QRgb source = qPremultiply(qRgba(qRed(inks[c]), qGreen(inks[c]), qBlue(inks[c]), 140));
    for (int px = 0; px < w; ++px) {
      // The outline at this column's centre: bin i sits at i / n of the
      // width, and after the last bin the outline drops to the bottom-right.
      const double at = (px + 0.5) / w * double(n);
      const std::size_t i = std::min(std::size_t(at), n - 1);
      const double t = at - double(i);
      const double next = i + 1 < n ? shares[i + 1] : 0;
      const double share = shares[i] * (1 - t) + next * t;
      const double top = h - share * h;
      const int full = std::clamp(int(std::ceil(top)), 0, h);
      // 0.55 opacity, less on the row the outline crosses.
      const int crossed = full - 1;
      if (crossed >= 0) {
        const int alpha = int(std::lround(140 * (full - top)));
        if (alpha > 0) {
          QRgb& d = reinterpret_cast<QRgb*>(bits + stride * crossed)[px];
          d = over(inks[c], alpha, d);
        }
      }
      for (int y = full; y < h; ++y) {
        QRgb& d = reinterpret_cast<QRgb*>(bits + stride * y)[px];
        d = source + byteMultiplied(d, 255 - 140);
      }
    }
  }
  return image;
}

QRectF CameraRawScopeArea::vectorscopeSquare(QSizeF size) {
  const double side = std::min(size.width(), size.height());
  return {(size.width() - side) / 2, (size.height() - side) / 2, side, side};
}

std::vector<CameraRawScopeArea::Cell>
CameraRawScopeArea::vectorscopeCells(const CameraRawScope& scope, QSizeF size, double scale) {
  std::vector<Cell> cells;
  const std::vector<double>& bins = scope.vectorscope;
  double largest = 0;
  for (double v : bins)
    if (v > largest)
      largest = v;
  if (!(largest > 0) || !std::isfinite(largest))
    return cells;
  if (!(scale > 0) || !std::isfinite(scale))
    scale = 1;
  const QRectF square = vectorscopeSquare(size);
  const double cell = square.width() / grid;
  // Cell edges on whole pixels, shared by neighbours: no seam, no overlap.
  const auto snapped = [scale](double at) { return std::round(at * scale) / scale; };
  const std::size_t count = std::min<std::size_t>(bins.size(), grid * grid);
  for (std::size_t i = 0; i < count; ++i) {
    const double v = bins[i];
    if (!(v > 0))
      continue;
    const double column = double(i % grid);
    const double row = double(i / grid);
    const QPointF topLeft(snapped(square.left() + column * cell),
                          snapped(square.bottom() - (row + 1) * cell));
    const QPointF bottomRight(snapped(square.left() + (column + 1) * cell),
                              snapped(square.bottom() - row * cell));
    cells.push_back({QRectF(topLeft, bottomRight), std::min(v / largest, 1.0) * 0.85 + 0.15});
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
  // Drawn at the pixels the painter covers, so it stays sharp.
  double scale = std::sqrt(std::abs(painter.deviceTransform().determinant()));
  if (!(scale > 0) || !std::isfinite(scale))
    scale = 1;
  if (mode == CameraRawScopeMode::histogram) {
    const QSize pixels(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)));
    const QImage histogram = histogramImage(*scope, pixels);
    if (!histogram.isNull())
      painter.drawImage(QRectF(QPointF(0, 0), size), histogram);
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const Cell& cell : vectorscopeCells(*scope, size, scale)) {
    QColor white(255, 255, 255);
    white.setAlphaF(float(cell.opacity));
    painter.fillRect(cell.rect, white);
  }
}

} // namespace velmora
