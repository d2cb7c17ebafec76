/*
 * Chooses a rail button's icon from its tool and the tool's mode, and paints the button.
 * ToolRailIcon::of gives a symbol name or one of the drawn icons, showIcon stores it and asks for
 * a repaint if something changed, and paintEvent draws what is stored. The button does not read
 * the session itself, so its owner must call showIcon after a change of tool or mode.
 */
#include "ui/tools/ToolRailButton.h"

#include "session/tools/ToolSettingsController.h"
#include "ui/chrome/BundledSymbol.h"
#include "ui/tools/DrawnToolIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

ToolRailIcon ToolRailIcon::of(NavigationTool tool, const ToolSettingsController& tools) {
  ToolRailIcon icon;
  if (tool == NavigationTool::marquee && tools.marqueeKind() == LassoKind::ellipse)
    icon.symbol = QStringLiteral("circle.dashed");
  else if (tool == NavigationTool::lasso && tools.lassoKind() == LassoKind::polygonal)
    icon.drawn = Drawn::polygonalLasso;
  else if (tool == NavigationTool::wand && tools.wandMode() == WandMode::object)
    icon.drawn = Drawn::objectSelection;
  else if (tool == NavigationTool::cloneStamp)
    icon.drawn = Drawn::cloneStamp;
  else if (tool == NavigationTool::gradient)
    icon.drawn = Drawn::gradient;
  else
    icon.symbol = tools.toolSymbolName(tool);
  icon.mirrored = tool == NavigationTool::hand;
  return icon;
}

ToolRailButton::ToolRailButton(NavigationTool tool, QWidget* parent)
    : QAbstractButton(parent), tool_(tool) {
  setObjectName(QStringLiteral("toolRail.") + rawValue(tool));
  setFixedSize(side, side);
  setCheckable(true);
  // A click leaves the keyboard with the widget that had it, so tool keys keep arriving there.
  setFocusPolicy(Qt::NoFocus);
  setToolTip(title(tool));
  setAccessibleName(title(tool));
}

void ToolRailButton::showIcon(const ToolRailIcon& icon, bool current) {
  // The stack calls this for all its buttons at each change, and this test spares the unchanged
  // ones a repaint.
  if (icon == icon_ && current == isChecked())
    return;
  icon_ = icon;
  setChecked(current);
  update();
}

bool ToolRailButton::hitButton(const QPoint& position) const {
  // The whole square, its transparent corners too.
  return rect().contains(position);
}

void ToolRailButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isChecked()) {
    const QRectF square(0, 0, side, side);
    QPainterPath shape;
    shape.addRoundedRect(square, 7, 7);
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.12f));
    // The border stays inside the shape.
    QPainterPath edge;
    // The 1-point pen is centred on its path, so an inset of 0.5 puts the stroke's outer edge on
    // the square's edge. The radius shrinks by the same 0.5, from 7 to 6.5, which keeps the curves
    // parallel.
    edge.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 6.5, 6.5);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14f), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edge);
  }
  // Only the enabled state picks the colour group, so the ink stays the same when the window
  // becomes inactive.
  const QColor ink =
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
  // Centred in the 36-point square: 9 + 18 + 9 = 36.
  const QRectF drawnFrame(9, 9, 18, 18);
  switch (icon_.drawn) {
  case ToolRailIcon::Drawn::polygonalLasso:
    paintPolygonalLassoToolIcon(painter, drawnFrame, ink);
    return;
  case ToolRailIcon::Drawn::objectSelection:
    paintObjectSelectionToolIcon(painter, drawnFrame, ink);
    return;
  case ToolRailIcon::Drawn::cloneStamp:
    paintCloneStampToolIcon(painter, drawnFrame, ink);
    return;
  case ToolRailIcon::Drawn::gradient:
    paintGradientToolIcon(painter, drawnFrame, ink);
    return;
  case ToolRailIcon::Drawn::none:
    break;
  }
  // A symbol about as large as a 17-point glyph: a 20-point square.
  paintBundledSymbol(painter, icon_.symbol, QRectF(8, 8, 20, 20), ink, icon_.mirrored);
}

} // namespace velmora
