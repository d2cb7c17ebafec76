// AlignButton: the move tool's "Align" button and its popover of alignments and distributions.
#pragma once

#include <QPushButton>

class QFrame;
class QToolButton;

namespace velmora {

class EditorSession;

/// "Align", which opens a popover of six alignments (edges and centres) and
/// four distributions of the selected layers, each one undo step of the
/// layer stack's commands. The popover stays open while items are chosen;
/// the distributions need three selected layers. Disabled while layers
/// cannot be arranged (an edit blocks document commands, a distortion
/// runs, nothing is selected). Main thread only.
class AlignButton : public QPushButton {
  Q_OBJECT

public:
  explicit AlignButton(EditorSession& session, QWidget* parent = nullptr);

  /// The popover, made on first use; null before.
  QFrame* popover() const { return popover_; }
  /// The popover's items in their order: left, horizontal centre, right,
  /// then the horizontal distributions; then the vertical row.
  QList<QToolButton*> items() const { return items_; }
  /// Follows the session's state.
  void refresh();

private:
  void showPopover();

  EditorSession& session_;
  QFrame* popover_ = nullptr;
  QList<QToolButton*> items_;
  QList<QToolButton*> distributions_;
};

} // namespace velmora
