// LevelsJob: one application of Levels settings to an image, and its histogram.
#pragma once

#include "model/adjustments/LevelsHistogram.h"
#include "model/adjustments/LevelsSettings.h"
#include "model/selection/SelectionClip.h"

#include <QImage>
#include <QTransform>

#include <optional>

namespace velmora {

/// What to apply to which pixels: `image` (8-bit, or the deep formats
/// Format_RGBA64_Premultiplied and Format_RGBA16FPx4_Premultiplied), the
/// settings, the selection in document coordinates (none: everywhere) and
/// the placement of the image's pixels (origin top left) on the document,
/// used only to lay the selection over the image. A plain value.
struct LevelsJob {
  QImage image;
  LevelsSettings settings;
  std::optional<SelectionClip> selection;
  QTransform mapping;
};

/// The job's image through its settings: each colour channel's own clamped
/// range first and the master range second, on straight colour through the
/// Levels table that Levels adjustment layers use (AdjustmentColorTables),
/// so an edit and a layer give the same pixels; alpha and transparent
/// pixels are kept. Identity settings return the very image. A deep image
/// stays in its format (half floats above 1 are divided by their largest
/// component around the lookup); any other comes back 8-bit premultiplied
/// RGBA. With a selection, only the selected pixels change, mixed by
/// coverage at soft edges (SelectionBlend). Throws ExportError::render.
/// Pure; any thread.
QImage applyLevels(const LevelsJob& job);

/// The four histograms (LevelsHistogram) of the job's image drawn at 8 bits,
/// each pixel weighted by its alpha and by the selection's coverage; the
/// settings are not used. Throws ExportError::render. Pure; any thread.
LevelsHistogram levelsHistogram(const LevelsJob& job);

} // namespace velmora
