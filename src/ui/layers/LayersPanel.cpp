/*
 * Assembles the layers panel: a header with search and kind filter, the active layer's appearance
 * controls, the list or an empty view, and the footer. The search text, kind filter and selection
 * live in the session; the panel writes the first two through the selection controller and follows
 * its signals in `refresh`. Whether the search field is open is kept here, in `searching_`. A
 * change of active layer does not go to `refresh` but swaps the appearance controls for new ones.
 * The kind menu is built anew for each opening.
 */
#include "ui/layers/LayersPanel.h"

#include "model/document/CanvasDocument.h"
#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "ui/layers/LayerAppearanceControls.h"
#include "ui/layers/LayerSymbols.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/LayersFooter.h"
#include "ui/layers/NativeLayerListCoordinator.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

QToolButton* headerButton(const QString& objectName, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setAutoRaise(true);
  button->setFixedSize(26, 26);
  button->setIconSize(QSize(14, 14));
  return button;
}

/// The title, symbol and accessibility text of a kind's toggle.
struct KindItem {
  LayerType type;
  const char* title;
  const char* symbol;
  const char* accessibility;
};
// The order here is the order in the menu. Titles stay untranslated in the table and pass through
// `localized` when a menu is built, so the table can be a compile-time constant.
constexpr KindItem kindItems[] = {
    {LayerType::image, VELMORA_TR_NOOP("Images"), "photo",
     VELMORA_TR_NOOP("Filter to image layers")},
    {LayerType::shape, VELMORA_TR_NOOP("Shapes"), "square.on.circle",
     VELMORA_TR_NOOP("Filter to shape layers")},
    {LayerType::text, VELMORA_TR_NOOP("Text"), "character",
     VELMORA_TR_NOOP("Filter to text layers")},
    {LayerType::folder, VELMORA_TR_NOOP("Folders"), "folder",
     VELMORA_TR_NOOP("Filter to folder layers")},
    {LayerType::adjustment, VELMORA_TR_NOOP("Adjustments"), "circle.righthalf.filled",
     VELMORA_TR_NOOP("Filter to adjustment layers")},
    {LayerType::selected, VELMORA_TR_NOOP("Selected"), "checkmark.circle",
     VELMORA_TR_NOOP("Filter to the selected layers")},
};

/// Escape in the search field: with text, empties it and keeps the focus;
/// without, gives the focus up and closes the search.
class SearchKeys : public QObject {
public:
  SearchKeys(QLineEdit& field, std::function<void()> end)
      : QObject(&field), field_(field), end_(std::move(end)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
      return false;
    if (!field_.text().isEmpty()) {
      // Clearing emits `textChanged`, whose handler in the panel carries the empty text on to the
      // session, so nothing more is called here.
      field_.clear();
      return true;
    }
    // Losing the focus can itself emit `editingFinished` and close the search through that
    // handler; `end_` then just sets the same closed state again.
    field_.clearFocus();
    end_();
    return true;
  }

private:
  QLineEdit& field_;
  std::function<void()> end_;
};

/// The kind menu: choosing a kind toggles it and leaves the menu open, so
/// that several kinds can be chosen in one go; every toggle shows the
/// session's filter afresh.
class KindMenu : public QMenu {
public:
  using QMenu::QMenu;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The base class would trigger the action and close the menu, so it sees the release just when
    // no action was toggled.
    if (toggle(actionAt(event->position().toPoint())))
      return;
    QMenu::mouseReleaseEvent(event);
  }

  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        toggle(activeAction()))
      return;
    QMenu::keyPressEvent(event);
  }

private:
  bool toggle(QAction* action) {
    // False means that nothing was done and the event goes on to the base class: there is no
    // action, it is disabled, or it cannot be checked, as with a separator.
    if (!action || !action->isEnabled() || !action->isCheckable())
      return false;
    action->trigger();
    return true;
  }
};

} // namespace

