/*
 * Shows the layers list and turns mouse, key and drag events on its rows into session commands.
 * The coordinator supplies both the model and the selection model, so the view holds little beyond
 * the gesture in progress. partAt resolves a point to a part of a row, and handleControlPress then
 * either consumes the press or leaves it to QListView for selecting and dragging. A press can
 * leave a scroll, sweep, copy or body click pending, which the move and release handlers look at
 * before anything else. Drops are judged by the coordinator on each move and again on the drop
 * itself.
 */
#include "ui/layers/LayerTableView.h"

#include "model/document/CanvasDocument.h"
#include "model/tools/NavigationTool.h"
#include "platform/Localization.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/MaskController.h"
#include "session/selection/SelectionController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "ui/layers/LayerCellDelegate.h"
#include "ui/layers/LayerContextMenu.h"
#include "ui/layers/LayerListAccessible.h"
#include "ui/tools/CanvasKeys.h"
#include "ui/tools/ToolKeys.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <limits>

namespace velmora {

/// Alt held without Ctrl; Shift and Meta play no part.
static bool altAlone(Qt::KeyboardModifiers modifiers) {
  return (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier);
}

/// How a Ctrl-click on a thumbnail merges what it loads with the selection:
/// Alt subtracts, else Shift adds, else it replaces.
static SelectionMode loadedSelectionMode(Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::AltModifier)
    return SelectionMode::subtract;
  return modifiers & Qt::ShiftModifier ? SelectionMode::add : SelectionMode::replace;
}

LayerTableView::LayerTableView(EditorSession& session, NativeLayerListCoordinator& coordinator,
                               QWidget* parent)
    : QListView(parent), session_(session), alive_(&session), coordinator_(coordinator) {
  // A function static, so the factory is installed once per process however many lists are made.
  static const bool readable = [] {
    QAccessible::installFactory(LayerListAccessible::factory);
    return true;
  }();
  Q_UNUSED(readable);
  setObjectName(QStringLiteral("layersList"));
  setAccessibleName(localized("Layers"));
  setModel(&coordinator_);
  // setModel has just given the view a selection model of its own. Qt leaves deleting a replaced
  // one to the caller, and the comparison below keeps the coordinator's from being deleted.
  QItemSelectionModel* old = selectionModel();
  setSelectionModel(coordinator_.selectionModel());
  if (old && old != coordinator_.selectionModel())
    old->deleteLater();
  setItemDelegate(new LayerCellDelegate(coordinator_, this));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // No click or key opens an editor by itself. beginRenaming still can, because Qt takes
  // AllEditTriggers as a request to edit whatever triggers are set here.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Rows differ in height, so Qt must not measure one and reuse its size for the rest.
  setUniformItemSizes(false);
  setFrameShape(QFrame::NoFrame);
  // Moves without a button held must arrive too, or the Alt cursor could not follow the pointer.
  setMouseTracking(true);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setAcceptDrops(true);
  // The list draws its own indicator, at the place a drop is retargeted to.
  setDropIndicatorShown(false);
  setAutoScroll(true);
  viewport()->setAutoFillBackground(false);

  connect(&coordinator_, &NativeLayerListCoordinator::scrollToRowRequested, this,
          [this](int row) { scrollTo(coordinator_.index(row)); });
  connect(&coordinator_, &NativeLayerListCoordinator::renameRequested, this, [this](int row) {
    // The layer's id is captured, not its row: rows may shift before the timer fires, so the row
    // is looked up again then, and beginRenaming turns down one that is gone.
    const QUuid layerID = coordinator_.rows()[row].id;
    QTimer::singleShot(0, this, [this, layerID] {
      if (alive_)
        beginRenaming(coordinator_.rowOf(layerID));
    });
  });
  // Both model signals are sent before the rows go, while the renamed layer can still be found by
  // its id.
  connect(&coordinator_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) { dropRenameOf(first, last); });
  // A reset replaces the whole list, so the range covers every possible row.
  connect(&coordinator_, &QAbstractItemModel::modelAboutToBeReset, this,
          [this] { dropRenameOf(0, std::numeric_limits<int>::max()); });
  connect(&coordinator_, &NativeLayerListCoordinator::rowHeightsChanged, this,
          [this] { scheduleDelayedItemsLayout(); });
  // Marks do not affect row heights, so a repaint is enough here, whereas changed heights need the
  // new layout requested above.
  connect(&coordinator_, &NativeLayerListCoordinator::marksChanged, viewport(),
          qOverload<>(&QWidget::update));
}

