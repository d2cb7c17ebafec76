// PaintController: the running strokes and the painting commands of a session.
#pragma once

#include "model/tools/BrushSettings.h"
#include "render/composite/CompositeDisplay.h"
#include "render/paint/BrushCommit.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class BrushStroke;
class BusyStateController;
class CanvasFeedback;
class GIFTimelineController;
class LayerChoice;
class OpacityBlendController;
class OpenEdits;
class PixelCommitController;
class SessionCore;
class ToolSettingsController;
class ViewportController;
class WarpStroke;
struct CanvasDocument;
struct ImageLayer;

/// The painting commands of a session: whether the active layer (or its
/// mask) may be painted and why not, the brush, eraser, spot-healing,
/// clone-stamp and blur strokes from press to release, their commit as one
/// undo step named for the tool, the raster commit of gradients and fills,
/// the clone source, the painting keys and the error channel of commands
/// without an alert of their own. Main thread only.
///
/// The canvas routes a press to `beginStroke`, every drag to
/// `continueStroke` and the release to `continueStroke` and `endStroke`.
/// The blur tool in its smudge and liquify modes goes to the warp stroke at
/// those same three calls (`routesToWarpStroke`, WarpStrokeCommands.cpp).
class PaintController : public QObject {
  Q_OBJECT

public:
  /// The features a stroke reads and writes.
  struct Features {
    SessionCore& core;
    LayerChoice& layers;
    ToolSettingsController& tools;
    BusyStateController& busy;
    OpenEdits& opens;
    CanvasFeedback& feedback;
    PixelCommitController& pixels;
    GIFTimelineController& frames;
    ViewportController& viewport;
    OpacityBlendController& opacity;
  };

  explicit PaintController(CanvasFeedback& feedback, QObject* parent = nullptr);
  ~PaintController() override;
  /// Gives the controller the features its strokes need; the session calls
  /// it once, after making them. Until then no stroke starts.
  void attach(const Features& features);

  /// Message of a refused or failed paint action, or of another command
  /// without an alert of its own.
  const std::optional<QString>& brushError() const { return brushError_; }
  void setBrushError(std::optional<QString> value);
  /// The running paint stroke.
  std::shared_ptr<BrushStroke> brushStroke;
  /// The running smudge or liquify stroke.
  std::shared_ptr<WarpStroke> warpStroke;
  /// End of the last stroke with its layer and target, for Shift-click lines.
  struct BrushPoint {
    QPointF point;
    QUuid layerID;
    bool mask = false;
  };
  std::optional<BrushPoint> lastBrushPoint;
  /// Smoothed and raw pointer positions of the running stroke.
  std::optional<QPointF> brushAnchor;
  std::optional<QPointF> brushPointer;
  /// Last pointer pressure.
  double brushPressure = 1;
  /// The system beep of a refused stroke without a message; empty: silent.
  std::function<void()> beep;
  /// What the session shows differently from its document, for the
  /// all-layers clone source; installed by the session.
  std::function<CompositeDisplay()> display;
  /// A release came while the project was busy: the stroke ends as soon as
  /// the project is free again.
  bool endsWhenIdle() const { return endsWhenIdle_; }

  // ---- Paint target ----
  /// A paint command may start on the current target: no free transform,
  /// the edit guard allows it, exactly one layer selected, not a folder
  /// (unless its mask is the target), a selection (if any) that is not
  /// empty, the active layer effectively visible, and an enabled mask when
  /// the mask is the target or pixels (no adjustment) otherwise.
  bool canPaint() const;
  /// The sentence that explains why `canPaint` is false; none when nothing
  /// needs saying.
  std::optional<QString> paintTargetMessage() const;
  /// The stroke for `layer` (its mask while the mask is selected) with
  /// `settings`, its pixel limit lowered to what the document may still
  /// take and the selection as its clip. Throws ProjectError::tooLarge
  /// without a document, and what the stroke and the selection throw.
  std::shared_ptr<BrushStroke> makeBrushStroke(const ImageLayer& layer,
                                               const BrushSettings& settings, bool canvasWideMask);

