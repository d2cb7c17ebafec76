/*
 * Keeps a flat list model of the visible layer rows in step with the session's document, and turns
 * selections and drops on those rows back into session calls. Session signals are gathered into
 * one deferred reloadRows, which refreshes the rows in place or rebuilds them and then pushes the
 * session's selection into the selection model. Once a reload is done, rows_, cells_ and
 * rowSources_ run in parallel by row, and rowDetails_ must be current before a cell is made. For a
 * drag, validateLayerDrop settles the target and the operation, and performLayerDrop carries them
 * out.
 */
#include "ui/layers/NativeLayerListCoordinator.h"
#include "model/layers/EditableText.h"

#include "model/document/CanvasDocument.h"
#include "model/effects/LayerEffectKind.h"
#include "platform/Localization.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/LayerStackController.h"
#include "session/layers/MaskController.h"
#include "session/transform/TransformController.h"
#include "ui/layers/LayerContextMenu.h"
#include "ui/layers/LayerSymbols.h"
#include "ui/layers/LayerThumbnailCache.h"
#include "workspace/ProjectWorkspace.h"

#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace velmora {

// Remembers the list the drag starts in, which sourceList reads back at the drop to tell a drag of
// this list from one of another.
LayerListDragData::LayerListDragData(const NativeLayerListCoordinator& list) : list_(&list) {}

// Every session signal connected here leads to scheduleSync, so none of them has to say what
// changed: the reload finds that out by comparing.
NativeLayerListCoordinator::NativeLayerListCoordinator(EditorSession& session, QObject* parent)
    : QAbstractListModel(parent), session_(session), alive_(&session),
      selection_(new QItemSelectionModel(this, this)),
      thumbnails_(new LayerThumbnailCache(LayerThumbnailCache::defaultBudgetBytes, this)) {
  const LayerSelectionController* layers = &session_.layerSelection();
  for (auto signal : {&LayerSelectionController::activeLayerIDChanged,
                      &LayerSelectionController::selectedLayerIDsChanged,
                      &LayerSelectionController::isMaskSelectedChanged,
                      &LayerSelectionController::viewsMaskAloneChanged,
                      &LayerSelectionController::renamingLayerIDChanged,
                      &LayerSelectionController::collapsedGroupIDsChanged,
                      &LayerSelectionController::layerSearchTextChanged,
                      &LayerSelectionController::layerTypeFilterChanged})
    connect(layers, signal, this, &NativeLayerListCoordinator::scheduleSync);
  connect(&session_, &EditorSession::documentChanged, this,
          &NativeLayerListCoordinator::scheduleSync);
  connect(&session_, &EditorSession::guardsChanged, this,
          &NativeLayerListCoordinator::scheduleSync);
  connect(&session_.effects(), &EffectsController::effectSelectionChanged, this,
          &NativeLayerListCoordinator::scheduleSync);
  connect(&session_.transform(), &TransformController::transformEditChanged, this,
          &NativeLayerListCoordinator::scheduleSync);
  connect(&session_.busyState(), &BusyStateController::showsBusyChanged, this,
          &NativeLayerListCoordinator::scheduleSync);
  connect(&session_.imports(), &ImportController::isImportingChanged, this,
          &NativeLayerListCoordinator::scheduleSync);
  connect(selection_, &QItemSelectionModel::selectionChanged, this,
          &NativeLayerListCoordinator::readSelection);
  connect(thumbnails_, &LayerThumbnailCache::pictureReady, this,
          &NativeLayerListCoordinator::pictureReady);
  // The first fill runs at once rather than through the timer, so the model already has its rows
  // when the constructor returns.
  reloadRows();
}

NativeLayerListCoordinator::~NativeLayerListCoordinator() = default;

// Folds any number of signals from one turn of the event loop into one reload. Until the timer
// fires, the rows can lag behind the document. A direct call of reloadRows clears syncPending_, so
// a timer still waiting then finds nothing to do.
void NativeLayerListCoordinator::scheduleSync() {
  if (syncPending_)
    return;
  syncPending_ = true;
  // Having this object as context drops the call if the coordinator is destroyed first; alive_
  // covers a session that went away before the timer fired.
  QTimer::singleShot(0, this, [this] {
    if (syncPending_ && alive_)
      reloadRows();
  });
}

// Gives -1 for a layer without a row, such as one inside a collapsed folder or one the filters
// leave out, so callers test the result before using it.
int NativeLayerListCoordinator::rowOf(const QUuid& layerID) const {
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == layerID)
      return i;
  return -1;
}

