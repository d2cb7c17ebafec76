/*
 * Runs a popup that filters a list of names as the user types and reports highlights and one final
 * choice. Text changes go to applyFilter(), which rebuilds shown_; the list model reads that same
 * list by reference, so a change must be followed by reloadRows(), which also drops the selection,
 * and then by a new selection. Keys typed in the search field and mouse moves over the list both
 * pass through the event filter to highlight(). Every ending goes through close(), where only the
 * first one reports.
 */
#include "ui/floating/FontListPanel.h"

#include "platform/Localization.h"
#include "ui/chrome/SymbolIcon.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

static constexpr int rowHeight = 24;
static constexpr int searchBarHeight = 46;
static constexpr int gapToAnchor = 4;
static constexpr int preferredRoom = 240;
static constexpr int tallest = 440;

/// The rows shown, each in the font the caller gives its name.
class FontListModel : public QAbstractListModel {
public:
  FontListModel(const QStringList& rows,
                const std::function<std::optional<QFont>(const QString&)>& styled, QObject* parent)
      : QAbstractListModel(parent), rows_(rows), styled_(styled) {}

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rows_.size())
      return {};
    const QString& name = rows_[index.row()];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
      return name;
    if (role == Qt::FontRole && styled_)
      if (const std::optional<QFont> font = styled_(name))
        return *font;
    return {};
  }
  void reset() {
    beginResetModel();
    endResetModel();
  }

private:
  // Not copies: rows_ is the panel's shown_, so the panel must call reset() after changing it.
  const QStringList& rows_;
  const std::function<std::optional<QFont>(const QString&)>& styled_;
};

/// Draws a row: a rounded accent fill behind the highlighted row, the name
/// 14 points in from either side.
class FontRowDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state.testFlag(QStyle::State_Selected)) {
      QColor fill = option.palette.color(QPalette::Highlight);
      fill.setAlphaF(0.35f);
      painter->setPen(Qt::NoPen);
      painter->setBrush(fill);
      painter->drawRoundedRect(QRectF(option.rect).adjusted(6, 1, -6, -1), 5, 5);
    }
    // The font is set before fontMetrics() is read, so the name is cut by its width in its own
    // face. A row 298 wide leaves 270 for it.
    const QVariant font = index.data(Qt::FontRole);
    painter->setFont(font.isValid() ? font.value<QFont>() : option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QRect text = option.rect.adjusted(14, 0, -14, 0);
    painter->drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    painter->restore();
  }
  // One height for all rows, whatever their faces; setUniformItemSizes(true) relies on it.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), rowHeight};
  }
};

FontListPanel::FontListPanel(QStringList names, QString selected,
                             std::function<std::optional<QFont>(const QString&)> styledName,
                             std::function<QStringList(const QString&)> lookup, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), names_(std::move(names)),
      shown_(names_), selected_(std::move(selected)), styledName_(std::move(styledName)),
      lookup_(std::move(lookup)), search_(new QLineEdit(this)), clear_(new QToolButton(this)),
      list_(new QListView(this)) {
  setObjectName(QStringLiteral("fontListPanel"));
  setAttribute(Qt::WA_TranslucentBackground);
  resize(width, height);
  for (const QString& name : names_)
    foldedNames_.append(folded(name));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("fontSearchBar"));
  bar->setFixedHeight(searchBarHeight);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(6);
  search_->setPlaceholderText(localized("Search Fonts"));
  search_->setFrame(false);
  search_->setClearButtonEnabled(false);
  search_->installEventFilter(this);
  row->addWidget(search_, 1);
  clear_->setIcon(symbolIcon(QStringLiteral("xmark")));
  clear_->setAccessibleName(localized("Clear search"));
  clear_->setAutoRaise(true);
  // Neither this button nor the list takes focus, so keys keep reaching the search field and its
  // event filter.
  clear_->setFocusPolicy(Qt::NoFocus);
  clear_->setFixedSize(16, 16);
  clear_->hide();
  row->addWidget(clear_);
  layout->addWidget(bar);
  auto* separator = new QWidget(this);
  separator->setFixedHeight(1);
  separator->setAutoFillBackground(true);
  separator->setBackgroundRole(QPalette::Mid);
  layout->addWidget(separator);

  model_ = new FontListModel(shown_, styledName_, this);
  list_->setModel(model_);
  list_->setItemDelegate(new FontRowDelegate(list_));
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setMouseTracking(true);
  list_->viewport()->installEventFilter(this);
  list_->viewport()->setAutoFillBackground(false);
  layout->addWidget(list_, 1);

  connect(search_, &QLineEdit::textChanged, this, &FontListPanel::applyFilter);
  connect(clear_, &QToolButton::clicked, this, [this] {
    search_->clear();
    applyFilter(QString());
    search_->setFocus();
  });
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid() && index.row() < shown_.size())
      close(shown_[index.row()]);
  });
}

