/*
 * Builds the palette's search field and row list and keeps both in step with a
 * CommandPaletteModel. Typed text goes to the model as the query; its queryChanged signal rebuilds
 * the rows, and its selectionChanged repaints and scrolls them. The highlight lives in the model
 * alone: the list has no selection of its own, and the row delegate asks the model while it
 * paints. Rows stand in the order of filteredEntries(), so a row number is also an index into that
 * list. Return and clicks end in run_, while Escape and the toggle key end in close_.
 */
#include "ui/palette/CommandPaletteView.h"

#include "platform/Localization.h"
#include "ui/palette/CommandPaletteModel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Set on every item by reloadRows() and read back in paint(). Starting at Qt::UserRole keeps them
// clear of Qt's own roles, such as DisplayRole, which holds the title.
enum Role { shortcutRole = Qt::UserRole, onRole, enabledRole };

constexpr int rowInsetX = 10;
constexpr int rowInsetY = 6;
constexpr int checkWidth = 12;
constexpr int spacing = 6;

// A row: check mark, title, shortcut at the right end; the highlighted row on
// a rounded accent background.
class RowDelegate : public QStyledItemDelegate {
public:
  RowDelegate(const CommandPaletteModel& model, QObject* parent)
      : QStyledItemDelegate(parent), model_(model) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // One line of text with the inset above and below it: a font 16 pixels high gives a row of 28.
    return {option.rect.width(), option.fontMetrics.height() + 2 * rowInsetY};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The view's painter goes on to the next row, so the pen, font and render hint set here are
    // undone by restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    const QPalette& palette = option.palette;
    // Compares with the model instead of the style option's selected state, which stays unset
    // because the list's selection mode is NoSelection.
    if (index.row() == model_.selection()) {
      QColor accent = palette.color(QPalette::Highlight);
      accent.setAlphaF(0.35f);
      QPainterPath shape;
      shape.addRoundedRect(QRectF(rect), 6, 6);
      painter->fillPath(shape, accent);
    }
    const bool enabled = index.data(enabledRole).toBool();
    QColor text = palette.color(QPalette::Text);
    if (!enabled)
      text.setAlphaF(0.3f);
    QColor secondary = palette.color(QPalette::Text);
    secondary.setAlphaF(0.55f);

    int x = rect.left() + rowInsetX;
    const int right = rect.right() - rowInsetX;
    if (index.data(onRole).toBool()) {
      // Centre of the 12-pixel check box. The stroke reaches 4.5 to either side, which with the
      // 1.8 pen still fits the box.
      const QPointF c(x + checkWidth / 2.0, rect.center().y() + 0.5);
      QPainterPath check;
      check.moveTo(c + QPointF(-4.5, 0));
      check.lineTo(c + QPointF(-1.5, 3));
      check.lineTo(c + QPointF(4.5, -4));
      painter->setPen(QPen(text, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter->drawPath(check);
      // Only a checked row moves its title, by 12 + 6 = 18 pixels; other titles start right at the
      // inset.
      x += checkWidth + spacing;
    }
    int titleRight = right;
    const QString shortcut = index.data(shortcutRole).toString();
    if (!shortcut.isEmpty()) {
      QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      mono.setPointSizeF(option.font.pointSizeF());
      painter->setFont(mono);
      painter->setPen(secondary);
      // The shortcut is measured first because the title gets what is left. In a row from 0 to
      // 439, `right` is 429; a shortcut 30 wide starts at 399 and the title must end by 393.
      const int w = QFontMetrics(mono).horizontalAdvance(shortcut);
      painter->drawText(QRect(right - w, rect.top(), w, rect.height()),
                        Qt::AlignVCenter | Qt::AlignRight, shortcut);
      titleRight = right - w - spacing;
    }
    painter->setFont(option.font);
    painter->setPen(text);
    const QString title = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideRight, titleRight - x);
    painter->drawText(QRect(x, rect.top(), titleRight - x, rect.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, title);
    painter->restore();
  }

private:
  const CommandPaletteModel& model_;
};

} // namespace

