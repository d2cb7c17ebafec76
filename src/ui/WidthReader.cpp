/*
 * Reports a widget's width through a callback whenever a resize leaves it different from the last
 * width reported.
 */
#include "ui/WidthReader.h"

#include <QEvent>
#include <QWidget>

namespace velmora {

// Being a child of the widget, the reader is deleted with it.
WidthReader::WidthReader(QWidget& watched, std::function<void(double)> report)
    : QObject(&watched), report_(std::move(report)) {
  watched.installEventFilter(this);
}

bool WidthReader::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    const int width = static_cast<QWidget*>(watched)->width();
    if (width != reported_) {
      reported_ = width;
      report_(width);
    }
  }
  return QObject::eventFilter(watched, event);
}

} // namespace velmora
