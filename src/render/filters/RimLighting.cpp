#include "render/filters/RimLighting.h"

#include "kernels/RowBands.h"
#include "kernels/library/KernelRegion.h"
#include "kernels/light/RimLightKernel.h"
#include "model/export/ExportError.h"
#include "model/pixels/GreyImage.h"
#include "render/RenderErrors.h"
#include "render/filters/LightPlanes.h"
#include "render/filters/SceneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velmora {

namespace {

struct MaskCache {
  std::mutex lock;
  std::uint64_t key = 0;
  QImage value;
};

MaskCache& maskCache() {
  static MaskCache cache;
  return cache;
}

float linearLight(double c) {
  return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

/// A one-channel plane computed pixel by pixel from one-channel planes.
template <typename F> LensPlane mapped(int w, int h, int channels, const F& f) {
  LensPlane out;
  withRenderErrors([&] { out = LensPlane(w, h, channels); });
  forEachRow(std::size_t(h), [&](std::size_t y) {
    float* row = out.row(int(y));
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < channels; ++k)
        row[std::size_t(x) * channels + k] = f(int(y), x, k);
  });
  return out;
}

float at(const LensPlane& p, int y, int x, int k = 0) {
  return p.row(y)[std::size_t(x) * p.channels + k];
}

void runRimKernel(const RimLightParameters& record, const std::vector<PlaneSource>& inputs,
                  LensPlane& output) {
  const auto* bytes = reinterpret_cast<const std::byte*>(&record);
  runKernelInBands(
      output.width, output.height, inputs, 1,
      [&](std::span<const RegionPlane<const float>> planes, const RegionPlane<float>& out) {
        RimLightKernel::processRegion({bytes, sizeof record}, planes, out);
      },
      output);
}

} // namespace

QImage RimLighting::subjectMask(const PixelImage& source) {
  if (source.isNull())
    throw ExportError::render();
  MaskCache& cache = maskCache();
  {
    const std::lock_guard guard(cache.lock);
    if (cache.key == source.serial() && !cache.value.isNull())
      return cache.value;
  }
  const QImage mask = sceneAnalysis().subjectMask(source);
  const QImage& picture = source.image();
  const double radius = std::max(0.008 * std::max(picture.width(), picture.height()), 2.0);
  QImage refined = guidedFilterMask(mask, picture, radius, 2048);
  if (refined.size() != picture.size())
    refined = refined.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const std::lock_guard guard(cache.lock);
  cache.key = source.serial();
  cache.value = refined;
  return refined;
}

bool RimLighting::holdsMask(std::uint64_t serial) {
  MaskCache& cache = maskCache();
  const std::lock_guard guard(cache.lock);
  return serial != 0 && cache.key == serial && !cache.value.isNull();
}

