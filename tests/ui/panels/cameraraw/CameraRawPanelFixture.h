// The editor window with the Camera Raw Filter's develop panel, and the gestures its tests send.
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
#include "ui/panels/cameraraw/CameraRawControls.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace velmora::test {

/// The editor on a warm 120 × 80 picture whose develop renders as the
/// identity, counting the renders.
struct RawPanelWindow : EditorWindowFixture {
  RawPanelWindow()
      : EditorWindowFixture(pictureDocument([] {
          QImage warm(120, 80, QImage::Format_RGBA8888_Premultiplied);
          warm.fill(QColor(200, 150, 100));
          return warm;
        }())) {
    session().filters().renderer = [this](const FilterJob& job) {
      ++renders;
      renderedSharpenMask = job.showsSharpenMask;
      return job.image;
    };
  }
  ~RawPanelWindow() { drainWorkerPools(); }
  FilterEdit* edit() const { return session().adjustmentEdits().filterEdit().get(); }
  const CameraRawSettings& raw() const { return edit()->settings.cameraRaw; }
  /// Opens the filter from its menu item and answers its panel.
  CameraRawControls* open() {
    action("Filter/Camera Raw Filter…").trigger();
    EXPECT_TRUE(edit());
    CameraRawControls* found = nullptr;
    waitUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("filterPanel") && top->isVisible())
          found = top->findChild<CameraRawControls*>();
      return found != nullptr;
    });
    settle();
    return found;
  }
  void settle() const {
    waitUntil([&] { return !edit() || (!edit()->preparing && !edit()->pending); });
    QApplication::processEvents();
  }
  std::atomic<int> renders{0};
  /// Whether the last render was asked for the sharpening mask.
  std::atomic<bool> renderedSharpenMask{false};
};

/// Alt held (or not) as the panel reads it, and the key event a user's
/// press or release of Alt sends.
struct AltKey {
  explicit AltKey(CameraRawControls& panel) {
    panel.heldModifiers = [this] { return held ? Qt::AltModifier : Qt::NoModifier; };
  }
  void press(QWidget& at) {
    held = true;
    QTest::keyPress(&at, Qt::Key_Alt, Qt::AltModifier);
  }
  void release(QWidget& at) {
    held = false;
    QTest::keyRelease(&at, Qt::Key_Alt);
  }
  bool held = false;
};

/// Types `text` into the row's field; the focus then leaves it.
inline void type(CameraRawSliderRow& row, const QString& text) {
  QLineEdit& field = row.field();
  field.setFocus();
  field.selectAll();
  QTest::keyClicks(&field, text);
  emit field.editingFinished();
}

/// Takes the knob of `row` and drags it `dx` points in four steps, holding it.
inline void dragKnob(CameraRawSliderRow& row, int dx) {
  CameraRawSlider& slider = row.slider();
  const QPoint start = slider.knobCentre().toPoint();
  QTest::mousePress(&slider, Qt::LeftButton, {}, start);
  for (int i = 1; i <= 4; ++i)
    QTest::mouseMove(&slider, start + QPoint(dx * i / 4, 0));
}

inline void releaseKnob(CameraRawSliderRow& row) {
  QTest::mouseRelease(&row.slider(), Qt::LeftButton, {}, row.slider().knobCentre().toPoint());
}

} // namespace velmora::test