  // ---- Strokes: the canvas's press, drag and release ----
  /// Press at `point` (document pixels) with the pen's `pressure` (none for
  /// a mouse). Refusals go to `brushError`; one with nothing to say (no
  /// active layer, a busy project) sounds `beep` instead.
  void beginStroke(QPointF point, std::optional<double> pressure);
  /// Drag to `point`; the release also calls it once, without a pressure.
  void continueStroke(QPointF point, std::optional<double> pressure);
  /// Release: commits the stroke as one undo step. False only when the
  /// project is busy: the stroke then stays open and ends once it is free.
  bool endStroke();
  /// Drops any running stroke without committing it.
  void cancelStroke();
  /// The point to feed the stroke for the pointer at `pointer` after
  /// smoothing, or none while the pointer has not pulled the anchor.
  std::optional<QPointF> smoothedBrushPoint(QPointF pointer);
  /// Where a Shift-click draws a straight line from: the end of the last
  /// stroke when it painted the same layer and target.
  std::optional<QPointF> straightLineStart() const;
  /// The blur tool in its smudge or liquify mode: presses, drags and
  /// releases go to the warp stroke.
  bool routesToWarpStroke() const;

  // ---- Clone source ----
  /// Alt-click with the clone stamp: stores the source (finite points only)
  /// and forgets the offset of earlier strokes.
  void setCloneSource(QPointF point);
  /// The offset (source − destination) a clone stroke starting at `start`
  /// uses: none without a source; the stored offset while aligned; else the
  /// source minus `start`, in whole pixels.
  std::optional<QSizeF> cloneOffsetFor(QPointF start) const;
  /// Where the source ring is drawn for the pointer at `pointer`.
  std::optional<QPointF> cloneSamplePoint(QPointF pointer) const;

  // ---- Commits ----
  /// Writes a finished dab stroke into the document as one undo step named
  /// for its tool. Does nothing when the layer is gone or changed. Throws
  /// what the stroke's result and the layer commit throw.
  void finishBrushStroke(const BrushStroke& stroke);
  /// The undo name of a dab stroke.
  static QString strokeEditName(const BrushStroke& stroke);
  /// Commits a raster (gradient, fill, pixel move) on the shared commit
  /// worker while the project is busy, then writes it as one step named
  /// `name`, running `inStep` inside the same step. `done` gets none on
  /// success (also when the layer changed meanwhile and nothing was
  /// written) or the error's message; the busy flag is cleared on every
  /// path. A receiver that is gone gets nothing.
  void commitStroke(const BrushStroke& stroke, const QString& name, std::function<void()> inStep,
                    std::function<void(std::optional<QString>)> done);

  // ---- Painting keys ----
  /// Typed digits set an opacity: brush tools, gradient, move and selection tools.
  bool acceptsOpacityDigits() const;
  /// A digit typed at `seconds` (the session clock): "5" 50 %, "0" 100 %,
  /// a second digit within 0.6 s makes an exact percent ("0" "5" 5 %).
  void typeOpacityDigit(int digit, double seconds);
  /// Steps the hardness by quarters ("{" and "}").
  void stepBrushHardness(bool increase);
  /// Steps the diameter by a fifth ("[" and "]"), 1 … 2000.
  void stepBrushDiameter(bool increase);

signals:
  void brushErrorChanged();
  /// A stroke began, or ended (committed or dropped). An ending is sent
  /// once the stroke's own step is stored, so what the running stroke held
  /// back (the layer controls, the frame commands) wakes at once.
  void strokeRunningChanged();

private:
  /// The first digit of a possible two-digit opacity.
  struct PendingDigit {
    int digit = 0;
    double time = 0;
  };

  void redraw();
  /// Announces `strokeRunningChanged` when a stroke started or ended since
  /// the last announcement.
  void announceStroke();
  /// The settings a stroke of the current tool starts with.
  BrushSettings strokeSettings() const;
  /// Ends a stroke whose release came while the project was busy.
  void endWhenIdle();
  /// Installs the clone or blur source of a new stroke; false drops it.
  bool installSource(BrushStroke& stroke, QPointF start);

  // Warp strokes (WarpStrokeCommands.cpp).
  void beginWarpStroke(QPointF point);
  void continueWarpStroke(QPointF point);
  /// Commits the warp stroke; the caller clears the stroke state.
  void commitWarpStroke();

  CanvasFeedback& feedback_;
  std::optional<Features> f_;
  std::optional<QString> brushError_;
  std::optional<PendingDigit> pendingOpacityDigit_;
  bool endsWhenIdle_ = false;
  /// Whether a stroke ran at the last announcement.
  bool strokeAnnounced_ = false;
  /// Keeps asynchronous commits from reaching a destroyed controller.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
