/*
 * Draws layers whose visibility is shaped by another layer's alpha. `prepare` must run first for
 * each picture: it finds the runs of layers that sit directly above the layer they name and clears
 * the cached coverages. `render` then draws one layer at a time, either as a base together with
 * its run in a separate bitmap, or on its own, clipped by the coverage of its source. Sources may
 * have sources themselves, so coverage is built recursively, with a chain of ids guarding against
 * loops. Failures are collected in one flag until the next `prepare`.
 */
#include "render/selection/LiveMaskRenderer.h"

#include "kernels/planes/AlphaPlaneKernels.h"
#include "kernels/planes/PixelRegions.h"
#include "model/export/ExportError.h"
#include "render/RenderErrors.h"
#include "render/adjustments/AdjustmentAppliers.h"
#include "render/composite/DrawingContext.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace velmora {

/// Links followed at most from one layer, as many as stored records may hold.
static constexpr std::size_t maximumChain = 256;

struct LiveMaskRenderer::Appearance {
  /// Null when the appearance could not be made: nothing it masks is drawn.
  std::vector<std::uint8_t> coverage;
  // Stays false when the bounds have no usable size or drawing failed. A source that draws nothing
  // is still valid, with zero coverage everywhere.
  bool valid = false;
};

LiveMaskRenderer::LiveMaskRenderer(SourceLookup maskSource, DrawLookup draw, QRect bounds)
    : maskSource_(std::move(maskSource)), draw_(std::move(draw)), bounds_(bounds) {}

LiveMaskRenderer::~LiveMaskRenderer() = default;

bool LiveMaskRenderer::hasPixelSize() const {
  // The product is taken in 64 bits, as width times height may exceed an int.
  return !bounds_.isEmpty() && std::int64_t(bounds_.width()) * bounds_.height() <= maximumPixels;
}

// Groups each base with the unbroken run of layers after it that name it and share its folder.
// With the order A, B, C, D, where B and D name A and C names nothing, only B joins A's stack; D
// is later drawn alone, clipped by A's coverage.
void LiveMaskRenderer::prepare(const QHash<QUuid, BlendKernelMode>& displayedModes,
                               const QList<QUuid>& order) {
  modes_ = displayedModes;
  failed_ = false;
  appearances_.clear();
  stacks_.clear();
  stacked_.clear();
  const auto parent = [&](const QUuid& id) {
    return parentOf ? parentOf(id) : std::optional<QUuid>();
  };
  for (qsizetype i = 0; i < order.size(); ++i) {
    const QUuid& base = order[i];
    // A clipped or live-masked layer, or an adjustment layer, is never a base.
    if (maskSource_(base) || (adjustment && adjustment(base)))
      continue;
    const std::optional<QUuid> folder = parent(base);
    QList<QUuid> run;
    for (qsizetype j = i + 1; j < order.size(); ++j) {
      if (maskSource_(order[j]) != base || parent(order[j]) != folder)
        break;
      run.append(order[j]);
    }
    if (run.isEmpty())
      continue;
    for (const QUuid& id : run)
      stacked_.insert(id);
    stacks_.insert(base, std::move(run));
  }
}

// Clips `context` for the last layer in `chain`, and returns false when that layer must not be
// drawn at all. No source means no clip and true.
bool LiveMaskRenderer::clipToSource(DrawingContext& context, QPoint origin,
                                    const QTransform& transform, std::vector<QUuid>& chain) {
  const std::optional<QUuid> source = maskSource_(chain.back());
  if (!source)
    return true;
  // A source already on the way here (a loop), or a chain too deep, has no
  // appearance: what it would mask is not drawn.
  if (chain.size() >= maximumChain || std::find(chain.begin(), chain.end(), *source) != chain.end())
    return false;
  const Appearance* found = appearance(*source, transform, chain);
  if (!found || !found->valid)
    return false;
  // `origin` is where the context's pixel (0, 0) lies in the coordinates of `bounds_`: zero for
  // the caller's context, the bounds' corner for a nested bitmap that starts there.
  context.clipToCoverage(found->coverage.data(), std::size_t(bounds_.width()),
                         bounds_.translated(-origin));
  return true;
}

