// LevelsController: Image ▸ Levels, its live preview, histogram, eyedroppers and how it ends.
#pragma once

#include "model/adjustments/LevelsAuto.h"
#include "model/adjustments/LevelsSample.h"
#include "model/adjustments/LevelsSettings.h"
#include "platform/PixelImage.h"

#include <QImage>
#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class EditorSession;
class LevelsEdit;
struct ImageLayer;

/// Opens, previews, samples, applies and cancels the Levels edit that the
/// adjustment edits hold (AdjustmentEditController::levels), for the active
/// layer's pixels and for a re-edited Levels adjustment layer alike.
///
/// Previews and the histogram are rendered on the global pool from the
/// edit's preview source: at most one preview render runs, only the newest
/// request waits, and a result lands only while the same edit is open, its
/// preview on and its settings not the identity. The commit renders the
/// full-size pixels (deep ones in their own depth) while the project shows
/// busy and stores them as one "Levels" step, unless the layer changed
/// meanwhile. Failures reach `brushError`. Main thread only.
class LevelsController : public QObject {
  Q_OBJECT

public:
  explicit LevelsController(EditorSession& session, QObject* parent = nullptr);

  /// Levels may open: no Levels or Hue/Saturation edit open and the
  /// session's pixel-edit guard admits the active layer (one selected,
  /// visible layer with pixels; the project idle).
  bool canBeginLevels() const;
  /// Opens the edit on the active layer within the selection; an open
  /// gradient is applied first and Levels opens after it. Refused silently.
  void beginLevels();
  /// Stores the settings and the preview flag and asks for a new preview
  /// (a re-edit writes them into its layer instead). Ignored without an
  /// open edit or while it commits.
  void updateLevels(const LevelsSettings& settings, bool preview);
  /// Turns the preview on or off (the canvas's "Toggle Levels preview").
  void togglePreview();
  /// Automatic levels of `method` from the ready histogram; disarms the eyedropper.
  void applyAutoLevels(LevelsAuto method);
  /// Arms an eyedropper, or none.
  void setSampleMode(std::optional<LevelsSample> sample);
  /// A click of the armed eyedropper at `point` (document coordinates):
  /// samples the layer's own unadjusted pixel there. Nothing off the canvas,
  /// off the layer or on a transparent pixel.
  void sampleLevels(QPointF point);
  /// Applies the edit; `done` runs once it has ended (at once when nothing
  /// was to be rendered). Neutral settings cancel.
  void commitLevels(std::function<void()> done = {});
  /// Closes the edit without applying it. Ignored while it commits.
  void cancelLevels();

  /// The preview the canvas draws in place of `layer`'s pixels, or a null image.
  PixelImage previewFor(const ImageLayer& layer) const;

signals:
  /// Any value of the open edit changed (settings, preview, histogram,
  /// eyedropper, committing).
  void levelsEditChanged();

private:
  void startHistogram(const std::shared_ptr<LevelsEdit>& edit);
  void schedulePreview(const std::shared_ptr<LevelsEdit>& edit);
  void redraw();

  EditorSession& session_;
};

} // namespace velmora
