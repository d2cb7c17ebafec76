// LevelsEdit: the open Levels edit of a layer.
#pragma once

#include "model/adjustments/LevelsHistogram.h"
#include "model/adjustments/LevelsSample.h"
#include "model/adjustments/LevelsSettings.h"
#include "model/layers/ImageLayer.h"
#include "model/pixels/ImportedImage.h"
#include "model/selection/SelectionClip.h"
#include "model/transform/LayerTransform.h"
#include "render/adjustments/LevelsJob.h"

#include <QImage>
#include <QTransform>
#include <QUuid>

#include <memory>
#include <optional>

namespace velmora {

/// Present on the session while Levels is open: the layer it edits (the
/// stand-alone input of a re-edited adjustment layer included), what it
/// began from, the dialog's settings, the histogram and the preview. The
/// LevelsController changes it and tells the session's observers. Main
/// thread only; renders receive copies of its values.
class LevelsEdit {
public:
  /// Longest side of the image previews and the histogram are worked out on.
  static constexpr int previewSide = 8000;

  /// An edit of `layer` (its pixel asset; for an animated layer the frame
  /// being edited) limited to `selection` (document coordinates): the
  /// preview source is the layer's image, or a copy scaled to fit within
  /// previewSide without interpolation; half-float deep pixels give a
  /// floating-point preview source of the same size. Throws
  /// ExportError::render when a bitmap cannot be made or the layer has no
  /// pixels.
  static std::shared_ptr<LevelsEdit> make(const ImageLayer& layer,
                                          std::optional<SelectionClip> selection);

  QUuid layerID;
  /// The layer as the edit saw it when it began, for the commit's check.
  ImageLayer captured;
  ImportedImage original;
  LayerTransform transform;
  std::optional<SelectionClip> selection;
  /// The original image's pixels to document coordinates.
  QTransform mapping;
  QImage previewSource;
  /// Half-float deep pixels at the size of `previewSource`.
  std::optional<QImage> hdrPreviewSource;
  QTransform previewMapping;

  std::optional<LevelsSample> sampleMode;
  LevelsSettings settings;
  bool preview = true;
  bool committing = false;
  LevelsHistogram histogram = emptyLevelsHistogram();
  bool histogramReady = false;
  bool histogramStarted = false;
  /// The newest finished preview, at the size of `previewSource`.
  PixelImage preparedPreview;
  /// The newest preview request not yet started.
  std::optional<LevelsJob> pending;
  /// A preview render is running.
  bool previewRunning = false;
  /// Preview renders started so far.
  int previewRenders = 0;

  /// The job for `settings` on the preview source.
  LevelsJob previewJob(const LevelsSettings& with) const {
    return {previewSource, with, selection, previewMapping};
  }
};

} // namespace velmora
