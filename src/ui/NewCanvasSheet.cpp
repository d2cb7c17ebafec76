#include "ui/NewCanvasSheet.h"

#include "platform/Localization.h"
#include "session/EditorSession.h"
#include "session/ImportController.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velmora {

/// The sides a new canvas may have.
static constexpr int largestSide = 30000;

NewCanvasSheet::NewCanvasSheet(EditorSession& session, std::function<void()> open, QWidget* parent)
    : QWidget(parent), session_(session), width_(new QSpinBox(this)), height_(new QSpinBox(this)) {
  setObjectName(QStringLiteral("newCanvasSheet"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(14);
  auto* title = new QLabel(localized("New Canvas"), this);
  QFont font = title->font();
  font.setPointSizeF(font.pointSizeF() * 1.3);
  font.setBold(true);
  title->setFont(font);
  layout->addWidget(title);

  auto* form = new QFormLayout;
  for (QSpinBox* side : {width_, height_}) {
    side->setRange(1, largestSide);
    side->setSuffix(QStringLiteral(" px"));
  }
  width_->setValue(1920);
  height_->setValue(1080);
  form->addRow(localized("Width:"), width_);
  form->addRow(localized("Height:"), height_);
  layout->addLayout(form);

  auto* buttons = new QHBoxLayout;
  auto* openButton = new QPushButton(localized("Open…"), this);
  auto* create = new QPushButton(localized("Create"), this);
  create->setDefault(true);
  buttons->addWidget(openButton);
  buttons->addStretch(1);
  buttons->addWidget(create);
  layout->addLayout(buttons);

  connect(openButton, &QPushButton::clicked, this, [open = std::move(open)] {
    if (open)
      open();
  });
  connect(create, &QPushButton::clicked, this, [this] {
    session_.imports().newCanvas(width_->value(), height_->value(), true, QColor(Qt::white), 72);
  });
}

} // namespace velmora
