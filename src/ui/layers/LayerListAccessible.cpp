/*
 * Presents the layers list to assistive technology as a tree: the list, its rows, the controls of
 * each row, and the eye inside each effect sub-row. Rows and controls are painted, not widgets, so
 * interfaces are made on demand and kept through cached, which returns the same object for the
 * same key. Each interface holds only the list and a layer id and looks up the current row and
 * LayerCell on every call, so it follows a layer that moves and turns invalid when the layer goes.
 * Frames come from the layout the painter uses, and pressing a control sends the list a mouse
 * click at that place.
 */
#include "ui/layers/LayerListAccessible.h"

#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "ui/layers/LayerCell.h"
#include "ui/layers/LayerCellDelegate.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/NativeLayerListCoordinator.h"

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>

#include <vector>

namespace velmora {

namespace {

/// One control of a row: its part and, for effect sub-rows, which one.
struct Control {
  LayerCellPart part = LayerCellPart::none;
  // A position in the cell's effectRows; -1 for parts that are not effects.
  int effect = -1;
};

/// What a cached interface stands for: a row (part none) or one control.
struct Key {
  // The view's address as a number. It only tells lists apart and is not turned back into a
  // pointer.
  quintptr list = 0;
  QUuid layerID;
  LayerCellPart part = LayerCellPart::none;
  int effect = -1;

  friend bool operator==(const Key&, const Key&) = default;
};

// Mixes in the same four fields that operator== compares, so equal keys hash alike. QHash finds it
// by argument-dependent lookup, which is why it stands in this namespace.
size_t qHash(const Key& key, size_t seed = 0) {
  return qHashMulti(seed, key.list, key.layerID, int(key.part), key.effect);
}

/// The interface made for `key`, made by `make` and registered with Qt the
/// first time (or when the one made before is no longer valid).
template <class Make> QAccessibleInterface* cached(const Key& key, Make make) {
  // Holds ids instead of pointers, because Qt may delete an interface on its own and an id can
  // then still be looked up and found missing. The table is static in a template, so rows and
  // controls, which pass different lambdas, each have their own.
  static QHash<Key, QAccessible::Id> ids;
  if (const auto found = ids.constFind(key); found != ids.constEnd()) {
    if (QAccessibleInterface* known = QAccessible::accessibleInterface(*found);
        known && known->isValid())
      return known;
    // Reached when Qt no longer knows the id or the interface is invalid. A new list may, for
    // example, get the address of a destroyed one and so the same key; the old interface's
    // QPointer is null by then, and it is replaced here.
    QAccessible::deleteAccessibleInterface(*found);
    ids.erase(found);
  }
  QAccessibleInterface* made = make();
  // Registering hands the interface to Qt's accessibility cache, which owns it from here on.
  ids.insert(key, QAccessible::registerAccessibleInterface(made));
  return made;
}

/// The controls a row shows, in reading order; the eyes of effect sub-rows
/// are children of their sub-row instead.
std::vector<Control> rowControls(const LayerCell& cell) {
  // The position in this vector is the child index, so child, childCount and indexOfChild have to
  // go through this function. With link, mask, depth tag and two effects the order is eye 0,
  // thumbnail 1, link 2, mask 3, tag 4, effects 5 and 6.
  std::vector<Control> controls{{LayerCellPart::eye}, {LayerCellPart::thumbnail}};
  if (cell.linkShown)
    controls.push_back({LayerCellPart::link});
  if (cell.hasMask)
    controls.push_back({LayerCellPart::maskThumbnail});
  // The name part stands for the depth tag here: its text is cell.depthTag and its frame is the
  // tag's. The layer's name itself is the name of the row interface.
  if (cell.depthTagShown)
    controls.push_back({LayerCellPart::name});
  for (int i = 0; i < cell.effectRows.size(); ++i)
    controls.push_back({LayerCellPart::effectRow, i});
  return controls;
}

/// Where the row of `row` lies, in the list's viewport.
QRectF rowFrame(const LayerTableView& list, int row) {
  // Takes off the gap of 2 just as LayerCellDelegate::paint does, so that the layout made from
  // this frame matches what is drawn.
  return QRectF(list.visualRect(list.coordinator().index(row))).adjusted(0, 0, 0, -2);
}

QAccessibleInterface* rowInterface(LayerTableView* list, const QUuid& layerID);
QAccessibleInterface* controlInterface(LayerTableView* list, const QUuid& layerID, Control control);

/// One row: a list item named after its layer.
class RowAccessible : public QAccessibleInterface {
public:
  // Keeps the layer's id, not a row number, since rows shift when layers are added, moved or
  // folded. The QPointer turns null when the view is destroyed, and the row then reads as -1.
  RowAccessible(LayerTableView* list, QUuid layerID) : list_(list), layerID_(layerID) {}