LayersPanel::LayersPanel(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session),
      coordinator_(new NativeLayerListCoordinator(session, this)) {
  setObjectName(QStringLiteral("layersPanel"));
  auto* column = column_ = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("layersHeader"));
  header_->setFixedHeight(50);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(18, 10, 10, 10);
  row->setSpacing(2);
  title_ = new QLabel(localized("Layers"), header_);
  QFont titleFont = title_->font();
  titleFont.setPixelSize(12);
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);
  searchField_ = new QLineEdit(header_);
  searchField_->setObjectName(QStringLiteral("layerSearch"));
  searchField_->setPlaceholderText(localized("Search Layers"));
  searchField_->addAction(layerSymbolIcon(QStringLiteral("magnifyingglass")),
                          QLineEdit::LeadingPosition);
  searchField_->setFixedHeight(30);
  searchField_->hide();
  searchButton_ = headerButton(QStringLiteral("layerSearchButton"), header_);
  filterButton_ = headerButton(QStringLiteral("layerFilterButton"), header_);
  filterButton_->setToolTip(localized("Show only some kinds of layer"));
  filterButton_->setAccessibleName(localized("Filter the layer list"));
  row->addWidget(title_);
  row->addWidget(searchField_, 1);
  row->addStretch(1);
  row->addWidget(searchButton_);
  row->addWidget(filterButton_);
  column->addWidget(header_);
  column->addWidget(divider(this));
  // The place of this call counts: the first controls are appended to the column, between the two
  // dividers, and later calls swap them in place.
  replaceAppearance();
  column->addWidget(divider(this));

  stack_ = new QStackedWidget(this);
  list_ = new LayerTableView(session_, *coordinator_, stack_);
  empty_ = new QWidget(stack_);
  empty_->setObjectName(QStringLiteral("layersUnavailable"));
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setContentsMargins(16, 16, 16, 16);
  emptyColumn->setSpacing(10);
  emptyColumn->addStretch(1);
  emptySymbol_ = new QLabel(empty_);
  emptySymbol_->setAlignment(Qt::AlignCenter);
  emptyTitle_ = new QLabel(empty_);
  emptyTitle_->setAlignment(Qt::AlignCenter);
  QFont emptyFont = emptyTitle_->font();
  emptyFont.setWeight(QFont::Medium);
  emptyTitle_->setFont(emptyFont);
  emptyText_ = new QLabel(empty_);
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyText_->setWordWrap(true);
  clearAll_ = new QPushButton(localized("Clear All"), empty_);
  clearAll_->setObjectName(QStringLiteral("layersClearAll"));
  for (QLabel* label : {emptySymbol_, emptyTitle_, emptyText_})
    label->setForegroundRole(QPalette::PlaceholderText);
  emptyColumn->addWidget(emptySymbol_);
  emptyColumn->addWidget(emptyTitle_);
  emptyColumn->addWidget(emptyText_);
  emptyColumn->addWidget(clearAll_, 0, Qt::AlignHCenter);
  emptyColumn->addStretch(1);
  stack_->addWidget(list_);
  stack_->addWidget(empty_);
  column->addWidget(stack_, 1);
  column->addWidget(divider(this));
  footer_ = new LayersFooter(session_, this);
  column->addWidget(footer_);

  connect(searchButton_, &QToolButton::clicked, this, [this] {
    // Clearing while `searching_` is still true lets the refresh that follows empty the field too;
    // after `setSearching(false)` it would skip the field.
    if (searching_)
      session_.layerSelection().setLayerSearchText(QString());
    setSearching(!searching_);
  });
  connect(searchField_, &QLineEdit::textChanged, this,
          [this](const QString& text) { session_.layerSelection().setLayerSearchText(text); });
  // Leaving the field with text in it keeps it open, so the words that narrow the list stay in
  // view.
  connect(searchField_, &QLineEdit::editingFinished, this, [this] {
    if (searchField_->text().isEmpty())
      setSearching(false);
  });
  searchField_->installEventFilter(new SearchKeys(*searchField_, [this] { setSearching(false); }));
  connect(filterButton_, &QToolButton::clicked, this, [this] {
    QMenu* menu = makeKindMenu();
    // `popup` returns at once, so the menu cannot be deleted here; it deletes itself on closing,
    // and the next click builds another.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(filterButton_->mapToGlobal(QPoint(0, filterButton_->height())));
  });
  connect(clearAll_, &QPushButton::clicked, this, &LayersPanel::clearFilters);

  LayerSelectionController& layers = session_.layerSelection();
  // Selection is among these signals since one of the kinds is `selected`, which makes the visible
  // rows depend on it.
  for (auto signal : {&LayerSelectionController::layerSearchTextChanged,
                      &LayerSelectionController::layerTypeFilterChanged,
                      &LayerSelectionController::selectedLayerIDsChanged,
                      &LayerSelectionController::collapsedGroupIDsChanged})
    connect(&layers, signal, this, &LayersPanel::refresh);
  connect(&session_, &EditorSession::documentChanged, this, &LayersPanel::refresh);
  connect(&layers, &LayerSelectionController::activeLayerIDChanged, this,
          &LayersPanel::replaceAppearance);
  setSearching(false);
  refresh();
}

