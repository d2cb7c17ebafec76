/*
 * Shows the frames of an animation as a row of numbered thumbnails, with a play button and a delay
 * menu beside it. A new State goes through setState into refresh, which hands the frames to the
 * list model and rewrites the buttons; the delegate then asks the model, role by role, for what a
 * cell needs. User actions leave through the host's callbacks without touching state_, so their
 * result shows once the host sends another State. The menus are built from the state held when
 * they open.
 */
#include "ui/panels/GIFTimeline.h"

#include "platform/Localization.h"

#include <QAbstractListModel>
#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int thumbnailSide = 72;
constexpr int cellSpacing = 8;
constexpr int numberHeight = 14;
// Must differ from thumbnailRole, which is Qt::UserRole + 2: data() switches on both.
constexpr int selectedRole = Qt::UserRole + 1;
constexpr int thumbnailRole = GIFTimeline::thumbnailRole;

/// The play triangle or the pause bars, drawn in `color` at 16 points.
QIcon playbackIcon(bool playing, const QColor& color) {
  // Two pixels for each of the 16 points the button gives its icon, so the shapes below lie in a
  // 32 by 32 grid. The pause bars cover 8 to 14 and 18 to 24, evenly about the middle at 16.
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  if (playing) {
    painter.drawRoundedRect(QRectF(8, 5, 6, 22), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(18, 5, 6, 22), 1.5, 1.5);
  } else {
    QPainterPath triangle;
    triangle.moveTo(9, 4);
    triangle.lineTo(27, 16);
    triangle.lineTo(9, 28);
    triangle.closeSubpath();
    painter.drawPath(triangle);
  }
  return QIcon(pixmap);
}

} // namespace

/// The frames as list rows: the number shown, the thumbnail and whether the
/// row is the selected frame. Only rows scrolled into view are drawn.
class GIFTimelineModel : public QAbstractListModel {
public:
  using QAbstractListModel::QAbstractListModel;

  // Disturbs the view as little as it can. A different list of frames resets the model, and the
  // view asks for everything again; the same list with another selection repaints at most two
  // cells; the same list and selection sends no signal.
  void setFrames(const std::vector<GIFTimelineFrame>& frames, int selected) {
    const bool sameFrames =
        frames.size() == frames_.size() &&
        std::equal(frames.begin(), frames.end(), frames_.begin(), [](const auto& a, const auto& b) {
          // By identity: a thumbnail drawn when first shown is not drawn here.
          return a.index == b.index && a.thumbnail == b.thumbnail;
        });
    if (!sameFrames) {
      beginResetModel();
      frames_ = frames;
      selected_ = selected;
      endResetModel();
      return;
    }
    // The durations may still have changed. They are stored without a signal, since data() gives
    // none of them to the view.
    frames_ = frames;
    if (selected == selected_)
      return;
    // The old row has to be looked up before selected_ is overwritten, and selected_ has to be set
    // before the signals, because a repainted cell reads selectedRole anew. An index found in no
    // row gives -1 and has no cell to repaint.
    const int before = rowOf(selected_);
    selected_ = selected;
    for (const int row : {before, rowOf(selected)})
      if (row >= 0)
        emit dataChanged(index(row), index(row));
  }
  // A frame's index need not equal its row, so the two are matched by search. The first match
  // counts if an index occurs twice; -1 means that no row holds it.
  int rowOf(int frameIndex) const {
    for (std::size_t row = 0; row < frames_.size(); ++row)
      if (frames_[row].index == frameIndex)
        return int(row);
    return -1;
  }
  // The way back from rowOf. An invalid QModelIndex has row -1, so a menu request beside the cells
  // also gives -1, which the callers take as no frame.
  int frameIndexAt(int row) const {
    return row >= 0 && std::size_t(row) < frames_.size() ? frames_[std::size_t(row)].index : -1;
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(frames_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || std::size_t(index.row()) >= frames_.size())
      return {};
    const GIFTimelineFrame& frame = frames_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
      // Numbered by position and not by frame.index, so the captions run 1, 2, 3 without a gap
      // whatever indexes the frames carry.
      return QLocale().toString(index.row() + 1);
    case Qt::AccessibleTextRole:
      return localized("Frame %1").arg(index.row() + 1);
    case selectedRole:
      return frame.index == selected_;
    case thumbnailRole:
      try {
        return frame.thumbnail.image();
      } catch (...) {
        // A thumbnail that cannot be drawn leaves its cell empty.
        return QImage();
      }
    default:
      return {};
    }
  }