// `row` receives -1 when the point is on no row. `effectIndex` is passed on to the layout, so
// callers start it at -1 and read it only for the two effect parts.
LayerCellPart LayerTableView::partAt(const QPoint& point, int* row, int* effectIndex) const {
  const QModelIndex index = indexAt(point);
  if (row)
    *row = index.isValid() ? index.row() : -1;
  if (!index.isValid() || !coordinator_.isValidRow(index.row()))
    return LayerCellPart::none;
  const LayerCell& cell = coordinator_.cell(index.row());
  // The bottom two pixels of a row are left out of its layout. tooltipAt builds its layout from
  // the same shortened rectangle, and the two must stay equal for their hit areas to agree.
  const LayerCellLayout layout(cell, QRectF(visualRect(index)).adjusted(0, 0, 0, -2));
  return layout.partAt(cell, point, effectIndex);
}

// The zone is the bottom third of a row, at most 10 pixels: a 24-pixel row starting at 0 has it
// from y 16, and a 60-pixel row from y 50. Groups have none.
bool LayerTableView::isInClippingZone(int row, const QPoint& point) const {
  if (!coordinator_.isValidRow(row) || coordinator_.rows()[row].isGroup)
    return false;
  const QRect rect = visualRect(coordinator_.index(row));
  // QRect::bottom() is the last pixel inside the rectangle, hence the + 1 to get its lower edge.
  return point.y() >= rect.bottom() + 1 - std::min(rect.height() / 3.0, 10.0);
}

std::optional<Qt::CursorShape> LayerTableView::hoverCursor(const QPoint& point) const {
  int row = -1;
  const LayerCellPart part = partAt(point, &row);
  if (!coordinator_.isValidRow(row))
    return std::nullopt;
  const QUuid layerID = coordinator_.rows()[row].id;
  // Tested before the clipping zone, in the same order as mousePressEvent, so the cursor announces
  // what an Alt-press at this spot would do.
  if (part == LayerCellPart::maskThumbnail)
    return Qt::PointingHandCursor;
  if (isInClippingZone(row, point))
    return session_.masks().canToggleClipping(layerID) ? Qt::UpArrowCursor : Qt::ArrowCursor;
  return !session_.transform().transformEdit() && session_.canBeginEdit() ? Qt::DragCopyCursor
                                                                          : Qt::ArrowCursor;
}

void LayerTableView::updateHoverCursor(Qt::KeyboardModifiers modifiers, const QPoint& point) {
  // While the middle button scrolls, the closed hand wins over the Alt cursor.
  if (middleScrollY_) {
    viewport()->setCursor(Qt::ClosedHandCursor);
    return;
  }
  if (viewport()->rect().contains(point) && altAlone(modifiers)) {
    clippingCursorActive_ = true;
    viewport()->setCursor(hoverCursor(point).value_or(Qt::ArrowCursor));
    return;
  }
  clippingCursorActive_ = false;
  viewport()->unsetCursor();
}

void LayerTableView::beginRenaming(int row) {
  // An open editor already belongs to a rename, so its id is left in place.
  if (state() == QAbstractItemView::EditingState)
    return;
  // A rename that cannot start is dropped: the session's renaming id holds
  // every edit back while it is set.
  if (!coordinator_.isValidRow(row) || !session_.document() ||
      session_.busyState().isProjectBusy() || session_.imports().isImporting() ||
      !edit(coordinator_.index(row), QAbstractItemView::AllEditTriggers, nullptr))
    session_.layerSelection().setRenamingLayerID(std::nullopt);
}

// Ends the rename only if its row lies within `first` to `last`, both included: with row 3 being
// renamed, removing rows 1 to 2 changes nothing here.
void LayerTableView::dropRenameOf(int first, int last) {
  const std::optional<QUuid>& renaming = session_.layerSelection().renamingLayerID();
  if (!renaming || state() != QAbstractItemView::EditingState)
    return;
  const int row = coordinator_.rowOf(*renaming);
  if (row < first || row > last)
    return;
  // The row's editor goes with it; the rename ends unanswered.
  QTimer::singleShot(0, this, [this] {
    // By the time this runs another rename may have opened an editor, and its id must stay.
    if (alive_ && state() != QAbstractItemView::EditingState)
      session_.layerSelection().setRenamingLayerID(std::nullopt);
  });
}