// Takes depth and visibility from rowDetails_ rather than from the layer, so rowDetails_ has to be
// replaced before cells are made for new rows. A layer without an entry there gets depth 0 and
// counts as visible.
LayerCell NativeLayerListCoordinator::makeCell(const ImageLayer& layer) const {
  ++work_.cellsMade;
  const auto entry = rowDetails_.constFind(layer.id);
  const bool known = entry != rowDetails_.constEnd();
  return configureLayerCell(layer, editingEnabled_, session_, known ? entry->depth : 0,
                            known ? entry->visible : true);
}

// Compares only the image and thumbnail, the parts of an asset that matter to a row's look. Two
// layers without an asset are alike; one with and one without are not.
static bool sameAssetImage(const ImageLayer& a, const ImageLayer& b) {
  if (!a.asset || !b.asset)
    return !a.asset && !b.asset;
  return a.asset->image == b.asset->image && a.asset->thumbnail == b.asset->thumbnail;
}

/// Every field of the two assets is the same object or value.
static bool sameAsset(const ImportedImage& a, const ImportedImage& b) {
  return a.image == b.image && a.thumbnail == b.thumbnail && a.deep == b.deep &&
         a.raster == b.raster && a.name == b.name;
}

/// Whether a row holding `a` holds all there is of `b`: layer equality
/// compares pixel assets by their image alone, so the assets of the layer
/// and of its mask are compared field by field as well. Nothing here reads
/// pixels.
static bool sameLayerValue(const ImageLayer& a, const ImageLayer& b) {
  if (!(a == b))
    return false;
  // Reading b's asset without a test relies on the equality above having failed already when only
  // one of the two has an asset. The mask below is handled the same way.
  if (a.asset && !sameAsset(*a.asset, *b.asset))
    return false;
  return !a.mask || sameAsset(a.mask->asset, b.mask->asset);
}

/// Whether a row's cell for `newLayer` differs from its cell for
/// `oldLayer`, its place in the tree aside.
static bool layerRowShowsOtherwise(const ImageLayer& oldLayer, const ImageLayer& newLayer) {
  // Opacity and blend mode are absent on purpose, as the cell does not show them. Anything new
  // that a cell draws from its layer has to be added here, or its row keeps the old look after an
  // edit. Text and adjustments count by presence or kind, not by their content.
  return oldLayer.name != newLayer.name || oldLayer.isVisible != newLayer.isVisible ||
         !(oldLayer.transform == newLayer.transform) || oldLayer.parentID != newLayer.parentID ||
         oldLayer.isGroup != newLayer.isGroup || !sameAssetImage(oldLayer, newLayer) ||
         depthTag(oldLayer) != depthTag(newLayer) ||
         (editableText(oldLayer) != nullptr) != (editableText(newLayer) != nullptr) ||
         oldLayer.effects != newLayer.effects || oldLayer.mask != newLayer.mask ||
         oldLayer.maskSourceID != newLayer.maskSourceID ||
         oldLayer.adjustment.has_value() != newLayer.adjustment.has_value() ||
         (oldLayer.adjustment && oldLayer.adjustment->kind != newLayer.adjustment->kind) ||
         oldLayer.gifAnimation.has_value() != newLayer.gifAnimation.has_value();
}

// Decides for a row kept by a rebuild whether its cell must be made anew. With sameLayer set, the
// layer's content needs no comparison, but depth and visibility are still checked, since these can
// change through a parent folder while the layer itself stays untouched.
bool NativeLayerListCoordinator::rowNeedsReload(const ImageLayer& oldLayer,
                                                const ImageLayer& newLayer, bool sameLayer,
                                                const QHash<QUuid, RowPlace>& oldDetails) const {
  if (!sameLayer) {
    ++work_.rowsCompared;
    if (layerRowShowsOtherwise(oldLayer, newLayer))
      return true;
  }
  const auto before = oldDetails.constFind(newLayer.id);
  const auto after = rowDetails_.constFind(newLayer.id);
  // Without a place on both sides there is nothing to compare, so the row is reloaded to be sure.
  if (before == oldDetails.constEnd() || after == rowDetails_.constEnd())
    return true;
  return before->depth != after->depth || before->visible != after->visible;
}

// Expects ascending row numbers, as both callers of updateCells build them. For example, 2, 3, 4,
// 7 gives two signals: rows 2 to 4, then row 7 alone. An empty list emits nothing.
void NativeLayerListCoordinator::announceRows(const QList<int>& changed) {
  // Contiguous runs share one announcement.
  for (qsizetype i = 0; i < changed.size();) {
    qsizetype j = i;
    while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1)
      ++j;
    emit dataChanged(index(changed[i]), index(changed[j]));
    i = j + 1;
  }
}

