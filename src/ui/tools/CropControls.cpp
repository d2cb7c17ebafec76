/*
 * Builds the crop option row and, on first use, the popup for a custom ratio. A preset and a typed
 * ratio end in the same two calls: the choice is stored in the session, then the rectangle is
 * fitted to it. The session's signals bring changes back, refilling the menu for a new choice and
 * refreshing the size text and the buttons for a new rectangle. The typed text lives in
 * customRatio_, which both the validity check and the apply step read.
 */
#include "ui/tools/CropControls.h"

#include "model/document/CanvasDocument.h"
#include "model/transform/CropRect.h"
#include "platform/Localization.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/transform/CropController.h"
#include "session/transform/TransformController.h"
#include "ui/options/OptionRow.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

/// The preset ratio groups of the menu, in order; each entry is its own
/// title and the value the session stores.
static const QList<QStringList>& ratioGroups() {
  // Holds the untranslated strings, because they are compared with the session's choice and stored
  // there; fillMenu translates them only for display.
  static const QList<QStringList> groups{
      {QString::fromUtf8(VELMORA_TR_NOOP("Free")), QString::fromUtf8(VELMORA_TR_NOOP("Canvas"))},
      {QString::fromUtf8(VELMORA_TR_NOOP("1:1"))},
      {QString::fromUtf8(VELMORA_TR_NOOP("4:3")), QString::fromUtf8(VELMORA_TR_NOOP("16:9")),
       QString::fromUtf8(VELMORA_TR_NOOP("2.39:1"))},
      {QString::fromUtf8(VELMORA_TR_NOOP("3:4")), QString::fromUtf8(VELMORA_TR_NOOP("9:16"))},
  };
  return groups;
}

static bool isPreset(const QString& value) {
  for (const QStringList& group : ratioGroups())
    if (group.contains(value))
      return true;
  return false;
}

static const QString customValue = QStringLiteral("Custom");

// "2,39 : 1" becomes "2.39:1", which equals a preset, so fillMenu selects that preset and adds no
// custom entry. "4::5" becomes "4:5".
QString CropControls::normalizedRatio(const QString& text) {
  QStringList pieces;
  for (QString piece : text.split(u':', Qt::SkipEmptyParts)) {
    piece = piece.trimmed().replace(u',', u'.');
    pieces.append(piece);
  }
  return pieces.join(u':');
}

