/*
 * Builds the row of text style controls and keeps it in step with the session. Edits travel one
 * way: fields, steppers, scrub handles and buttons call the text draft controller, and change
 * signals from the session's controllers come back through refresh, which rewrites the widgets
 * from the current style. Size and tracking are read in the user's locale once editing ends, while
 * leading is applied on each edit. followPicker carries the open colour picker's changes into the
 * text, and returnKeyboard moves the focus back when a control is finished. refresh uses the
 * widgets without null checks, so the constructor creates them all first.
 */
#include "ui/options/TypeControls.h"
#include "model/layers/EditableText.h"
#include "model/text/LayerTextRuns.h"

#include "canvas/CanvasView.h"
#include "canvas/InlineTextEditor.h"
#include "platform/Localization.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "ui/chrome/ArrowStepper.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/options/OptionBarFonts.h"
#include "ui/options/OptionRow.h"
#include "ui/tools/TypeFontPicker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>

#include <charconv>
#include <cmath>
#include <utility>

namespace velmora {

QString TypeControls::shownFontName(const EditorSession& session) {
  const TextDraftController& texts = session.textDrafts();
  const std::optional<TextDraft>& draft = texts.textDraft();
  // Without a draft there is no selection to inspect, so the current style's face is the answer.
  if (!draft)
    return texts.currentTextStyle().fontName;
  const TextDraft::Range& selection = draft->selection;
  if (selection.length > 0)
    return commonFontName(draft->style, selection.location, selection.length).value_or(QString());
  // The caret sits between characters, so a caret at 5 asks for the face at index 4. At 0 nothing
  // comes before it, and max keeps the index at 0 instead of -1.
  return fontNameAt(draft->style, std::max<std::int64_t>(selection.location - 1, 0));
}

// Zero or less gives the empty text, which lets the field's "Auto" placeholder show. Halves round
// away from zero, so 14.5 is shown as 15 although the stored leading keeps its fraction.
QString TypeControls::leadingText(double leading) {
  return leading > 0 ? QString::number(std::llround(leading)) : QString();
}

double TypeControls::parsedLeading(const QString& text) {
  const QByteArray bytes = text.trimmed().toUtf8();
  double value = 0;
  const auto [end, error] =
      std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
  // from_chars succeeds on a leading number, so the end check must reject leftovers: "12pt" and
  // "12,5" both stop after 12 and give 0, while " 14.5 " is trimmed and gives 14.5. It also
  // accepts "inf" and "nan", hence the finite check.
  if (bytes.isEmpty() || error != std::errc() || end != bytes.constData() + bytes.size() ||
      !std::isfinite(value))
    return 0;
  return value;
}

/// A number in the user's locale with the fraction digits it needs, at most 3.
static QString decimalText(double value) {
  // Three digits are written first and the surplus is cut off afterwards: 12.5 goes through
  // "12.500" back to "12.5", and 100 through "100.000" to "100.", which then loses its point.
  QString text = QLocale().toString(value, 'f', 3);
  const QChar point = QLocale().decimalPoint().front();
  if (text.contains(point)) {
    // The point itself ends this loop, so the zeros of a whole number such as 100 are never
    // reached.
    while (text.endsWith(QLocale().zeroDigit()))
      text.chop(1);
    if (text.endsWith(point))
      text.chop(1);
  }
  return text;
}

// Reads what decimalText writes. An unreadable or infinite entry gives nullopt rather than 0, so
// callers can tell a bad entry from a typed zero.
static std::optional<double> localNumber(const QString& text) {
  bool ok = false;
  const double value = QLocale().toDouble(text.trimmed(), &ok);
  return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// The session is kept by reference and used by every handler below, so it must outlive this
// widget.
TypeControls::TypeControls(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("typeControls"));
  setFont(optionBarFont());
  setFixedHeight(OptionRow::rowHeight);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  TextDraftController& texts = session_.textDrafts();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 0, 18, 0);
  row->setSpacing(10);
  auto* title = new QLabel(localized("Type"), this);
  title->setFont(optionTitleFont());
  row->addWidget(title);
  row->addSpacing(2);

