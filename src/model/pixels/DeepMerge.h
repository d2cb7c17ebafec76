// DeepMerge: bringing a deep image up to date with the 8-bit edits made since.
#pragma once

#include "model/document/RasterSnapshot.h"
#include "platform/PixelImage.h"

#include <QSize>

#include <optional>

namespace velmora {

/// The deep image brought up to date with the 8-bit `image`: `raster.base` is
/// the 8-bit picture that `deep` matches; every pixel where `image` differs
/// from it in any byte takes the edited bytes (× 257, or / 255 as half
/// floats), every other keeps its deep value. None without a deep image;
/// `deep` itself without a raster or a raster without base. Throws
/// ExportError::render when a bitmap cannot be made or `image` is not
/// `raster.width` × `raster.height`.
std::optional<PixelImage> mergeEditIntoDeep(const PixelImage& image, const RasterSnapshot* raster,
                                            const std::optional<PixelImage>& deep);

/// For a half-float deep image only: the merged deep image, redrawn without
/// interpolation to `targetSize` when its size differs. Previews that show
/// high dynamic range take their source from it. Throws ExportError::render.
std::optional<PixelImage> mergeEditIntoFloatDeep(const PixelImage& image,
                                                 const RasterSnapshot* raster,
                                                 const std::optional<PixelImage>& deep,
                                                 QSize targetSize);

/// mergeEditIntoDeep through the shared DeepMergeCache, keyed by the identity
/// of `image` alone. Never throws: a failure gives none (and is not cached).
std::optional<PixelImage> cachedMergeEditIntoDeep(const PixelImage& image,
                                                  const RasterSnapshot* raster,
                                                  const std::optional<PixelImage>& deep) noexcept;

} // namespace velmora
