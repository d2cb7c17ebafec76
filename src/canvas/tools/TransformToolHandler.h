// TransformToolHandler: the canvas handling of the move tool's transforms and guides, and of
// the crop tool.
#pragma once

#include "canvas/tools/CanvasToolHandler.h"
#include "model/transform/CropDrag.h"
#include "model/transform/TransformDrag.h"

namespace velmora {

/// The move tool and the crop tool on the canvas: a drag that moves (with
/// Alt copies) the chosen layers, resizes, turns or distorts the transform
/// box by its handles, a guide grabbed and dragged, a double click that
/// opens a text for typing, the crop rectangle drawn anew or dragged by its
/// handles, and the cursors that show what a press over the box, a guide
/// or a crop handle would do.
class TransformToolHandler final : public CanvasToolHandler {
public:
  explicit TransformToolHandler(CanvasPointer& pointer);
  ~TransformToolHandler() override;

  void press(const Sample& sample, QPointF v, QPointF d) override;
  bool drag(const Sample& sample, QPointF v) override;
  void release(const Sample& sample) override;
  /// A transform drag goes back to where it began, and a transform opened
  /// by the drag alone goes with it; a guide drag is cancelled.
  void abandon() override;
  bool hasGesture() const override;
  /// A crop drag takes the keys at once, at the pointer where it is.
  void modifiersChanged(Qt::KeyboardModifiers modifiers) override;
  std::optional<QCursor> cursor(const std::optional<QPointF>& at,
                                Qt::KeyboardModifiers held) const override;

  const std::optional<TransformDrag>& transformDrag() const { return transformDrag_; }
  bool duplicatesTransformOnDrag() const { return duplicatesTransformOnDrag_; }
  /// Ends a transform drag for Escape or Return, which then cancel or commit
  /// the transform itself.
  void endTransformDrag();
  const std::optional<CropDrag>& cropDrag() const { return cropDrag_; }
  bool dragsGuide() const { return dragsGuide_; }

private:
  /// The crop tool's press: a handle of the shown rectangle, inside it, or a new one.
  void pressCrop(const Sample& sample, QPointF d);
  /// One step of the crop drag at document point `d`.
  void dragCrop(QPointF d, Qt::KeyboardModifiers modifiers);
  /// A crop drag moves the rectangle only while the crop tool stays chosen
  /// and the project is not busy; otherwise it leaves the rectangle as it is.
  bool cropDragGoesOn() const;
  void pressMoveTool(const Sample& sample, QPointF d);
  /// Starts or continues the transform for a press of `mode` and records the drag.
  void startTransformDrag(const Sample& sample, QPointF d, TransformDrag::Mode mode);
  /// One move of a transform drag to document point `d`.
  void dragTransform(const Sample& sample, QPointF d);
  /// The move tool's cursor at view point `at` with `held` keys: the arrow
  /// while the project is busy or imports, a handle's or a guide's arrows
  /// over them, the move (with Alt the copy) cursor where a press would
  /// move a layer, else the arrow.
  QCursor moveToolCursor(QPointF at, Qt::KeyboardModifiers held) const;
  /// Over the move tool's transform box: the resize arrows turned with the
  /// box, the rotate cursor over the knob, the distort cursor over a
  /// corner of a distortion or with Ctrl in `held`; nothing elsewhere.
  std::optional<QCursor> transformHandleCursor(QPointF at, Qt::KeyboardModifiers held) const;

  std::optional<TransformDrag> transformDrag_;
  std::optional<CropDrag> cropDrag_;
  CropSnap cropSnap_;
  /// The crop drag's last pointer, in document pixels.
  QPointF cropPointer_;
  bool dragsGuide_ = false;
  bool duplicatesTransformOnDrag_ = false;
};

} // namespace velmora
