#include "ui/CanvasArea.h"

#include "canvas/CanvasView.h"
#include "session/EditorSession.h"
#include "ui/NewCanvasSheet.h"

#include <QGridLayout>

namespace velmora {

CanvasArea::CanvasArea(EditorSession& session, std::function<void()> open, QWidget* parent)
    : QWidget(parent), session_(session), canvas_(new CanvasView(session, this)),
      sheet_(new NewCanvasSheet(session, std::move(open), this)) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(canvas_, 0, 0);
  layout->addWidget(sheet_, 0, 0, Qt::AlignCenter);
  connect(&session_, &EditorSession::documentChanged, this, &CanvasArea::reload);
  reload();
}

void CanvasArea::reload() {
  sheet_->setVisible(!session_.document());
  if (sheet_->isVisible())
    sheet_->raise();
}

} // namespace velmora
