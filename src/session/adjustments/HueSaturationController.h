// HueSaturationController: Image ▸ Adjustments ▸ Hue/Saturation…, its live preview, its commit,
// and sampling and targeted drags on the canvas while it is open.
#pragma once

#include "model/adjustments/HueSaturationSettings.h"
#include "session/adjustments/FilterWorkPool.h"

#include <QObject>
#include <QPointF>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace velmora {

class EditorSession;
class HueSaturationEdit;

/// The commands of the Hue/Saturation edit. The open edit lives in the
/// adjustment edits (`hueSaturation`, with the running preview task, the
/// waiting preview job and the targeted drag), the sample mode and targeting
/// in the tool settings.
///
/// Previews render on `pool`, one at a time: changes that arrive while one
/// renders leave only the newest job waiting, which starts when it ends. A
/// preview is installed only while the same edit is open, its Preview is on
/// and its settings are not an identity; a render asked for before Preview
/// was switched off or the settings became an identity is dropped. Refusals
/// sound `beep`. Main thread only.
class HueSaturationController : public QObject {
  Q_OBJECT

public:
  explicit HueSaturationController(EditorSession& session, QObject* parent = nullptr);

  /// Where previews and commits render; the filters' pool unless set
  /// (tests install their own).
  QThreadPool* pool = &filterWorkPool();
  /// The system beep; empty: silent.
  std::function<void()> beep;

  /// Opens the edit on the active layer: refused with a beep while one is
  /// open or when the layer's pixels cannot be edited
  /// (`EditorSession::canEditLayerPixels(false)`). An open transform is
  /// committed first and an open gradient is committed on a later turn. The
  /// layer's shown pixels, the selection rasterised for the document and
  /// the layer's shown placement are fixed now; a failure reaches
  /// `brushError` and opens nothing. No preview yet.
  void begin();
  /// Stores `settings` and `preview` in the open edit (nothing without one),
  /// writes them into a re-edited adjustment layer, or clears the preview
  /// (Preview off or identity settings) or queues a preview job.
  void update(const HueSaturationSettings& settings, bool preview);
  /// Applies the open edit: a re-edit keeps the layer's new settings; an
  /// identity closes without a step; otherwise, with the project busy, the
  /// full-size render (in the layer's deep pixels when it has them) replaces
  /// the layer's pixels as one "Hue/Saturation" step, unless the layer was
  /// removed or its pixels changed meanwhile or the edit was cancelled. The
  /// canvas tools end either way.
  void commit();
  /// Closes the open edit without touching the document (a re-edit puts the
  /// layer's stored settings back); true when a re-edit was ended.
  bool cancel();
  /// The edit is being committed (its settings are frozen).
  bool isCommitting() const { return committing_; }

  /// A click at `point` (document coordinates) in a sample mode: the edited
  /// range's band is centred on, widened to or narrowed away from the hue
  /// there. Beeps, changing nothing, for Master, colorize, or a colour that
  /// is missing, transparent or grey (saturation 0.02 or less).
  void sampleHueRange(QPointF point);
  /// A press at `point` while targeting: edits the range whose band weighs
  /// the colour's hue most (the first of equals from Reds on) and starts a
  /// drag from its current shifts. Beeps and answers false with colorize on
  /// or without a usable colour.
  bool beginHueTargetDrag(QPointF point);
  /// A drag event `distance` view points right of the press: the drag's
  /// range takes its starting saturation (or hue, `changeHue`) plus half the
  /// distance, clamped.
  void updateHueTargetDrag(bool changeHue, double distance);
  /// The release: the drag ends.
  void endHueTargetDrag();

signals:
  /// The open edit's settings, Preview switch or commit state changed.
  void settingsChanged();

private:
  void startPreview(const std::shared_ptr<HueSaturationEdit>& edit);
  void finish(bool wasBusy);
  void clearCanvasTools();
  /// The hue of the usable colour at `point`, or none.
  std::optional<double> usableHue(QPointF point) const;

  EditorSession& session_;
  bool rendering_ = false;
  bool committing_ = false;
};

} // namespace velmora
