// NativeLayerListCoordinator: the rows of the layers list as an item model, kept in step with the
// session by changing only what changed.
#pragma once

#include "model/layers/LayerHierarchy.h"
#include "model/layers/LayerList.h"
#include "ui/layers/LayerCell.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace velmora {

class EditorSession;
class LayerThumbnailCache;
struct CanvasDocument;
class NativeLayerListCoordinator;
struct ThumbnailRequest;

/// Where the list proposes a drop: onto a row, or into the gap above it (the
/// row count itself standing for below the last row).
enum class LayerDropOperation { on, above };
/// What a drop does: nothing, copies or moves.
enum class LayerDragOperation { none, copy, move };

/// A proposed drop place, retargeted by validation.
struct LayerDropTarget {
  int row = 0;
  LayerDropOperation operation = LayerDropOperation::above;

  friend bool operator==(const LayerDropTarget&, const LayerDropTarget&) = default;
};

/// The drag data a layers list makes (rows, masks, effect sub-rows),
/// remembering the list it came from, so that a drop can tell its own rows
/// from rows of another project's list. Other programs see plain data.
class LayerListDragData : public QMimeData {
  Q_OBJECT

public:
  explicit LayerListDragData(const NativeLayerListCoordinator& list);

  /// The list the drag started in; null once it is gone.
  const NativeLayerListCoordinator* list() const { return list_.data(); }

private:
  QPointer<const NativeLayerListCoordinator> list_;
};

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

  /// The drag types of a mask thumbnail (the layer's UUID text) and of an
  /// effect sub-row ("<layer UUID>:<effect's stored title>"), inside the
  /// program only.
  static constexpr const char* layerMaskType = "com.tessary.layer-mask";
  static constexpr const char* layerEffectType = "com.tessary.layer-effect";
  ~NativeLayerListCoordinator() override;

  EditorSession& session() const { return session_; }
  /// The layer of every shown row, in table order.
  const LayerList& rows() const { return rows_; }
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

  /// What the syncs have done so far, for tests of their cost: a sync that
  /// changes one layer compares and remakes that row alone, while working
  /// out the rows of the tree (when its shape changed) is one pass.
  struct SyncWork {
    std::uint64_t syncs = 0;
    /// Rows worked out from the layer tree.
    std::uint64_t rowsWorkedOut = 0;
    /// Rows whose layer was compared field by field (it was not the very
    /// layer the row held).
    std::uint64_t rowsCompared = 0;
    std::uint64_t cellsMade = 0;
  };
  const SyncWork& syncWork() const { return work_; }

  /// The image thumbnail's picture of `row` when drawn; a symbol for
  /// folders, adjustment and text layers; nothing while it is being drawn.
  std::optional<QImage> thumbnailPicture(int row) const;
  /// The mask thumbnail's picture of `row`; nothing without a mask or while
  /// it is being drawn.
  std::optional<QImage> maskThumbnailPicture(int row) const;

  /// The drag data of `row`: its layer id as UUID text under the layer-row
  /// type; null for no such row or while no layer can be dragged (a free
  /// transform is open or the edit guard refuses).
  QMimeData* rowDragData(int row) const;
  /// The drag data of several rows: one line of UUID text per row, in the
  /// order given; null when any row is not in the list or no layer can be
  /// dragged.
  QMimeData* rowsDragData(const QList<int>& rows) const;

  // ---- Drops ----
  /// The layers that a row drag carries, in list order, leaving out lines
  /// that are no UUID text and layers inside a dragged folder (they travel
  /// with it).
  QList<QUuid> draggedLayerIDs(const QMimeData& data) const;
  /// Decides a drop of `data` proposed at `target` with `rowAtPointer` the
  /// row under the pointer (−1 for none); `copyRequested` when the user asks
  /// for a copy (Alt held). An effect sub-row of this session's list or a
  /// mask goes onto the row under the pointer when the session can copy it
  /// there (copy). Rows of this very list go onto a folder row (into it) or
  /// into the gap above the proposed row, in that row's folder, when every
  /// dragged layer may move there (copy or move). Anything else: none.
  /// Retargets `target` to where the drop goes.
  LayerDragOperation validateLayerDrop(const QMimeData& data, LayerDropTarget& target,
                                       int rowAtPointer, bool copyRequested) const;
  /// Carries out a drop validated at `target` (as retargeted); false when it
  /// changed nothing.
  bool performLayerDrop(const QMimeData& data, const LayerDropTarget& target, bool copy);
  /// Moves (or with `duplicate` copies) `layerIDs` to the top of the folder of
  /// `row` (`intoFolder`), else into the gap above `row` in its folder, else
  /// (`row` past the last row) to the very bottom of the stack, as one undo
  /// step "Move Layer(s)" or "Duplicate Layer(s)". After a move the dragged
  /// layers are selected, the first one active. Whether any layer moved or
  /// was copied.
  bool acceptLayerDrop(const QList<QUuid>& layerIDs, int row, bool intoFolder, bool duplicate);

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
  /// No free transform is open and the edit guard passes.
  bool isFree() const;
  void scheduleSync();
  /// Where a row sits in the tree: its depth, and whether it and every
  /// folder around it are shown.
  struct RowPlace {
    int depth = 0;
    bool visible = true;
  };
  /// Whether a row that showed `oldLayer` shows something else with
  /// `newLayer`; `sameLayer` when both are one shared layer (only the row's
  /// place can then differ).
  bool rowNeedsReload(const ImageLayer& oldLayer, const ImageLayer& newLayer, bool sameLayer,
                      const QHash<QUuid, RowPlace>& oldDetails) const;
  LayerCell makeCell(const ImageLayer& layer) const;
  /// Whether `document`'s layers have the order, folders and visibility the
  /// rows were last worked out from, with the same folded folders and no
  /// filter: then the rows' entries still hold.
  bool hasSameShape(const std::optional<CanvasDocument>& document) const;
  void rememberShape(const std::optional<CanvasDocument>& document);
  /// The sync of a document whose rows are the same layers as before: each
  /// row compared with its layer, and only the rows that differ touched.
  void refreshRowsInPlace(const CanvasDocument& document, bool everyRowChanged);
  /// The sync of any other document: the rows worked out afresh, the kept
  /// ones compared, the others removed and inserted (a new document resets).
  void rebuildRows(const std::optional<CanvasDocument>& document, bool newDocument,
                   bool everyRowChanged);
  /// Makes the cells of `changed` (rows by index, ascending) anew and
  /// announces them.
  void updateCells(const QList<int>& changed);
  void announceRows(const QList<int>& changed);
  void pushSelection();
  void readSelection();
  void pictureReady(const ThumbnailRequest& request);

  EditorSession& session_;
  /// Deferred work stops once the session is gone.
  QPointer<EditorSession> alive_;
  LayerList rows_;
  QList<LayerCell> cells_;
  QHash<QUuid, RowPlace> rowDetails_;
  /// What the row entries were worked out from, layer by layer in document
  /// order (valid only for an unfiltered list), and the index in the
  /// document's layers of every row's layer.
  struct RowShape {
    QUuid id;
    std::optional<QUuid> parentID;
    bool isGroup = false;
    bool isVisible = true;
  };
  QList<RowShape> shape_;
  QSet<QUuid> shapeCollapsed_;
  bool shapeValid_ = false;
  QList<qsizetype> rowSources_;
  QSet<QUuid> oldCollapsed_;
  bool editingEnabled_ = false;
  bool synchronizing_ = false;
  bool syncPending_ = false;
  std::optional<QUuid> activeLayerID_;
  std::optional<QUuid> documentID_;
  mutable SyncWork work_;
  QItemSelectionModel* selection_;
  LayerThumbnailCache* thumbnails_;
};

} // namespace velmora