// Tells whether the visible rows must come out as they did at the last rebuild, which lets
// reloadRows skip working them out. The comparison goes by position, so a mere reordering of
// layers counts as another shape.
bool NativeLayerListCoordinator::hasSameShape(const std::optional<CanvasDocument>& document) const {
  const LayerSelectionController& layers = session_.layerSelection();
  if (!shapeValid_ || !document || document->layers.size() != shape_.size() ||
      layers.isFilteringLayers() || shapeCollapsed_ != layers.collapsedGroupIDs())
    return false;
  for (qsizetype i = 0; i < shape_.size(); ++i) {
    const ImageLayer& layer = document->layers[i];
    const RowShape& shape = shape_[i];
    if (layer.id != shape.id || layer.parentID != shape.parentID ||
        layer.isGroup != shape.isGroup || layer.isVisible != shape.isVisible)
      return false;
  }
  return true;
}

// Called by rebuildRows only: an in-place refresh happens just when the shape still matches, so
// what is stored stays right. Without a document or with a filter on, the shape is marked invalid
// and the next reload rebuilds.
void NativeLayerListCoordinator::rememberShape(const std::optional<CanvasDocument>& document) {
  const LayerSelectionController& layers = session_.layerSelection();
  // A filtered list also follows names, kinds and the layer selection: it is
  // always worked out afresh.
  shapeValid_ = document && !layers.isFilteringLayers();
  shape_.clear();
  if (!shapeValid_)
    return;
  shapeCollapsed_ = layers.collapsedGroupIDs();
  shape_.reserve(document->layers.size());
  for (const ImageLayer& layer : document->layers)
    shape_.append({layer.id, layer.parentID, layer.isGroup, layer.isVisible});
}

// Brings rows, cells and selection up to date with the session in a fixed order: compare with the
// remembered state, update the rows, push the selection, then ask for scrolling and renaming. The
// later steps look up row numbers, so they need the new rows in place.
void NativeLayerListCoordinator::reloadRows() {
  syncPending_ = false;
  ++work_.syncs;
  const LayerSelectionController& layers = session_.layerSelection();
  // Compared before the member is overwritten in the next statement; the result decides further
  // down whether to scroll.
  const bool activeSame = activeLayerID_ == layers.activeLayerID();
  activeLayerID_ = layers.activeLayerID();

  const std::optional<CanvasDocument>& document = session_.document();
  const bool sameShape = hasSameShape(document);
  const bool collapseChanged = oldCollapsed_ != layers.collapsedGroupIDs();
  oldCollapsed_ = layers.collapsedGroupIDs();

  // Held until the end of the reload, because removing rows, resetting the model and pushing the
  // selection all make the selection model emit selectionChanged. readSelection would otherwise
  // write these half-finished states back into the session.
  synchronizing_ = true;
  const bool editing = session_.canEditLayers();
  // Cells are made with the editing state, so a change of it makes every row's cell stale even
  // when no layer changed.
  const bool editingChanged = editing != editingEnabled_;
  editingEnabled_ = editing;
  const std::optional<QUuid> documentID =
      document ? std::optional<QUuid>(document->id) : std::nullopt;
  // Also true when a document appears or goes away, as one side is then empty.
  const bool newDocument = documentID != documentID_;
  documentID_ = documentID;

  // A new document is rebuilt even if its layers happen to have the same shape, so that views get
  // a model reset.
  if (sameShape && !newDocument)
    refreshRowsInPlace(*document, editingChanged || collapseChanged);
  else
    rebuildRows(document, newDocument, editingChanged || collapseChanged);

  pushSelection();
  // Scrolls only when the active layer changed, so that an ordinary edit does not pull the list
  // away from where the user scrolled it.
  if (!activeSame && activeLayerID_) {
    const int row = rowOf(*activeLayerID_);
    if (row >= 0)
      emit scrollToRowRequested(row);
  }
  emit marksChanged();
  // Requested again on each reload while a layer is being renamed, with the scroll first so that
  // the row is brought into view before its editor is asked for.
  if (const std::optional<QUuid>& renaming = layers.renamingLayerID()) {
    const int row = rowOf(*renaming);
    if (row >= 0) {
      emit scrollToRowRequested(row);
      emit renameRequested(row);
    }
  }
  synchronizing_ = false;
}

