// FilterController: starting a filter on the active layer, its live preview on the worker pool,
// applying it as one step named after it, cancelling it and repeating the last filter.
#pragma once

#include "model/adjustments/FilterKind.h"
#include "model/adjustments/FilterSettings.h"
#include "model/cameraraw/CameraRawSettings.h"
#include "model/tools/PaletteColor.h"
#include "render/filters/FilterJob.h"

#include <QImage>
#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class ColorPickerTarget;
class EditorSession;
struct FilterEdit;

/// The filter edits of a session. The open edit lives in the adjustment
/// controller (`filterEdit`); this controller makes it, keeps its preview
/// up to date and ends it. Previews render on the worker pool, one at a
/// time: changes made meanwhile wait as the newest request only, and a
/// result is taken only for the edit still open, shown only while its
/// preview is on (recorded as matching its settings only when the preview
/// source did not change meanwhile). Applying renders at full size on the
/// pool while the project shows busy and writes the result into the layer
/// (Remove Background: a mask into the layer) as one step named after the
/// filter; a layer changed, moved or removed meanwhile is left alone. Main
/// thread only.
class FilterController : public QObject {
  Q_OBJECT

public:
  explicit FilterController(EditorSession& session, QObject* parent = nullptr);

  /// Whether the filter item of `kind` is offered: its renderer exists,
  /// the active layer may take it (Vignette also an empty pixel layer) and
  /// no Hue/Saturation edit is open.
  bool canStart(FilterKind kind) const;
  /// A pixel layer that may be edited, its mask not the target, a document
  /// selection with some area and no filter or Hue/Saturation edit open.
  bool canContentAwareFill() const;
  /// Opens an edit of `kind` on the active layer and renders its first
  /// preview. Content-Aware Fill without a usable selection does nothing;
  /// any other refusal beeps; a failure to prepare goes to `brushError`.
  void beginFilter(FilterKind kind, bool repeating = false);
  /// Writes `settings` (sanitised) and `preview` into the open edit, grows
  /// its canvas when the margin grew, and asks for a preview (or drops the
  /// shown one with the preview off); announces filterEditChanged when
  /// either differs from what the edit held. Nothing without an open edit
  /// or while it commits.
  void refreshFilterPreview(const FilterSettings& settings, bool preview);
  /// Applies the open edit; see the class comment. Settings that change
  /// nothing cancel instead.
  void commitFilterEdit();
  /// Closes the open edit unapplied; a committing edit stays.
  void cancelFilterEdit();
  /// Writes a filter colour picked for `target` into the open edit's
  /// settings and refreshes its preview when that changes them. Gradient
  /// map, vignette, the rim light at the target's index, volumetric light,
  /// and dither or scanlines (their dark and light colours) only, while an edit of that kind is
  /// open and not committing.
  void setFilterColor(const ColorPickerTarget& target, const PaletteColor& color);
  /// The last filter exists, no filter or Hue/Saturation edit is open and
  /// its item would be offered.
  bool canRepeatLastFilter() const;
  /// Applies the last filter again with the remembered settings at once;
  /// beeps when it cannot.
  void repeatLastFilter();

  // ---- Points a filter takes from the canvas ----
  /// Places the open progressive blur's line from `start` to `end`
  /// (document points) and refreshes its preview. Nothing without an open
  /// progressive blur, while it commits, or for a point that is not finite.
  void setProgressiveBlurHandles(QPointF start, QPointF end);
  /// Moves the centre of the open RGB split to `point` and refreshes its
  /// preview. Nothing without an open RGB split of the radial shape, while
  /// it commits, or for a point that is not finite.
  void moveRGBSplitCenter(QPointF point);
  /// Moves the light of the open volumetric light to `point` and refreshes
  /// its preview. Nothing without such an edit, while it commits, or for a
  /// point that is not finite.
  void moveVolumetricLight(QPointF point);

  // ---- The Camera Raw Filter's section actions and canvas tools ----
  // All act on the open edit of the camera-raw kind (none while it
  // commits, the readout aside), write changed settings through
  // refreshFilterPreview with the edit's preview flag and open no undo
  // step. Points are document coordinates. The develop panel arms the
  // tools through the edit's flags and calls the section actions.