LayersPanel::~LayersPanel() = default;

// Switches the header between title and search field. It leaves the session's search text alone
// when closing, so a caller that closes the search with text in it must clear that text first.
void LayersPanel::setSearching(bool searching) {
  searching_ = searching;
  title_->setVisible(!searching);
  searchField_->setVisible(searching);
  searchButton_->setIcon(
      layerSymbolIcon(searching ? QStringLiteral("xmark") : QStringLiteral("magnifyingglass")));
  searchButton_->setToolTip(searching ? localized("Close the search")
                                      : localized("Search layers by name"));
  searchButton_->setAccessibleName(searching ? localized("Close search")
                                             : localized("Search layers"));
  if (searching) {
    searchField_->setText(session_.layerSelection().layerSearchText());
    // The focus waits for the next pass of the event loop, after the event now being handled. The
    // field is the timer's context, so the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, searchField_, [field = searchField_] {
      if (field->window())
        field->setFocus(Qt::OtherFocusReason);
    });
  }
}

void LayersPanel::replaceAppearance() {
  auto* controls =
      new LayerAppearanceControls(session_, session_.layerSelection().activeLayerID(), this);
  if (appearance_) {
    // `replaceWidget` hands back the layout item of the old widget, which the caller owns;
    // deleting it leaves the widget itself alive for the steps below.
    delete column_->replaceWidget(appearance_, controls);
    // The old controls may be in the middle of a signal of their own.
    appearance_->hide();
    appearance_->deleteLater();
  } else {
    column_->addWidget(controls);
  }
  appearance_ = controls;
}

void LayersPanel::clearFilters() {
  session_.layerSelection().setLayerSearchText(QString());
  session_.layerSelection().setLayerTypeFilter({});
}

QMenu* LayersPanel::makeKindMenu() {
  auto* menu = new KindMenu(this);
  menu->setObjectName(QStringLiteral("layerKindMenu"));
  LayerSelectionController& layers = session_.layerSelection();
  QAction* all = menu->addAction(layerSymbolIcon(QStringLiteral("square.3.layers.3d")),
                                 localized("All Layers"));
  all->setObjectName(QStringLiteral("layerFilterAll"));
  all->setCheckable(true);
  QList<std::pair<QAction*, LayerType>> kinds;
  connect(all, &QAction::triggered, this, [this](bool on) {
    // Unticking "All Layers" changes nothing.
    if (on)
      session_.layerSelection().setLayerTypeFilter({});
  });
  for (const KindItem& item : kindItems) {
    // This gives three groups: all layers, the five kinds of layer, and the selected layers.
    if (item.type == LayerType::selected || item.type == LayerType::image)
      menu->addSeparator();
    QAction* action =
        menu->addAction(layerSymbolIcon(QString::fromLatin1(item.symbol)), localized(item.title));
    action->setObjectName(accessibilityIdentifier(item.type));
    action->setToolTip(localized(item.accessibility));
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, type = item.type](bool on) {
      // A copy is changed and handed back whole. With Images on, ticking Text gives a set of both;
      // unticking both leaves the empty set, which stands for all layers.
      QSet<LayerType> filter = session_.layerSelection().layerTypeFilter();
      if (on)
        filter.insert(type);
      else
        filter.remove(type);
      session_.layerSelection().setLayerTypeFilter(std::move(filter));
    });
    kinds.append({action, item.type});
  }
  // The ticks show the session's filter, afresh after every toggle (a
  // refused one too).
  const auto showFilter = [&layers, all, kinds] {
    // `kinds` is captured by value because this closure outlives the function that fills the list.
    const QSet<LayerType>& chosen = layers.layerTypeFilter();
    all->setChecked(chosen.isEmpty());
    for (const auto& [action, type] : kinds)
      action->setChecked(chosen.contains(type));
  };
  showFilter();
  // Slots run in the order they were connected, so the filter is changed first and the ticks are
  // then read from the result. `setChecked` emits `toggled`, not `triggered`, so this does not set
  // itself off again. Unticking "All Layers" with no filter set is thus undone at once.
  for (QAction* action : menu->actions())
    connect(action, &QAction::triggered, menu, showFilter);
  return menu;
}