// Needs hasSameShape to have held: rowSources_ from the last rebuild is reused to find each row's
// layer in the document, and no rows are inserted or removed.
void NativeLayerListCoordinator::refreshRowsInPlace(const CanvasDocument& document,
                                                    bool everyRowChanged) {
  // The same layers in the same folders with the same visibility give the
  // same rows and entries. A row takes its layer's value afresh only when
  // the value differs (opacity, blend mode and placement do not change what
  // a row shows, but the row still holds them), and is announced only when
  // what it shows differs. A row that still shares its layer with the
  // document holds its value without a comparison.
  QList<int> changed;
  bool anyTaken = false;
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    const qsizetype source = rowSources_[i];
    // Sharing is the cheap test. After an edit to one layer of many, the untouched rows pass here
    // and only the others go through the field comparison.
    const bool shared = rows_.sharesLayer(i, document.layers, source);
    const ImageLayer& now = document.layers[source];
    const ImageLayer& before = std::as_const(rows_)[i];
    if (!shared)
      ++work_.rowsCompared;
    if (shared || sameLayerValue(before, now)) {
      // The layer is unchanged, but the cell also depends on state outside it, so it still has to
      // be made anew.
      if (everyRowChanged)
        changed.append(int(i));
      continue;
    }
    // The rows keep their places: only the layer can show otherwise.
    if (everyRowChanged || layerRowShowsOtherwise(before, now))
      changed.append(int(i));
    anyTaken = true;
  }
  // One differing layer is enough to take all rows afresh, which also restores sharing with the
  // document for the next comparison. This comes before updateCells, which makes the cells from
  // rows_.
  if (anyTaken)
    rows_ = document.layers.picked(rowSources_);
  updateCells(changed);
}

// Works out the visible rows afresh and reaches them with at most one removal and one insertion,
// keeping the equal runs at the top and bottom. For rows A B C D becoming A X Y C D, prefix is 1
// and suffix is 2: row 1 is removed, rows 1 to 2 are inserted, and C moves from 2 to 3.
void NativeLayerListCoordinator::rebuildRows(const std::optional<CanvasDocument>& document,
                                             bool newDocument, bool everyRowChanged) {
  const QList<LayerHierarchy::LayerRow> entries =
      session_.layerSelection().visibleLayerRowIndices();
  work_.rowsWorkedOut += std::uint64_t(entries.size());
  rowSources_.clear();
  rowSources_.reserve(entries.size());
  QHash<QUuid, RowPlace> details;
  details.reserve(entries.size());
  for (const LayerHierarchy::LayerRow& entry : entries) {
    rowSources_.append(entry.index);
    details.insert(document->layers[entry.index].id, RowPlace{entry.depth, entry.visible});
  }
  // The rows share their layers with the document.
  LayerList newRows = document ? document->layers.picked(rowSources_) : LayerList();
  // The old places are kept aside for rowNeedsReload, while makeCell reads the new ones from
  // rowDetails_ from here on.
  const QHash<QUuid, RowPlace> oldDetails = std::exchange(rowDetails_, std::move(details));
  rememberShape(document);

  // Nothing is compared between two documents. The reset also empties the selection model, which
  // reloadRows fills again afterwards.
  if (newDocument) {
    beginResetModel();
    rows_ = std::move(newRows);
    cells_.clear();
    cells_.reserve(rows_.size());
    for (const ImageLayer& layer : std::as_const(rows_))
      cells_.append(makeCell(layer));
    endResetModel();
    return;
  }

  const LayerList oldRows = rows_;
  const auto sameID = [&](int oldIndex, int newIndex) {
    return oldRows[oldIndex].id == newRows[newIndex].id;
  };
  const auto changedBetween = [&](int oldIndex, int newIndex) {
    return everyRowChanged ||
           rowNeedsReload(oldRows[oldIndex], newRows[newIndex],
                          oldRows.sharesLayer(oldIndex, newRows, newIndex), oldDetails);
  };
  const int oldCount = int(oldRows.size());
  const int newCount = int(newRows.size());
  int prefix = 0;
  while (prefix < oldCount && prefix < newCount && sameID(prefix, prefix))
    ++prefix;
  int suffix = 0;
  // The bounds keep the two runs from overlapping: for identical lists the prefix takes every row
  // and the suffix stays 0, so nothing is removed or inserted. Moving the top row to the bottom
  // leaves both runs empty, and all rows are then replaced.
  while (suffix < oldCount - prefix && suffix < newCount - prefix &&
         sameID(oldCount - 1 - suffix, newCount - 1 - suffix))
    ++suffix;
  // Kept rows whose content changed, by their new index.
  QList<int> changed;
  for (int i = 0; i < prefix; ++i)
    if (changedBetween(i, i))
      changed.append(i);
  // Turns an old index in the bottom run into its new one. With 4 rows becoming 5, shift is 1 and
  // old row 3 is compared with new row 4.
  const int shift = newCount - oldCount;
  for (int i = oldCount - suffix; i < oldCount; ++i)
    if (changedBetween(i, i + shift))
      changed.append(i + shift);

  // Rows and cells change together between the begin and end calls, so that a view asking for data
  // in response never meets lists of different lengths.
  if (oldCount - suffix > prefix) {
    beginRemoveRows({}, prefix, oldCount - suffix - 1);
    rows_.remove(prefix, oldCount - suffix - prefix);
    cells_.remove(prefix, oldCount - suffix - prefix);
    endRemoveRows();
  }
  if (newCount - suffix > prefix) {
    // The new rows go in between the kept runs in one pass, however many.
    const int inserted = newCount - suffix - prefix;
    beginInsertRows({}, prefix, newCount - suffix - 1);
    // After the removal rows_ holds just the two kept runs, so the part from prefix on is the
    // bottom run. cells_ has the same layout and is moved over in the same three steps.
    LayerList rows = rows_.mid(0, prefix);
    rows.append(newRows.mid(prefix, inserted));
    rows.append(rows_.mid(prefix));
    QList<LayerCell> cells;
    cells.reserve(newCount);
    for (qsizetype i = 0; i < prefix; ++i)
      cells.append(std::move(cells_[i]));
    for (int i = prefix; i < prefix + inserted; ++i)
      cells.append(makeCell(newRows[i]));
    for (qsizetype i = prefix; i < cells_.size(); ++i)
      cells.append(std::move(cells_[i]));
    rows_ = std::move(rows);
    cells_ = std::move(cells);
    endInsertRows();
  }
  // Rows that are not announced still take the new layer values (opacity,
  // blend mode and placement do not change what a row shows).
  rows_ = std::move(newRows);
  updateCells(changed);
}