FontListPanel::~FontListPanel() = default;

QRect FontListPanel::frameFor(const QRect& anchor, std::optional<QRect> visible) {
  const QRect area = visible.value_or(anchor.adjusted(-1000, -1000, 1000, 1000));
  // Bottoms are computed as y plus height because QRect::bottom() is one less.
  const int areaBottom = area.y() + area.height();
  const int anchorBottom = anchor.y() + anchor.height();
  const int below = areaBottom - anchorBottom - gapToAnchor;
  const int above = anchor.y() - gapToAnchor - area.y();
  const int wide = std::max(anchor.width(), width);
  int x = std::max(anchor.x(), area.x());
  x = std::min(x, area.x() + area.width() - wide);
  // Opening below wins with 240 of room there, or with at least as much as above. In an area 900
  // high, an anchor 30 high at y = 100 has 766 below, so the list opens at y = 134, 440 tall. At y
  // = 800 the anchor has 66 below and 796 above, so the list goes above it, from y = 356.
  if (below >= std::min(above, preferredRoom)) {
    const int tall = std::min(below, tallest);
    return {x, anchorBottom + gapToAnchor, wide, tall};
  }
  const int tall = std::min(above, tallest);
  return {x, anchor.y() - gapToAnchor - tall, wide, tall};
}

// Decomposing splits an accented letter into its base and a combining mark; dropping the marks and
// folding case turns "É" into "e". Names and queries must both pass through here to compare equal.
QString FontListPanel::folded(const QString& text) {
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  QString result;
  result.reserve(decomposed.size());
  for (const QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing)
      result.append(c);
  return result.toCaseFolded();
}

// Words are looked for separately and in any order, so "bo hel" finds "helvetica bold". An empty
// word list matches every name.
bool FontListPanel::matches(const QString& foldedName, const QStringList& foldedWords) {
  return std::all_of(foldedWords.cbegin(), foldedWords.cend(),
                     [&](const QString& word) { return foldedName.contains(word); });
}