// Without the exception below, pressing one of several selected rows would reduce the selection to
// that row before startDrag could collect the others. With Shift or Ctrl held, or fewer than two
// rows selected, Qt's own rules apply.
QItemSelectionModel::SelectionFlags LayerTableView::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
  // A plain click inside a multi-row selection keeps the selection.
  const bool mouse = event && (event->type() == QEvent::MouseButtonPress ||
                               event->type() == QEvent::MouseButtonRelease);
  if (mouse && index.isValid() && selectionModel()->isSelected(index) &&
      selectionModel()->selectedRows().size() >= 2) {
    const auto* click = static_cast<const QMouseEvent*>(event);
    if (!(click->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
      return QItemSelectionModel::NoUpdate;
  }
  return QListView::selectionCommand(index, event);
}

// Qt calls this for a committed and a cancelled edit alike, which makes it the place to release
// the renaming id. Focus returns to the list so that its keys work again.
void LayerTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QListView::closeEditor(editor, hint);
  session_.layerSelection().setRenamingLayerID(std::nullopt);
  setFocus();
}

// Offers a copy only, and returns once the drag has ended. The drag takes ownership of `data`.
void LayerTableView::dragOut(QMimeData* data) {
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);
}

// Returns true when the press is used up, and false when QListView should handle it as well, to
// select the row or start a drag. The caller must have checked `row`; `effectIndex` has to be
// valid for the two effect parts.
bool LayerTableView::handleControlPress(QMouseEvent* event, int row, LayerCellPart part,
                                        int effectIndex) {
  const LayerCell& cell = coordinator_.cell(row);
  const QUuid layerID = cell.layerID;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  MaskController& masks = session_.masks();
  EffectsController& effects = session_.effects();
  switch (part) {
  case LayerCellPart::effectEye:
  case LayerCellPart::effectRow: {
    const LayerEffectRow& effect = cell.effectRows[effectIndex];
    // Nothing happens on the press itself: mouseMoveEvent turns it into a drag, or
    // mouseReleaseEvent into a click. During a transform, Alt is disregarded and the press acts as
    // a plain one.
    if (altAlone(modifiers) && !session_.transform().transformEdit() && session_.canBeginEdit()) {
      pendingCopy_ = PendingCopy{event->pos(), layerID, effect.kind};
      return true;
    }
    // A disabled eye still uses up the press, so clicking it does not select the effect or the
    // row.
    if (part == LayerCellPart::effectEye) {
      if (effect.eyeEnabled)
        effects.toggleEffect(effect.kind, layerID);
      return true;
    }
    effects.selectEffect(effect.kind, layerID, false);
    setFocus();
    viewport()->update();
    return true;
  }
  case LayerCellPart::eye: {
    if (!cell.eyeEnabled)
      return true;
    // The answer is the visibility that mouseMoveEvent hands to the rows the pointer crosses.
    // mouseReleaseEvent closes the sweep with endEdit.
    sweepVisible_ = session_.layerCommands().beginVisibilitySweep(layerID);
    return true;
  }
  case LayerCellPart::disclosure:
    if (cell.disclosureEnabled)
      session_.layerSelection().toggleGroupExpansion(layerID);
    return true;
  case LayerCellPart::link:
    if (cell.thumbnailsEnabled)
      masks.toggleMaskLink(layerID);
    return true;
  case LayerCellPart::thumbnail:
    if (!cell.thumbnailsEnabled)
      return true;
    // Left to the list so that an ordinary row drag can start; validateDrop later reads the held
    // Alt as a copy.
    if (altAlone(modifiers))
      return false;
    // Ctrl with Alt gets here too, because altAlone excludes it, and loads in subtract mode.
    if (modifiers & Qt::ControlModifier) {
      session_.selection().loadLayerSelection(layerID, loadedSelectionMode(modifiers));
      return true;
    }
    // A plain press makes the image the edit target before the list selects the row. With Shift
    // the target is left alone and the list just extends the selection.
    if (!(modifiers & Qt::ShiftModifier))
      masks.setMaskSelected(layerID, false);
    return false;
  case LayerCellPart::maskThumbnail:
    if (!cell.thumbnailsEnabled)
      return true;
    if (altAlone(modifiers)) {
      pendingCopy_ = PendingCopy{event->pos(), layerID, std::nullopt};
      return true;
    }
    if (modifiers & Qt::ControlModifier) {
      session_.selection().loadMaskSelection(layerID, loadedSelectionMode(modifiers));
      return true;
    }
    // toggleMaskEnabled takes no layer, so this mask has to be made the selected one first.
    masks.setMaskSelected(layerID, true);
    if (modifiers & Qt::ShiftModifier) {
      masks.toggleMaskEnabled();
      return true;
    }
    return false;
  default:
    return false;
  }
}