// Takes row numbers of the new list, so rows_ and cells_ must already have their final length. The
// new cells are stored before any signal goes out, as views read them while handling it.
void NativeLayerListCoordinator::updateCells(const QList<int>& changed) {
  bool remeasure = false;
  for (int i : changed) {
    LayerCell cell = makeCell(rows_[i]);
    // Heights are announced apart from the content, and only if one differs, so most edits do not
    // make the view lay out its rows again.
    remeasure = remeasure || cell.height() != cells_[i].height();
    cells_[i] = std::move(cell);
  }
  announceRows(changed);
  if (remeasure)
    emit rowHeightsChanged();
}

// Writes the session's layer selection into the selection model. While an effect is selected no
// row is wanted, so the rows are cleared. Selected layers without a row, as in a collapsed folder,
// are passed over.
void NativeLayerListCoordinator::pushSelection() {
  QItemSelection wanted;
  if (!session_.effects().validEffectSelection()) {
    const QSet<QUuid>& selected = session_.layerSelection().selectedLayerIDs();
    for (int i = 0; i < rows_.size(); ++i)
      if (selected.contains(rows_[i].id))
        wanted.select(index(i), index(i));
  }
  QSet<int> have;
  for (const QModelIndex& each : selection_->selectedIndexes())
    have.insert(each.row());
  QSet<int> want;
  for (const QModelIndex& each : wanted.indexes())
    want.insert(each.row());
  // Equal sets are left alone, which avoids needless selection signals. Comparing row numbers is
  // enough, as both sides refer to the current rows.
  if (have != want)
    selection_->select(wanted, QItemSelectionModel::ClearAndSelect);
}

// The opposite way of pushSelection: hands the user's selection to the session as layer ids. An
// empty selection passes an empty set and no active layer.
void NativeLayerListCoordinator::readSelection() {
  if (synchronizing_)
    return;
  QSet<QUuid> ids;
  int lowest = -1;
  for (const QModelIndex& each : selection_->selectedIndexes()) {
    if (!isValidRow(each.row()))
      continue;
    ids.insert(rows_[each.row()].id);
    if (lowest < 0 || each.row() < lowest)
      lowest = each.row();
  }
  std::optional<QUuid> active;
  // The current row becomes the active layer only if it is itself selected; otherwise the topmost
  // selected row does. With rows 2 and 5 selected and row 3 current, row 2 is active.
  const QModelIndex current = selection_->currentIndex();
  if (current.isValid() && isValidRow(current.row()) && selection_->isSelected(current))
    active = rows_[current.row()].id;
  else if (lowest >= 0)
    active = rows_[lowest].id;
  session_.layerSelection().selectLayers(std::move(ids), active);
}

// Folders, adjustments and text have symbols that are returned directly. Only pixel layers go
// through the thumbnail cache, whose pictureReady signal has the row repainted once its picture is
// there.
std::optional<QImage> NativeLayerListCoordinator::thumbnailPicture(int row) const {
  if (!isValidRow(row))
    return std::nullopt;
  const LayerCell& cell = cells_[row];
  switch (cell.thumbnailContent) {
  case ThumbnailContent::folder:
    return folderImage();
  case ThumbnailContent::adjustment:
    return adjustmentIcon(*cell.adjustmentKind);
  case ThumbnailContent::editableText:
    return cachedSymbolImage(QStringLiteral("textformat"));
  case ThumbnailContent::pixels:
    break;
  }
  const ImageLayer& layer = rows_[row];
  // A layer without an asset passes an empty image on, and the cache decides what comes of it.
  const PixelImage image = layer.asset ? layer.asset->thumbnail : PixelImage();
  return thumbnails_->picture(ThumbnailRequest{cell.thumbnailKey, cell.thumbnailSize, false},
                              image);
}

