// ToolOptionsBar: the bar above the canvas that shows the options of the active tool.
#pragma once

#include "model/tools/NavigationTool.h"

#include <QWidget>

#include <functional>

namespace velmora {

class EditorSession;

/// The option bar of a session: exactly one option row, chosen by the
/// active tool, above a separator line. The row is made anew when the
/// tool's row changes (so leaving the crop tool and coming back starts its
/// row afresh) and, with the move tool, when the active layer changes, so
/// that the transform fields start from the new layer. The eyedropper's row
/// ("Eyedropper" and the "Sample Ring" check box), the hand and zoom tools'
/// NavigationToolHeader and the row without a tool ("Select a tool") are
/// built here; the rows of the other tools come from their factories.
class ToolOptionsBar : public QWidget {
  Q_OBJECT

public:
  /// The rows, one for each group of tools.
  enum class Row {
    transformInspector,
    brushControls,
    lassoControls,
    gradientControls,
    typeControls,
    shapeControls,
    eyedropper,
    navigationHeader,
    cropControls,
    noTool,
  };
  /// Makes the row of a group for a session.
  using RowFactory = std::function<QWidget*(EditorSession&, QWidget* parent)>;

  explicit ToolOptionsBar(EditorSession& session, QWidget* parent = nullptr);

  /// The row shown for `tool`: the brush row for the four painting tools,
  /// the selection row for marquee, lasso and wand, the zoom header for the
  /// hand and the zoom tool.
  static Row row(NavigationTool tool);
  /// Replaces the factory of `row` for bars made from now on. A row without
  /// a factory of its own shows its tool's title.
  static void setRowFactory(Row row, RowFactory factory);

  Row shownRow() const { return shownRow_; }
  /// The row on screen.
  QWidget& rowWidget() const { return *row_; }

private:
  void reload();
  void rebuild();
  QWidget* makeRow(Row row);

  EditorSession& session_;
  QWidget* row_ = nullptr;
  Row shownRow_ = Row::noTool;
  bool standIn_ = false;
};

} // namespace velmora
