// LayerTableView: the list of layer rows and everything a pointer or a key does on it.
#pragma once

#include "ui/layers/LayerCell.h"
#include "ui/layers/NativeLayerListCoordinator.h"
#include "ui/shortcuts/ShortcutChord.h"

#include <QListView>
#include <QPointer>

#include <optional>
#include <vector>

class QDrag;
class QMenu;

namespace velmora {

class EditorSession;

/// The layers list. On top of the list's own selection, dragging and
/// scrolling it gives: the row controls (the eye, whose press sweeps over
/// rows as one undo step; the folder disclosure; the image and mask
/// thumbnails with their modifier clicks; the mask link; the effect
/// sub-rows); Alt-click at the bottom 10 points of a row to create or
/// release a clipping mask; scrolling by dragging with the middle button;
/// a plain click inside a multi-row selection keeping it; a click on the
/// body of the one selected row making its pixels the edit target again
/// when its mask was; double-clicks that rename a layer or open an effect's
/// editor; each control's own tooltip; Select All selecting the
/// whole canvas; the canvas's single-key shortcuts while the list has the
/// keyboard focus; and drops: its own rows dragged to reorder them or move
/// them into and out of folders (copies with Alt held), effect sub-rows and
/// masks dragged onto other rows to copy them, with a line or frame showing
/// where a drop goes. Rows of another project's list, files and pictures
/// are left to the window. Assistive technology reads its rows and their
/// controls through LayerListAccessible. Main thread only.
class LayerTableView : public QListView {
  Q_OBJECT

public:
  LayerTableView(EditorSession& session, NativeLayerListCoordinator& coordinator,
                 QWidget* parent = nullptr);

  EditorSession& session() const { return session_; }
  NativeLayerListCoordinator& coordinator() const { return coordinator_; }

  /// Whether `point` (viewport coordinates) lies in the clipping zone of
  /// `row`: the bottom min(height / 3, 10) points of a row that is no folder.
  bool isInClippingZone(int row, const QPoint& point) const;
  /// The part of the row under `point` (viewport coordinates).
  LayerCellPart partAt(const QPoint& point, int* row = nullptr, int* effectIndex = nullptr) const;
  /// The cursor the list shows at `point` while Alt alone is held, or nothing.
  std::optional<Qt::CursorShape> hoverCursor(const QPoint& point) const;
  /// The default chords of the canvas keys the list answers while it has
  /// the focus: the tool letters, the opacity digits, Tab, Delete and Return.
  static std::vector<ShortcutChord> answeredKeys();
  /// Readies the selection for the menu of the row under `point` (viewport
  /// coordinates) and builds it: an effect sub-row under the point is
  /// selected; otherwise an unselected row is selected alone with the pixels
  /// or the mask under the point as the edit target, and on a selected row
  /// the thumbnail under the point chooses the target. Null off the rows.
  QMenu* prepareContextMenu(const QPoint& point);
  /// Begins editing the name of `row` unless it is being edited already.
  void beginRenaming(int row);
  /// The drop place the list proposes at `point` (viewport coordinates):
  /// the gap above a row in its top quarter (at most 12 points), the gap
  /// below it in its bottom quarter, the row itself in between; below the
  /// last row past the rows.
  LayerDropTarget proposedDrop(const QPoint& point) const;
  /// Where the drop indicator shows, while a drag over the list may drop.
  const std::optional<LayerDropTarget>& dropIndicator() const { return dropIndicator_; }
  /// The tooltip of the control under `point` (viewport coordinates): the
  /// thumbnail's, the mask's, the link's, the eye's name, the depth tag's,
  /// the size or clipping label's, or an effect sub-row's; empty elsewhere.
  QString tooltipAt(const QPoint& point) const;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;

private:
  /// Starts an in-application copy drag of `data` (one item) from `row`.
  void dragOut(QMimeData* data);
  /// Validates a drag over `point`: the operation, with `target` the place
  /// the drop goes.
  LayerDragOperation validateDrop(const QDropEvent& event, LayerDropTarget& target) const;
  void setDropIndicator(std::optional<LayerDropTarget> target);
  bool handleControlPress(QMouseEvent* event, int row, LayerCellPart part, int effectIndex);
  void updateHoverCursor(Qt::KeyboardModifiers modifiers, const QPoint& point);
  /// Ends a rename whose row (between `first` and `last`) leaves the list.
  void dropRenameOf(int first, int last);
  /// A click on the body of the row of `layerID` (no control under it).
  void clickedRowBody(const QUuid& layerID);

  EditorSession& session_;
  QPointer<EditorSession> alive_;
  NativeLayerListCoordinator& coordinator_;
  /// While an eye press sweeps over rows: the visibility it gives them.
  std::optional<bool> sweepVisible_;
  /// While the middle button scrolls: the pointer's last y.
  std::optional<int> middleScrollY_;
  /// An Alt-press on a mask thumbnail or an effect sub-row waiting to become
  /// a copy drag (3 points) or a click.
  struct PendingCopy {
    QPoint press;
    QUuid layerID;
    std::optional<LayerEffectKind> effect;
  };
  std::optional<PendingCopy> pendingCopy_;
  /// The layer whose row body the left button went down on, until it is released.
  std::optional<QUuid> bodyPress_;
  bool clippingCursorActive_ = false;
  std::optional<LayerDropTarget> dropIndicator_;
};

} // namespace velmora
