// ProjectTabDropDelegate: the one drop behaviour of project tabs, the tab strip and the new-canvas
// button.
#pragma once

#include <QList>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace velmora {

class ProjectWorkspace;
struct DroppedItem;

/// Decides whether a drag of layer rows, files or pictures may be dropped on
/// its place, keeps the place's highlight flag, and hands an accepted drop
/// to the workspace (ProjectWorkspace::receiveProviders): into the tab
/// `destination`, or into new tabs when there is none. Refusals are silent:
/// a layer row with Alt held or over its own project's tab, a selected tab
/// that cannot be left, no workspace, or none of the accepted kinds. Main
/// thread only; the owner routes its drag events here.
class ProjectTabDropDelegate {
public:
  ProjectTabDropDelegate(ProjectWorkspace* workspace, std::optional<QUuid> destination,
                         std::function<void(bool)> setTargeted);

  /// The acceptance test, with `modifiers` held.
  bool canAccept(const QMimeData& data, Qt::KeyboardModifiers modifiers) const;

  /// Drag entered or moved: the highlight follows the test; the move is
  /// taken as a copy, or refused.
  void dragMoved(QDragMoveEvent& event) const;
  /// Drag left: the highlight goes.
  void dragExited() const;
  /// Drop: the highlight goes; an accepted drop is handed to the workspace
  /// and answered true, before the workspace has handled it.
  bool performDrop(QDropEvent& event) const;

  /// Whether `data` offers a layer row, a local file or a picture.
  static bool offersAcceptedType(const QMimeData& data);
  /// The items of a drop, in this order: one per layer row (one layer id per
  /// line of the data under ProjectWorkspace::layerRowType), one per local
  /// file, and the picture the data carries when there is no file.
  static QList<DroppedItem> droppedItems(const QMimeData& data);
  /// The open tab whose document holds the layer of the first layer row of
  /// `items`; none without rows or when no open project has that layer.
  static std::optional<QUuid> layerRowSource(const ProjectWorkspace& workspace,
                                             const QList<DroppedItem>& items);
  /// The open tab holding the layer named by the first layer row of `data`.
  static std::optional<QUuid> layerDragSourceTabID(const ProjectWorkspace& workspace,
                                                   const QMimeData& data);
  /// False only when `data` carries a layer row of the project of `into`.
  static bool acceptsLayerDrag(const ProjectWorkspace& workspace, const QMimeData& data,
                               std::optional<QUuid> into);

private:
  QPointer<ProjectWorkspace> workspace_;
  std::optional<QUuid> destination_;
  std::function<void(bool)> setTargeted_;
};

} // namespace velmora