  font_ = new TypeFontPicker(this);
  // The range is looked up when a face is chosen, not when the picker is built, because the
  // selection moves in between. Without a draft a default range is passed.
  font_->choose = [this](const QString& name) {
    const std::optional<TextDraft>& draft = session_.textDrafts().textDraft();
    const TextDraft::Range range = draft ? draft->selection : TextDraft::Range{};
    session_.textDrafts().setTextFont(name, range.location, range.length);
  };
  // Passes each preview step straight to the draft controller, so nothing about a running preview
  // is remembered in this widget.
  font_->preview = [this](TypeFontPicker::PreviewStep step, const QString& name) {
    TextDraftController& drafts = session_.textDrafts();
    switch (step) {
    case TypeFontPicker::PreviewStep::show:
      drafts.previewFont(name);
      break;
    case TypeFontPicker::PreviewStep::revert:
      drafts.revertFontPreview();
      break;
    case TypeFontPicker::PreviewStep::keep:
      drafts.keepFontPreview();
      break;
    }
  };
  font_->finished = [this] { returnKeyboard(); };
  row->addWidget(font_);

  // Size: a field and the "px" scrub handle.
  auto* sizeGroup = new QWidget(this);
  auto* sizeRow = new QHBoxLayout(sizeGroup);
  sizeRow->setContentsMargins(0, 0, 0, 0);
  sizeRow->setSpacing(2);
  size_ = new QLineEdit(sizeGroup);
  size_->setObjectName(QStringLiteral("textSizeField"));
  size_->setAccessibleName(localized("Size"));
  // The samples stand for the longest texts near the top of the range: 1999.999 has four whole
  // digits and all three decimals that decimalText can produce.
  fitFieldToValues(*size_, {decimalText(1999.999), decimalText(2000)}, 52);
  // The filter sees Return, Enter and Escape before the field does; eventFilter handles them.
  size_->installEventFilter(this);
  sizeRow->addWidget(size_);
  unit_ = new QLabel(QStringLiteral("px"), sizeGroup);
  unit_->setObjectName(QStringLiteral("textSizeUnit"));
  sizeRow->addWidget(unit_);
  row->addWidget(sizeGroup);
  // Applied when editing ends rather than on each keystroke, so typing 120 does not pass through
  // sizes 1 and 12.
  connect(size_, &QLineEdit::editingFinished, this, &TypeControls::applySize);
  // The start value comes from the session at the time of the call, not from text that may still
  // be half typed.
  new ArrowStepping(
      *size_, 1, [this] { return session_.textDrafts().currentTextStyle().fontSize; },
      [this](double value) { session_.textDrafts().setTextSize(value); });
  new NumericScrub(
      *unit_, [this] { return session_.textDrafts().currentTextStyle().fontSize; },
      [this](double value) {
        session_.textDrafts().updateTextStyle([value](LayerTextStyle& s) { s.fontSize = value; });
      },
      {1, 1, 2000, 1});

  swatch_ = new QPushButton(this);
  swatch_->setObjectName(QStringLiteral("textColorSwatch"));
  swatch_->setFixedSize(36, 18);
  swatch_->setFlat(true);
  swatch_->setToolTip(localized("Text color"));
  swatch_->setAccessibleName(localized("Text color"));
  connect(swatch_, &QPushButton::clicked, this,
          [this] { session_.colorPicking().openTextColorPicker(); });
  row->addWidget(swatch_);