QImage RimLighting::render(const PixelImage& source, const RimLightSettings& settings) {
  const RimLightSettings s = settings.clamped();
  if (source.isNull())
    throw ExportError::render();
  if (s.isUnlit())
    return source.image();
  const QImage& picture = source.image();
  const int w = picture.width(), h = picture.height();
  const double S = std::max(w, h);

  const LensPlane coverage = greyPlane(subjectMask(source), w, h);
  if (!RimLightKernel::shared())
    throw ExportError::render();
  const LensPlane image = rgbaPlane(picture);
  const LensPlane colour = straightColorPlane(image);

  LensPlane matte = coverage;
  scaleValues(matte, 1.6f, -0.3f, 0, 1);
  const LensPlane luma = mapped(w, h, 1, [&](int y, int x, int) {
    return 0.2126f * at(colour, y, x, 0) + 0.7152f * at(colour, y, x, 1) +
           0.0722f * at(colour, y, x, 2);
  });
  const LensPlane fine = softBlurred(luma, 1);
  const LensPlane coarse = softBlurred(luma, std::max(S / 400, 2.0));

  // The backdrop around the subject: a normalised convolution of the
  // picture outside the matte.
  const double around = S * 0.01;
  LensPlane outside = matte;
  scaleValues(outside, -1, 1);
  LensPlane weight = softBlurred(outside, around);
  scaleValues(weight, 1, 0.001f);
  LensPlane mean =
      mapped(w, h, 3, [&](int y, int x, int k) { return at(colour, y, x, k) * at(outside, y, x); });
  softBlur(mean, around);
  LensPlane meanSquare = mapped(w, h, 3, [&](int y, int x, int k) {
    const float c = at(colour, y, x, k);
    return c * c * at(outside, y, x);
  });
  softBlur(meanSquare, around);
  const auto normalise = [&](LensPlane& p) {
    forEachRow(std::size_t(h), [&](std::size_t y) {
      float* row = p.row(int(y));
      const float* weights = weight.row(int(y));
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k)
          row[3 * x + k] /= weights[x];
    });
  };
  normalise(mean);
  normalise(meanSquare);
  const LensPlane backdrop = mapped(w, h, 3, [&](int y, int x, int k) {
    return std::fabs(at(colour, y, x, k) - at(mean, y, x, k));
  });
  const LensPlane busy = mapped(w, h, 3, [&](int y, int x, int k) {
    const float m = at(mean, y, x, k);
    return std::fabs(at(meanSquare, y, x, k) - m * m);
  });
  meanSquare = LensPlane();
  const LensPlane near = softBlurred(matte, S * 0.015);

  LensPlane total;
  bool lit = false;
  for (const RimLight& light : s.lights) {
    if (!(light.strength > 0))
      continue;
    const double widthPx = S * (0.002 + 0.03 * light.width / 100);
    const double reach = std::max(widthPx / 1.5, 1.0);
    const LensPlane outline = softBlurred(matte, reach);
    const double a = light.angle * M_PI / 180;
    const double dx = std::cos(a), dy = std::sin(a), dz = -0.2;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    RimLightParameters record;
    record.direction[0] = float(dx / length);
    record.direction[1] = float(dy / length);
    record.direction[2] = float(dz / length);
    record.direction[3] = 0;
    const double gain = light.strength / 10;
    record.color[0] = float(linearLight(light.color.red) * gain);
    record.color[1] = float(linearLight(light.color.green) * gain);
    record.color[2] = float(linearLight(light.color.blue) * gain);
    record.color[3] = 0;
    record.width = float(widthPx);
    record.reach = float(reach);
    record.detailScale = float(S / 250);
    record.choke = float(light.choke / 100);
    LensPlane added;
    withRenderErrors([&] { added = LensPlane(w, h, 4); });
    runRimKernel(record,
                 {planeSource(image), planeSource(coverage), planeSource(outline),
                  planeSource(fine), planeSource(coarse), planeSource(backdrop), planeSource(near),
                  planeSource(busy)},
                 added);
    if (!lit) {
      total = std::move(added);
      lit = true;
    } else {
      for (std::size_t i = 0; i < total.count(); ++i)
        total.values[i] += added.values[i];
    }
  }
  if (!lit)
    return picture;

  if (s.glow > 0) {
    const float g = float(s.glow / 100 * 4);
    const LensPlane tight = softBlurred(total, S * 0.012);
    const LensPlane wide = softBlurred(total, S * 0.035);
    LensPlane away = softBlurred(matte, S * 0.008);
    scaleValues(away, -2, 2, 0, 1);
    forEachRow(std::size_t(h), [&](std::size_t y) {
      float* row = total.row(int(y));
      const float* t = tight.row(int(y));
      const float* wd = wide.row(int(y));
      const float* keep = away.row(int(y));
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 4; ++k) {
          const std::size_t i = std::size_t(x) * 4 + k;
          row[i] += (0.6f * g * t[i] + g * wd[i]) * keep[x];
        }
    });
  }

  LensPlane result;
  withRenderErrors([&] { result = LensPlane(w, h, 4); });
  const RimLightParameters combine = RimLightKernel::combineParameters();
  runRimKernel(combine, {planeSource(image), planeSource(total)}, result);
  return imageFromPlane(result);
}

} // namespace velmora
