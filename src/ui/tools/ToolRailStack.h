// ToolRailStack: the tool rail's buttons in one or two columns, with the colour controls' place
// below them.
#pragma once

#include "model/tools/NavigationTool.h"

#include <QList>
#include <QWidget>

namespace velmora {

class ColorPaletteControls;
class EditorSession;
class ToolRailButton;

/// The fifteen tool buttons in rail order, cut into rows of one tool
/// (`columns` below 2) or two (otherwise; the last row holds the zoom tool
/// alone at its leading edge), then the place of the colour controls: a
/// vertical stack, centred, rows 10 points apart, 16 points of padding at
/// the top and 12 at the bottom, 56 points wide for one column and 92 for
/// two. A row is 36 points wide with one column and 80 with two, its
/// buttons 8 points apart. The colour controls' place is a 36-point square
/// (swatch 24 and offset 12) with 8 points of padding above it, where the
/// colour swatches stand (ColorPaletteControls).
///
/// It keeps no state of its own: a click asks the session to select the
/// button's tool, and the buttons follow the session's tool and the
/// marquee, lasso, wand and brush modes whenever they change. Main thread
/// only; the session must outlive it.
class ToolRailStack : public QWidget {
  Q_OBJECT

public:
  ToolRailStack(EditorSession& session, int columns, QWidget* parent = nullptr);

  int columns() const { return columns_; }
  const QList<ToolRailButton*>& buttons() const { return buttons_; }
  ToolRailButton* button(NavigationTool tool) const;
  /// The buttons row by row, as laid out.
  const QList<QList<ToolRailButton*>>& rows() const { return rows_; }
  /// Where the colour swatches go.
  QWidget& colorControlsSlot() const { return *colorSlot_; }
  ColorPaletteControls& colorControls() const { return *colorControls_; }

private:
  /// Brings every button's icon and mark in line with the session.
  void follow();

  EditorSession& session_;
  int columns_;
  QList<ToolRailButton*> buttons_;
  QList<QList<ToolRailButton*>> rows_;
  QWidget* colorSlot_;
  ColorPaletteControls* colorControls_;
};

} // namespace velmora
