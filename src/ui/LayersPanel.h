// LayersPanel: the panel at the right of the editor that lists the document's layers.
#pragma once

#include <QWidget>

class QListWidget;
class QMimeData;

namespace velmora {

class EditorSession;

/// The layers panel of a session, laid out at the width it is given: its
/// title and the layers from the top of the stack down. The rows follow the
/// document; the panel's editing takes its place in it as it is built. A
/// row dragged out of the panel carries its layer id as a layer row
/// (ProjectWorkspace::layerRowType), for other tabs to copy.
class LayersPanel : public QWidget {
  Q_OBJECT

public:
  explicit LayersPanel(EditorSession& session, QWidget* parent = nullptr);

  /// The names of the rows, top first.
  QStringList rowNames() const;
  /// The drag data of the row `row` (0 at the top): its layer id as UUID
  /// text under the layer-row type; null for no such row.
  QMimeData* rowDragData(int row) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void reload();

  EditorSession& session_;
  QListWidget* list_;
  /// Where the left button went down over a row, and that row.
  QPoint pressPosition_;
  int pressedRow_ = -1;
};

} // namespace velmora
