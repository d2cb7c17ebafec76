// GIFTimeline: the strip under the canvas that shows, plays and retimes an animated layer's frames.
#pragma once

#include "model/gif/GIFFrameTiming.h"
#include "model/gif/GIFTimelineFrame.h"

#include <QWidget>

#include <functional>
#include <vector>

class QListView;
class QMenu;
class QToolButton;

namespace velmora {

class GIFTimelineModel;

/// A plain view: everything it shows arrives through `setState`, everything
/// it does leaves through the callbacks; it runs no clock of its own (the
/// session plays). On the left the Play/Pause button and the timing menu,
/// on the right a lazily drawn, horizontally scrolling row of thumbnails.
/// A click selects a frame (stopping playback first); the context menu
/// duplicates or deletes one. The view stops playback when `canPlay` turns
/// off while playing and when it is hidden. Main thread only.
class GIFTimeline : public QWidget {
  Q_OBJECT

public:
  /// What the host shows.
  struct State {
    /// The frames in play order; `duration` is each frame's own delay.
    std::vector<GIFTimelineFrame> frames;
    int selectedFrameIndex = 0;
    bool isPlaying = false;
    bool canPlay = false;
    GIFFrameTiming timing;
    bool canEditFrames = false;
    bool canEditTiming = false;
  };

  /// The strip's model role that gives a frame's thumbnail (a QImage), as
  /// its cell draws it fitted in a 72-point box.
  static constexpr int thumbnailRole = Qt::UserRole + 2;

  /// The thirteen uniform delays offered, in milliseconds.
  static const std::vector<int>& delayPresets();

  explicit GIFTimeline(QWidget* parent = nullptr);
  ~GIFTimeline() override;

  void setState(State state);
  const State& state() const { return state_; }

  std::function<void(int frameIndex)> onSelectFrame = [](int) {};
  std::function<void()> onTogglePlayback = [] {};
  std::function<void()> onStopPlayback = [] {};
  std::function<void(const GIFFrameTiming&)> onChangeTiming = [](const GIFFrameTiming&) {};
  std::function<void(int frameIndex)> onDuplicateFrame = [](int) {};
  std::function<void(int frameIndex)> onDeleteFrame = [](int) {};

  QToolButton& playButton() const { return *play_; }
  QToolButton& timingButton() const { return *timing_; }
  QListView& strip() const { return *strip_; }
  /// The timing menu as it is offered now.
  QMenu* makeTimingMenu();
  /// The context menu of the frame `frameIndex`.
  QMenu* makeFrameMenu(int frameIndex);

  /// Whole milliseconds of `seconds`, halves away from zero.
  static long long milliseconds(double seconds);
  /// The frames' delays (an override, else the frame's own) as "min–max" or
  /// one number when they agree, followed by `suffix`; empty without frames.
  static QString delaySummary(const std::vector<GIFTimelineFrame>& frames,
                              const GIFFrameTiming& timing, const QString& suffix);
  /// The timing menu's label: "100ms" in uniform mode, else the summary.
  static QString timingLabel(const State& state);
  /// A preset's item: "67 ms · 14.9 fps".
  static QString presetTitle(int milliseconds);

protected:
  void hideEvent(QHideEvent* event) override;

private:
  void refresh();
  void frameClicked(int frameIndex);

  State state_;
  QToolButton* play_;
  QToolButton* timing_;
  QListView* strip_;
  GIFTimelineModel* model_;
};

} // namespace velmora
