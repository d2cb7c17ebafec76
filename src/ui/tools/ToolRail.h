// ToolRail: the vertical rail of tools at the left of the editor.
#pragma once

#include <QWidget>

#include <memory>

namespace velmora {

class ColorPickerState;
class EditorSession;
class IndicatorlessScrollView;
class ToolRailStack;

/// The tool rail of a session. It shows the one-column stack (56 points
/// wide) when the height it is given holds the stack's natural height, and
/// otherwise the two-column stack (92 points wide) in a vertical scroll view
/// without scroll bars; either stands at the top and the rail fills the
/// height of its row. The switch follows from the stack's own measure: the
/// rail has no threshold of its own. It also keeps the colour picker panel
/// in step with the session: a picker opened or replaced is presented, a
/// picker closed hides the panel. Main thread only; the session must
/// outlive it.
class ToolRail : public QWidget {
  Q_OBJECT

public:
  explicit ToolRail(EditorSession& session, QWidget* parent = nullptr);

  /// The stack shown now: one column or two.
  ToolRailStack& shownStack() const;
  int columns() const;
  ToolRailStack& singleColumn() const { return *single_; }
  ToolRailStack& doubleColumn() const { return *double_; }
  IndicatorlessScrollView& scrollView() const { return *scroll_; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  /// Shows the candidate that fits the rail's height.
  void choose();
  /// Presents a new picker of the session, or hides the panel when none is open.
  void syncPickerPanel();

  EditorSession& session_;
  std::weak_ptr<ColorPickerState> shownPicker_;

  ToolRailStack* single_;
  ToolRailStack* double_;
  IndicatorlessScrollView* scroll_;
};

} // namespace velmora
