// SamplingToolHandler: the canvas handling of the eyedropper and of the panels that sample
// the picture.
#pragma once

#include "canvas/tools/CanvasToolHandler.h"

namespace velmora {

/// The presses that sample the picture instead of using the tool: the
/// eyedropper (also a painting tool with Alt) and an open colour picker,
/// with the ring that shows the colour before and now; an armed eyedropper
/// of an open Levels (without one, Levels keeps every tool but the hand and
/// zoom from the canvas); an open Color Range edit; a Hue/Saturation sample
/// mode; and the on-image Hue/Saturation targeting drag. The pointer asks
/// for these presses after the Camera Raw Filter's and before the filter
/// handles and the tool's own; Space leaves them all to the pan.
class SamplingToolHandler final : public CanvasToolHandler {
public:
  explicit SamplingToolHandler(CanvasPointer& pointer);
  ~SamplingToolHandler() override;

  /// Takes the press at view point `v` (document point `d`) for an open
  /// panel's sampling, the eyedropper or the targeting drag; false when
  /// none of them wants it.
  bool pressSampling(const Sample& sample, QPointF v, QPointF d);
  /// The sampling press (pressSampling).
  void press(const Sample& sample, QPointF v, QPointF d) override;
  /// The eyedropper samples on, or the targeting drag adjusts the hue.
  bool drag(const Sample& sample, QPointF v) override;
  /// The ring hides and the picker's window takes the keyboard back, or the
  /// targeting drag ends.
  void release(const Sample& sample) override;
  /// A targeting drag keeps what it reached; the ring hides.
  void abandon() override;
  /// A colour is being sampled or a targeting drag runs.
  bool hasGesture() const override;

  /// The eyedropper at view point `v`: the colour there goes into the open
  /// picker, or (unless the project is busy or a stroke runs) becomes the
  /// foreground colour; the ring moves to the pointer and shows the colour
  /// now against the one before the press, when the session shows the ring.
  void beginColorSample(QPointF v);
  /// Ends a sampling gesture: the ring hides.
  void endColorSample();
  /// The pipette, with the mode an open Color Range edit would take.
  QCursor samplingCursor() const;

private:
  /// The view point where a targeted Hue/Saturation drag was pressed.
  std::optional<QPointF> hueTargetStart_;
};

} // namespace velmora
