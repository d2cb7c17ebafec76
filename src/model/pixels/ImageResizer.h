// ImageResizer: resamples a whole project to a new pixel size and resolution.
#pragma once

#include "model/layers/LayerSampling.h"
#include "model/project/ProjectSnapshot.h"

#include <stop_token>

namespace velmora {

/// An image-size request: the new canvas size in pixels (1 … 30000 each),
/// pixels per inch (1 … 9600) and the resampling, which every resized layer
/// also takes as its sampling.
struct ImageSizeOptions {
  int width = 0;
  int height = 0;
  double resolution = 72;
  LayerSampling sampling = LayerSampling::high;

  friend bool operator==(const ImageSizeOptions&, const ImageSizeOptions&) = default;
};

/// Applies image-size requests to snapshots. Stateless: each call returns a
/// new snapshot and leaves its input untouched, so it may run on any thread.
class ImageResizer {
public:
  /// The snapshot scaled by new size ÷ old size on each axis: every layer
  /// image and follow-the-layer mask is redrawn into an unrotated, unflipped
  /// placement that bounds the scaled one (deep images stay 16-bit or half
  /// float), mask placements, guides and effect sizes are scaled, and shape
  /// and text layers become pixel layers. The same size changes only the
  /// resolution. Throws ProjectError::tooLarge (a side outside 1 … 30000, a
  /// resolution outside 1 … 9600, a canvas above 200,000,000 pixels, an
  /// invalid placement, layer or mask sides outside 1 … 30000 or totals past
  /// the document pixel budget), ProjectError::missingImage (an image or mask
  /// the records name is absent) and ExportError::render (a bitmap that
  /// cannot be made); nothing is returned half done. Animated layers get
  /// their edited frames redrawn like layer images and a frame geometry that
  /// puts every file frame where it lands scaled.
  /// A stop requested through `stop` ends the work before the next layer
  /// with CancellationError.
  static ProjectSnapshot resize(const ProjectSnapshot& snapshot, const ImageSizeOptions& options,
                                std::stop_token stop = {});
};

} // namespace velmora