int FontListPanel::selectedRow() const {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

// Moves the highlight without calling onHighlight, which is left to highlight(). NoUpdate keeps
// the change of current index from touching the selection just made.
void FontListPanel::selectOnly(int row) {
  if (row < 0) {
    list_->selectionModel()->clearSelection();
    return;
  }
  list_->selectionModel()->select(model_->index(row), QItemSelectionModel::ClearAndSelect);
  list_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
}

void FontListPanel::reloadRows() {
  model_->reset();
}

void FontListPanel::show(const QRect& anchor, QWidget& window) {
  const QRect global(window.mapToGlobal(anchor.topLeft()), anchor.size());
  std::optional<QRect> visible;
  if (QScreen* screen = window.screen())
    visible = screen->availableGeometry();
  else if (QScreen* primary = QGuiApplication::primaryScreen())
    visible = primary->availableGeometry();
  setGeometry(frameFor(global, visible));
  reloadRows();
  // A current name that is not in the list leaves no row highlighted; the arrow keys and Return
  // then start from row 0.
  const auto current = shown_.indexOf(selected_);
  if (current >= 0) {
    selectOnly(int(current));
    list_->scrollTo(model_->index(int(current)), QAbstractItemView::PositionAtCenter);
  }
  QWidget::show();
  raise();
  activateWindow();
  search_->setFocus();
}

void FontListPanel::close(std::optional<QString> choice) {
  // closing_ is never set back, so later calls, such as one from closeEvent(), return at once and
  // a choice is not followed by an empty report.
  if (closing_)
    return;
  closing_ = true;
  QWidget* parent = parentWidget();
  // Read before hide(), which gives up activation; the parent's window is activated only when the
  // panel was the active one.
  const bool wasActive = isActiveWindow();
  hide();
  if (wasActive && parent)
    parent->window()->activateWindow();
  if (onClose) {
    // The local copy keeps the callable alive if the callback replaces onClose or deletes the
    // panel; nothing after the call uses a member.
    const auto report = onClose;
    report(choice);
  }
}

void FontListPanel::applyFilter(const QString& text) {
  // Tests the untrimmed text: blanks alone show the clear button but still list every name.
  clear_->setVisible(!text.isEmpty());
  const QString query = text.trimmed();
  if (lookup_ && !query.isEmpty()) {
    QStringList found;
    // Names already listed and repeats are skipped: with Arial and Menlo listed, a lookup giving
    // Helvetica, Helvetica and Arial adds one name.
    for (const QString& name : lookup_(query))
      if (!names_.contains(name) && !found.contains(name))
        found.append(name);
    if (!found.isEmpty()) {
      names_.append(found);
      // Appending breaks the order and sorting moves the indexes, so the folded names are rebuilt
      // in full; the filter below pairs the two lists by index.
      std::sort(names_.begin(), names_.end());
      foldedNames_.clear();
      for (const QString& name : names_)
        foldedNames_.append(folded(name));
      if (onFound)
        onFound(found);
    }
  }
  if (query.isEmpty()) {
    shown_ = names_;
  } else {
    const QStringList words =
        folded(query).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    shown_.clear();
    for (qsizetype i = 0; i < names_.size(); ++i)
      if (matches(foldedNames_[i], words))
        shown_.append(names_[i]);
  }
  reloadRows();
  if (shown_.isEmpty()) {
    selectOnly(-1);
    return;
  }
  // The first row is ready for Return, but onHighlight is not called, so typing alone reports no
  // highlight.
  selectOnly(0);
  list_->scrollTo(model_->index(0));
}

// Rows out of range are ignored, which covers an empty list. A row that is already highlighted is
// still reported.
void FontListPanel::highlight(int row, bool scroll) {
  if (row < 0 || row >= shown_.size())
    return;
  if (selectedRow() != row)
    selectOnly(row);
  if (scroll)
    list_->scrollTo(model_->index(row));
  if (onHighlight)
    onHighlight(shown_[row]);
}

bool FontListPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    const int rows = int(shown_.size());
    const int current = selectedRow();
    switch (static_cast<QKeyEvent*>(event)->key()) {
    // With no highlight both arrows start at row 0; otherwise they stop at the ends, so in 5 rows
    // Down from 4 stays at 4. Returning true keeps the key from the line edit.
    case Qt::Key_Down:
      highlight(current < 0 ? 0 : std::min(current + 1, rows - 1), true);
      return true;
    case Qt::Key_Up:
      highlight(current < 0 ? 0 : std::max(current - 1, 0), true);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      const int chosen = current < 0 ? 0 : current;
      if (chosen < rows)
        close(shown_[chosen]);
      return true;
    }
    case Qt::Key_Escape:
      if (!search_->text().isEmpty()) {
        search_->clear();
        applyFilter(QString());
      } else {
        close(std::nullopt);
      }
      return true;
    default:
      return false;
    }
  }
  if (watched == list_->viewport() && event->type() == QEvent::MouseMove) {
    const QModelIndex index =
        list_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    // No scrolling here, as it would move the rows under the pointer. Where there is no row, the
    // last highlight stays.
    if (index.isValid())
      highlight(index.row(), false);
  }
  return QWidget::eventFilter(watched, event);
}

void FontListPanel::closeEvent(QCloseEvent* event) {
  // A click elsewhere closes the popup: no choice.
  QWidget::closeEvent(event);
  close(std::nullopt);
}

void FontListPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(palette().color(QPalette::Window));
  QColor border = Qt::white;
  border.setAlphaF(0.1f);
  painter.setPen(QPen(border, 1));
  // The half-unit inset keeps the whole 1-wide border inside the widget. Nothing is painted
  // outside the rounded corners, where the translucent background shows through.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace velmora