QString LayersPanel::emptyTitle() const {
  // The label keeps its last text after the list is back, so the page being shown decides whether
  // that text counts.
  return stack_->currentWidget() == empty_ ? emptyTitle_->text() : QString();
}

QString LayersPanel::emptyText() const {
  return stack_->currentWidget() == empty_ ? emptyText_->text() : QString();
}

void LayersPanel::refresh() {
  const std::optional<CanvasDocument>& document = session_.document();
  const LayerSelectionController& layers = session_.layerSelection();
  const bool noLayers = !document || document->layers.isEmpty();
  header_->setEnabled(!noLayers);
  // Text typed in the field comes back here through the session and is already equal; setting it
  // again would move the cursor to the end.
  if (searching_ && searchField_->text() != layers.layerSearchText())
    searchField_->setText(layers.layerSearchText());
  // The symbol takes the accent colour while a kind filter is on; the
  // search text plays no part.
  const bool filtering = !layers.layerTypeFilter().isEmpty();
  // The property remembers the state last drawn, so the icon is rebuilt just on a change. On the
  // first run it is unset and reads as false, so the test for a null icon forces the drawing.
  if (filtering != filterButton_->property("filtering").toBool() ||
      filterButton_->icon().isNull()) {
    filterButton_->setProperty("filtering", filtering);
    filterButton_->setIcon(layerSymbolIcon(QStringLiteral("line.3.horizontal.decrease"),
                                           filtering ? palette().color(QPalette::Highlight)
                                                     : palette().color(QPalette::PlaceholderText)));
  }

  const auto showEmpty = [&](const char* title, const char* symbol, const QString& text,
                             bool clear) {
    emptyTitle_->setText(localized(title));
    emptyText_->setText(text);
    emptyText_->setVisible(!text.isEmpty());
    clearAll_->setVisible(clear);
    emptySymbol_->setPixmap(layerSymbolIcon(QString::fromLatin1(symbol)).pixmap(QSize(28, 28)));
    stack_->setCurrentWidget(empty_);
  };
  // Tested before the filter, since with no layers there is nothing for "Clear All" to bring back;
  // no document and an empty one differ just in the text.
  if (noLayers) {
    showEmpty(VELMORA_TR_NOOP("No layers yet"), "square.3.layers.3d",
              document ? localized("Import a file or add a blank layer.")
                       : localized("Create a canvas or import a file."),
              false);
    return;
  }
  if (layers.isFilteringLayers() && layers.visibleLayerRowIndices().isEmpty()) {
    showEmpty(VELMORA_TR_NOOP("No layers match the filter."),
              "line.3.horizontal.decrease.circle.fill", QString(), true);
    return;
  }
  stack_->setCurrentWidget(list_);
}

QStringList LayersPanel::rowNames() const {
  // A change may still be waiting to reach the rows; it is applied first, so that the names are
  // not those of an older state.
  if (coordinator_->hasPendingSync())
    coordinator_->reloadRows();
  QStringList names;
  for (const ImageLayer& layer : coordinator_->rows())
    names.append(layer.name);
  return names;
}

QMimeData* LayersPanel::rowDragData(int row) const {
  // `row` is an index into the coordinator's rows, so a pending change is applied before the index
  // is used.
  if (coordinator_->hasPendingSync())
    coordinator_->reloadRows();
  return coordinator_->rowDragData(row);
}

} // namespace velmora