void LayerTableView::mousePressEvent(QMouseEvent* event) {
  // Whatever an earlier press left pending is dropped, so a release can only answer the latest
  // press.
  pendingCopy_.reset();
  bodyPress_.reset();
  if (event->button() == Qt::MiddleButton) {
    middleScrollY_ = event->position().toPoint().y();
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
    return;
  }
  if (event->button() != Qt::LeftButton) {
    QListView::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  int row = -1;
  int effectIndex = -1;
  const LayerCellPart part = partAt(point, &row, &effectIndex);
  // Comes before the controls, so an Alt-press low on an eye or image thumbnail toggles clipping.
  // The mask thumbnail is exempt because Alt there copies or toggles the mask.
  if (coordinator_.isValidRow(row) && altAlone(event->modifiers()) &&
      isInClippingZone(row, point) && part != LayerCellPart::maskThumbnail) {
    session_.effects().setEffectSelection(std::nullopt);
    session_.masks().toggleClipping(coordinator_.rows()[row].id);
    updateHoverCursor(event->modifiers(), point);
    return;
  }
  if (coordinator_.isValidRow(row) && handleControlPress(event, row, part, effectIndex))
    return;
  // Reached by any left press the controls did not use up, including one on empty space.
  session_.effects().setEffectSelection(std::nullopt);
  QListView::mousePressEvent(event);
  // Only remembered here; mouseReleaseEvent acts on it if the button comes up over the name or
  // body of the same layer.
  if (coordinator_.isValidRow(row) && (part == LayerCellPart::name || part == LayerCellPart::body))
    bodyPress_ = coordinator_.rows()[row].id;
}

void LayerTableView::clickedRowBody(const QUuid& layerID) {
  LayerSelectionController& layers = session_.layerSelection();
  // Only a click on the body of the one selected row whose mask is the edit
  // target does anything: the pixels become the target again.
  if (!layers.isMaskSelected() || layers.selectedLayerIDs() != QSet<QUuid>{layerID})
    return;
  // The transform is committed first, while the mask is still the edit target.
  session_.transform().commitTransform();
  session_.masks().setMaskSelected(layerID, false);
}

// The pending gestures are tried in turn and return early, so QListView does not also select or
// drag during them.
void LayerTableView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (middleScrollY_) {
    // The rows follow the hand: moving down 5 pixels lowers the scroll value by 5. The stored
    // position advances with each event, so the next delta counts from here.
    const int delta = point.y() - *middleScrollY_;
    verticalScrollBar()->setValue(verticalScrollBar()->value() - delta);
    middleScrollY_ = point.y();
    return;
  }
  if (sweepVisible_) {
    const QModelIndex index = indexAt(point);
    // Rows are set to the one state from the press rather than toggled, so crossing a row twice
    // does not flip it back.
    if (index.isValid() && coordinator_.isValidRow(index.row()))
      session_.layerCommands().setLayerVisibility(coordinator_.rows()[index.row()].id,
                                                  *sweepVisible_);
    // Beyond the edges the list scrolls 8 pixels per move event; no timer is involved, so it stops
    // when the pointer rests.
    if (point.y() < 0)
      verticalScrollBar()->setValue(verticalScrollBar()->value() - 8);
    else if (point.y() > viewport()->height())
      verticalScrollBar()->setValue(verticalScrollBar()->value() + 8);
    return;
  }
  if (pendingCopy_) {
    const QPoint moved = point - pendingCopy_->press;
    // Less than 3 pixels of travel still counts as a click: a move of (2, 2) gives 8 and waits,
    // while (3, 0) gives 9 and starts the drag.
    if (moved.x() * moved.x() + moved.y() * moved.y() < 9)
      return;
    // Emptied before the drag runs, so the release cannot also count as a click. If Alt has been
    // let go by now, the gesture ends without effect.
    const PendingCopy copy = *std::exchange(pendingCopy_, std::nullopt);
    if (!altAlone(event->modifiers()))
      return;
    auto* data = new LayerListDragData(coordinator_);
    // The payload is the layer's UUID in upper case without braces; an effect drag adds a colon
    // and the effect's raw value.
    const QByteArray id = copy.layerID.toByteArray(QUuid::WithoutBraces).toUpper();
    if (copy.effect)
      data->setData(QString::fromLatin1(NativeLayerListCoordinator::layerEffectType),
                    id + ':' + rawValue(*copy.effect).toUtf8());
    else
      data->setData(QString::fromLatin1(NativeLayerListCoordinator::layerMaskType), id);
    dragOut(data);
    return;
  }
  if (!(event->buttons() & Qt::LeftButton))
    updateHoverCursor(event->modifiers(), point);
  QListView::mouseMoveEvent(event);
}

