// NativeLayerListCoordinator: the rows of the layers list as an item model, kept in step with the
// session by changing only what changed.
#pragma once

#include "model/ImageLayer.h"
#include "model/LayerHierarchy.h"
#include "ui/layers/LayerCell.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <optional>

class QMimeData;

namespace velmora {

class EditorSession;
class LayerThumbnailCache;
struct ThumbnailRequest;

/// The data source of the layers list: one row per entry of the session's
/// `visibleLayerRows`, each with the layer value it showed at the last sync
/// (`rows`) and what it shows (`cell`).
///
/// A sync (`reloadRows`, run on the next turn of the event loop after any
/// session property the rows read changes) compares the new rows with the
/// old: with the same layers in the same order it announces `dataChanged`
/// for exactly the rows whose content changed; otherwise it removes and
/// inserts the rows between the unchanged first and last runs, and only a
/// new document resets the model. It then pushes the session's layer
/// selection into `selectionModel` (never back to the session), asks the view
/// to scroll a newly active layer into view and to start a rename the
/// session asks for. A selection the user changes in `selectionModel` goes to
/// the session's `selectLayers`.
///
/// Thumbnails are drawn off the main thread by the coordinator's cache; a
/// finished picture changes only the rows that show it. Main thread only.
class NativeLayerListCoordinator : public QAbstractListModel {
  Q_OBJECT

public:
  explicit NativeLayerListCoordinator(EditorSession& session, QObject* parent = nullptr);
  ~NativeLayerListCoordinator() override;

  EditorSession& session() const { return session_; }
  /// The layer of every shown row, in table order.
  const QList<ImageLayer>& rows() const { return rows_; }
  const LayerCell& cell(int row) const { return cells_.at(row); }
  bool isValidRow(int row) const { return row >= 0 && row < rows_.size(); }
  /// The first row showing `layerID`, or −1.
  int rowOf(const QUuid& layerID) const;
  /// The panel's editing gate as of the last sync.
  bool editingEnabled() const { return editingEnabled_; }
  QItemSelectionModel* selectionModel() const { return selection_; }
  LayerThumbnailCache& thumbnails() const { return *thumbnails_; }

  /// Brings the rows in line with the session now (see the class comment).
  void reloadRows();
  /// Whether a sync is waiting for the event loop.
  bool hasPendingSync() const { return syncPending_; }

  /// The image thumbnail's picture of `row` when drawn; a symbol for
  /// folders, adjustment and text layers; nothing while it is being drawn.
  std::optional<QImage> thumbnailPicture(int row) const;
  /// The mask thumbnail's picture of `row`; nothing without a mask or while
  /// it is being drawn.
  std::optional<QImage> maskThumbnailPicture(int row) const;

  /// The drag data of `row`: its layer id as UUID text under the layer-row
  /// type; null for no such row.
  QMimeData* rowDragData(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
  /// The view should scroll `row` into view (the active layer changed).
  void scrollToRowRequested(int row);
  /// The view should begin renaming `row` on the next turn of the event loop.
  void renameRequested(int row);
  /// Some announced rows changed height (their number of effects): the view
  /// lays its rows out again.
  void rowHeightsChanged();
  /// Rows may show other marks (rings, highlights, clipping labels): the view
  /// repaints what it shows, without any row being reloaded.
  void marksChanged();

private:
  void scheduleSync();
  bool rowNeedsReload(int oldIndex, const ImageLayer& oldLayer, int newIndex,
                      const ImageLayer& newLayer,
                      const QHash<QUuid, LayerHierarchy::Entry>& oldDetails) const;
  LayerCell makeCell(const ImageLayer& layer) const;
  void announceRows(const QList<int>& changed);
  void pushSelection();
  void readSelection();
  void pictureReady(const ThumbnailRequest& request);

  EditorSession& session_;
  /// Deferred work stops once the session is gone.
  QPointer<EditorSession> alive_;
  QList<ImageLayer> rows_;
  QList<LayerCell> cells_;
  QHash<QUuid, LayerHierarchy::Entry> rowDetails_;
  QSet<QUuid> oldCollapsed_;
  bool editingEnabled_ = false;
  bool synchronizing_ = false;
  bool syncPending_ = false;
  std::optional<QUuid> activeLayerID_;
  std::optional<QUuid> documentID_;
  QItemSelectionModel* selection_;
  LayerThumbnailCache* thumbnails_;
};

} // namespace velmora
