/*
 * Draws one layer at a time into a context, narrowing the clip first by the alpha of the layer's
 * mask source. A source is itself drawn through its own source, so clipToSource and appearance
 * call each other along the chain until a layer has no source or the chain is cut. Finished
 * coverage is kept in appearances_ by source ID until prepare clears it, so prepare must run
 * before each composite.
 */
#include "render/LiveMaskRenderer.h"

#include "kernels/PixelRegions.h"
#include "model/ExportError.h"
#include "render/AdjustmentAppliers.h"
#include "render/DrawingContext.h"

#include <QImage>

#include <algorithm>

namespace velmora {

/// Links followed at most from one layer, as many as stored records may hold.
static constexpr std::size_t maximumChain = 256;

struct LiveMaskRenderer::Appearance {
  /// Null when the appearance could not be made: nothing it masks is drawn.
  std::vector<std::uint8_t> coverage;
  bool valid = false;
};

LiveMaskRenderer::LiveMaskRenderer(SourceLookup maskSource, DrawLookup draw, QRect bounds)
    : maskSource_(std::move(maskSource)), draw_(std::move(draw)), bounds_(bounds) {}

LiveMaskRenderer::~LiveMaskRenderer() = default;

void LiveMaskRenderer::prepare(const QHash<QUuid, BlendKernelMode>& displayedModes) {
  modes_ = displayedModes;
  appearances_.clear();
}

// The layer to clip is the last entry of `chain`. A true result means it may be drawn, clipped or
// not; false means its source has no valid coverage.
bool LiveMaskRenderer::clipToSource(DrawingContext& context, QPoint origin,
                                    const QTransform& transform, std::vector<QUuid>& chain) {
  const std::optional<QUuid> source = maskSource_(chain.back());
  if (!source)
    return true;
  // A loop is cut at the link that closes it.
  if (chain.size() >= maximumChain || std::find(chain.begin(), chain.end(), *source) != chain.end())
    return true;
  const Appearance* found = appearance(*source, transform, chain);
  if (!found || !found->valid)
    return false;
  // The coverage rectangle is given in the context's own device pixels. With bounds at (100, 50),
  // the outer context (origin 0, 0) gets it at (100, 50), and a nested bitmap (origin 100, 50)
  // gets it at (0, 0).
  context.clipToCoverage(found->coverage.data(), std::size_t(bounds_.width()),
                         bounds_.translated(-origin));
  return true;
}

const LiveMaskRenderer::Appearance* LiveMaskRenderer::appearance(const QUuid& sourceID,
                                                                 const QTransform& transform,
                                                                 std::vector<QUuid>& chain) {
  // The key is the source alone, not the transform, so a hit assumes the same transform since the
  // last prepare. Failed appearances are kept too and are not tried again.
  if (const auto it = appearances_.constFind(sourceID); it != appearances_.constEnd())
    return it->get();
  auto made = std::make_shared<Appearance>();
  if (!bounds_.isEmpty()) {
    try {
      QImage bitmap(bounds_.size(), QImage::Format_RGBA8888_Premultiplied);
      if (bitmap.isNull())
        throw ExportError::render();
      bitmap.fill(Qt::transparent);
      // The shift comes after the user transform, so with bounds at (100, 50) device point (120,
      // 60) lands on bitmap pixel (20, 10).
      DrawingContext nested(bitmap,
                            transform * QTransform::fromTranslate(-bounds_.x(), -bounds_.y()));
      chain.push_back(sourceID);
      const bool drawn = clipToSource(nested, bounds_.topLeft(), transform, chain);
      // When the source's own source failed, the bitmap stays transparent. The coverage is then
      // valid but zero, which hides whatever it masks.
      if (drawn)
        draw_(sourceID, nested);
      chain.pop_back();
      made->coverage.resize(std::size_t(bounds_.width()) * std::size_t(bounds_.height()));
      extractCoverage(ResampleLayout::rgba8, bitmap.constBits(), std::size_t(bitmap.bytesPerLine()),
                      made->coverage.data(), std::size_t(bounds_.width()), bounds_.width(),
                      bounds_.height());
      made->valid = true;
    } catch (const ExportError&) {
      made->coverage.clear();
    } catch (const std::bad_alloc&) {
      made->coverage.clear();
    }
  }
  const Appearance* result = made.get();
  appearances_.insert(sourceID, std::move(made));
  return result;
}

void LiveMaskRenderer::render(const QUuid& layerID, DrawingContext& context) {
  if (bounds_.isEmpty())
    return;
  context.save();
  try {
    draw(layerID, context);
  } catch (const ExportError&) {
    // The layer stays undrawn; the rest of the composite goes on.
  } catch (const std::bad_alloc&) {
  }
  // Undoes the clips that draw added, including after a caught failure, so they don't reach the
  // next layer.
  context.restore();
}

void LiveMaskRenderer::draw(const QUuid& layerID, DrawingContext& context) {
  std::vector<QUuid> chain{layerID};
  const QTransform transform = context.transform();
  if (clipToSource(context, QPoint(0, 0), transform, chain)) {
    const std::optional<LayerAdjustment> settings =
        adjustment ? adjustment(layerID) : std::optional<LayerAdjustment>();
    if (!settings) {
      draw_(layerID, context);
      return;
    }
    const AdjustmentApplier apply = adjustmentApplier(settings->kind);
    if (!apply && !replaceAdjustment)
      return;
    if (adjustmentClip)
      adjustmentClip(layerID, context);
    const float opacity =
        float(std::clamp(adjustmentOpacity ? adjustmentOpacity(layerID) : 1.0, 0.0, 1.0));
    const BlendKernelMode mode = modes_.value(layerID, BlendKernelMode::normal);
    // The kept render is tried first, and the operation runs only when it answers false. Both work
    // inside the clips set above.
    if (replaceAdjustment && replaceAdjustment(layerID, context, opacity, mode))
      return;
    if (apply) {
      const ResampleLayout layout = context.layout();
      context.filterBackdrop(
          [&](QImage& pixels) {
            apply(*settings, layout, pixels.bits(), std::size_t(pixels.bytesPerLine()),
                  pixels.width(), pixels.height());
          },
          opacity, mode);
    }
  }
}

} // namespace velmora
