#include "ui/ToolOptionsBar.h"

#include <QPainter>

namespace velmora {

ToolOptionsBar::ToolOptionsBar(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("toolOptionsBar"));
  setFixedHeight(barHeight);
}

void ToolOptionsBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.fillRect(QRect(0, height() - 1, width(), 1), palette().color(QPalette::Mid));
}

} // namespace velmora