  auto* alignGroup = new QWidget(this);
  auto* alignRow = new QHBoxLayout(alignGroup);
  alignRow->setContentsMargins(0, 0, 0, 0);
  alignRow->setSpacing(2);
  // Labels stay untranslated in the table and are localized for each button. The icon string only
  // names the button object; the visible glyph comes from the list in the loop.
  const struct {
    TextAlignment alignment;
    const char* label;
    const char* icon;
  } alignments[] = {{TextAlignment::left, VELMORA_TR_NOOP("Align left"), "text.alignleft"},
                    {TextAlignment::center, VELMORA_TR_NOOP("Align center"), "text.aligncenter"},
                    {TextAlignment::right, VELMORA_TR_NOOP("Align right"), "text.alignright"}};
  // The order left, center, right is shared with the glyph list and with the array in refresh,
  // which checks buttons by the same index. Change all three together.
  for (int i = 0; i < 3; ++i) {
    auto* button = new QToolButton(alignGroup);
    button->setObjectName(QString::fromLatin1(alignments[i].icon));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFixedSize(30, 26);
    button->setText(QStringList{"⇤", "↔", "⇥"}[i]);
    button->setToolTip(localized(alignments[i].label));
    button->setAccessibleName(localized(alignments[i].label));
    // A local copy for the lambda, since the table is gone once the constructor returns.
    const TextAlignment alignment = alignments[i].alignment;
    connect(button, &QToolButton::clicked, this,
            [this, alignment] { session_.textDrafts().setTextAlignment(alignment); });
    alignRow->addWidget(button);
    align_[i] = button;
  }
  row->addWidget(alignGroup);

  trackingLabel_ = new QLabel(localized("Tracking"), this);
  row->addWidget(trackingLabel_);
  new NumericScrub(
      *trackingLabel_, [this] { return session_.textDrafts().currentTextStyle().tracking; },
      [this](double value) {
        session_.textDrafts().updateTextStyle([value](LayerTextStyle& s) { s.tracking = value; });
      },
      {1, -100, 1000, 1});
  tracking_ = new QLineEdit(this);
  tracking_->setObjectName(QStringLiteral("textTrackingField"));
  tracking_->setAccessibleName(localized("Tracking"));
  // The negative sample makes room for the minus sign, which can make -99.999 as long as 999.999.
  fitFieldToValues(*tracking_, {decimalText(-99.999), decimalText(999.999), decimalText(1000)}, 45);
  tracking_->installEventFilter(this);
  row->addWidget(tracking_);
  connect(tracking_, &QLineEdit::editingFinished, this, &TypeControls::applyTracking);
  new ArrowStepping(
      *tracking_, 1, [this] { return session_.textDrafts().currentTextStyle().tracking; },
      [this](double value) { session_.textDrafts().setTextTracking(value); });

  leadingLabel_ = new QLabel(localized("Leading"), this);
  row->addWidget(leadingLabel_);
  new NumericScrub(
      *leadingLabel_, [this] { return session_.textDrafts().currentTextStyle().leading; },
      [this](double value) {
        session_.textDrafts().updateTextStyle([value](LayerTextStyle& s) { s.leading = value; });
      },
      {1, 0, 5000, 1});
  leading_ = new QLineEdit(this);
  leading_->setObjectName(QStringLiteral("textLeadingField"));
  leading_->setAccessibleName(localized("Leading"));
  leading_->setPlaceholderText(localized("Auto"));
  leading_->setToolTip(
      localized("Line height, baseline to baseline. Empty or 0 is Auto: 120% of the font size."));
  fitFieldToValues(*leading_, {leadingText(5000), localized("Auto")}, 52);
  leading_->installEventFilter(this);
  row->addWidget(leading_);
  // textEdited reports only the user's typing, not setText, so refresh can rewrite the field
  // without sending the value back. Clearing the field switches to automatic leading at once.
  connect(leading_, &QLineEdit::textEdited, this, [this](const QString& text) {
    session_.textDrafts().setTextLeading(parsedLeading(text));
  });
  // Steps start from the line height in use. The stored leading is 0 while automatic, and stepping
  // from that would ignore the height the user sees.
  new ArrowStepping(
      *leading_, 1, [this] { return textLineHeight(session_.textDrafts().currentTextStyle()); },
      [this](double value) { session_.textDrafts().stepTextLeading(value); });