// Needs both a key in the cell and a mask in the layer; lacking either, the row has no mask
// picture.
std::optional<QImage> NativeLayerListCoordinator::maskThumbnailPicture(int row) const {
  if (!isValidRow(row) || !cells_[row].maskThumbnailKey || !rows_[row].mask)
    return std::nullopt;
  const LayerCell& cell = cells_[row];
  return thumbnails_->picture(
      ThumbnailRequest{*cell.maskThumbnailKey, cell.maskThumbnailSize, true},
      rows_[row].mask->asset.thumbnail);
}

// Finds rows by key and size instead of a remembered row number, since rows may have moved after
// the request. A picture for an outdated key or size matches no row, and one shared by several
// rows updates them all.
void NativeLayerListCoordinator::pictureReady(const ThumbnailRequest& request) {
  QList<int> changed;
  for (int i = 0; i < cells_.size(); ++i) {
    const LayerCell& cell = cells_[i];
    const bool shows =
        request.mask
            ? cell.maskThumbnailKey == request.key && cell.maskThumbnailSize == request.fitted
            : cell.thumbnailKey == request.key && cell.thumbnailSize == request.fitted;
    if (shows)
      changed.append(i);
  }
  // The role tells views that only the picture changed. data() returns nothing for it; the picture
  // itself comes from thumbnailPicture or maskThumbnailPicture.
  for (int i : changed)
    emit dataChanged(index(i), index(i), {Qt::DecorationRole});
}

// Layer drags are neither started nor accepted during a transform edit or while the session cannot
// begin an edit.
bool NativeLayerListCoordinator::isFree() const {
  return !session_.transform().transformEdit() && session_.canBeginEdit();
}

static QString rowType() {
  return QString::fromLatin1(ProjectWorkspace::layerRowType);
}

QMimeData* NativeLayerListCoordinator::rowDragData(int row) const {
  return rowsDragData({row});
}

// Writes one upper-case UUID without braces per line, in the order of the rows given. A single
// invalid row makes the whole result null, and the object is created only after all checks. The
// caller owns it.
QMimeData* NativeLayerListCoordinator::rowsDragData(const QList<int>& rows) const {
  if (rows.isEmpty() || !isFree())
    return nullptr;
  QByteArray lines;
  for (int row : rows) {
    if (!isValidRow(row))
      return nullptr;
    if (!lines.isEmpty())
      lines += '\n';
    lines += rows_[row].id.toByteArray(QUuid::WithoutBraces).toUpper();
  }
  auto* data = new LayerListDragData(*this);
  data->setData(rowType(), lines);
  return data;
}

// ---- Drops ----

namespace {

struct DraggedEffect {
  QUuid layerID;
  LayerEffectKind kind;
};

/// The effect an effect sub-row drag carries: "<layer UUID>:<stored title>".
std::optional<DraggedEffect> draggedEffect(const QMimeData& data) {
  const QString type = QString::fromLatin1(NativeLayerListCoordinator::layerEffectType);
  if (!data.hasFormat(type))
    return std::nullopt;
  const QString text = QString::fromUtf8(data.data(type));
  // Splits at the first colon, so a title may contain more of them: the part after the id is taken
  // whole and untrimmed, while the id is trimmed.
  const qsizetype colon = text.indexOf(u':');
  if (colon < 0)
    return std::nullopt;
  const QUuid layerID = QUuid::fromString(QStringView(text).left(colon).trimmed());
  const std::optional<LayerEffectKind> kind = layerEffectKindFromRawValue(text.mid(colon + 1));
  if (layerID.isNull() || !kind)
    return std::nullopt;
  return DraggedEffect{layerID, *kind};
}

/// The layer whose mask a mask drag carries; none for other data or text
/// that is no UUID.
std::optional<QUuid> draggedMaskSource(const QMimeData& data) {
  const QString type = QString::fromLatin1(NativeLayerListCoordinator::layerMaskType);
  if (!data.hasFormat(type))
    return std::nullopt;
  const QUuid id = QUuid::fromString(QString::fromUtf8(data.data(type)).trimmed());
  return id.isNull() ? std::nullopt : std::optional(id);
}

/// The list a drag started in, when it started in a layers list that still exists.
const NativeLayerListCoordinator* sourceList(const QMimeData& data) {
  // Data that is not this class, such as a drag from another application, gives null. Callers then
  // refuse the drop where they need to know its origin.
  const auto* own = qobject_cast<const LayerListDragData*>(&data);
  return own ? own->list() : nullptr;
}

} // namespace

