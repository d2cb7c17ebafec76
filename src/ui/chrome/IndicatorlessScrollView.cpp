/*
 * Lays out one content widget by hand in a scroll area: the width comes from the viewport and the
 * height from the content, and both are applied again when the view is resized or the content
 * posts a layout request.
 */
#include "ui/chrome/IndicatorlessScrollView.h"

#include <QEvent>

namespace velmora {

IndicatorlessScrollView::IndicatorlessScrollView(QWidget* content, QWidget* parent)
    : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content is sized here, not by the scroll area.
  setWidgetResizable(false);
  setWidget(content);
  viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  // A content that grows or shrinks asks for a new layout.
  content->installEventFilter(this);
  resizeHost();
}

void IndicatorlessScrollView::resizeHost() {
  QWidget* content = widget();
  // Without a content widget there is nothing to measure, and bounces_ keeps its last value.
  if (!content)
    return;
  const int width = viewport()->width();
  const int height =
      content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  if (content->size() != QSize(width, height))
    content->resize(width, height);
  // An overflow of one point does not count: in a viewport 300 high, content of 301 gives false
  // and 302 gives true.
  bounces_ = viewport()->height() + 1 < height;
}

void IndicatorlessScrollView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  resizeHost();
}

bool IndicatorlessScrollView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && event->type() == QEvent::LayoutRequest)
    resizeHost();
  return QScrollArea::eventFilter(watched, event);
}

} // namespace velmora
