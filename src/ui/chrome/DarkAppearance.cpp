/*
 * Builds the dark colours and applies them to the whole application together with a Fusion-based
 * style. darkPalette fills the general colours first and then the disabled ones, and
 * applyDarkAppearance sets the style before the palette.
 */
#include "ui/chrome/DarkAppearance.h"

#include "ui/chrome/SliderClickStyle.h"

#include <QApplication>
#include <QStyleFactory>

namespace velmora {

QPalette darkPalette() {
  const auto grey = [](double white) { return QColor::fromRgbF(white, white, white); };
  const QColor accent(10, 132, 255);
  QPalette palette;
  palette.setColor(QPalette::Window, grey(0.14));
  palette.setColor(QPalette::WindowText, grey(0.9));
  palette.setColor(QPalette::Base, grey(0.11));
  palette.setColor(QPalette::AlternateBase, grey(0.17));
  palette.setColor(QPalette::Text, grey(0.9));
  palette.setColor(QPalette::Button, grey(0.22));
  palette.setColor(QPalette::ButtonText, grey(0.9));
  palette.setColor(QPalette::BrightText, Qt::white);
  palette.setColor(QPalette::Light, grey(0.32));
  palette.setColor(QPalette::Midlight, grey(0.26));
  palette.setColor(QPalette::Mid, grey(0.24));
  palette.setColor(QPalette::Dark, grey(0.08));
  palette.setColor(QPalette::Shadow, grey(0.02));
  palette.setColor(QPalette::Highlight, accent);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, accent);
  palette.setColor(QPalette::LinkVisited, accent.lighter(120));
  palette.setColor(QPalette::ToolTipBase, grey(0.2));
  palette.setColor(QPalette::ToolTipText, grey(0.9));
  palette.setColor(QPalette::PlaceholderText, grey(0.6));
  // The calls above set a role for all states at once, so the disabled greys must follow them or
  // they would be overwritten. Text, for example, is 0.9 while enabled and 0.42 when disabled.
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
    palette.setColor(QPalette::Disabled, role, grey(0.42));
  palette.setColor(QPalette::Disabled, QPalette::Highlight, grey(0.3));
  return palette;
}

void applyDarkAppearance() {
  // Sliders jump to the pressed point of their track (SliderClickStyle).
  QApplication::setStyle(new SliderClickStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
  // Set after the style, since changing the style can bring back default colours.
  QApplication::setPalette(darkPalette());
}

} // namespace velmora
