// CanvasResizer: changes a project's canvas size without scaling any pixels.
#pragma once

#include "model/pixels/ImportedImage.h"
#include "model/project/ProjectSnapshot.h"

#include <QPointF>

#include <optional>

namespace velmora {

/// The colour of canvas area a resize adds, as sRGB channel values that must
/// lie in 0 … 1 when used.
struct CanvasExtensionColor {
  double red = 0;
  double green = 0;
  double blue = 0;

  friend bool operator==(const CanvasExtensionColor&, const CanvasExtensionColor&) = default;
};

/// A canvas-size request. `anchor` is the point of the old canvas that keeps
/// its place, in a 3 × 3 grid in reading order (0 top left … 4 centre … 8
/// bottom right); `contentOffset`, when present, is where the old canvas's
/// top-left corner lands instead. Without `fill` added area stays transparent.
struct CanvasSizeOptions {
  int width = 0;
  int height = 0;
  int anchor = 4;
  std::optional<CanvasExtensionColor> fill;
  std::optional<QPointF> contentOffset;

  friend bool operator==(const CanvasSizeOptions&, const CanvasSizeOptions&) = default;
};

/// Applies canvas-size requests to snapshots. Stateless: each call returns a
/// new snapshot and leaves its input untouched, so it may run on any thread.
class CanvasResizer {
public:
  /// The snapshot with the new canvas size and every layer, mask placement
  /// and guide moved by the content offset; content outside the new canvas
  /// stays in its layers. With a fill and growth in some direction, a
  /// "Canvas Extension" layer covering only the added area goes beneath all
  /// others. The same size at a zero offset returns `snapshot` as it came.
  /// Throws ProjectError::tooLarge (sides outside 1 … 30000, an anchor
  /// outside 0 … 8, a moved placement that is not valid, a fill beyond the
  /// document pixel budget or past 9999 layers), ProjectError::invalid (an
  /// offset that is not finite or beyond ±1,000,000, a fill channel outside
  /// 0 … 1) and ExportError::render (the fill bitmap cannot be made).
  static ProjectSnapshot resize(const ProjectSnapshot& snapshot, const CanvasSizeOptions& options);
};

/// The pixels of a fill layer: a `newWidth` × `newHeight` 8-bit image in
/// `color`, opaque, but for the old canvas's rectangle of `oldWidth` ×
/// `oldHeight` at (`dx`, `dy`), which stays transparent. Throws
/// ExportError::render when a bitmap cannot be made.
ImportedImage makeCanvasExtensionImage(int newWidth, int newHeight, int oldWidth, int oldHeight,
                                       int dx, int dy, const CanvasExtensionColor& color);

} // namespace velmora