void LayerTableView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton && middleScrollY_) {
    middleScrollY_.reset();
    viewport()->unsetCursor();
    updateHoverCursor(event->modifiers(), event->position().toPoint());
    return;
  }
  if (sweepVisible_) {
    sweepVisible_.reset();
    // Called once for the whole sweep, not per row.
    session_.endEdit();
    return;
  }
  // The pointer never travelled far enough for a drag, so this was an Alt-click: it selects the
  // effect, or toggles showing the mask alone.
  if (pendingCopy_) {
    const PendingCopy copy = *std::exchange(pendingCopy_, std::nullopt);
    if (copy.effect)
      session_.effects().selectEffect(*copy.effect, copy.layerID, false);
    else
      session_.masks().toggleMaskAlone(copy.layerID);
    return;
  }
  // Taken out before the base class runs, so the body click is used at most once, whichever button
  // was released.
  const std::optional<QUuid> body = std::exchange(bodyPress_, std::nullopt);
  QListView::mouseReleaseEvent(event);
  if (!body || event->button() != Qt::LeftButton)
    return;
  int row = -1;
  const LayerCellPart part = partAt(event->position().toPoint(), &row);
  // Compared by id, since the row number may stand for another layer by now.
  if (coordinator_.isValidRow(row) && coordinator_.rows()[row].id == *body &&
      (part == LayerCellPart::name || part == LayerCellPart::body))
    clickedRowBody(*body);
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so whatever
// should react to quick repeated clicks has to be forwarded.
void LayerTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QListView::mouseDoubleClickEvent(event);
    return;
  }
  int row = -1;
  int effectIndex = -1;
  const LayerCellPart part = partAt(event->position().toPoint(), &row, &effectIndex);
  if (!coordinator_.isValidRow(row))
    return;
  const LayerCell& cell = coordinator_.cell(row);
  switch (part) {
  case LayerCellPart::effectRow:
    session_.effects().selectEffect(cell.effectRows[effectIndex].kind, cell.layerID, true);
    return;
  case LayerCellPart::effectEye:
  case LayerCellPart::eye:
  case LayerCellPart::disclosure:
  case LayerCellPart::link:
    // The controls take the second press as a press of their own.
    mousePressEvent(event);
    return;
  default:
    break;
  }
  if (session_.transform().transformEdit() || !session_.canBeginEdit())
    return;
  const QUuid layerID = coordinator_.rows()[row].id;
  // beginEditingActiveText takes no layer, so the clicked one must be active before it is called.
  session_.layerSelection().setActiveLayerID(layerID);
  const bool onThumbnail = part == LayerCellPart::thumbnail || part == LayerCellPart::maskThumbnail;
  // On its thumbnail an adjustment layer (Invert has no settings) reopens
  // its settings, when the editor of its kind is there.
  if (onThumbnail && cell.adjustmentKind && *cell.adjustmentKind != AdjustmentKind::invert) {
    session_.adjustmentEdits().requestAdjustmentEdit(layerID);
    return;
  }
  // On its thumbnail an editable text layer opens for typing on the canvas.
  if (onThumbnail && cell.thumbnailContent == ThumbnailContent::editableText) {
    session_.textDrafts().beginEditingActiveText();
    return;
  }
  // Any double click not answered above ends in a rename, including one on the thumbnail of an
  // Invert layer.
  session_.layerSelection().setRenamingLayerID(layerID);
}

