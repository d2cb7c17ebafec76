/*
 * Builds a fixed-height row in which the title and the added items stand ahead of one trailing
 * stretch, with a stored index marking where the next item goes.
 */
#include "ui/options/OptionRow.h"

#include "ui/options/OptionBarFonts.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velmora {

OptionRow::OptionRow(const QString& title, QWidget* parent)
    : QWidget(parent), items_(new QHBoxLayout(this)) {
  setFont(optionBarFont());
  setFixedHeight(rowHeight);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  items_->setContentsMargins(18, 0, 18, 0);
  items_->setSpacing(16);
  auto* label = new QLabel(title, this);
  label->setObjectName(QStringLiteral("optionRowTitle"));
  label->setFont(optionTitleFont());
  items_->addWidget(label);
  items_->addStretch(1);
  // With the title at 0 and the stretch at 1 this gives 1, so the first added item lands between
  // them and moves the stretch to 2.
  end_ = items_->count() - 1;
}

void OptionRow::addItem(QWidget* item) {
  items_->insertWidget(end_++, item);
}

QString OptionRow::title() const {
  return findChild<QLabel*>(QStringLiteral("optionRowTitle"))->text();
}

} // namespace velmora