  row->addStretch(1);
  cancel_ = new QPushButton(localized("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("textCancel"));
  done_ = new QPushButton(localized("Done"), this);
  done_->setObjectName(QStringLiteral("textDone"));
  edit_ = new QPushButton(localized("Edit Text"), this);
  edit_->setObjectName(QStringLiteral("textEdit"));
  for (QPushButton* button : {cancel_, done_, edit_})
    row->addWidget(button);
  connect(cancel_, &QPushButton::clicked, this,
          [this] { session_.textDrafts().cancelTextDraft(); });
  connect(done_, &QPushButton::clicked, this, [this] {
    TextDraftController& drafts = session_.textDrafts();
    // The draft is copied, so the argument stays valid even if committing clears the controller's
    // own draft.
    if (const std::optional<TextDraft> draft = drafts.textDraft())
      drafts.commitTextDraft(*draft);
  });
  connect(edit_, &QPushButton::clicked, this,
          [this] { session_.textDrafts().beginEditingActiveText(); });

  // One handler serves all these signals because refresh reads everything anew and needs no detail
  // of what changed.
  const auto refresher = [this] { refresh(); };
  connect(&texts, &TextDraftController::textDraftChanged, this, refresher);
  connect(&session_.toolSettings(), &ToolSettingsController::textDefaultsChanged, this, refresher);
  connect(&session_.toolSettings(), &ToolSettingsController::brushSettingsChanged, this, refresher);
  connect(&session_.layerSelection(), &LayerSelectionController::activeLayerIDChanged, this,
          refresher);
  connect(&session_, &EditorSession::documentChanged, this, refresher);
  connect(&session_.busyState(), &BusyStateController::showsBusyChanged, this, refresher);
  connect(&session_.colorPicking(), &ColorPickerController::colorPickerChanged, this,
          &TypeControls::followPicker);
  // Signals report only later changes, so both run once here to take in a picker that is already
  // open and the present style.
  followPicker();
  refresh();
}

// Runs at construction and on each picker change. With no picker it drops the old link; otherwise
// it links to the open one.
void TypeControls::followPicker() {
  const std::shared_ptr<ColorPickerState>& picker = session_.colorPicking().colorPicker();
  if (!picker) {
    disconnect(pickerColorFollow_);
    pickerColor_.reset();
    // The text's colour chosen, the text takes the typing back.
    if (std::exchange(picksTextColor_, false) && session_.textDrafts().textDraft())
      returnKeyboard();
    return;
  }
  picksTextColor_ = picker->target.as<ColorPickerTarget::Text>() != nullptr;
  // The opening colour is the baseline, so merely opening the picker does not recolour the text.
  pickerColor_ = picker->pickedColor();
  // Dropping the previous link first keeps repeated notices for one picker from stacking handlers.
  disconnect(pickerColorFollow_);
  // The lambda lives in the picker's own connection, so capturing a shared pointer would make the
  // picker keep itself alive. The weak pointer avoids that, and the comparison ignores a picker
  // that is no longer the open one.
  pickerColorFollow_ = connect(picker.get(), &ColorPickerState::hsbChanged, this,
                               [this, weak = std::weak_ptr<ColorPickerState>(picker)] {
                                 const std::shared_ptr<ColorPickerState> open = weak.lock();
                                 if (!open || open != session_.colorPicking().colorPicker())
                                   return;
                                 const PaletteColor color = open->pickedColor();
                                 // The hue can move without changing the colour: turning the hue
                                 // of pure black still gives black, and then the text is left
                                 // alone.
                                 if (pickerColor_ == color)
                                   return;
                                 pickerColor_ = color;
                                 session_.colorPicking().applyPickerColorToText();
                               });
}

// Reads the whole state again on each call, so it may run at any time and in any order of signals.
void TypeControls::refresh() {
  refreshing_ = true;
  const TextDraftController& texts = session_.textDrafts();
  const LayerTextStyle style = texts.currentTextStyle();
  const bool draft = texts.textDraft().has_value();
  setEnabled(session_.document().has_value() && !session_.busyState().showsBusy());
  font_->setFontName(shownFontName(session_));
  // A field with the focus keeps its text here and below, since rewriting it would wipe out what
  // the user is typing.
  if (!size_->hasFocus())
    size_->setText(decimalText(style.fontSize));
  if (!tracking_->hasFocus())
    tracking_->setText(decimalText(style.tracking));
  if (!leading_->hasFocus())
    leading_->setText(leadingText(style.leading));
  const PaletteColor color = session_.colorPicking().currentTextColor();
  // name() gives the "#rrggbb" form that the style sheet takes, so pure red becomes "#ff0000".
  swatch_->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; border: 1px solid rgba(0,0,0,128);"
                     " border-radius: 3px; }")
          .arg(QColor::fromRgbF(float(color.red), float(color.green), float(color.blue)).name()));
  const TextAlignment alignments[] = {TextAlignment::left, TextAlignment::center,
                                      TextAlignment::right};
  for (int i = 0; i < 3; ++i)
    align_[i]->setChecked(style.alignment == alignments[i]);
  cancel_->setVisible(draft);
  done_->setVisible(draft);
  edit_->setVisible(!draft);
  const ImageLayer* active = session_.layerSelection().activeLayer();
  // Editing can start only from an active layer that yields editable text; with no active layer
  // the pointer is null and the button is disabled.
  edit_->setEnabled(active && editableText(*active));
  refreshing_ = false;
}