// This list is written out by hand and not derived from performToolKey, so a change to the tool
// keys does not reach it by itself.
std::vector<ShortcutChord> LayerTableView::answeredKeys() {
  std::vector<ShortcutChord> keys;
  // The loop over a string literal also visits its terminating zero, which the test skips.
  for (const char16_t letter : u"tmlbewaicrgjsuvhz")
    if (letter)
      keys.emplace_back(letter, 0);
  for (const char16_t key :
       {ShortcutChord::tabKey, ShortcutChord::deleteKey, ShortcutChord::returnKey})
    keys.emplace_back(key, 0);
  for (char16_t digit = u'0'; digit <= u'9'; ++digit)
    keys.emplace_back(digit, 0);
  return keys;
}

// The order decides who gets a key: a running transform takes Return and Escape first, keys with
// Ctrl, Alt or Meta go to the list, and then come tools, digits, arrows and deletion. Shift alone
// does not divert a key, since it enlarges the arrow step.
void LayerTableView::keyPressEvent(QKeyEvent* event) {
  TransformController& transform = session_.transform();
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && transform.transformEdit()) {
    transform.commitTransform();
    return;
  }
  if (key == Qt::Key_Escape && transform.transformEdit()) {
    transform.cancelTransform();
    return;
  }
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    QListView::keyPressEvent(event);
    return;
  }
  // The tool keys of the shortcut table, as on the canvas.
  if (performToolKey(session_, *event))
    return;
  // Digits set the painting tool's opacity, or the selected layers' with the
  // move and selection tools, as on the canvas.
  if (CanvasKeys::opacityDigitKey(session_, *event))
    return;
  ToolSettingsController& tools = session_.toolSettings();
  const bool arrow =
      key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  if (arrow && (transform.transformEdit() || tools.tool() == NavigationTool::move)) {
    // Arrow keys move the layers then, not the row selection: a pixel a
    // press, ten with Shift.
    if (tools.tool() == NavigationTool::move) {
      // Shift with the left arrow gives (-10, 0). Up is negative because y grows downwards.
      const double step = (modifiers & Qt::ShiftModifier) ? 10 : 1;
      const double dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
      const double dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
      transform.nudgeTransform(dx, dy);
    }
    // Also reached with another tool during a transform: the key then does nothing, rather than
    // changing the selected row.
    return;
  }
  if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
    deleteSelectedItem(session_);
    return;
  }
  QListView::keyPressEvent(event);
}

// Brings the selection in line with the clicked spot before the menu is built, and returns null
// off the rows.
QMenu* LayerTableView::prepareContextMenu(const QPoint& point) {
  int row = -1;
  int effectIndex = -1;
  const LayerCellPart part = partAt(point, &row, &effectIndex);
  if (!coordinator_.isValidRow(row))
    return nullptr;
  const LayerCell& cell = coordinator_.cell(row);
  const QUuid layerID = cell.layerID;
  if (part == LayerCellPart::effectRow || part == LayerCellPart::effectEye) {
    session_.effects().selectEffect(cell.effectRows[effectIndex].kind, layerID, false);
  } else {
    session_.effects().setEffectSelection(std::nullopt);
    const bool onMask = part == LayerCellPart::maskThumbnail;
    // An unselected row becomes the whole selection. On a selected row a thumbnail just switches
    // the edit target, and any other spot keeps the selected layers and makes this one active.
    if (!selectionModel()->isSelected(coordinator_.index(row))) {
      session_.layerSelection().selectLayers({layerID}, layerID);
      setFocus();
      session_.masks().setMaskSelected(layerID, onMask);
    } else if (onMask || part == LayerCellPart::thumbnail) {
      session_.masks().setMaskSelected(layerID, onMask);
    } else {
      session_.layerSelection().selectLayers(session_.layerSelection().selectedLayerIDs(), layerID);
    }
  }
  // The changes above may have altered the rows, so they are reloaded and the row is looked up
  // afresh by id before the menu reads it.
  coordinator_.reloadRows();
  return makeLayerContextMenu(coordinator_, coordinator_.rowOf(layerID), this);
}

