/*
 * Each font is built from the application font on the first call and then shared, so QApplication
 * must be set up before that.
 */
#include "ui/options/OptionBarFonts.h"

#include <QApplication>

namespace velmora {

const QFont& optionTitleFont() {
  static const QFont font = [] {
    QFont made = QApplication::font();
    made.setPixelSize(13);
    made.setWeight(QFont::DemiBold);
    return made;
  }();
  return font;
}

const QFont& optionBarFont() {
  static const QFont font = [] {
    QFont made = QApplication::font();
    made.setPixelSize(12);
    return made;
  }();
  return font;
}

} // namespace velmora