// Widgets are set up first, then the signals, then the rows are loaded once by hand. empty_ takes
// list_ as its parent, so list_ has to stay declared before empty_ in the class.
CommandPaletteView::CommandPaletteView(CommandPaletteModel& model,
                                       std::function<void(const CommandPaletteEntry&)> run,
                                       std::function<void()> close, QWidget* parent)
    : QWidget(parent), model_(model), run_(std::move(run)), close_(std::move(close)),
      search_(new QLineEdit(this)), list_(new QListWidget(this)),
      empty_(new QLabel(localized("No commands match"), list_)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  search_->setObjectName(QStringLiteral("paletteSearch"));
  search_->setPlaceholderText(localized("Search commands and tools"));
  search_->setFrame(false);
  search_->setAttribute(Qt::WA_MacShowFocusRect, false);
  search_->setStyleSheet(
      QStringLiteral("QLineEdit { background: transparent; padding: 13px 16px; }"));
  QFont font = search_->font();
  font.setPointSizeF(17);
  search_->setFont(font);
  search_->setText(model_.query());
  // Lets eventFilter() see the field's keys before the field does, which is how Up and Down reach
  // the model.
  search_->installEventFilter(this);
  layout->addWidget(search_);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setFixedHeight(1);
  layout->addWidget(divider);

  list_->setObjectName(QStringLiteral("paletteRows"));
  list_->setFrameShape(QFrame::NoFrame);
  // A click on a row must leave the keyboard with the search field.
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setContentsMargins(6, 6, 6, 0);
  list_->setUniformItemSizes(true);
  list_->setItemDelegate(new RowDelegate(model_, list_));
  list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
  layout->addWidget(list_, 1);

  QPalette secondary = empty_->palette();
  QColor dim = secondary.color(QPalette::WindowText);
  dim.setAlphaF(0.55f);
  secondary.setColor(QPalette::WindowText, dim);
  empty_->setPalette(secondary);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setAttribute(Qt::WA_TransparentForMouseEvents);

  // textEdited reports only edits by the user, not setText(), so the write-back in the
  // queryChanged handler does not come round to the model again.
  connect(search_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_.setQuery(text); });
  // With nothing highlighted selectedEntry() is null and Return does nothing.
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    if (const CommandPaletteEntry* entry = model_.selectedEntry())
      run_(*entry);
  });
  // The text is compared first because setText() moves the cursor to the end and clears the undo
  // history, which would disturb someone typing in the middle of the query.
  connect(&model_, &CommandPaletteModel::queryChanged, this, [this] {
    if (search_->text() != model_.query())
      search_->setText(model_.query());
    reloadRows();
  });
  connect(&model_, &CommandPaletteModel::selectionChanged, this,
          &CommandPaletteView::followSelection);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // A click runs its row as it stands, without moving the highlight first.
    const auto filtered = model_.filteredEntries();
    // Valid as an index because reloadRows() adds the items in filteredEntries() order; the range
    // check covers a list that no longer matches the model.
    const int row = list_->row(item);
    if (row >= 0 && row < static_cast<int>(filtered.size()))
      run_(*filtered[static_cast<std::size_t>(row)]);
  });
  reloadRows();
}

CommandPaletteView::~CommandPaletteView() = default;

// Rebuilds all rows from the current query. A missing shortcut is stored as an empty string, which
// paint() skips.
void CommandPaletteView::reloadRows() {
  const auto filtered = model_.filteredEntries();
  list_->clear();
  for (const CommandPaletteEntry* entry : filtered) {
    auto* item = new QListWidgetItem(entry->title, list_);
    item->setData(shortcutRole, entry->shortcut.value_or(QString()));
    item->setData(onRole, entry->isOn);
    item->setData(enabledRole, entry->isEnabled);
    // Also given to rows of disabled entries; their state travels in enabledRole and shows as
    // fainter text.
    item->setFlags(Qt::ItemIsEnabled);
  }
  empty_->setVisible(filtered.empty());
  // The label is in no layout, so it is stretched over the list by hand here and again in
  // showEvent().
  empty_->setGeometry(list_->rect());
  list_->viewport()->update();
}

// Qt does not know about the model's highlight, so the visible rows are repainted by request. The
// selection may lie outside the list; then there is nothing to scroll to.
void CommandPaletteView::followSelection() {
  list_->viewport()->update();
  const int row = model_.selection();
  if (row >= 0 && row < list_->count())
    list_->scrollToItem(list_->item(row), QAbstractItemView::EnsureVisible);
}

bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Tested before the fixed keys, so the palette's own command wins over them. The callback may
    // be unset, and calling an empty std::function would throw.
    if (isToggleKey && isToggleKey(*key)) {
      close_();
      return true;
    }
    switch (key->key()) {
    case Qt::Key_Up:
      // The model wraps around: with five rows, Up on row 0 goes to row 4. Returning true keeps
      // the key from the field.
      model_.moveSelection(-1);
      return true;
    case Qt::Key_Down:
      model_.moveSelection(1);
      return true;
    case Qt::Key_Escape:
      close_();
      return true;
    default:
      break;
    }
  }
  if (watched == search_ && event->type() == QEvent::ShortcutOverride) {
    // Escape belongs to the palette, not to a window shortcut.
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Accepting the override makes Qt deliver Escape as an ordinary key press, which then
      // reaches the Escape case above.
      event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CommandPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The constructor loaded the rows before the layout had sized the list, so the label is fitted
  // again.
  empty_->setGeometry(list_->rect());
  // The field takes the focus once the panel is on screen.
  QTimer::singleShot(0, search_, [field = QPointer<QLineEdit>(search_)] {
    if (field)
      field->setFocus(Qt::OtherFocusReason);
  });
}

} // namespace velmora
