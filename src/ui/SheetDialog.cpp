/*
 * Gives window-modal dialogs a common frame and the pieces to fill it. A sheet first calls
 * `addTitledColumn`, which installs the dialog's layout, then passes the returned column to the
 * helpers that append field rows, dividers and answer buttons. Wiring the buttons through
 * `useRebindableAnswers` also sets `rebindableAnswers_`, which changes how `keyPressEvent` treats
 * Escape and Return. The remaining helpers restyle single widgets or settle input still being
 * edited.
 */
#include "ui/SheetDialog.h"

#include "platform/Localization.h"
#include "ui/dialogs/RebindableShortcut.h"
#include "ui/tools/DialogColorSwatch.h"

#include <QAbstractSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

SheetDialogBase::SheetDialogBase(QWidget* parent) : QDialog(parent) {
  setWindowModality(Qt::WindowModal);
  // Closing deletes the dialog, so it must be created with `new`, and whoever keeps a pointer
  // needs one that clears itself, such as QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
}

void SheetDialogBase::showEvent(QShowEvent* event) {
  // Comes first because Qt may position the dialog itself here; the move below must have the last
  // word.
  QDialog::showEvent(event);
  const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
  if (!host || !host->isVisible())
    return;
  const QRect frame = host->geometry();
  // Centred across the window and flush with its top: a 600 wide sheet over a 1000 wide window at
  // x = 100 lands at x = 300.
  move(frame.left() + (frame.width() - width()) / 2, frame.top());
}

QVBoxLayout* SheetDialogBase::addTitledColumn(const QString& title, int width, int spacing) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  // Zero is a real spacing, so a negative value means "leave the style's own"; for the width, zero
  // or less means no fixed width.
  if (spacing >= 0)
    column->setSpacing(spacing);
  if (width > 0)
    setFixedWidth(width);
  auto* label = new QLabel(title, this);
  label->setObjectName(QStringLiteral("title"));
  QFont bold = label->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  label->setFont(bold);
  column->addWidget(label);
  return column;
}

// Fields need their object names before this call, since the labels derive theirs from them:
// "radius" gives "radiusLabel".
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

// `besideCancel` may be null. The confirm button is returned so that the sheet can go on adjusting
// it.
QPushButton* SheetDialogBase::addAnswerButtons(QVBoxLayout* column, const QString& confirm,
                                               const QString& confirmName,
                                               QPushButton* besideCancel) {
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(localized("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancel"));
  cancel->setAutoDefault(false);
  auto* confirmButton = new QPushButton(confirm, this);
  confirmButton->setObjectName(confirmName);
  confirmButton->setDefault(true);
  useRebindableAnswers(*cancel, *confirmButton);
  buttons->addWidget(cancel);
  if (besideCancel)
    buttons->addWidget(besideCancel);
  buttons->addStretch();
  buttons->addWidget(confirmButton);
  column->addLayout(buttons);
  // `reject` and `accept` are virtual, so a sheet's overrides run for these buttons too.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirmButton, &QPushButton::clicked, this, &QDialog::accept);
  return confirmButton;
}

void SheetDialogBase::useRebindableAnswers(QPushButton& cancel, QPushButton& confirm) {
  rebindableKeyboardShortcut(cancel, cancelChord());
  rebindableKeyboardShortcut(confirm, confirmChord());
  rebindableAnswers_ = true;
}

void SheetDialogBase::commitTypedNumbers() {
  // Focus may lie on a widget inside the spin box, so the search climbs through the parents and
  // stops at the dialog.
  for (QWidget* widget = focusWidget(); widget && widget != this; widget = widget->parentWidget())
    if (auto* field = qobject_cast<QAbstractSpinBox*>(widget)) {
      field->interpretText();
      return;
    }
}

void SheetDialogBase::finishColorPickers() {
  for (DialogColorSwatch* swatch : findChildren<DialogColorSwatch*>())
    swatch->finishPicker(true);
}

// Scales the widget's current font, 13 points to about 12, so a second call shrinks it again.
void SheetDialogBase::useCalloutFont(QWidget* widget) {
  QFont callout = widget->font();
  callout.setPointSizeF(callout.pointSizeF() * 0.92);
  widget->setFont(callout);
}

void SheetDialogBase::useSecondaryColor(QWidget* widget) {
  widget->setForegroundRole(QPalette::PlaceholderText);
}

void SheetDialogBase::showAsWarning(QLabel* label, bool warning) {
  QPalette palette = label->palette();
  const QColor orange(255, 149, 0);
  // Read from the parent on each call, so ending a warning restores the secondary color in use at
  // that time.
  const QColor secondary = label->parentWidget()
                               ? label->parentWidget()->palette().color(QPalette::PlaceholderText)
                               : palette.color(QPalette::PlaceholderText);
  palette.setColor(QPalette::WindowText, warning ? orange : secondary);
  // `useSecondaryColor` may have pointed the label at another role, in which case the color set
  // above would not show.
  label->setForegroundRole(QPalette::WindowText);
  label->setPalette(palette);
  label->setProperty("warning", warning);
}

void SheetDialogBase::useHeadlineFont(QWidget* widget) {
  QFont headline = widget->font();
  headline.setBold(true);
  widget->setFont(headline);
}

void SheetDialogBase::keyPressEvent(QKeyEvent* event) {
  // Sheets that never call `useRebindableAnswers`, such as one building its own buttons, keep Qt's
  // usual handling of Escape and Return.
  if (!rebindableAnswers_)
    return QDialog::keyPressEvent(event);
  // Escape and Return reach the answer buttons only through their chords.
  switch (event->key()) {
  case Qt::Key_Escape:
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // Not passed to QDialog, which would reject on Escape and click the default button on Return,
    // whatever chords are set.
    event->ignore();
    return;
  default:
    QDialog::keyPressEvent(event);
  }
}

} // namespace velmora