  int row() const { return list_ ? list_->coordinator().rowOf(layerID_) : -1; }
  // The pointer leads into the coordinator's own data. It is fetched anew for each call and must
  // not be stored, since the rows can change between calls.
  const LayerCell* cell() const {
    const int index = row();
    return index >= 0 ? &list_->coordinator().cell(index) : nullptr;
  }

  bool isValid() const override { return row() >= 0; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return list_ && list_->window() ? list_->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    return list_ ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
  }
  int childCount() const override {
    const LayerCell* shown = cell();
    return shown ? int(rowControls(*shown).size()) : 0;
  }
  QAccessibleInterface* child(int index) const override {
    const LayerCell* shown = cell();
    if (!shown)
      return nullptr;
    const std::vector<Control> controls = rowControls(*shown);
    return index >= 0 && index < int(controls.size())
               ? controlInterface(list_, layerID_, controls[size_t(index)])
               : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override;
  // Takes screen coordinates. A point on an effect's eye yields the sub-row, whose own childAt
  // then finds the eye.
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i)
      if (QAccessibleInterface* each = child(i); each && each->rect().contains(x, y))
        return each;
    return nullptr;
  }
  QString text(QAccessible::Text kind) const override {
    const LayerCell* shown = cell();
    if (!shown)
      return {};
    switch (kind) {
    case QAccessible::Name:
      return shown->layerName;
    case QAccessible::Description:
      return shown->dimensions;
    default:
      return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  // In screen coordinates, and including the gap of 2 below the row, which the controls' frames
  // leave out.
  QRect rect() const override {
    const int index = row();
    if (index < 0)
      return {};
    const QRect frame = list_->visualRect(list_->coordinator().index(index));
    return QRect(list_->viewport()->mapToGlobal(frame.topLeft()), frame.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    const int index = row();
    // The empty index is the root parent, as the list's rows have no parent item.
    state.selected =
        index >= 0 && list_->selectionModel() && list_->selectionModel()->isRowSelected(index, {});
    return state;
  }

private:
  QPointer<LayerTableView> list_;
  QUuid layerID_;
};

/// One control of a row, or an effect sub-row; a button that clicks it.
class ControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  ControlAccessible(LayerTableView* list, QUuid layerID, Control control)
      : list_(list), layerID_(layerID), control_(control) {}

  int row() const { return list_ ? list_->coordinator().rowOf(layerID_) : -1; }
  const LayerCell* cell() const {
    const int index = row();
    return index >= 0 ? &list_->coordinator().cell(index) : nullptr;
  }
  bool isEffect() const {
    return control_.part == LayerCellPart::effectRow || control_.part == LayerCellPart::effectEye;
  }
  const Control& control() const { return control_; }

  // A control can vanish while its row stays, for instance when a mask is deleted. Effects are
  // checked by position: with two sub-rows index 1 is valid, and after one is removed it is not.
  // Effect eyes need that branch because rowControls does not list them.
  bool isValid() const override {
    const LayerCell* shown = cell();
    if (!shown)
      return false;
    if (isEffect())
      return control_.effect >= 0 && control_.effect < shown->effectRows.size();
    for (const Control& each : rowControls(*shown))
      if (each.part == control_.part)
        return true;
    return false;
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return list_ && list_->window() ? list_->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    // The eye of an effect hangs below its sub-row and all other controls directly below the row,
    // matching what the two child methods return.
    if (control_.part == LayerCellPart::effectEye)
      return controlInterface(list_, layerID_, {LayerCellPart::effectRow, control_.effect});
    return rowInterface(list_, layerID_);
  }
  int childCount() const override { return control_.part == LayerCellPart::effectRow ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    if (control_.part != LayerCellPart::effectRow || index != 0)
      return nullptr;
    return controlInterface(list_, layerID_, {LayerCellPart::effectEye, control_.effect});
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // The test for null matters: child(0) is null for every part but an effect sub-row, and a null
    // argument would otherwise match it.
    return child && child == this->child(0) ? 0 : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAccessibleInterface* eye = child(0);
    return eye && eye->rect().contains(x, y) ? eye : nullptr;
  }
  QString text(QAccessible::Text kind) const override {
    const LayerCell* shown = cell();
    // isValid also proves that control_.effect lies within effectRows, which the cases below index
    // without a further check.
    if (!shown || !isValid())
      return {};
    if (kind == QAccessible::Description)
      return tooltip();
    if (kind != QAccessible::Name)
      return {};
    switch (control_.part) {
    case LayerCellPart::eye:
      return shown->eyeAccessibility;
    case LayerCellPart::thumbnail:
      return shown->thumbnailAccessibility;
    case LayerCellPart::link:
      return shown->linkAccessibility;
    case LayerCellPart::maskThumbnail:
      return shown->maskAccessibility;
    case LayerCellPart::name:
      return shown->depthTag;
    case LayerCellPart::effectRow:
      return localized("%1 effect").arg(shown->effectRows[control_.effect].title);
    case LayerCellPart::effectEye:
      return shown->effectRows[control_.effect].eyeAccessibility;
    default:
      return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const QRectF frame = localFrame();
    if (frame.isEmpty())
      return {};
    const QRect rounded = frame.toAlignedRect();
    return QRect(list_->viewport()->mapToGlobal(rounded.topLeft()), rounded.size());
  }
  QAccessible::Role role() const override {
    switch (control_.part) {
    case LayerCellPart::name:
      return QAccessible::StaticText;
    case LayerCellPart::effectRow:
      return QAccessible::Grouping;
    default:
      return QAccessible::Button;
    }
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    const LayerCell* shown = cell();
    if (!shown || !isValid()) {
      state.invalid = true;
      return state;
    }
    switch (control_.part) {
    case LayerCellPart::eye:
      state.disabled = !shown->eyeEnabled;
      break;
    // The link shares the thumbnails' flag; the cell has no separate one for it.
    case LayerCellPart::thumbnail:
    case LayerCellPart::link:
    case LayerCellPart::maskThumbnail:
      state.disabled = !shown->thumbnailsEnabled;
      break;
    case LayerCellPart::effectEye:
      state.disabled = !shown->effectRows[control_.effect].eyeEnabled;
      break;
    default:
      break;
    }
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast is needed because the action interface is the second base class: its address
    // differs from that of the object, and the caller gets a bare void pointer. The depth tag is
    // plain text and offers no action.
    return type == QAccessible::ActionInterface && control_.part != LayerCellPart::name
               ? static_cast<QAccessibleActionInterface*>(this)
               : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // The state is read at the moment of the press, so a control that was disabled after the
    // client last looked does nothing.
    if (name != pressAction() || !isValid() || state().disabled)
      return;
    // The click a user would make at the control's centre (the middle of an
    // effect sub-row's label for the sub-row).
    QPointF centre = localFrame().center();
    // Aims 20 to the left of the sub-row's right edge, clear of the eye at its start: with the
    // edge at 252 the click lands at 232.
    if (control_.part == LayerCellPart::effectRow)
      centre.rx() = localFrame().right() - 20;
    // The point is worked out once, before the press. The press may change the rows, and the
    // release still has to land in the same place to count as a click.
    const QPoint at = centre.toPoint();
    QWidget* viewport = list_->viewport();
    const QPoint global = viewport->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    // No button is held any more after the release, hence NoButton as the button state.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  QString tooltip() const {
    const QRectF frame = localFrame();
    // Asks the list for the tooltip at the control's centre, so the description is the text a
    // pointer resting there would be given.
    return frame.isEmpty() ? QString() : list_->tooltipAt(frame.center().toPoint());
  }

  /// The control's frame in the list's viewport; empty when it is not shown.
  QRectF localFrame() const {
    const int index = row();
    // Besides hidden controls this rules out effect positions that no longer exist, which keeps
    // the list accesses at the end in range.
    if (index < 0 || !isValid())
      return {};
    const LayerCell& shown = list_->coordinator().cell(index);
    const LayerCellLayout layout(shown, rowFrame(*list_, index));
    switch (control_.part) {
    case LayerCellPart::eye:
      return layout.eye;
    case LayerCellPart::thumbnail:
      return layout.thumbnail;
    case LayerCellPart::link:
      return layout.link;
    case LayerCellPart::maskThumbnail:
      return layout.maskThumbnail;
    case LayerCellPart::name: {
      // The tag has no fixed place, as it follows the size or clipping text. The marks are needed
      // because a clipping label changes the length of that text; without a tag the frame is
      // empty.
      const std::optional<QRectF> tag =
          LayerCellDelegate::dimensionsLine(shown, layerCellMarks(shown, list_->session()), layout,
                                            list_->font())
              .tag;
      return tag.value_or(QRectF());
    }
    case LayerCellPart::effectRow:
      return layout.effectRows[control_.effect];
    case LayerCellPart::effectEye:
      return layout.effectEyes[control_.effect];
    default:
      return {};
    }
  }

  QPointer<LayerTableView> list_;
  QUuid layerID_;
  Control control_;
};

QAccessibleInterface* controlInterface(LayerTableView* list, const QUuid& layerID,
                                       Control control) {
  // The lambda may capture by reference because cached calls it, if at all, before returning.
  return cached(Key{quintptr(list), layerID, control.part, control.effect},
                [&] { return new ControlAccessible(list, layerID, control); });
}

// Comparing pointers works because cached hands out the same object for a control as long as it
// stays valid.
int RowAccessible::indexOfChild(const QAccessibleInterface* child) const {
  for (int i = 0; i < childCount(); ++i)
    if (this->child(i) == child)
      return i;
  return -1;
}

QAccessibleInterface* rowInterface(LayerTableView* list, const QUuid& layerID) {
  // The key keeps part none and effect -1, which no control uses, so it means the row itself.
  return cached(Key{quintptr(list), layerID}, [&] { return new RowAccessible(list, layerID); });
}

} // namespace

LayerListAccessible::LayerListAccessible(LayerTableView* list)
    : QAccessibleWidget(list, QAccessible::List) {}

QAccessibleInterface* LayerListAccessible::factory(const QString& className, QObject* object) {
  // Qt offers class names to each installed factory in turn; null tells it that this one does not
  // apply and lets it go on looking.
  if (className != QLatin1String(LayerTableView::staticMetaObject.className()))
    return nullptr;
  auto* list = qobject_cast<LayerTableView*>(object);
  return list ? new LayerListAccessible(list) : nullptr;
}

LayerTableView* LayerListAccessible::list() const {
  // The constructor accepts nothing but a LayerTableView, so the widget is known to be one.
  return static_cast<LayerTableView*>(widget());
}

int LayerListAccessible::childCount() const {
  return list()->coordinator().rowCount();
}

QAccessibleInterface* LayerListAccessible::child(int index) const {
  const NativeLayerListCoordinator& rows = list()->coordinator();
  return rows.isValidRow(index) ? rowInterface(list(), rows.rows()[index].id) : nullptr;
}

int LayerListAccessible::indexOfChild(const QAccessibleInterface* child) const {
  // Rows report their current position through their layer id. Null or an interface of another
  // kind gives -1.
  const auto* row = dynamic_cast<const RowAccessible*>(child);
  return row ? row->row() : -1;
}

QAccessibleInterface* LayerListAccessible::childAt(int x, int y) const {
  // The point comes in screen coordinates, while indexAt expects those of the viewport.
  const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
  const QModelIndex index = list()->indexAt(local);
  return index.isValid() ? child(index.row()) : nullptr;
}

} // namespace velmora
