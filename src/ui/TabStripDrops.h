// TabStripDrops: drops of layer rows, files and pictures on the project tab strip.
#pragma once

#include <QObject>

#include <optional>

class QMimeData;
class QTabBar;

namespace velmora {

class ProjectWorkspace;
struct DroppedItem;

/// Makes the tab strip a drop target: what is dropped on a tab goes into
/// that tab's project, what is dropped on the strip beside the tabs into new
/// tabs (ProjectWorkspace::receiveProviders). Drops are taken only while the
/// selected tab can be left, and layer rows never on the tab they came
/// from. Main thread only; installed on the strip, which it outlives not.
class TabStripDrops : public QObject {
  Q_OBJECT

public:
  TabStripDrops(ProjectWorkspace& workspace, QTabBar& strip);

  /// The items of a drop, in this order: one per layer row (one layer id per
  /// line of the data under ProjectWorkspace::layerRowType), one per local
  /// file, and the picture the data carries when there is no file.
  static QList<DroppedItem> droppedItems(const QMimeData& data);
  /// The open tab whose document holds the layer of the first layer row of
  /// `items`; none without rows or when no open project has that layer.
  static std::optional<QUuid> layerRowSource(const ProjectWorkspace& workspace,
                                             const QList<DroppedItem>& items);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// Whether `data` may be dropped at `position` of the strip; sets
  /// `destination` to the tab there (none beside the tabs).
  bool accepts(const QMimeData& data, QPoint position, std::optional<QUuid>& destination) const;

  ProjectWorkspace& workspace_;
  QTabBar& strip_;
};

} // namespace velmora