// Draws the source into a transparent bitmap the size of the bounds and keeps only its coverage.
// The cache is keyed by id alone, so calls between two `prepare` calls must use the same
// transform.
const LiveMaskRenderer::Appearance* LiveMaskRenderer::appearance(const QUuid& sourceID,
                                                                 const QTransform& transform,
                                                                 std::vector<QUuid>& chain) {
  if (const auto it = appearances_.constFind(sourceID); it != appearances_.constEnd())
    return it->get();
  auto made = std::make_shared<Appearance>();
  if (hasPixelSize()) {
    try {
      QImage bitmap(bounds_.size(), QImage::Format_RGBA8888_Premultiplied);
      if (bitmap.isNull())
        throw ExportError::render();
      bitmap.fill(Qt::transparent);
      DrawingContext nested(bitmap,
                            transform * QTransform::fromTranslate(-bounds_.x(), -bounds_.y()));
      // The source goes on the chain before its own source is looked up, because `clipToSource`
      // reads the last entry and searches the whole chain for loops.
      chain.push_back(sourceID);
      const bool drawn = clipToSource(nested, bounds_.topLeft(), transform, chain);
      // A source that may not be drawn leaves the bitmap transparent, so whatever it masks
      // vanishes without being reported as a failure.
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
      failed_ = true;
    } catch (const std::bad_alloc&) {
      made->coverage.clear();
      failed_ = true;
    }
  }
  // Nested calls can grow the hash, but the appearance is held through a shared pointer, so its
  // address stays good until `prepare` clears the cache.
  const Appearance* result = made.get();
  appearances_.insert(sourceID, std::move(made));
  return result;
}

void LiveMaskRenderer::render(const QUuid& layerID, DrawingContext& context) {
  if (bounds_.isEmpty())
    return;
  context.save();
  try {
    withRenderErrors([&] { draw(layerID, context); });
  } catch (const ExportError&) {
    // The layer stays undrawn and the picture is known to be incomplete.
    failed_ = true;
  }
  context.restore();
}

void LiveMaskRenderer::draw(const QUuid& layerID, DrawingContext& context) {
  // A stacked layer is drawn by its base.
  if (stacked_.contains(layerID))
    return;
  const bool isAdjustment = adjustment && adjustment(layerID);
  if (isAdjustment) {
    // Applied only inside its base's stack when it names a source.
    if (!maskSource_(layerID))
      applyAdjustmentLayer(layerID, context);
    return;
  }
  if (const auto stack = stacks_.constFind(layerID); stack != stacks_.constEnd()) {
    // True also covers a stack with nothing to show, which must not fall through to drawing the
    // base alone.
    if (hasPixelSize() && drawStack(layerID, *stack, context))
      return;
    // No stack picture: the base draws alone, its stacked layers not at all.
    for (const QUuid& id : *stack)
      stacked_.insert(id);
  }
  std::vector<QUuid> chain{layerID};
  if (clipToSource(context, QPoint(0, 0), context.transform(), chain))
    draw_(layerID, context);
}

// Applies an adjustment to what `context` already holds. `replaceAdjustment` gets the first
// chance, and the built-in applier runs only when it declines. The clip set here ends with the
// saved state.
void LiveMaskRenderer::applyAdjustmentLayer(const QUuid& layerID, DrawingContext& context) {
  const std::optional<LayerAdjustment> settings =
      adjustment ? adjustment(layerID) : std::optional<LayerAdjustment>();
  if (!settings)
    return;
  const AdjustmentApplier apply = adjustmentApplier(settings->kind);
  if (!apply && !replaceAdjustment)
    return;
  const DrawingStateSaver saver(context);
  if (adjustmentClip)
    adjustmentClip(layerID, context);
  const float opacity =
      float(std::clamp(adjustmentOpacity ? adjustmentOpacity(layerID) : 1.0, 0.0, 1.0));
  const BlendKernelMode mode = modes_.value(layerID, BlendKernelMode::normal);
  if (replaceAdjustment && replaceAdjustment(layerID, context, opacity, mode))
    return;
  if (apply) {
    const ResampleLayout layout = context.layout();
    AdjustmentFrame frame;
    bool invertible = false;
    const QTransform toDocument = context.transform().inverted(&invertible);
    if (!invertible)
      return;
    // The applier gets its position in document coordinates: under a scale of 2 and a shift of 10,
    // a clip starting at 30 maps back to 10.
    frame.origin = toDocument.map(QPointF(context.clipRect().topLeft()));
    frame.scale = context.deviceScale();
    frame.documentSize = documentSize;
    context.filterBackdrop(
        [&](QImage& pixels) {
          apply(*settings, frame, layout, pixels.bits(), std::size_t(pixels.bytesPerLine()),
                pixels.width(), pixels.height());
        },
        opacity, mode);
  }
}

