// ProjectSnapshot: a whole project in memory, the value saved to and read from a package.
#pragma once

#include "model/document/CanvasDocument.h"
#include "model/gif/GIFAnimation.h"
#include "model/layers/ImageLayer.h"
#include "model/layers/LayerMask.h"
#include "model/pixels/ImportedImage.h"
#include "model/project/ProjectManifest.h"

#include <QHash>
#include <QUuid>

#include <optional>

namespace velmora {

/// The manifest and the pixel assets its records name, keyed by layer id:
/// `images` for each record with an image file, `masks` (8-bit grey, no
/// alpha) for each record with a mask file, `animations` for each record
/// with a GIF record. The assets are shared immutable images, never copied;
/// entries no record names are ignored. A plain value, safe to hand between
/// threads.
struct ProjectSnapshot {
  ProjectManifest manifest;
  QHash<QUuid, ImportedImage> images;
  QHash<QUuid, ImportedImage> masks;
  QHash<QUuid, GIFAnimation> animations;

  /// The mask of `record`: none unless the record names a mask file and
  /// `masks` holds an image for its id; a missing enabled or linked flag
  /// reads as true, a missing placement as none.
  std::optional<LayerMask> layerMask(const ProjectLayerRecord& record) const;

  /// The layer of one record: missing pieces leave it without pixels, mask,
  /// animation, shape or text, and a shape or text style that is not valid
  /// leaves it plain pixels; an absent opacity is 1 and an absent blend mode
  /// normal.
  ImageLayer makeLayer(const ProjectLayerRecord& record) const;
  /// One layer per record, in record order.
  LayerList makeLayers() const;
  /// The document of the snapshot: the manifest's id, size, resolution (72
  /// when absent) and guides, the layers of makeLayers, no selection.
  CanvasDocument makeDocument() const;
};

} // namespace velmora
