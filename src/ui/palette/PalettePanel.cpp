/*
 * Sets up the palette's frameless tool window, which closing does not delete, and calls
 * onResignKey, if set, after Qt has handled each window deactivation.
 */
#include "ui/palette/PalettePanel.h"

#include <QEvent>

namespace velmora {

PalettePanel::PalettePanel(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("commandPalette"));
  setAttribute(Qt::WA_DeleteOnClose, false);
}

PalettePanel::~PalettePanel() = default;

bool PalettePanel::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::WindowDeactivate && onResignKey)
    onResignKey();
  return handled;
}

} // namespace velmora
