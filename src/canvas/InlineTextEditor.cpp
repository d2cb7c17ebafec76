/*
 * Edits a text draft in place over the canvas: it handles keys, input-method text and pointer
 * drags, and paints the selection, caret, outline and handles, but not the confirmed text itself.
 * sync() takes in a draft and works out the geometry. Edits go through replaceSelection() and
 * store(), caret moves through storeSelection(), and both write to the session's draft as well as
 * to draft_. anchor_ and caret_ are UTF-16 offsets into the content: the end that stays and the
 * end that moves. logicalToView_ leads from text-box units to the canvas view, and subtracting the
 * widget's position leads on to widget coordinates.
 */
#include "canvas/InlineTextEditor.h"
#include "model/text/LayerTextRuns.h"

#include "canvas/CanvasView.h"
#include "canvas/TransformOverlay.h"
#include "platform/Localization.h"
#include "render/text/StyledTextLayout.h"
#include "render/text/TextRenderer.h"
#include "session/color/ColorPickerController.h"
#include "session/core/EditorSession.h"
#include "session/tools/TextDraftController.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora {

/// The most UTF-16 units a text holds.
static constexpr qsizetype maxContent = 100'000;

InlineTextEditor::InlineTextEditor(CanvasView& canvas, EditorSession& session)
    : QWidget(&canvas), canvas_(canvas), session_(session) {
  setObjectName(QStringLiteral("inlineTextEditor"));
  setAccessibleName(localized("Canvas text"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setCursor(Qt::IBeamCursor);
  hide();
}

InlineTextEditor::~InlineTextEditor() = default;

// Needs an open draft. The layout is kept until the style, the width or the input-method text
// differs from what it was built with. The reference returned is good until the next rebuild, so
// ask again after changing the draft.
const StyledTextLayout& InlineTextEditor::layout() const {
  const LayerTextStyle& style = draft_->style;
  // The text runs between two insets; the floor of 1 keeps the width positive for a box narrower
  // than both together.
  const double width = std::max(logicalSize_.width() - 2 * TextRenderer::inset, 1.0);
  if (!layout_ || !layoutStyle_ || !(*layoutStyle_ == style) || layoutWidth_ != width ||
      layoutPreedit_ != preedit_) {
    layout_ = std::make_unique<StyledTextLayout>(style, width, preedit_.isEmpty() ? -1 : caret_,
                                                 preedit_);
    layoutStyle_ = style;
    layoutWidth_ = width;
    layoutPreedit_ = preedit_;
  }
  return *layout_;
}

void InlineTextEditor::sync(const TextDraft& draft) {
  const bool fresh = !draft_ || draft_->id != draft.id;
  const int length = int(draft.style.content.size());
  if (fresh) {
    undo_.clear();
    redo_.clear();
    preedit_.clear();
    resize_.reset();
    anchor_ = int(draft.selection.location);
    caret_ = int(draft.selection.location + draft.selection.length);
    // An opened layer starts with the caret at the end of its text.
    if (draft.layerID && draft.selection.location == 0 && draft.selection.length == 0)
      anchor_ = caret_ = length;
  } else {
    // The draft stores a start and a length, not which end is the caret. Selecting backwards from
    // 8 to 3 is stored as {3, 5}; reading that back would put the caret at 8, and the next
    // Shift+Left would move the wrong end. So equal ranges leave anchor_ and caret_ as they are.
    const TextDraft::Range ours{std::min(anchor_, caret_), std::abs(caret_ - anchor_)};
    if (!(ours == draft.selection)) {
      anchor_ = int(draft.selection.location);
      caret_ = int(draft.selection.location + draft.selection.length);
    }
  }
  // The content may have become shorter than the offsets kept from before, and the later calls use
  // them as positions in the text.
  anchor_ = std::clamp(anchor_, 0, length);
  caret_ = std::clamp(caret_, 0, length);
  draft_ = draft;

  logicalSize_ = draft.image.isNull()
                     ? QSizeF(std::ceil(TextRenderer::boxSize(draft.style).width()),
                              std::ceil(TextRenderer::boxSize(draft.style).height()))
                     : QSizeF(draft.image.width(), draft.image.height());
  const std::optional<QTransform> toView = canvas_.transformOverlay().documentToViewTransform();
  const LayerTransform& placement = draft.placement;
  if (toView && placement.size.width() > 0 && placement.size.height() > 0) {
    // Qt applies the left factor first: text box to document, then document to view.
    logicalToView_ =
        layerPlacementTransform(placement, logicalSize_.width(), logicalSize_.height()) * *toView;
    const double screenScale =
        std::abs(placement.size.width()) * toView->m11() / std::max(logicalSize_.width(), 1.0);
    // A handle is 6 view pixels wide, expressed in text-box units. At a screen scale of 0.5 that
    // is 12 units; at 4 it would be 1.5 and is raised to 2. Below 0.01 the size stays at 600, the
    // value reached at 0.01, so the division never meets zero.
    handleSize_ = screenScale >= 0.01 ? std::max(6 / screenScale, 2.0) : 600;
  } else {
    logicalToView_ = toView
                         ? QTransform::fromTranslate(draft.origin.x(), draft.origin.y()) * *toView
                         : QTransform();
  }
  // The room handles need outside the box: the grab distance of handleAt() plus one handle. For a
  // handle of 6 units that is 10 + 6 = 16 on each side. Without it the outer halves of the handles
  // would be neither painted nor pressable.
  const double reach = handleSize_ * 10 / 6 + handleSize_;
  const QRectF around(-reach, -reach, logicalSize_.width() + 2 * reach,
                      logicalSize_.height() + 2 * reach);
  // The widget is the upright rectangle around the mapped box, so a rotated box leaves corners in
  // it that belong to no text; the mouse handlers test in text-box units for that reason.
  setGeometry(logicalToView_.mapRect(around).toAlignedRect().adjusted(-2, -2, 2, 2));
  if (isHidden())
    show();
  raise();
  update();
  if (fresh) {
    QPointer<InlineTextEditor> self(this);
    const QUuid id = draft.id;
    // The keyboard is taken on a later turn of the event loop. By then the editor may be gone or
    // show another draft, which the pointer and the id tell.
    QTimer::singleShot(0, this, [self, id] {
      if (!self || !self->draft_ || self->draft_->id != id)
        return;
      // Another field being typed in keeps the keyboard.
      if (qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        return;
      self->setFocus(Qt::OtherFocusReason);
    });
  }
}

QPointF InlineTextEditor::documentPoint(QPointF v) const {
  const std::optional<QTransform> toView = canvas_.transformOverlay().documentToViewTransform();
  return toView ? toView->inverted().map(v) : v;
}

void InlineTextEditor::placeCaret(QPointF viewPoint) {
  if (!draft_)
    return;
  const QPointF logical = logicalToView_.inverted().map(viewPoint);
  const double inset = TextRenderer::inset;
  // The layout begins one inset in from the corner of the box: the inset is subtracted before
  // asking for a position and added when a rectangle of the layout is painted.
  const int position = layout().positionAt(logical - QPointF(inset, inset));
  anchor_ = caret_ = position;
  storeSelection();
  setFocus(Qt::MouseFocusReason);
}

// ---- Editing ----

void InlineTextEditor::store(LayerTextStyle style) {
  // Callers set anchor_ and caret_ for the new text first, since the stored selection is taken
  // from them.
  const std::optional<TextDraft>& open = session_.textDrafts().textDraft();
  if (!open)
    return;
  // Built on the session's draft rather than on draft_, so that fields changed elsewhere are not
  // put back.
  TextDraft changed = *open;
  changed.style = std::move(style);
  changed.selection = {std::min(anchor_, caret_), std::abs(caret_ - anchor_)};
  // Set before the session is told: should that call lead back into sync(), the editor already
  // holds the same text and range.
  draft_ = changed;
  session_.textDrafts().setTextDraft(std::move(changed));
  update();
}

void InlineTextEditor::storeSelection() {
  const std::optional<TextDraft>& open = session_.textDrafts().textDraft();
  if (!open)
    return;
  const TextDraft::Range range{std::min(anchor_, caret_), std::abs(caret_ - anchor_)};
  // Selections made forwards and backwards over the same characters give the same range. The
  // session then has nothing to learn, but the caret may have changed ends, so the repaint below
  // is made either way.
  if (!(open->selection == range)) {
    TextDraft changed = *open;
    changed.selection = range;
    draft_ = changed;
    session_.textDrafts().setTextDraft(std::move(changed));
  }
  update();
}

// Typing, pasting, deleting and input-method commits all come through here. An edit that is
// refused or changes nothing returns before the history is touched, and leaves the selection as it
// was.
void InlineTextEditor::replaceSelection(const QString& text) {
  if (!draft_)
    return;
  const int start = std::min(anchor_, caret_), end = std::max(anchor_, caret_);
  const LayerTextStyle& current = draft_->style;
  // The selected text makes room for the new: with 99'990 units of which 5 are selected, 15 new
  // ones give exactly 100'000 and are taken, while 16 are refused.
  if (current.content.size() - (end - start) + text.size() > maxContent)
    return;
  if (start == end && text.isEmpty())
    return;
  undo_.push_back({current, anchor_, caret_});
  redo_.clear();
  // current refers into draft_, which store() overwrites, so the edit is made on a copy.
  LayerTextStyle style = current;
  adjustRunsForEdit(style, start, end - start, text.size());
  style.content.replace(start, end - start, text);
  // The text matters more than its runs: when the edited style does not pass as valid, the colour
  // and font runs are given up and the edit is kept.
  if (!style.isValid()) {
    style.colorRuns.reset();
    style.fontRuns.reset();
  }
  anchor_ = caret_ = start + int(text.size());
  store(std::move(style));
}

// The state left goes onto the other stack with its caret and anchor, so that undo() and redo()
// are each other's reverse. A new edit empties redo_ in replaceSelection().
void InlineTextEditor::undo() {
  if (undo_.empty() || !draft_)
    return;
  redo_.push_back({draft_->style, anchor_, caret_});
  // A copy, because pop_back() destroys the element before it is used.
  const Snapshot back = undo_.back();
  undo_.pop_back();
  anchor_ = back.anchor;
  caret_ = back.caret;
  store(back.style);
}

void InlineTextEditor::redo() {
  if (redo_.empty() || !draft_)
    return;
  undo_.push_back({draft_->style, anchor_, caret_});
  const Snapshot again = redo_.back();
  redo_.pop_back();
  anchor_ = again.anchor;
  caret_ = again.caret;
  store(again.style);
}

// With extend the anchor stays where it is and the selection grows or shrinks from there; without
// it both ends meet at the new position.
void InlineTextEditor::moveCaret(int position, bool extend) {
  caret_ = position;
  if (!extend)
    anchor_ = position;
  storeSelection();
}

// Returns whether the key was used; keyPressEvent() passes the others on. The order of the tests
// matters: Ctrl+Enter must commit before the plain Enter further down adds a line break, and the
// Alt chords come before the platform's key sequences.
bool InlineTextEditor::handleKey(QKeyEvent& event) {
  if (!draft_)
    return false;
  TextDraftController& texts = session_.textDrafts();
  const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  const bool alt = mods & Qt::AltModifier;
  const int key = event.key();
  if (key == Qt::Key_Escape) {
    texts.cancelTextDraft();
    return true;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ctrl) {
    if (const std::optional<TextDraft> open = texts.textDraft())
      texts.commitTextDraft(*open);
    return true;
  }
  // An Alt key other than an arrow leaves the switch and goes on to the tests below, so characters
  // typed with Alt still reach the text.
  if (alt && !ctrl) {
    const double step = shift ? 10 : 1;
    switch (key) {
    case Qt::Key_Left:
      texts.tightenTracking(step);
      return true;
    case Qt::Key_Right:
      texts.loosenTracking(step);
      return true;
    case Qt::Key_Up:
      texts.decreaseLeading(step);
      return true;
    case Qt::Key_Down:
      texts.increaseLeading(step);
      return true;
    default:
      break;
    }
  }
  const int length = int(draft_->style.content.size());
  const int start = std::min(anchor_, caret_), end = std::max(anchor_, caret_);
  // Alt+Backspace, Fill with Foreground Color's key, deletes the word before
  // the caret here on every platform, also where the platform's key
  // bindings make it Undo.
  if (key == Qt::Key_Backspace && alt) {
    if (end == start)
      anchor_ = layout().previousPosition(caret_, true);
    replaceSelection(QString());
    return true;
  }
  if (event.matches(QKeySequence::Undo)) {
    undo();
    return true;
  }
  if (event.matches(QKeySequence::Redo)) {
    redo();
    return true;
  }
  if (event.matches(QKeySequence::SelectAll)) {
    anchor_ = 0;
    caret_ = length;
    storeSelection();
    return true;
  }
  if (event.matches(QKeySequence::Copy) || event.matches(QKeySequence::Cut)) {
    // With nothing selected the clipboard keeps its content, yet the key counts as used and does
    // not reach the window.
    if (end > start) {
      QGuiApplication::clipboard()->setText(draft_->style.content.mid(start, end - start));
      if (event.matches(QKeySequence::Cut))
        replaceSelection(QString());
    }
    return true;
  }
  if (event.matches(QKeySequence::Paste)) {
    // Plain text only: it takes the typing style.
    replaceSelection(QGuiApplication::clipboard()->text());
    return true;
  }
  const StyledTextLayout& lines = layout();
  switch (key) {
  case Qt::Key_Left:
    // Without Shift, Left and Right close a selection at the end they point to: with 3 to 8
    // selected, Left goes to 3 and Right to 8, wherever the caret was.
    moveCaret(!shift && end > start ? start : lines.previousPosition(caret_, ctrl), shift);
    return true;
  case Qt::Key_Right:
    moveCaret(!shift && end > start ? end : lines.nextPosition(caret_, ctrl), shift);
    return true;
  case Qt::Key_Up:
    moveCaret(lines.positionAbove(caret_), shift);
    return true;
  case Qt::Key_Down:
    moveCaret(lines.positionBelow(caret_), shift);
    return true;
  case Qt::Key_Home:
    moveCaret(ctrl ? 0 : lines.lineStart(caret_), shift);
    return true;
  case Qt::Key_End:
    moveCaret(ctrl ? length : lines.lineEnd(caret_), shift);
    return true;
  case Qt::Key_Backspace:
    // With nothing selected, the anchor is moved to span what is to go, and the empty replacement
    // deletes it. At the start of the text, where the position cannot move back, the span stays
    // empty and replaceSelection() adds no undo step.
    if (end == start)
      anchor_ = lines.previousPosition(caret_, ctrl);
    replaceSelection(QString());
    return true;
  case Qt::Key_Delete:
    if (end == start)
      anchor_ = lines.nextPosition(caret_, ctrl);
    replaceSelection(QString());
    return true;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    replaceSelection(QStringLiteral("\n"));
    return true;
  default:
    break;
  }
  const QString text = event.text();
  // Control characters such as Tab are not printable and are left to QWidget, as are chords with
  // Ctrl or Meta.
  if (!text.isEmpty() && !ctrl && !(mods & Qt::MetaModifier) && text.front().isPrint()) {
    replaceSelection(text);
    return true;
  }
  return false;
}

void InlineTextEditor::keyPressEvent(QKeyEvent* event) {
  if (handleKey(*event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool InlineTextEditor::event(QEvent* event) {
  // Qt asks with this event before it triggers a shortcut. Accepting it makes the key arrive as an
  // ordinary key press, so nothing is edited here; handleKey() does that afterwards.
  if (event->type() == QEvent::ShortcutOverride) {
    // Typing, caret moves and the editing chords belong to the text, not
    // to the window's shortcuts.
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool printable = !key->text().isEmpty() && key->text().front().isPrint() &&
                           !(mods & (Qt::ControlModifier | Qt::MetaModifier));
    const bool editing = key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
                         key->matches(QKeySequence::SelectAll) ||
                         key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
                         key->matches(QKeySequence::Paste);
    static const int navigation[] = {Qt::Key_Left,   Qt::Key_Right, Qt::Key_Up,
                                     Qt::Key_Down,   Qt::Key_Home,  Qt::Key_End,
                                     Qt::Key_Return, Qt::Key_Enter, Qt::Key_Backspace,
                                     Qt::Key_Delete, Qt::Key_Escape};
    // Compared without modifiers, so that chords on these keys, such as Alt+Left for tracking or
    // Ctrl+Backspace for a word, come to the text too.
    const bool navigating =
        std::find(std::begin(navigation), std::end(navigation), key->key()) != std::end(navigation);
    if (printable || editing || navigating) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

// ---- Input methods ----

void InlineTextEditor::inputMethodEvent(QInputMethodEvent* event) {
  if (!draft_)
    return;
  if (event->replacementStart() != 0 || event->replacementLength() > 0) {
    // The input method rewrites a stretch around the caret (a correction of
    // text typed before it): that stretch, not the selection, is replaced.
    // Both ends are counted from the caret, then cut to the text.
    const int length = int(draft_->style.content.size());
    // With the caret at 2, a start of -5 and a length of 4, the stretch runs from -3 to 1 and is
    // cut to 0 to 1: the part before the text is dropped, not shifted into it. The 64-bit sums
    // cannot overflow.
    const qint64 start = qint64(caret_) + event->replacementStart();
    const qint64 from = std::clamp<qint64>(start, 0, length);
    const qint64 to =
        std::clamp<qint64>(start + std::max(event->replacementLength(), 0), from, length);
    const int anchor = anchor_, caret = caret_;
    const QString before = draft_->style.content;
    anchor_ = int(from);
    caret_ = int(to);
    replaceSelection(event->commitString());
    // replaceSelection() reports nothing, so a refusal is told by the content being the same as
    // before.
    if (draft_->style.content == before) {
      // Refused (the text would grow too long): the selection stays.
      anchor_ = anchor;
      caret_ = caret;
    }
  } else if (!event->commitString().isEmpty()) {
    replaceSelection(event->commitString());
  }
  // Set after the commit: the confirmed text goes in first and the new unconfirmed text stands at
  // the caret behind it.
  preedit_ = event->preeditString();
  update();
  event->accept();
}

QVariant InlineTextEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (!draft_)
    return QWidget::inputMethodQuery(query);
  switch (query) {
  case Qt::ImEnabled:
    return true;
  case Qt::ImCursorRectangle: {
    const double inset = TextRenderer::inset;
    const QRectF caret = layout().caretRect(caret_).translated(inset, inset);
    // From text box to view, then to the widget's own coordinates, in which Qt expects the
    // rectangle.
    return (logicalToView_ * QTransform::fromTranslate(-x(), -y())).mapRect(caret).toRect();
  }
  case Qt::ImSurroundingText:
    // The whole content is given, so the cursor and anchor positions answered below are plain
    // offsets into it.
    return draft_->style.content;
  case Qt::ImCursorPosition:
    return caret_;
  case Qt::ImAnchorPosition:
    return anchor_;
  case Qt::ImCurrentSelection:
    return draft_->style.content.mid(std::min(anchor_, caret_), std::abs(caret_ - anchor_));
  case Qt::ImHints:
    return int(Qt::ImhMultiLine);
  default:
    return QWidget::inputMethodQuery(query);
  }
}

// ---- Pointer ----

std::optional<int> InlineTextEditor::handleAt(QPointF p) const {
  // p is in text-box units. Handles are numbered clockwise from 0 at the top left to 7 at the left
  // edge, and an edge can be grabbed along its whole length.
  const double w = logicalSize_.width(), h = logicalSize_.height();
  // A third of the shorter side at most, so that a small box keeps a middle part for placing the
  // caret: a box 15 units high with handles of 6 gets 5 instead of 10.
  const double r = std::min(std::min(w, h) / 3, handleSize_ * 10 / 6);
  if (p.x() < -r || p.x() > w + r || p.y() < -r || p.y() > h + r)
    return std::nullopt;
  const bool left = p.x() <= r, right = p.x() >= w - r;
  const bool top = p.y() <= r, bottom = p.y() >= h - r;
  // A point in a corner also lies on two edges, so each corner is tested before the edges that
  // meet in it.
  if (top && left)
    return 0;
  if (top && right)
    return 2;
  if (top)
    return 1;
  if (bottom && right)
    return 4;
  if (bottom && left)
    return 6;
  if (bottom)
    return 5;
  if (right)
    return 3;
  if (left)
    return 7;
  return std::nullopt;
}

/// The handle of `placement`'s rectangle that text handle `handle` is:
/// handles are numbered around the text, and a flip puts a handle on the
/// other side of the box.
static int placedHandle(int handle, const LayerTransform& placement) {
  // Under flipX the text's left edge, handle 7, is the right edge of the placed box, handle 3. The
  // drag and the cursor both need the placed one.
  auto unit = transformHandleUnitPoints[std::size_t(handle)];
  if (placement.flipX)
    unit[0] = 1 - unit[0];
  if (placement.flipY)
    unit[1] = 1 - unit[1];
  const auto found =
      std::find(transformHandleUnitPoints.begin(), transformHandleUnitPoints.end(), unit);
  return int(found - transformHandleUnitPoints.begin());
}

/// The resize cursor of handle `handle` of a rectangle turned by `rotation` degrees.
static Qt::CursorShape resizeCursor(int handle, double rotation) {
  static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                           Qt::SizeBDiagCursor, Qt::SizeHorCursor};
  const int turn = int(std::lround(rotation / 45));
  // Opposite handles share a shape, so four are enough, and each 45 degrees of rotation moves on
  // by one. The top handle, 1, turned by 90 degrees gives 3, the horizontal cursor; turned by -90
  // it gives -1, which the added 4 brings to 3 as well, since the remainder in C++ keeps the sign.
  const int k = (((handle % 4) + turn) % 4 + 4) % 4;
  return shapes[k];
}

void InlineTextEditor::mousePressEvent(QMouseEvent* event) {
  // An ignored press goes on to the parent widget, the canvas.
  if (!draft_ || event->button() != Qt::LeftButton || session_.colorPicking().colorPicker()) {
    event->ignore();
    return;
  }
  // The event counts from the widget's corner; adding the widget's position gives view
  // coordinates, which logicalToView_ and documentPoint() work with.
  const QPointF view = event->position() + pos();
  const QPointF logical = logicalToView_.inverted().map(view);
  if (const std::optional<int> handle = handleAt(logical)) {
    TextDraft draft = *session_.textDrafts().textDraft();
    const LayerTransform transform = draft.transform ? *draft.transform : draft.placement;
    if (!draft.style.boxSize) {
      // A point text becomes box text of its measured size, unmoved.
      draft.style.boxSize = logicalSize_;
      draft.transform = transform;
      draft.origin = transform.origin;
      session_.textDrafts().setTextDraft(draft);
    }
    resize_ = Resize{*handle, draft, transform, documentPoint(view)};
    event->accept();
    return;
  }
  // Inside the widget but outside the box, in the margin or a corner left by rotation: the press
  // belongs to the canvas.
  if (logical.x() < 0 || logical.y() < 0 || logical.x() > logicalSize_.width() ||
      logical.y() > logicalSize_.height()) {
    event->ignore();
    return;
  }
  const double inset = TextRenderer::inset;
  const int position = layout().positionAt(logical - QPointF(inset, inset));
  moveCaret(position, event->modifiers() & Qt::ShiftModifier);
  selecting_ = true;
  setFocus(Qt::MouseFocusReason);
  event->accept();
}

void InlineTextEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!draft_ || handleAt(logicalToView_.inverted().map(event->position() + pos()))) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  const StyledTextLayout& lines = layout();
  // The press before the double click has already put the caret at the pointer. One word on and
  // one back leads to the start of the word, and one on from there to the other end of the
  // selection.
  anchor_ = lines.previousPosition(lines.nextPosition(caret_, true), true);
  caret_ = lines.nextPosition(anchor_, true);
  storeSelection();
}

// Each move is worked out from the transform and pointer position kept at the press, not from the
// previous move, so rounding does not add up during a drag.
void InlineTextEditor::resizeTo(QPointF q) {
  const Resize& r = *resize_;
  const LayerTransform& t = r.transform;
  const double theta = std::fmod(t.rotation, 360.0) * std::numbers::pi / 180;
  const QPointF delta = q - r.start;
  // The drag is turned into the box's own axes. With a rotation of 90 degrees, a drag of (0, 10)
  // gives e = 10 and d = 0: moving down the document is moving along the box's width.
  const double e = delta.x() * std::cos(theta) + delta.y() * std::sin(theta);
  const double d = delta.y() * std::cos(theta) - delta.x() * std::sin(theta);
  const auto& unit = transformHandleUnitPoints[std::size_t(placedHandle(r.handle, t))];
  const QSizeF logical = r.draft.style.boxSize ? *r.draft.style.boxSize : logicalSize_;
  const double lw = logical.width(), lh = logical.height();
  const double tw = t.size.width(), th = t.size.height();
  // The least box side, 16 text units, in document units: a box 200 units wide placed at a width
  // of 100 gives 8, so its left edge stops at 92 and the width at 16.
  const double mw = tw * 16 / lw, mh = th * 16 / lh;
  // An edge the handle does not touch keeps its place, and a dragged edge stops before it crosses
  // the opposite one.
  const double left = unit[0] == 0 ? std::min(tw - mw, e) : 0;
  const double right = unit[0] == 1 ? std::max(tw + e, mw) : tw;
  const double top = unit[1] == 0 ? std::min(th - mh, d) : 0;
  const double bottom = unit[1] == 1 ? std::max(th + d, mh) : th;
  // The box size is kept in whole text units. For the same box, dragging the right edge by 25
  // gives 200 * 125 / 100 = 250 units.
  const double w = std::round(lw * (right - left) / tw);
  const double h = std::round(lh * (bottom - top) / th);
  // A size out of range leaves the draft of the last move that fitted. NaN needs its own test
  // because comparing it with a limit is false.
  if (!std::isfinite(w) || !std::isfinite(h) || w < 16 || h < 16 || w > 30'000 || h > 30'000 ||
      w * h > 200'000'000)
    return;
  LayerTransform placed = t;
  // Taken from the rounded size, so the scale between text and document stays as it was: 250 units
  // are placed at 100 * 250 / 200 = 125, and the letters do not stretch.
  placed.size = QSizeF(tw * w / lw, th * h / lh);
  // The first point is where the new top-left corner belongs on the box as it was at the press,
  // the second where the new size alone would put it. Moving the origin by the difference keeps
  // the edges not dragged in place, also for a rotated box.
  placed.origin += t.unitPoint(left / tw, top / th) - placed.unitPoint(0, 0);
  if (!placed.isValid())
    return;
  // The style is read afresh from the session; the box size, transform and origin are all that the
  // resize replaces in it.
  TextDraft draft = *session_.textDrafts().textDraft();
  draft.style.boxSize = QSizeF(w, h);
  draft.transform = placed;
  draft.origin = placed.origin;
  session_.textDrafts().setTextDraft(std::move(draft));
  canvas_.refreshFromSession();
}

// A running resize comes before a selection drag. Mouse tracking is on, so moves without a button
// arrive too and set the cursor for what lies under the pointer.
void InlineTextEditor::mouseMoveEvent(QMouseEvent* event) {
  const QPointF view = event->position() + pos();
  if (resize_ && session_.textDrafts().textDraft()) {
    resizeTo(documentPoint(view));
    return;
  }
  const QPointF logical = logicalToView_.inverted().map(view);
  if (selecting_ && draft_) {
    const double inset = TextRenderer::inset;
    moveCaret(layout().positionAt(logical - QPointF(inset, inset)), true);
    return;
  }
  if (session_.colorPicking().colorPicker())
    return;
  const std::optional<int> handle = handleAt(logical);
  if (handle && draft_) {
    const LayerTransform& placement = draft_->transform ? *draft_->transform : draft_->placement;
    setCursor(resizeCursor(placedHandle(*handle, placement), placement.rotation));
  } else {
    setCursor(Qt::IBeamCursor);
  }
}

void InlineTextEditor::mouseReleaseEvent(QMouseEvent* event) {
  // A release that ends neither a resize nor a selection is passed on, as its press was.
  const bool had = resize_.has_value() || selecting_;
  resize_.reset();
  selecting_ = false;
  if (!had) {
    event->ignore();
    return;
  }
  setFocus(Qt::MouseFocusReason);
}

// ---- Drawing ----

QColor InlineTextEditor::caretColor() const {
  const LayerTextStyle& style = draft_->style;
  // A caret at 0 has no character before it and takes the colour of the first. A run at 4 with
  // length 3 fits carets 5 to 7, the places just after its characters; a caret at 4 still has the
  // colour of character 3.
  const std::int64_t p = std::max(caret_, 1);
  if (style.colorRuns)
    for (const LayerTextColorRun& run : *style.colorRuns)
      if (run.location < p && p <= run.location + run.length)
        return QColor::fromRgbF(float(run.red), float(run.green), float(run.blue));
  return QColor::fromRgbF(float(style.red), float(style.green), float(style.blue));
}

void InlineTextEditor::paintEvent(QPaintEvent*) {
  if (!draft_)
    return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // From here on the painter works in text-box units. Cosmetic pens keep their width in pixels
  // whatever the scale; the other widths are fractions of the handle size.
  painter.setTransform(logicalToView_ * QTransform::fromTranslate(-x(), -y()));
  const double w = logicalSize_.width(), h = logicalSize_.height();
  const double hs = handleSize_;
  const double inset = TextRenderer::inset;
  const QColor accent = palette().color(QPalette::Highlight);
  const StyledTextLayout& lines = layout();

  // The selection, see-through so the rendered text stays readable.
  QColor selection = accent;
  selection.setAlphaF(0.45f);
  const int start = std::min(anchor_, caret_), end = std::max(anchor_, caret_);
  for (const QRectF& rect : lines.selectionRects(start, end))
    painter.fillRect(rect.translated(inset, inset), selection);

  // The caret, in the colour of the character before it.
  if (start == end) {
    const QRectF caret = lines.caretRect(caret_).translated(inset, inset);
    QPen pen(caretColor(), 1.5);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawLine(caret.topLeft(), caret.bottomLeft());
  }
  // Input-method text not yet confirmed, underlined at the caret.
  if (!preedit_.isEmpty()) {
    const QRectF caret = lines.caretRect(caret_).translated(inset, inset);
    QFont font = painter.font();
    // A font needs a pixel size of at least 1, which rounding a very small font size would miss.
    font.setPixelSize(std::max(1, int(std::lround(draft_->style.fontSize))));
    painter.setFont(font);
    const QRectF area(caret.left(), caret.top(), QFontMetricsF(font).horizontalAdvance(preedit_),
                      caret.height());
    QColor backing = palette().color(QPalette::Base);
    backing.setAlphaF(0.85f);
    painter.fillRect(area, backing);
    painter.setPen(caretColor());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignBottom, preedit_);
    painter.drawLine(area.bottomLeft(), area.bottomRight());
  }

  // Outline and handles.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(accent, hs / 6));
  // The pen is hs / 6 wide, so half of it, hs / 12, is taken off each side to keep the line inside
  // the box.
  painter.drawRect(QRectF(0, 0, w, h).adjusted(hs / 12, hs / 12, -hs / 12, -hs / 12));
  QPen handlePen(accent);
  handlePen.setCosmetic(true);
  for (const auto& unit : transformHandleUnitPoints) {
    const QRectF square(unit[0] * w - hs / 2, unit[1] * h - hs / 2, hs, hs);
    painter.fillRect(square, Qt::white);
    painter.setPen(handlePen);
    painter.drawRect(square);
  }
  // A plus at the bottom-right corner when the text overflows its box.
  if (lines.linesWithin(h - 2 * inset) < lines.lineCount()) {
    painter.setPen(QPen(Qt::black, hs / 6));
    // Shorter than half a handle, so the plus stays within the white square painted at that corner
    // just before.
    const double arm = 0.42 * hs;
    painter.drawLine(QPointF(w - arm, h), QPointF(w + arm, h));
    painter.drawLine(QPointF(w, h - arm), QPointF(w, h + arm));
  }
}

} // namespace velmora