void LayerTableView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = prepareContextMenu(event->pos());
  if (!menu)
    return;
  // popup returns at once, so the menu has to delete itself; otherwise each one would live on as a
  // child of the view.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void LayerTableView::startDrag(Qt::DropActions) {
  const QModelIndex current = currentIndex();
  if (!current.isValid() || !coordinator_.isValidRow(current.row()))
    return;
  // One line per dragged layer: the selected rows when the pressed row is
  // one of them, else the pressed row alone.
  QList<int> dragged;
  if (selectionModel()->isSelected(current))
    for (const QModelIndex& each : selectionModel()->selectedRows())
      dragged.append(each.row());
  if (dragged.isEmpty())
    dragged.append(current.row());
  // The selection model lists rows in the order they were selected, so they are sorted into list
  // order.
  std::sort(dragged.begin(), dragged.end());
  QMimeData* data = coordinator_.rowsDragData(dragged);
  if (!data)
    return;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  // exec returns when the drag is over, so the indicator is cleared however it ended.
  setDropIndicator(std::nullopt);
}

// ---- Drops ----

LayerDropTarget LayerTableView::proposedDrop(const QPoint& point) const {
  // With `above`, the row names the gap before it, so a value equal to the row count means the end
  // of the list. Empty space below the rows, or an empty list, gives that end.
  const QModelIndex index = indexAt(point);
  const int count = coordinator_.rowCount();
  if (!index.isValid() || !coordinator_.isValidRow(index.row())) {
    const bool aboveRows = count > 0 && point.y() < visualRect(coordinator_.index(0)).top();
    return {aboveRows ? 0 : count, LayerDropOperation::above};
  }
  const QRect rect = visualRect(index);
  // A quarter of the height, kept within 2 to 12 pixels: a 40-pixel row has edge bands of 10 and
  // its middle means `on`, while an 80-pixel row gets 12 instead of 20.
  const int margin = std::clamp(rect.height() / 4, 2, 12);
  if (point.y() < rect.top() + margin)
    return {index.row(), LayerDropOperation::above};
  if (point.y() > rect.bottom() - margin)
    return {index.row() + 1, LayerDropOperation::above};
  return {index.row(), LayerDropOperation::on};
}

// `target` starts as the proposal from the pointer and may come back changed, so callers must use
// it as it stands after the call.
LayerDragOperation LayerTableView::validateDrop(const QDropEvent& event,
                                                LayerDropTarget& target) const {
  const QPoint point = event.position().toPoint();
  target = proposedDrop(point);
  // The row under the pointer is passed separately because the target can differ: near the bottom
  // of row 3 the target is the gap above row 4.
  const QModelIndex under = indexAt(point);
  // Alt asks for a copy, as it does for masks and effects.
  const bool copy = event.modifiers().testFlag(Qt::AltModifier);
  return coordinator_.validateLayerDrop(*event.mimeData(), target,
                                        under.isValid() ? under.row() : -1, copy);
}

void LayerTableView::setDropIndicator(std::optional<LayerDropTarget> target) {
  // Drag moves arrive in quick succession, so the list is repainted only when the place changes.
  if (dropIndicator_ == target)
    return;
  dropIndicator_ = target;
  viewport()->update();
}

/// Whether `data` is a drag a layers list may take: its own rows, a mask or
/// an effect sub-row. Rows of other lists, files and pictures go on to the
/// window.
static bool mayTake(const QMimeData& data, const NativeLayerListCoordinator& list) {
  // Layer rows are matched to this very list by pointer. Masks and effects are recognised by their
  // format alone, so they pass here whichever list they come from.
  const auto* own = qobject_cast<const LayerListDragData*>(&data);
  return (own && own->list() == &list) ||
         data.hasFormat(QString::fromLatin1(NativeLayerListCoordinator::layerMaskType)) ||
         data.hasFormat(QString::fromLatin1(NativeLayerListCoordinator::layerEffectType));
}

void LayerTableView::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData() || !mayTake(*event->mimeData(), coordinator_)) {
    event->ignore();
    return;
  }
  // Taken for the whole stay over the list: each place is judged by the
  // move events that follow, the first one at this very place.
  dragMoveEvent(event);
  // Overrules an ignore from dragMoveEvent. If the enter were refused, Qt would send no further
  // moves, and a better place could not be reached.
  event->accept();
}