private:
  std::vector<GIFTimelineFrame> frames_;
  int selected_ = 0;
};

namespace {

/// One cell: the thumbnail fitted in a 72-point box over a dark rounded
/// rectangle, its border the accent colour (2 points) when selected, else
/// faint (1 point), and the frame's number below.
class FrameCellDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // 72 + 4 + 14 = 90 high: the box, the gap that paint() leaves under it and the number. The 4
  // here and the one in paint() must stay equal for the caption to fit.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {thumbnailSide, thumbnailSide + 4 + numberHeight};
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const bool selected = index.data(selectedRole).toBool();
    const QRectF box(option.rect.x() + (option.rect.width() - thumbnailSide) / 2.0, option.rect.y(),
                     thumbnailSide, thumbnailSide);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 5, 5);
    painter->fillPath(rounded, QColor(0, 0, 0, 64));
    const QImage thumbnail = index.data(thumbnailRole).value<QImage>();
    // A null image leaves just the dark box. Otherwise the longer side fills the box: 200 by 100
    // is scaled to 72 by 36, and its top lands 18 below the top of the box.
    if (!thumbnail.isNull()) {
      QSizeF fitted = QSizeF(thumbnail.size()).scaled(box.size(), Qt::KeepAspectRatio);
      const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
      painter->drawImage(target, thumbnail);
    }
    const double width = selected ? 2 : 1;
    const QColor edge =
        selected ? option.palette.color(QPalette::Highlight) : QColor(255, 255, 255, 31);
    // A pen draws half its width on each side of the path, so the path moves in by that half to
    // keep the stroke inside the box: 1 for the selected frame, 0.5 for the others.
    QPainterPath border;
    border.addRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), 5, 5);
    painter->setPen(QPen(edge, width));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(border);
    QFont caption = option.font;
    // Two points smaller than the view's font but at least 7: 13 becomes 11, and 8 becomes 7. A
    // font sized in pixels reports a point size of -1 and gets 7 as well.
    caption.setPointSizeF(std::max(7.0, caption.pointSizeF() - 2));
    caption.setStyleHint(QFont::Monospace);
    painter->setFont(caption);
    QColor text = option.palette.color(QPalette::WindowText);
    if (!selected)
      text.setAlphaF(0.55f);
    painter->setPen(text);
    painter->drawText(QRectF(option.rect.x(), box.bottom() + 4, option.rect.width(), numberHeight),
                      Qt::AlignHCenter | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
    painter->restore();
  }
};

} // namespace

const std::vector<int>& GIFTimeline::delayPresets() {
  static const std::vector<int> presets{20, 33, 40, 50, 67, 80, 100, 125, 150, 200, 250, 500, 1000};
  return presets;
}

long long GIFTimeline::milliseconds(double seconds) {
  return std::llround(seconds * 1000);
}

// Frames of 0.1, 0.04 and 0.1 seconds with an override of 0.2 for the third count as 100, 40 and
// 200 and read "40–200". They are compared after rounding, so 0.1 and 0.1001 agree and read "100".
QString GIFTimeline::delaySummary(const std::vector<GIFTimelineFrame>& frames,
                                  const GIFFrameTiming& timing, const QString& suffix) {
  if (frames.empty())
    return {};
  long long least = 0;
  long long most = 0;
  bool first = true;
  for (const GIFTimelineFrame& frame : frames) {
    const auto override = timing.frameDelays.find(frame.index);
    const long long ms =
        milliseconds(override != timing.frameDelays.end() ? override->second : frame.duration);
    // The first frame sets both bounds; compared with the initial 0, least would stay at 0.
    least = first ? ms : std::min(least, ms);
    most = first ? ms : std::max(most, ms);
    first = false;
  }
  QString text = QString::number(least);
  if (most != least)
    text += QStringLiteral("–") + QString::number(most);
  return text + suffix;
}

// Uniform mode ignores the frames and has a label even without any; in the other mode an empty
// list gives an empty label.
QString GIFTimeline::timingLabel(const State& state) {
  if (state.timing.mode == GIFDelayMode::uniform)
    return QString::number(milliseconds(state.timing.uniformDelay)) + QStringLiteral("ms");
  return delaySummary(state.frames, state.timing, QStringLiteral("ms"));
}

