// MergedLayerImage: the picture of several layers merged into one, trimmed to what it shows.
#pragma once

#include "model/document/CanvasDocument.h"
#include "model/pixels/ImportedImage.h"
#include "model/transform/LayerTransform.h"
#include "render/composite/CompositeDisplay.h"

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace velmora {

/// The asset of a merged layer and where it lies on the canvas.
struct MergedLayerImage {
  ImportedImage asset;
  LayerTransform transform;
};

/// The part of a picture that shows: the box around the pixels whose 8-bit
/// alpha is not 0 (`eightBit` is Format_RGBA8888_Premultiplied); none when
/// no pixel shows or every row and column does (the picture stays whole).
std::optional<QRect> mergeTrimRect(const QImage& eightBit);

/// `placement` (the composite's, one pixel a canvas pixel) moved to `trim`.
LayerTransform trimmedPlacement(const LayerTransform& placement, const std::optional<QRect>& trim);

/// `layers` (their parent and mask-source links already cut to the merged
/// set) composited as a document of their own with `document`'s id, size
/// and resolution, through `display` (in row bands when adjustment layers
/// make the canvas larger than one pass), trimmed to what shows, as an asset
/// named `name`. When some layer has both 8-bit and deep pixels the merge
/// stays deep (renderMergedDeepImage). Throws ExportError::render when the
/// bitmap cannot be made, some layer cannot be drawn (a merge never keeps an
/// incomplete picture), or the picture cannot be trimmed or given a
/// thumbnail, and what the deep path throws.
std::optional<MergedLayerImage> renderMergedLayerImage(const LayerList& layers,
                                                       const CanvasDocument& document,
                                                       const LayerTransform& placement,
                                                       const QString& name,
                                                       const CompositeDisplay& display = {});

/// The deep merge: each layer composited from its deep pixels brought up to
/// date with its 8-bit edits (mergeEditIntoDeep), into a 16-bit bitmap, or a
/// half-float one when some deep image is floating point; trimmed as measured
/// on an 8-bit copy; the asset built from the deep picture
/// (ImportedImage::fromDeepImage), so it keeps its depth. Throws
/// ExportError::render (also when some layer cannot be drawn), or what
/// mergeEditIntoDeep throws.
MergedLayerImage renderMergedDeepImage(const LayerList& layers, const CanvasDocument& document,
                                       const LayerTransform& placement, const QString& name,
                                       const CompositeDisplay& display = {});

} // namespace velmora