// The ids come back in the order of the visible rows, not in that of the drag data. Lines that are
// no UUID are skipped, and repeated ones count once.
QList<QUuid> NativeLayerListCoordinator::draggedLayerIDs(const QMimeData& data) const {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document || !data.hasFormat(rowType()))
    return {};
  QSet<QUuid> dragged;
  for (const QByteArray& line : data.data(rowType()).split('\n')) {
    const QUuid id = QUuid::fromString(QString::fromUtf8(line).trimmed());
    if (!id.isNull())
      dragged.insert(id);
  }
  const QSet<QUuid> inside = layerIDsWithDescendants(document->layers, dragged);
  QList<QUuid> ids;
  for (const LayerHierarchy::LayerRow& row : session_.layerSelection().visibleLayerRowIndices()) {
    const QUuid& id = document->layers[row.index].id;
    if (dragged.contains(id) && !inside.contains(id))
      ids.append(id);
  }
  return ids;
}

// Checks the kinds of data in turn: effect, mask, then layers. It may rewrite target, and
// performLayerDrop expects the rewritten one, because it takes the row for effects and masks from
// there and not from the pointer.
LayerDragOperation NativeLayerListCoordinator::validateLayerDrop(const QMimeData& data,
                                                                 LayerDropTarget& target,
                                                                 int rowAtPointer,
                                                                 bool copyRequested) const {
  if (data.hasFormat(QString::fromLatin1(layerEffectType))) {
    const std::optional<DraggedEffect> effect = draggedEffect(data);
    const NativeLayerListCoordinator* source = sourceList(data);
    // An effect may come from any list of the same session; the layer drop below is stricter and
    // wants this very list.
    if (!effect || !source || &source->session() != &session_ || !isValidRow(rowAtPointer) ||
        !session_.effects().canCopyEffect(effect->kind, effect->layerID, rows_[rowAtPointer].id))
      return LayerDragOperation::none;
    // Effects and masks land on the row under the pointer, never between rows, and are copied
    // whether or not a copy was asked for.
    target = {rowAtPointer, LayerDropOperation::on};
    return LayerDragOperation::copy;
  }
  if (const std::optional<QUuid> mask = draggedMaskSource(data)) {
    if (!isValidRow(rowAtPointer) || !session_.masks().canCopyMask(*mask, rows_[rowAtPointer].id))
      return LayerDragOperation::none;
    target = {rowAtPointer, LayerDropOperation::on};
    return LayerDragOperation::copy;
  }
  // A row equal to rows_.size() is allowed and means below the last row. With 5 rows, targets 0 to
  // 5 pass.
  if (!isFree() || sourceList(data) != this || target.row < 0 || target.row > rows_.size())
    return LayerDragOperation::none;
  const QList<QUuid> dragged = draggedLayerIDs(data);
  if (dragged.isEmpty())
    return LayerDragOperation::none;
  std::optional<QUuid> parent;
  if (target.operation == LayerDropOperation::on && isValidRow(target.row) &&
      rows_[target.row].isGroup) {
    parent = rows_[target.row].id;
  } else {
    // Dropping on a row that is no folder is treated as dropping above it, so the layers join that
    // row's own parent. Below the last row there is no parent, which puts them at the top level.
    parent = isValidRow(target.row) ? rows_[target.row].parentID : std::nullopt;
    target.operation = LayerDropOperation::above;
  }
  // One layer that may not go there refuses the whole drop, so a drag is not accepted for a part
  // of its layers.
  for (const QUuid& id : dragged)
    if (!session_.layerStack().canMoveLayer(id, parent))
      return LayerDragOperation::none;
  return copyRequested ? LayerDragOperation::copy : LayerDragOperation::move;
}