// Unreadable text changes nothing. The field is then filled from the session in either case, so
// with a size of 24 an entry of "abc" turns back into "24", and an accepted one shows what was
// really stored.
void TypeControls::applySize() {
  if (const std::optional<double> value = localNumber(size_->text()))
    session_.textDrafts().setTextStyleValue(&LayerTextStyle::fontSize, *value);
  size_->setText(decimalText(session_.textDrafts().currentTextStyle().fontSize));
}

// Works like applySize: a bad entry is dropped, and the field ends up showing the stored tracking.
void TypeControls::applyTracking() {
  if (const std::optional<double> value = localNumber(tracking_->text()))
    session_.textDrafts().setTextStyleValue(&LayerTextStyle::tracking, *value);
  tracking_->setText(decimalText(session_.textDrafts().currentTextStyle().tracking));
}

void TypeControls::returnKeyboard() {
  CanvasView* canvas = nullptr;
  // The window may hold canvases of several sessions, so the match is made on the session's
  // address. If none matches, the focus stays where it is.
  for (CanvasView* shown : window()->findChildren<CanvasView*>())
    if (&shown->session() == &session_)
      canvas = shown;
  if (!canvas)
    return;
  // An open text takes the typing on.
  if (InlineTextEditor* editor = canvas->inlineTextEditor();
      editor && session_.textDrafts().textDraft()) {
    editor->setFocus(Qt::OtherFocusReason);
    return;
  }
  canvas->setFocus(Qt::OtherFocusReason);
}

// Watches the three fields. Handled keys are consumed; all other events go on to the field.
bool TypeControls::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      // Consuming the key means the field never handles Return itself, so its value is applied
      // here. Leading needs no branch because it was applied while being typed.
      if (key != Qt::Key_Escape) {
        if (watched == size_)
          applySize();
        else if (watched == tracking_)
          applyTracking();
      }
      returnKeyboard();
      return true;
    }
  }
  // While focused, the leading field keeps the text as typed, since refresh skips it. Leaving it
  // shows the stored value in rounded form, so a stored 14.6 appears as 15.
  if (event->type() == QEvent::FocusOut && watched == leading_)
    leading_->setText(leadingText(session_.textDrafts().currentTextStyle().leading));
  return QWidget::eventFilter(watched, event);
}

} // namespace velmora
