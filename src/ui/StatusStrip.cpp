#include "ui/StatusStrip.h"

#include "model/CanvasDocument.h"
#include "platform/Localization.h"
#include "session/EditorSession.h"
#include "session/ViewportController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

#include <cmath>

namespace velmora {

StatusStrip::StatusStrip(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), zoom_(new QLabel(this)), size_(new QLabel(this)) {
  setObjectName(QStringLiteral("statusStrip"));
  setFixedHeight(stripHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(18, 0, 18, 0);
  layout->setSpacing(16);
  // 11 points of the system font.
  QFont font = this->font();
  font.setPixelSize(11);
  for (QLabel* label : {zoom_, size_}) {
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
  }
  zoom_->setObjectName(QStringLiteral("zoomStatus"));
  zoom_->setFixedWidth(62);
  size_->setObjectName(QStringLiteral("canvasDimensions"));
  layout->addStretch(1);
  connect(&session_, &EditorSession::documentChanged, this, &StatusStrip::reload);
  connect(&session_.viewport(), &ViewportController::viewportChanged, this, &StatusStrip::reload);
  reload();
}

QString StatusStrip::zoomText(double zoom) {
  const double percent = std::round(zoom * 1000) / 10;
  const QLocale locale;
  const bool whole = percent == std::trunc(percent);
  return locale.toString(percent, 'f', whole ? 0 : 1) + locale.percent();
}

QString StatusStrip::sizeText(int width, int height) {
  return localized("%1 × %2 px").arg(width).arg(height);
}

QString StatusStrip::zoomLabelText() const {
  return zoom_->text();
}

QString StatusStrip::sizeLabelText() const {
  return size_->text();
}

void StatusStrip::reload() {
  const std::optional<CanvasDocument>& document = session_.document();
  zoom_->setVisible(document.has_value());
  size_->setVisible(document.has_value());
  if (!document)
    return;
  zoom_->setText(zoomText(session_.viewport().viewport().zoom));
  size_->setText(sizeText(document->width, document->height));
}

} // namespace velmora