void LayerTableView::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData() || !mayTake(*event->mimeData(), coordinator_)) {
    event->ignore();
    return;
  }
  const QPoint point = event->position().toPoint();
  // QListView's own handler is not called, so scrolling near the edges has to be started here.
  if (point.y() < autoScrollMargin() || point.y() > viewport()->height() - autoScrollMargin())
    startAutoScroll();
  LayerDropTarget target;
  const LayerDragOperation operation = validateDrop(*event, target);
  if (operation == LayerDragOperation::none) {
    setDropIndicator(std::nullopt);
    event->ignore();
    return;
  }
  setDropIndicator(target);
  // Set explicitly, because the judged operation may differ from the action Qt proposes.
  event->setDropAction(operation == LayerDragOperation::copy ? Qt::CopyAction : Qt::MoveAction);
  event->accept();
}

void LayerTableView::dragLeaveEvent(QDragLeaveEvent* event) {
  setDropIndicator(std::nullopt);
  event->accept();
}

void LayerTableView::dropEvent(QDropEvent* event) {
  setDropIndicator(std::nullopt);
  if (!event->mimeData() || !mayTake(*event->mimeData(), coordinator_)) {
    event->ignore();
    return;
  }
  LayerDropTarget target;
  // Judged again rather than taken from the last move, as this event carries its own position and
  // modifiers.
  const LayerDragOperation operation = validateDrop(*event, target);
  if (operation == LayerDragOperation::none) {
    event->ignore();
    return;
  }
  const bool copy = operation == LayerDragOperation::copy;
  event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
  event->accept();
  coordinator_.performLayerDrop(*event->mimeData(), target, copy);
}

QString LayerTableView::tooltipAt(const QPoint& point) const {
  int row = -1;
  int effectIndex = -1;
  const LayerCellPart part = partAt(point, &row, &effectIndex);
  if (!coordinator_.isValidRow(row))
    return {};
  const LayerCell& cell = coordinator_.cell(row);
  switch (part) {
  case LayerCellPart::thumbnail:
    return cell.thumbnailTooltip;
  case LayerCellPart::maskThumbnail:
    return cell.maskTooltip;
  case LayerCellPart::link:
    return cell.linkTooltip;
  case LayerCellPart::eye:
    return cell.eyeAccessibility;
  case LayerCellPart::effectEye:
    return cell.effectRows[effectIndex].eyeAccessibility;
  case LayerCellPart::effectRow:
    return cell.effectRows[effectIndex].tooltip;
  default:
    break;
  }
  // The depth tag and the dimensions line are not parts that partAt tells apart, so they are
  // measured here from the row's marks and the view's font.
  const LayerCellLayout layout(cell,
                               QRectF(visualRect(coordinator_.index(row))).adjusted(0, 0, 0, -2));
  const LayerCellMarks marks = layerCellMarks(cell, session_);
  const LayerCellDelegate::DimensionsLine line =
      LayerCellDelegate::dimensionsLine(cell, marks, layout, font());
  // The tag is tested first and so wins where it overlaps the dimensions line.
  if (line.tag && line.tag->contains(point))
    return cell.depthTagTooltip;
  if (layout.dimensions.contains(point))
    return marks.clippingTooltip.value_or(cell.dimensionsTooltip);
  return {};
}

bool LayerTableView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip)
    return QListView::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QString text = tooltipAt(help->pos());
  // Moving onto a spot without text hides a tooltip left over from the previous one.
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), text, viewport());
  return true;
}

void LayerTableView::paintEvent(QPaintEvent* event) {
  // The rows are painted first so that the indicator lies on top of them.
  QListView::paintEvent(event);
  if (!dropIndicator_)
    return;
  const int count = coordinator_.rowCount();
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  if (dropIndicator_->operation == LayerDropOperation::on) {
    if (coordinator_.isValidRow(dropIndicator_->row))
      painter.drawRoundedRect(
          QRectF(visualRect(coordinator_.index(dropIndicator_->row))).adjusted(1, 1, -1, -3), 4, 4);
    return;
  }
  // This is the line's place in an empty list. For a target after the last row it moves to that
  // row's bottom, without indent; otherwise it sits one pixel below the target row's top, so the
  // 2-pixel pen is not cut off at row 0.
  int y = 1;
  int indent = 0;
  if (coordinator_.isValidRow(dropIndicator_->row)) {
    y = visualRect(coordinator_.index(dropIndicator_->row)).top() + 1;
    indent = coordinator_.cell(dropIndicator_->row).indent;
  } else if (count > 0) {
    y = visualRect(coordinator_.index(count - 1)).bottom() - 1;
  }
  painter.drawLine(QPointF(4 + indent, y), QPointF(viewport()->width() - 4, y));
}

} // namespace velmora