CropControls::CropControls(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("cropControls"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* row = new OptionRow(localized("Crop"), this);
  column->addWidget(row);

  ratio_ = new QComboBox(row);
  ratio_->setObjectName(QStringLiteral("cropRatio"));
  ratio_->setAccessibleName(localized("Ratio"));
  ratio_->setFixedWidth(170);
  row->addItem(ratio_);
  size_ = new QLabel(row);
  size_->setObjectName(QStringLiteral("cropSize"));
  // Digits of one width, at the row's size.
  QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const QFont shown = size_->font();
  // A QFont is sized in pixels or in points, and the getter for the unit not in use returns -1, so
  // the size is copied in whichever unit the label has.
  if (shown.pixelSize() > 0)
    digits.setPixelSize(shown.pixelSize());
  else if (shown.pointSizeF() > 0)
    digits.setPointSizeF(shown.pointSizeF());
  size_->setFont(digits);
  row->addItem(size_);
  auto* space = new QWidget(row);
  space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addItem(space);
  cancel_ = new QPushButton(localized("Cancel"), row);
  cancel_->setObjectName(QStringLiteral("cropCancel"));
  row->addItem(cancel_);
  apply_ = new QPushButton(localized("Apply Crop"), row);
  apply_->setObjectName(QStringLiteral("cropApply"));
  row->addItem(apply_);

  // `activated` reports the user's choices only, so setCurrentIndex calls in this class do not
  // lead back into chooseRatio.
  connect(ratio_, &QComboBox::activated, this,
          [this](int index) { chooseRatio(ratio_->itemData(index).toString()); });
  connect(cancel_, &QPushButton::clicked, this,
          [this] { CropController::of(session_).cancelCrop(); });
  connect(apply_, &QPushButton::clicked, this,
          [this] { CropController::of(session_).commitCrop(); });
  TransformController& transform = session_.transform();
  connect(&transform, &TransformController::cropRectChanged, this, &CropControls::refresh);
  // A new choice may need a menu entry of its own, or make an earlier custom entry obsolete, so
  // the menu is rebuilt and not just reselected.
  connect(&transform, &TransformController::cropRatioChoiceChanged, this, [this] {
    fillMenu();
    refresh();
  });
  connect(&session_.busyState(), &BusyStateController::showsBusyChanged, this,
          &CropControls::refresh);
  connect(&session_, &EditorSession::documentChanged, this, &CropControls::refresh);
  fillMenu();
  refresh();
}

void CropControls::fillMenu() {
  // While this is set chooseRatio returns at once, so refilling the menu cannot write a choice
  // back to the session.
  filling_ = true;
  ratio_->clear();
  bool first = true;
  for (const QStringList& group : ratioGroups()) {
    if (!first)
      ratio_->insertSeparator(ratio_->count());
    first = false;
    for (const QString& value : group)
      ratio_->addItem(localized(value.toUtf8().constData()), value);
  }
  const QString& choice = session_.transform().cropRatioChoice();
  // A custom ratio chosen earlier shows as it was typed.
  if (!isPreset(choice))
    ratio_->addItem(choice, choice);
  ratio_->insertSeparator(ratio_->count());
  ratio_->addItem(localized("Custom…"), customValue);
  // Looked up by data, since the titles are translated. The custom entry must have been added by
  // now: without it findData would return -1 and leave the menu with nothing selected.
  ratio_->setCurrentIndex(ratio_->findData(choice));
  filling_ = false;
}

void CropControls::refresh() {
  setEnabled(!session_.busyState().showsBusy() && session_.document().has_value());
  const std::optional<QRectF>& rect = session_.transform().cropRect();
  size_->setVisible(rect.has_value());
  // The casts drop any fraction, so a width of 640.9 reads 640. Without a rectangle the old text
  // stays in the label, which is hidden.
  if (rect)
    size_->setText(localized("%1 × %2 px")
                       .arg(static_cast<long long>(rect->width()))
                       .arg(static_cast<long long>(rect->height())));
  cancel_->setEnabled(rect.has_value());
  apply_->setEnabled(rect.has_value());
}

void CropControls::chooseRatio(const QString& value) {
  if (filling_)
    return;
  // This entry is a command, not a ratio: the session's choice stays as it is until the popup is
  // applied.
  if (value == customValue) {
    // The menu keeps showing the choice in force.
    ratio_->setCurrentIndex(ratio_->findData(session_.transform().cropRatioChoice()));
    // Starts the popup from the ratio in force. When that choice does not parse as a ratio, the
    // text last typed stays, which is "4:5" at first.
    if (parseCropRatio(session_.transform().cropRatioChoice()))
      customRatio_ = session_.transform().cropRatioChoice();
    openCustomRatio();
    return;
  }
  // The order counts: the fitting call is passed no ratio, so the new choice has to be stored
  // before it.
  session_.transform().setCropRatioChoice(value);
  CropController::of(session_).fitCropRectToRatio();
}

// The popup is built once and kept; later openings only reset its text, check and place. As a
// Qt::Popup it also closes on a click outside, which leaves the session's ratio untouched.
void CropControls::openCustomRatio() {
  if (!form_) {
    form_ = new QFrame(this, Qt::Popup);
    form_->setObjectName(QStringLiteral("customRatioForm"));
    form_->setFrameShape(QFrame::StyledPanel);
    form_->setFixedWidth(280);
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(localized("Custom ratio"), form_);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    field_ = new QLineEdit(form_);
    field_->setObjectName(QStringLiteral("customRatioField"));
    field_->setPlaceholderText(localized("Width:Height"));
    column->addWidget(field_);
    auto* hint = new QLabel(localized("Width:height, such as 4:5 or 3:2"), form_);
    hint->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(hint);
    warning_ =
        new QLabel(localized("Enter a positive ratio within the document size limits."), form_);
    warning_->setStyleSheet(QStringLiteral("color: orange;"));
    warning_->setWordWrap(true);
    column->addWidget(warning_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(localized("Cancel"), form_);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    formApply_ = new QPushButton(localized("Apply"), form_);
    formApply_->setObjectName(QStringLiteral("customRatioApply"));
    buttons->addWidget(formApply_);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, form_, &QWidget::hide);
    connect(formApply_, &QPushButton::clicked, this, &CropControls::applyCustomRatio);
    connect(field_, &QLineEdit::returnPressed, this, &CropControls::applyCustomRatio);
    // Keeps the text exactly as typed; normalizing waits until it is applied, so the field is not
    // rewritten under the cursor.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
      customRatio_ = text;
      refreshCustomRatio();
    });
  }
  field_->setText(customRatio_);
  // Called directly because setText emits nothing when the text is unchanged, as on reopening with
  // the same ratio. It comes before adjustSize, since showing or hiding the warning changes the
  // height the form needs.
  refreshCustomRatio();
  form_->adjustSize();
  // The popup is a window of its own, so it is placed in screen coordinates, at the lower left
  // corner of the ratio menu.
  form_->move(ratio_->mapToGlobal(QPoint(0, ratio_->height())));
  form_->show();
  field_->setFocus(Qt::PopupFocusReason);
}

void CropControls::refreshCustomRatio() {
  const bool valid = parseCropRatio(customRatio_).has_value();
  warning_->setVisible(!valid);
  formApply_->setEnabled(valid);
}

void CropControls::applyCustomRatio() {
  // Return in the field arrives here even while the Apply button is disabled, so the text is
  // tested again.
  if (!parseCropRatio(customRatio_))
    return;
  session_.transform().setCropRatioChoice(normalizedRatio(customRatio_));
  CropController::of(session_).fitCropRectToRatio();
  form_->hide();
}

} // namespace velmora
