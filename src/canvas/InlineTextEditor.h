// InlineTextEditor: typing on the canvas: caret, selection and box handles over the text draft.
#pragma once

#include "model/text/LayerTextStyle.h"
#include "model/transform/LayerTransform.h"
#include "session/tools/TextDraft.h"

#include <QTransform>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class CanvasView;
class EditorSession;
class StyledTextLayout;

/// The one text editor of a canvas while the session holds a text draft: a
/// transparent child of the canvas laid over the draft's box. It draws no
/// glyphs (the canvas draws the draft's render beneath it) but the box
/// outline with its eight handles, the selection (see-through, alpha at
/// most 0.45), the caret and the input method's preedit, all turned,
/// flipped and stretched with the box's placement. It keeps its own editing
/// model over the text engine's layout: caret moves by character, word and
/// line, Shift extends the selection, typing and deleting rewrite the
/// draft's content after moving its colour and font runs, paste takes plain
/// text, and its own undo (emptied for every new draft) never reaches the
/// document history. Keys arrive as their built-in chords (the window
/// translates rebound Text Editing shortcuts in front of it): Escape
/// cancels the draft, Ctrl-Return commits it, Alt-Left and Alt-Right change
/// the tracking and Alt-Up and Alt-Down the leading, by 1 or by 10 with
/// Shift. A handle drag resizes the box (a point text becomes box text);
/// presses elsewhere outside the box fall through to the canvas. Main
/// thread only.
class InlineTextEditor : public QWidget {
  Q_OBJECT

public:
  InlineTextEditor(CanvasView& canvas, EditorSession& session);
  ~InlineTextEditor() override;

  /// Lays the editor over `draft` and takes over its text and selection;
  /// a new draft empties the editor's undo and takes the keyboard.
  void sync(const TextDraft& draft);
  /// Places the caret at the canvas point `viewPoint` (a press that opened
  /// a text layer).
  void placeCaret(QPointF viewPoint);

  int caret() const { return caret_; }
  int anchor() const { return anchor_; }
  const QString& preedit() const { return preedit_; }
  bool canUndo() const { return !undo_.empty(); }
  void undo();
  void redo();
  /// The box in logical units (the text's own pixels).
  QSizeF logicalSize() const { return logicalSize_; }
  /// Logical units to canvas points.
  QTransform logicalToView() const { return logicalToView_; }
  /// The handle (0 … 7, clockwise from the top-left) at a logical point.
  std::optional<int> handleAt(QPointF logical) const;
  double handleSize() const { return handleSize_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
  struct Snapshot {
    LayerTextStyle style;
    int anchor = 0;
    int caret = 0;
  };
  struct Resize {
    int handle = 0;
    TextDraft draft;
    LayerTransform transform;
    QPointF start; // document point
  };

  const StyledTextLayout& layout() const;
  /// Replaces the selection by `text` as one undoable edit.
  void replaceSelection(const QString& text);
  /// Writes `style` with the caret and anchor into the session's draft.
  void store(LayerTextStyle style);
  void storeSelection();
  void moveCaret(int position, bool extend);
  bool handleKey(QKeyEvent& event);
  /// The document point of canvas point `v`.
  QPointF documentPoint(QPointF v) const;
  void resizeTo(QPointF documentPoint);
  /// The draft's colour before the caret.
  QColor caretColor() const;

  CanvasView& canvas_;
  EditorSession& session_;
  std::optional<TextDraft> draft_;
  QSizeF logicalSize_{360, 160};
  QTransform logicalToView_;
  double handleSize_ = 6;
  int anchor_ = 0;
  int caret_ = 0;
  QString preedit_;
  std::vector<Snapshot> undo_;
  std::vector<Snapshot> redo_;
  mutable std::unique_ptr<StyledTextLayout> layout_;
  mutable std::optional<LayerTextStyle> layoutStyle_;
  mutable double layoutWidth_ = 0;
  mutable QString layoutPreedit_;
  std::optional<Resize> resize_;
  bool selecting_ = false;
};

} // namespace velmora