QString GIFTimeline::presetTitle(int milliseconds) {
  // Rounded to tenths: 67 ms gives round(149.25) / 10 = 14.9, while 40 ms gives exactly 25 and is
  // shown without a decimal. The argument must not be 0.
  const double fps = std::round(10000.0 / milliseconds) / 10;
  const QLocale locale;
  const QString rate =
      fps == std::floor(fps) ? locale.toString(qlonglong(fps)) : locale.toString(fps, 'f', 1);
  return localized("%1 ms · %2 fps").arg(QString::number(milliseconds), rate);
}

GIFTimeline::GIFTimeline(QWidget* parent)
    : QWidget(parent), play_(new QToolButton(this)), timing_(new QToolButton(this)),
      strip_(new QListView(this)), model_(new GIFTimelineModel(this)) {
  setObjectName(QStringLiteral("gifTimeline"));
  setFixedHeight(110);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* controls = new QVBoxLayout;
  controls->setContentsMargins(18, 0, 18, 0);
  controls->setSpacing(8);
  controls->addStretch(1);
  play_->setObjectName(QStringLiteral("gifPlayPause"));
  play_->setFixedSize(70, 40);
  play_->setIconSize(QSize(16, 16));
  play_->setAutoRaise(true);
  play_->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255, 255, 255, 26); "
                                      "border: none; border-radius: 20px; }"));
  // The callback is looked up at the click, so the host may set it after construction. It must
  // stay callable: an empty std::function would throw here.
  connect(play_, &QToolButton::clicked, this, [this] { onTogglePlayback(); });
  controls->addWidget(play_, 0, Qt::AlignHCenter);
  timing_->setObjectName(QStringLiteral("gifTiming"));
  timing_->setAutoRaise(true);
  timing_->setPopupMode(QToolButton::InstantPopup);
  timing_->setToolTip(localized("How long each frame shows"));
  timing_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  QFont timingFont = timing_->font();
  timingFont.setPointSizeF(std::max(8.0, timingFont.pointSizeF()));
  timing_->setFont(timingFont);
  auto* menu = new QMenu(timing_);
  // The button keeps one menu, whose items are made afresh at each opening. makeTimingMenu returns
  // a menu that owns its actions, so each one has to move to the lasting menu before the other is
  // deleted, or it would be deleted too. clear() deletes those moved in last time, as the lasting
  // menu then owns them.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    menu->clear();
    QMenu* made = makeTimingMenu();
    for (QAction* action : made->actions()) {
      action->setParent(menu);
      menu->addAction(action);
    }
    delete made;
  });
  timing_->setMenu(menu);
  controls->addWidget(timing_, 0, Qt::AlignHCenter);
  controls->addStretch(1);
  row->addLayout(controls);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setObjectName(QStringLiteral("gifTimelineDivider"));
  row->addWidget(divider);

  strip_->setObjectName(QStringLiteral("gifFrameStrip"));
  strip_->setModel(model_);
  strip_->setItemDelegate(new FrameCellDelegate(strip_));
  strip_->setFlow(QListView::LeftToRight);
  strip_->setWrapping(false);
  strip_->setUniformItemSizes(true);
  strip_->setSpacing(cellSpacing / 2);
  strip_->setContentsMargins(12 - cellSpacing / 2, 10 - cellSpacing / 2, 12 - cellSpacing / 2, 0);
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  strip_->setSelectionMode(QAbstractItemView::NoSelection);
  strip_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  strip_->setFrameShape(QFrame::NoFrame);
  strip_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(strip_, &QListView::clicked, this,
          [this](const QModelIndex& index) { frameClicked(model_->frameIndexAt(index.row())); });
  // The point is in viewport coordinates, as indexAt and the mapping below expect. popup() returns
  // at once, so the menu is left to delete itself when it closes.
  connect(strip_, &QListView::customContextMenuRequested, this, [this](const QPoint& point) {
    const int frameIndex = model_->frameIndexAt(strip_->indexAt(point).row());
    if (frameIndex < 0)
      return;
    QMenu* menu = makeFrameMenu(frameIndex);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(strip_->viewport()->mapToGlobal(point));
  });
  row->addWidget(strip_, 1);
  // Comes last because it needs the model and both buttons. The default State leaves both buttons
  // disabled until the host sends canPlay and canEditTiming.
  refresh();
}

