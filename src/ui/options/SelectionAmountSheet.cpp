/*
 * Keeps a text field, a slider and a scrubbed label on one pixel amount, which is held only as the
 * field's text. The slider and the label write into the field; its textChanged signal runs
 * refresh, which parses the text and brings the slider, the hint and the OK button into line. OK
 * parses the text once more and passes the amount to the session, while Cancel clears the
 * session's pending operation.
 */
#include "ui/options/SelectionAmountSheet.h"

#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/selection/SelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/dialogs/RebindableShortcut.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace velmora {

int SelectionAmountSheet::limit(Operation operation) {
  return operation == Operation::feather ? 250 : 500;
}

std::optional<int> SelectionAmountSheet::parsedAmount(const QString& text, int limit) {
  const QByteArray bytes = text.trimmed().toLatin1();
  const char* begin = bytes.constData();
  const char* end = begin + bytes.size();
  // An optional sign, then ASCII digits only.
  if (begin != end && (*begin == '+' || *begin == '-'))
    ++begin;
  // Empty text and a lone sign both end here, so bytes.front() below has a byte to read.
  if (begin == end)
    return std::nullopt;
  // from_chars takes a minus sign itself, so without this check "--5" would be read as -5 and then
  // negated to a valid 5.
  for (const char* c = begin; c != end; ++c)
    if (*c < '0' || *c > '9')
      return std::nullopt;
  long long value = 0;
  // A run of digits too long for long long comes back as an error and gives none, rather than a
  // wrapped number.
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop != end)
    return std::nullopt;
  // `begin` has moved past the sign, so the sign is looked up in the first byte again. "+12" stays
  // 12; "-5" becomes -5 and fails the range check below.
  if (bytes.front() == '-')
    value = -value;
  if (value < 1 || value > limit)
    return std::nullopt;
  return int(value);
}

static int rememberedAmount(const EditorSession& session,
                            SelectionAmountSheet::Operation operation) {
  const ToolSettingsController& tools = session.toolSettings();
  switch (operation) {
  case SelectionAmountSheet::Operation::expand:
    return tools.selectionExpandAmount();
  case SelectionAmountSheet::Operation::contract:
    return tools.selectionContractAmount();
  case SelectionAmountSheet::Operation::feather:
    break;
  }
  return tools.selectionFeatherAmount();
}

SelectionAmountSheet::SelectionAmountSheet(EditorSession& session, Operation operation,
                                           QWidget* parent)
    : QWidget(parent), session_(session), operation_(operation), field_(new QLineEdit(this)),
      slider_(new QSlider(Qt::Horizontal, this)), hint_(new QLabel(this)),
      cancel_(new QPushButton(localized("Cancel"), this)),
      ok_(new QPushButton(localized("OK"), this)) {
  setObjectName(QStringLiteral("selectionAmountSheet"));
  const int top = limit(operation);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* amountRow = new QHBoxLayout;
  amountRow->setSpacing(10);
  auto* label = new QLabel(localized("Amount"), this);
  label->setMinimumWidth(60);
  amountRow->addWidget(label);
  new NumericScrub(
      *label, [this] { return double(amount().value_or(1)); },
      [this](double value) { setAmount(value); },
      NumericScrub::Settings{1, 1, double(top), std::nullopt});
  slider_->setObjectName(QStringLiteral("amountSlider"));
  slider_->setRange(1, top);
  // Setting the slider in refresh also lands here. Without the guard, emptying the field to type a
  // new number would move the slider to 1 and write "1" into the field.
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    if (!refreshing_)
      setAmount(value);
  });
  amountRow->addWidget(slider_, 1);
  field_->setObjectName(QStringLiteral("amountField"));
  field_->setAccessibleName(localized("Amount"));
  fitFieldToValues(*field_, {QString::number(top)}, 56);
  field_->setAlignment(Qt::AlignRight);
  // Set before textChanged is connected, so the refresh that ends the constructor is the first to
  // bring the other controls into line.
  field_->setText(QString::number(rememberedAmount(session, operation)));
  connect(field_, &QLineEdit::textChanged, this, &SelectionAmountSheet::refresh);
  amountRow->addWidget(field_);
  amountRow->addSpacing(2 - amountRow->spacing());
  amountRow->addWidget(new QLabel(QStringLiteral("px"), this));
  column->addLayout(amountRow);

  hint_->setObjectName(QStringLiteral("amountHint"));
  hint_->setText(localized("Enter a whole number from 1 to %1 px.").arg(top));
  hint_->setForegroundRole(QPalette::PlaceholderText);
  // The hint keeps its space while hidden, so the rows below it do not jump as the text turns
  // valid or invalid.
  QSizePolicy keepsPlace = hint_->sizePolicy();
  keepsPlace.setRetainSizeWhenHidden(true);
  hint_->setSizePolicy(keepsPlace);
  column->addWidget(hint_);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  ok_->setDefault(true);
  buttons->addWidget(ok_);
  column->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this,
          [this] { session_.selectionEdits().setSelectionAmountOperation(std::nullopt); });
  connect(ok_, &QPushButton::clicked, this, &SelectionAmountSheet::accept);
  rebindableKeyboardShortcut(*cancel_, cancelChord());
  rebindableKeyboardShortcut(*ok_, confirmChord());
  setFixedWidth(380);
  refresh();
}

std::optional<int> SelectionAmountSheet::amount() const {
  return parsedAmount(field_->text(), limit(operation_));
}

// Rounds to a whole number, so 12.6 is written as "13". Setting text equal to what is there emits
// no textChanged, which ends the round trip between slider and field.
void SelectionAmountSheet::setAmount(double value) {
  field_->setText(QString::number(std::lround(value)));
}

void SelectionAmountSheet::refresh() {
  refreshing_ = true;
  const std::optional<int> parsed = amount();
  slider_->setValue(parsed.value_or(1));
  hint_->setVisible(!parsed);
  ok_->setEnabled(parsed.has_value());
  refreshing_ = false;
}

// Parses again instead of relying on the button's enabled state; with invalid text nothing reaches
// the session.
void SelectionAmountSheet::accept() {
  if (const std::optional<int> parsed = amount())
    session_.selection().applySelectionAmount(*parsed);
}

void SelectionAmountSheet::showEvent(QShowEvent* event) {
  // The zero timer runs on a later turn of the event loop, after this show event is done. Having
  // field_ as its context drops the call if the field is destroyed first.
  QWidget::showEvent(event);
  // The field takes the keyboard once the panel is up.
  QTimer::singleShot(0, field_, [field = field_] {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
  });
}

} // namespace velmora
