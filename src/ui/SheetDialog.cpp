#include "ui/SheetDialog.h"

#include "platform/Localization.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

SheetDialogBase::SheetDialogBase(QWidget* parent) : QDialog(parent) {
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
}

QVBoxLayout* SheetDialogBase::addTitledColumn(const QString& title) {
  auto* column = new QVBoxLayout(this);
  auto* label = new QLabel(title, this);
  QFont bold = label->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  label->setFont(bold);
  column->addWidget(label);
  return column;
}

void SheetDialogBase::addFieldRows(QVBoxLayout* column,
                                   std::initializer_list<std::pair<const char*, QWidget*>> rows) {
  auto* form = new QGridLayout;
  int row = 0;
  for (const auto& [label, field] : rows) {
    auto* title = new QLabel(localized(label), this);
    // Named after its field, so that the sheet can make it a scrub handle.
    title->setObjectName(field->objectName() + QStringLiteral("Label"));
    title->setBuddy(field);
    form->addWidget(title, row, 0);
    form->addWidget(field, row++, 1);
  }
  column->addLayout(form);
}

void SheetDialogBase::addDivider(QVBoxLayout* column) {
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  column->addWidget(line);
}

QPushButton* SheetDialogBase::addAnswerButtons(QVBoxLayout* column, const QString& confirm,
                                               const QString& confirmName,
                                               QPushButton* besideCancel) {
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(localized("Cancel"), this);
  auto* confirmButton = new QPushButton(confirm, this);
  confirmButton->setObjectName(confirmName);
  confirmButton->setDefault(true);
  buttons->addWidget(cancel);
  if (besideCancel)
    buttons->addWidget(besideCancel);
  buttons->addStretch();
  buttons->addWidget(confirmButton);
  column->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirmButton, &QPushButton::clicked, this, &QDialog::accept);
  return confirmButton;
}

} // namespace velmora
