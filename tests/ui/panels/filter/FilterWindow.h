// FilterWindow: the editor window with a filter dialog open, and the gestures the filter
// dialog's tests make on its rows.
#pragma once

#include "canvas/CanvasView.h"
#include "platform/WorkerPools.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "support/EditorWindowFixture.h"
#include "support/EventLoopWait.h"
#include "support/LabelScrub.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace velmora::test {

/// The editor on a 64 × 48 white layer, whose filters render as the
/// identity (a commit waits while `holdCommits` is set).
struct FilterWindow : EditorWindowFixture {
  FilterWindow() : EditorWindowFixture(whiteLayerDocument(64, 48)) {
    session().history().setSavedRevision(session().history().revision());
    session().filters().renderer = [this](const FilterJob& job) {
      if (holdCommits.load() && job.image.width() == 64 && committing())
        released.acquire();
      return job.image;
    };
  }
  ~FilterWindow() {
    holdCommits = false;
    released.release(8);
    drainWorkerPools();
  }
  bool committing() const {
    // Read from the worker: only a flag set before the job started.
    return commitStarted.load();
  }
  AdjustmentEditController& edits() const { return session().adjustmentEdits(); }
  FilterEdit* edit() const { return edits().filterEdit().get(); }
  FilterSettings settings() const { return edit()->settings; }
  /// Opens `kind` from `start` and waits for its dialog and first preview.
  FilterSheet* open(FilterKind kind, const FilterSettings& start = {}) {
    edits().setFilterSettings(start);
    session().filters().beginFilter(kind);
    EXPECT_TRUE(edit()) << title(kind).toStdString();
    settle();
    FilterSheet* found = nullptr;
    waitUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("filterPanel") && top->isVisible())
          found = top->findChild<FilterSheet*>();
      return found != nullptr;
    });
    return found;
  }
  void settle() const {
    waitUntil([&] { return !edit() || (!edit()->preparing && !edit()->pending); });
    QApplication::processEvents();
  }
  /// Counts what the session announces of the pending edit.
  int announcements = 0;
  void countAnnouncements() {
    QObject::connect(&edits(), &AdjustmentEditController::filterEditChanged, &window,
                     [this] { ++announcements; });
  }
  std::atomic<bool> holdCommits{false};
  std::atomic<bool> commitStarted{false};
  QSemaphore released;
};

/// Clicks a check box on its box, which is where it takes a click.
inline void tick(QAbstractButton& box) {
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
}

/// Types `text` into the row's field as a user would; the focus then leaves it.
inline void type(FilterSliderRow& row, const QString& text) {
  QLineEdit& field = row.field();
  field.selectAll();
  QTest::keyClicks(&field, text);
  emit field.editingFinished();
}

/// What the row's slider writes at `step`, computed apart from the row.
inline double sliderValue(const FilterRowSpec& spec, int step) {
  const bool log = spec.slider == FilterSliderKind::logarithmic;
  const double low = log ? std::log(spec.lower) : spec.lower;
  const double high = log ? std::log(spec.upper) : spec.upper;
  const double position = low + (high - low) * step / FilterSliderRow::sliderSteps;
  const double value = log ? std::exp(position) : position;
  return std::round(value * spec.scale) / spec.scale;
}

} // namespace velmora::test
