/*
 * Wraps a number field and a new label for its unit in one row widget.
 */
#include "ui/dialogs/UnitLabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velmora {

QWidget* withUnitLabel(QWidget* field, const QString& unit, QWidget* parent) {
  auto* row = new QWidget(parent);
  // Set the field's name before the call: "width" names the row "widthRow", and a later change
  // does not reach it.
  row->setObjectName(field->objectName() + QStringLiteral("Row"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  field->setParent(row);
  auto* label = new QLabel(unit, row);
  label->setObjectName(QStringLiteral("unit"));
  layout->addWidget(field, 0, Qt::AlignVCenter);
  layout->addWidget(label, 0, Qt::AlignVCenter);
  row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return row;
}

} // namespace velmora
