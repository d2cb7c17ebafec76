/*
 * Translates a layer's effects into kernel settings and runs the layer-effects kernel on a padded
 * image. settings decides which effects take part, and drawsNothing, reach and renderArea all
 * build on it, so they agree on that choice. render is renderArea over the full image, and kernel
 * and allocation failures during the pass come out as ExportError.
 */
#include "model/effects/LayerEffectsPass.h"

#include "kernels/KernelError.h"
#include "model/effects/LayerEffectsRenderer.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace velmora::LayerEffectsPass {

namespace {

constexpr QImage::Format rgbaFormat = QImage::Format_RGBA8888_Premultiplied;

// An unset enabled counts as on, as in LayerEffects::isEnabled.
bool isOn(const auto& effect) {
  return effect && effect->enabled.value_or(true);
}

template <typename Effect> void setColour(float* colour, const Effect& e) {
  colour[0] = float(e.red);
  colour[1] = float(e.green);
  colour[2] = float(e.blue);
  colour[3] = float(e.opacity);
}

/// The padded image as 8-bit premultiplied RGBA, within the pass's limits.
QImage working(const QImage& image) {
  // One side is widened to 64 bits before multiplying, so that a huge image cannot overflow int
  // and slip under the limit.
  if (image.isNull() ||
      std::int64_t(image.width()) * image.height() > LayerEffectsKernel::maxPixels)
    throw ExportError::tooLarge();
  if (image.format() == rgbaFormat)
    return image;
  QImage converted = image.convertToFormat(rgbaFormat);
  if (converted.isNull())
    throw ExportError::render();
  return converted;
}

} // namespace

LayerEffectsPassSettings settings(const LayerEffects& effects) {
  LayerEffectsPassSettings s;
  EffectsCompose& c = s.compose;
  if (const auto& e = effects.stroke; isOn(e) && e->size > 0 && e->opacity > 0) {
    c.flags[0] = 1;
    c.flags[1] = e->inside ? 1 : 0;
    setColour(c.strokeColor, *e);
    // Rounds halves away from zero and then holds the result to at least 1: a size of 2.5 gives 3,
    // and 0.3 gives 1 rather than no stroke. The upper bound keeps the conversion to an unsigned
    // integer in range.
    s.strokeReach = std::uint32_t(std::clamp(std::round(e->size), 1.0, 1e6));
  }
  // Unlike a stroke or glow, a shadow needs no size: with distance and blur both 0 it still takes
  // part.
  if (const auto& e = effects.shadow; isOn(e) && e->opacity > 0) {
    c.flags[2] = 1;
    setColour(c.shadowColor, *e);
    // For example, angle 0 with distance 10 moves the shadow by (−10, 0), and a blur of 8 gives a
    // sigma of 4.
    const QPointF moved = LayerEffectsRenderer::shadowOffset(e->angle, e->distance);
    s.shadowDx = float(moved.x());
    s.shadowDy = float(moved.y());
    s.shadowSigma = float(e->blur / 2);
  }
  if (const auto& e = effects.colorOverlay; isOn(e) && e->opacity > 0) {
    c.more[0] = 1;
    setColour(c.overlayColor, *e);
  }
  if (const auto& e = effects.innerShadow; isOn(e) && e->opacity > 0) {
    c.flags[3] = 1;
    setColour(c.innerColor, *e);
    const QPointF moved = LayerEffectsRenderer::shadowOffset(e->angle, e->distance);
    s.innerDx = float(moved.x());
    s.innerDy = float(moved.y());
    s.innerSigma = float(e->blur / 2);
  }
  if (const auto& e = effects.outerGlow; isOn(e) && e->size > 0 && e->opacity > 0) {
    c.more[1] = 1;
    setColour(c.glowColor, *e);
    s.glowSigma = float(e->size / 2);
  }
  if (const auto& e = effects.innerGlow; isOn(e) && e->size > 0 && e->opacity > 0) {
    c.more[2] = 1;
    setColour(c.innerGlowColor, *e);
    s.innerGlowSigma = float(e->size / 2);
  }
  return s;
}

bool drawsNothing(const LayerEffects& effects) {
  const EffectsCompose c = settings(effects).compose;
  // flags[1] is left out because it only says whether the stroke lies inside and is set only along
  // with flags[0].
  return !(c.flags[0] || c.flags[2] || c.flags[3] || c.more[0] || c.more[1] || c.more[2]);
}

int reach(const LayerEffects& effects) {
  // Capped at 16,777,216 while still 64 bits wide, so that the narrowing to int cannot overflow.
  return int(std::min<std::int64_t>(LayerEffectsKernel::reach(settings(effects)), 1 << 24));
}

QImage render(const QImage& image, const LayerEffects& effects) {
  return renderArea(image, effects, QRect(QPoint(0, 0), image.size()));
}

QImage renderArea(const QImage& image, const LayerEffects& effects, const QRect& area) {
  const QImage source = working(image);
  // The kernel gets raw pointers, so an area that is empty or reaches outside the image is refused
  // before any pixel is read.
  if (!QRect(QPoint(0, 0), source.size()).contains(area) || area.isEmpty())
    throw ExportError::render();
  try {
    QImage out = makeBitmap(area.size(), rgbaFormat);
    LayerEffectsKernel::render(source.constBits(), std::size_t(source.bytesPerLine()),
                               source.width(), source.height(), settings(effects),
                               {area.x(), area.y(), area.width(), area.height()},
                               writablePixels(out), std::size_t(out.bytesPerLine()));
    return out;
  } catch (const KernelError&) {
    throw ExportError::render();
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
}

} // namespace velmora::LayerEffectsPass