// Composes the base and its run in a bitmap of their own, then draws that once. False means that
// no bitmap could be made and the caller should draw the base alone.
bool LiveMaskRenderer::drawStack(const QUuid& baseID, const QList<QUuid>& stacked,
                                 DrawingContext& context) {
  double folderOpacity = stackOpacity ? stackOpacity(baseID) : 1.0;
  if (!std::isfinite(folderOpacity))
    folderOpacity = 0;
  folderOpacity = std::clamp(folderOpacity, 0.0, 1.0);
  // Leaving here at zero also keeps the reciprocal below from dividing by zero.
  if (!(folderOpacity > 0))
    return true;
  QImage bitmap;
  try {
    bitmap = context.makeClipBitmap(context.layout());
  } catch (const ExportError&) {
    failed_ = true;
    return false;
  } catch (const std::bad_alloc&) {
    failed_ = true;
    return false;
  }
  if (bitmap.isNull())
    return true;
  DrawingContext stack = context.nestedContext(bitmap);
  // The layers inside are drawn without their folders' opacity, which the
  // stack picture takes once.
  stack.setOpacityScale(1 / folderOpacity);
  draw_(baseID, stack);

  const int w = bitmap.width();
  const int h = bitmap.height();
  const std::size_t rowBytes = std::size_t(bitmap.bytesPerLine());
  const std::size_t count = std::size_t(w) * std::size_t(h);
  std::vector<std::uint8_t> alpha8;
  std::vector<std::uint16_t> alpha16;
  std::vector<float> alphaF;
  // The base's alpha is set aside in the precision of the layout. In 8 bits, a premultiplied red
  // of 64 at alpha 128 becomes about 128 at full alpha. The alpha must be read before the pixels
  // are made opaque, or it would be lost.
  switch (context.layout()) {
  case ResampleLayout::rgba16:
    alpha16.resize(count);
    splitAlphaPlaneSixteenBit(reinterpret_cast<std::uint16_t*>(bitmap.bits()), rowBytes,
                              alpha16.data(), w, h);
    break;
  case ResampleLayout::rgbaHalf:
    alphaF.resize(count);
    splitAlphaPlaneHalfFloat(reinterpret_cast<std::uint16_t*>(bitmap.bits()), rowBytes,
                             alphaF.data(), w, h);
    break;
  default:
    alpha8.resize(count);
    extractAlphaPlane(bitmap.constBits(), rowBytes, alpha8.data(), std::size_t(w), w, h);
    unpremultiplyToOpaque(bitmap.bits(), rowBytes, w, h);
    break;
  }
  // The stacked layers blend with the base's colours as if it were opaque.
  for (const QUuid& id : stacked) {
    if (adjustment && adjustment(id)) {
      // Working on the stack's context confines the adjustment to the base and the stacked layers
      // below it; the document underneath is untouched.
      applyAdjustmentLayer(id, stack);
      continue;
    }
    const DrawingStateSaver saver(stack);
    draw_(id, stack);
  }
  // Putting the saved alpha back trims the stacked layers to the base's shape. The cases must
  // match the switch above, since only that layout's buffer was filled.
  switch (context.layout()) {
  case ResampleLayout::rgba16:
    reapplyAlphaPlaneSixteenBit(reinterpret_cast<std::uint16_t*>(bitmap.bits()), rowBytes,
                                alpha16.data(), w, h);
    break;
  case ResampleLayout::rgbaHalf:
    reapplyAlphaPlaneHalfFloat(reinterpret_cast<std::uint16_t*>(bitmap.bits()), rowBytes,
                               alphaF.data(), w, h);
    break;
  default:
    reapplyAlphaPlane(bitmap.bits(), rowBytes, alpha8.data(), std::size_t(w), w, h);
    break;
  }
  // The base's blend mode and the folder opacity act here on the finished stack. For a folder at
  // 0.5, the scale of 2 used inside is balanced by this single 0.5.
  context.drawBitmap(bitmap, context.clipRect().topLeft(), float(folderOpacity),
                     modes_.value(baseID, BlendKernelMode::normal));
  return true;
}

} // namespace velmora