// Repeats the tests for effects and masks, as the session may have changed between hovering and
// dropping. Returns whether something was done.
bool NativeLayerListCoordinator::performLayerDrop(const QMimeData& data,
                                                  const LayerDropTarget& target, bool copy) {
  if (data.hasFormat(QString::fromLatin1(layerEffectType))) {
    const std::optional<DraggedEffect> effect = draggedEffect(data);
    const NativeLayerListCoordinator* source = sourceList(data);
    if (!effect || !source || &source->session() != &session_ || !isValidRow(target.row))
      return false;
    const QUuid targetID = rows_[target.row].id;
    if (!session_.effects().canCopyEffect(effect->kind, effect->layerID, targetID))
      return false;
    session_.effects().copyEffect(effect->kind, effect->layerID, targetID);
    return true;
  }
  if (const std::optional<QUuid> mask = draggedMaskSource(data)) {
    if (!isValidRow(target.row))
      return false;
    const QUuid targetID = rows_[target.row].id;
    if (!session_.masks().canCopyMask(*mask, targetID))
      return false;
    session_.masks().copyMask(*mask, targetID);
    return true;
  }
  if (sourceList(data) != this)
    return false;
  const QList<QUuid> dragged = draggedLayerIDs(data);
  if (dragged.isEmpty())
    return false;
  const bool intoFolder = target.operation == LayerDropOperation::on && isValidRow(target.row) &&
                          rows_[target.row].isGroup;
  return acceptLayerDrop(dragged, target.row, intoFolder, copy);
}

// Works out the destination once and applies it to every layer inside one outer edit. The anchor
// is held as a layer id, not a row, because rows shift as layers are moved.
bool NativeLayerListCoordinator::acceptLayerDrop(const QList<QUuid>& layerIDs, int row,
                                                 bool intoFolder, bool duplicate) {
  if (layerIDs.isEmpty() || !session_.document())
    return false;
  const LayerList& layers = session_.document()->layers;
  const QList<LayerHierarchy::LayerRow> visible =
      session_.layerSelection().visibleLayerRowIndices();
  std::optional<QUuid> parent;
  std::optional<QUuid> anchor;
  bool atBottom = false;
  QList<QUuid> order = layerIDs;
  if (intoFolder && isValidRow(row)) {
    parent = rows_[row].id;
    // For a folder neither anchor nor atBottom is set, and the layers go in from the last to the
    // first: A, B, C is moved as C, B, A. Beside an anchor or at the bottom the given order is
    // kept.
    std::reverse(order.begin(), order.end());
  } else if (row >= 0 && row < visible.size()) {
    parent = layers[visible[row].index].parentID;
    anchor = layers[visible[row].index].id;
  } else {
    atBottom = true;
  }
  const bool several = layerIDs.size() > 1;
  const QString name =
      duplicate ? (several ? localized("Duplicate Layers") : localized("Duplicate Layer"))
                : (several ? localized("Move Layers") : localized("Move Layer"));
  LayerStackController& stack = session_.layerStack();
  bool moved = false;
  session_.beginEdit(name);
  for (const QUuid& id : order) {
    if (!duplicate) {
      // The call stands before the "or" so that it runs for each layer; the other way round, the
      // first success would skip all later moves.
      moved = stack.moveLayer(id, parent, anchor, atBottom) || moved;
      continue;
    }
    // Tested before the inner beginEdit, so that skipping a layer leaves the begin and end calls
    // paired.
    if (!isFree() || !stack.canMoveLayer(id, parent))
      continue;
    session_.beginEdit(localized("Duplicate Layer"));
    // The layer is made active first, since layersToDuplicate takes only the session and has no id
    // to go by.
    session_.layerSelection().activateLayer(id);
    session_.layerCommands().pasteLayers(layersToDuplicate(session_), localized("Duplicate Layer"));
    const std::optional<QUuid> copy = session_.layerSelection().activeLayerID();
    // The copy is recognised as the layer active after pasting. If the original is still active,
    // there is no copy to move.
    if (copy && *copy != id)
      moved = stack.moveLayer(*copy, parent, anchor, atBottom) || moved;
    session_.endEdit();
  }
  // After a move the dragged layers are selected with the first one active. After duplicating, the
  // selection is left as the last paste made it.
  if (!duplicate && moved)
    session_.layerSelection().selectLayers(QSet<QUuid>(layerIDs.begin(), layerIDs.end()),
                                           layerIDs.first());
  session_.endEdit();
  return moved;
}

// A valid parent has no children, as the list is flat; folder depth is shown through the cells
// only.
int NativeLayerListCoordinator::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant NativeLayerListCoordinator::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !isValidRow(index.row()))
    return {};
  const LayerCell& cell = cells_[index.row()];
  switch (role) {
  case Qt::DisplayRole:
    return cell.nameText;
  case Qt::EditRole:
    return cell.layerName;
  case Qt::ToolTipRole:
    // Falls back to the name text for rows that have no dimensions to show.
    return cell.dimensionsTooltip.isEmpty() ? cell.nameText : cell.dimensionsTooltip;
  case Qt::AccessibleTextRole:
    return cell.layerName;
  case Qt::SizeHintRole:
    // Two points between rows.
    return QSize(252, cell.height() + 2);
  default:
    return {};
  }
}

Qt::ItemFlags NativeLayerListCoordinator::flags(const QModelIndex& index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEditable;
}

} // namespace velmora