  /// Switches a group out of (or back into) the preview; announces only a
  /// change. Returns whether it changed.
  bool setShowsCameraRawGroup(CameraRawGroup group, bool shows);
  /// Resets a group to its defaults and switches it back on; geometry also
  /// drops a half-drawn guide, the mixer selects point colour 0.
  void resetCameraRawGroup(CameraRawGroup group);
  /// White-balance eyedropper: the temperature and tint that make the
  /// unfiltered pixel neutral, mode Custom.
  void sampleWhiteBalance(QPointF point);
  /// Sets the mode to Auto at once, then estimates temperature and tint from
  /// the mean colour of the unfiltered layer off the main thread; the
  /// estimate applies only to the same edit, still open, not committing
  /// and still in Auto.
  void autoWhiteBalance();
  /// Defringe eyedropper: centres the purple or green range (±25°) on the
  /// unfiltered pixel's hue, whichever is nearer (290 or 90), and gives that
  /// fringe amount 50 when it was 0.
  void sampleDefringe(QPointF point);
  /// Point-colour eyedropper: re-samples the selected point colour (keeping
  /// its shifts) or appends one (at most eight) and selects it.
  void samplePointColor(QPointF point);
  /// The developed colour under a point: tone (Rec. 709 luma), hue in
  /// degrees, saturation (spread / max) and lightness.
  struct CameraRawSample {
    double tone = 0;
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
  };
  std::optional<CameraRawSample> sampleCameraRawPreview(QPointF point) const;
  /// Targeted adjustment: the press records the settings and the sample;
  /// each drag sets the curve region, point or mixer bands from the recorded
  /// settings by 0.35 × the upward distance; the release ends it.
  void beginCameraRawDrag(QPointF point);
  void dragCameraRawTarget(double y);
  void endCameraRawDrag();
  /// A point in unit coordinates of the preview source, or none outside it.
  std::optional<QPointF> cameraRawGuidePoint(QPointF point) const;
  /// Guide drawing: press starts the draft, drags move its end, release
  /// appends the guide and switches upright to Guided.
  void beginCameraRawGuide(QPointF point);
  void continueCameraRawGuide(QPointF point);
  void finishCameraRawGuide();
  /// The developed colour under the pointer (rounded unpremultiplied
  /// bytes), none outside the picture or on a transparent pixel.
  void updateCameraRawReadout(QPointF point);
  /// The pointer left the picture: an open filter edit shows no readout.
  void clearCameraRawReadout();
  /// The canvas's press, drag and release while a camera-raw edit is open:
  /// the first armed tool of white balance, point colour, defringe, guide
  /// and targeted drag takes the press. Whether the press was taken.
  bool pressCameraRaw(QPointF point);
  /// Whether a guide or a targeted drag took the drag.
  bool dragCameraRaw(QPointF point);
  void releaseCameraRaw();

  /// Extract Depth, the command of the volumetric-light filter: closes that
  /// filter unapplied (silently nothing unless a volumetric-light edit is
  /// open, not committing, on a layer of the open document that has
  /// pixels), makes the depth model ready (`preparingDepth` meanwhile), and
  /// adds the depth picture of the layer's pixels as a grey layer "Depth"
  /// directly above it, with its placement and parent, active, as one step
  /// "Extract Depth". Beeps, changing nothing, when the model is not ready,
  /// gives no depth, or when by then a transform edit is open, the document
  /// cannot be edited or the layer is gone.
  void extractDepth();
  /// The depth model is being made ready for Extract Depth (the session's
  /// flag, announced by AdjustmentEditController::preparingDepthChanged).
  bool preparingDepth() const;

  /// The system beep of a refusal; empty: silent.
  std::function<void()> beep;
  /// What renders a job (previews and the full-size apply); tests stand in
  /// their own.
  std::function<QImage(const FilterJob&)> renderer = renderFilterJob;

private:
  /// The open edit of the camera-raw kind; with `idle`, only when it is not
  /// committing.
  std::shared_ptr<FilterEdit> cameraRawEdit(bool idle = true) const;
  /// Hands changed camera-raw settings to the preview.
  void refreshCameraRaw(const std::shared_ptr<FilterEdit>& edit, const CameraRawSettings& settings);
  void setPreparingDepth(bool preparing);
  void addDepthLayer(const QUuid& layerID, const std::optional<QImage>& depth);

  /// Closes a colour picker open on a filter colour, keeping its colour
  /// (`apply`) or restoring the one it started with.
  void finishFilterColorPicker(bool apply);
  /// Grows the canvas for the stored settings and renders, hands on or
  /// drops the preview.
  void updatePreview(const std::shared_ptr<FilterEdit>& edit, bool preview);
  void startPendingPreview(const std::shared_ptr<FilterEdit>& edit);
  void finishCommit(const std::shared_ptr<FilterEdit>& edit, std::optional<QString> error);
  /// Remove Background's apply: the layer gets a mask hiding its background
  /// (its pixels stay), selected, as one step; the layer's aligned mask
  /// clips it, and a selection limits the change.
  void commitBackgroundRemoval(const std::shared_ptr<FilterEdit>& edit);
  bool isOpen(const std::shared_ptr<FilterEdit>& edit) const;
  void refuse() const;

  EditorSession& session_;
};

} // namespace velmora