GIFTimeline::~GIFTimeline() = default;

void GIFTimeline::setState(State state) {
  // Worked out before the move, while the old and the new state are both at hand. It is true only
  // at the step where canPlay goes off, so repeating a state does not send the stop again.
  const bool stopsPlaying = state_.canPlay && !state.canPlay && state.isPlaying;
  const int selectedBefore = state_.selectedFrameIndex;
  state_ = std::move(state);
  refresh();
  // Only a new selection scrolls the strip. refresh() has to come first, since rowOf searches the
  // rows it has just put in the model.
  if (state_.selectedFrameIndex != selectedBefore) {
    const int row = model_->rowOf(state_.selectedFrameIndex);
    if (row >= 0)
      strip_->scrollTo(model_->index(row));
  }
  // Nothing here runs after the callback, so a setState call made from inside it is not
  // overwritten.
  if (stopsPlaying)
    onStopPlayback();
}

void GIFTimeline::refresh() {
  model_->setFrames(state_.frames, state_.selectedFrameIndex);
  play_->setIcon(playbackIcon(state_.isPlaying, palette().color(QPalette::ButtonText)));
  play_->setToolTip(state_.isPlaying ? localized("Pause") : localized("Play"));
  play_->setAccessibleName(play_->toolTip());
  play_->setEnabled(state_.canPlay);
  timing_->setText(timingLabel(state_));
  timing_->setEnabled(state_.canEditTiming);
}

void GIFTimeline::frameClicked(int frameIndex) {
  if (frameIndex < 0)
    return;
  if (state_.isPlaying)
    onStopPlayback();
  onSelectFrame(frameIndex);
}

// The menu is a child of the timeline and lives as long as it does unless the caller deletes it.
// The handlers hold a copy of the timing and are tied to this, so they go on working after the
// actions move to another menu.
QMenu* GIFTimeline::makeTimingMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("gifTimingMenu"));
  const GIFFrameTiming timing = state_.timing;
  QAction* original = menu->addAction(delaySummary(state_.frames, timing, QStringLiteral(" ms")) +
                                      QStringLiteral(" · ") + localized("Original"));
  original->setCheckable(true);
  const bool perFrame = timing.mode == GIFDelayMode::perFrame;
  original->setChecked(perFrame);
  connect(original, &QAction::triggered, this, [this, perFrame, timing] {
    // Choosing the item that is on already changes nothing.
    if (perFrame)
      return refresh();
    // The copy carries the overrides and the uniform delay along, so a change of mode discards
    // neither.
    GIFFrameTiming changed = timing;
    changed.mode = GIFDelayMode::perFrame;
    onChangeTiming(changed);
  });
  menu->addSeparator();
  for (const int preset : delayPresets()) {
    QAction* item = menu->addAction(presetTitle(preset));
    item->setCheckable(true);
    // Compared in whole milliseconds, so a stored 0.0667 marks the 67 item. A delay such as 0.09
    // matches no preset and leaves them all unmarked.
    const bool on = !perFrame && milliseconds(timing.uniformDelay) == preset;
    item->setChecked(on);
    connect(item, &QAction::triggered, this, [this, on, preset, timing] {
      if (on)
        return refresh();
      GIFFrameTiming changed = timing;
      changed.mode = GIFDelayMode::uniform;
      changed.uniformDelay = std::clamp(preset / 1000.0, gifMinimumDelay, gifMaximumDelay);
      onChangeTiming(changed);
    });
  }
  return menu;
}

QMenu* GIFTimeline::makeFrameMenu(int frameIndex) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("gifFrameMenu"));
  QAction* duplicate = menu->addAction(localized("Duplicate Frame"));
  duplicate->setEnabled(state_.canEditFrames);
  connect(duplicate, &QAction::triggered, this,
          [this, frameIndex] { onDuplicateFrame(frameIndex); });
  QAction* remove = menu->addAction(localized("Delete Frame"));
  // An animation keeps at least one frame, so deleting needs two or more.
  remove->setEnabled(state_.canEditFrames && state_.frames.size() >= 2);
  connect(remove, &QAction::triggered, this, [this, frameIndex] { onDeleteFrame(frameIndex); });
  return menu;
}

// Sends the stop even when nothing is playing, so the host's callback has to accept that.
void GIFTimeline::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  onStopPlayback();
}

} // namespace velmora
