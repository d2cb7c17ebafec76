/*
 * Draws coloured lights around a picture's subject. A render takes its planes from inputsOf, which
 * derives them from the refined subject mask, then runs the kernel for each lit light and sums the
 * results in one float plane. The glow is spread from that sum, and a last kernel run combines the
 * sum with the picture. Two process-wide caches, each with its own mutex, hold the mask and the
 * planes under the serial of one picture. Work runs outside the locks, so threads that miss
 * together may compute the same result twice.
 */
#include "render/filters/RimLighting.h"

#include "kernels/library/KernelRegion.h"
#include "kernels/light/RimLightKernel.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "model/pixels/GreyImage.h"
#include "render/RenderErrors.h"
#include "render/filters/LightPlanes.h"
#include "render/filters/SceneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

namespace {

// A single entry. The image is null until the first store, so a hit needs a matching serial and a
// value that is not null.
struct MaskCache {
  std::mutex lock;
  std::uint64_t key = 0;
  QImage value;
};

MaskCache& maskCache() {
  static MaskCache cache;
  return cache;
}

// Decodes an sRGB channel to linear light: 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about 0.214,
// while values up to 0.04045 lie on the straight segment.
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

// Reads one value of an interleaved plane. Nothing checks the indices, so the caller keeps them in
// range.
float at(const LensPlane& p, int y, int x, int k = 0) {
  return p.row(y)[std::size_t(x) * p.channels + k];
}

// Serves both the lights and the final combination, which differ only in the record, the list of
// inputs and the sink. The order of the inputs is part of the contract with the kernel.
void runRimKernel(const RimLightParameters& record, const std::vector<PlaneSource>& inputs,
                  int width, int height, const RowSink& sink) {
  const auto* bytes = reinterpret_cast<const std::byte*>(&record);
  runKernelInBands(
      width, height, inputs, 1,
      [&](std::span<const RegionPlane<const float>> planes, const RegionPlane<float>& out) {
        RimLightKernel::processRegion({bytes, sizeof record}, planes, out);
      },
      sink);
}

/// What every light of a picture is drawn from, whatever the settings.
struct RimInputs {
  // The matte is the coverage with its contrast raised; fine and coarse are brightness under a
  // narrow and a wider blur. Backdrop and busy have three channels: the distance of each colour
  // from the mean outside the subject, and the variance there.
  LensPlane coverage, matte, fine, coarse, backdrop, near, busy;
  /// Where the glow may lie: 1 outside the subject, falling to 0 inside.
  LensPlane away;
};

/// The inputs of the last picture of at most 2048 × 2048 pixels, under its
/// serial: a slider change then costs only the lights.
struct InputsCache {
  std::mutex lock;
  std::uint64_t key = 0;
  std::shared_ptr<const RimInputs> value;
  /// The outlines of the last few reaches.
  std::vector<std::pair<double, std::shared_ptr<const LensPlane>>> outlines;
};

InputsCache& inputsCache() {
  static InputsCache cache;
  return cache;
}

// The inputs hold twelve float channels, 48 bytes a pixel, so a picture at this limit keeps 192
// MiB alive between renders, outlines not counted.
constexpr std::int64_t cachedPixels = 2048 * 2048;

} // namespace

QImage RimLighting::subjectMask(const PixelImage& source) {
  if (source.isNull())
    throw ExportError::render();
  MaskCache& cache = maskCache();
  {
    // The lock ends with this block, so the slow analysis below does not hold up other callers.
    const std::lock_guard guard(cache.lock);
    if (cache.key == source.serial() && !cache.value.isNull())
      return cache.value;
  }
  const QImage mask = sceneAnalysis().subjectMask(source);
  const QImage& picture = source.image();
  // The radius grows with the picture: 4000 pixels give 32, and below 250 pixels the floor of 2
  // applies.
  const double radius = std::max(0.008 * std::max(picture.width(), picture.height()), 2.0);
  QImage refined = guidedFilterMask(mask, picture, radius, 2048);
  // The filter may return a smaller mask, as its working size is capped, but callers count on one
  // of the picture's size.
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
  // Serial 0 is also the key of an unused cache, so it never counts as held.
  return serial != 0 && cache.key == serial && !cache.value.isNull();
}

namespace {

std::shared_ptr<const RimInputs> makeInputs(const PixelImage& source) {
  const QImage& picture = source.image();
  const int w = picture.width(), h = picture.height();
  const double S = std::max(w, h);
  auto inputs = std::make_shared<RimInputs>();
  inputs->coverage = greyPlane(RimLighting::subjectMask(source), w, h);
  const LensPlane colour = straightColorPlane(rgbaPlane(picture));

  inputs->matte = inputs->coverage;
  LensPlane& matte = inputs->matte;
  // Steepens the mask around its middle: coverage up to 0.1875 becomes 0, 0.5 stays 0.5, and from
  // 0.8125 on it is 1.
  scaleValues(matte, 1.6f, -0.3f, 0, 1);
  const LensPlane luma = mapped(w, h, 1, [&](int y, int x, int) {
    return 0.2126f * at(colour, y, x, 0) + 0.7152f * at(colour, y, x, 1) +
           0.0722f * at(colour, y, x, 2);
  });
  inputs->fine = softBlurred(luma, 1);
  // A 2000-pixel side blurs by 5 pixels; up to 800 pixels the floor of 2 holds, which keeps coarse
  // wider than fine.
  inputs->coarse = softBlurred(luma, std::max(S / 400, 2.0));

  // The backdrop around the subject: a normalised convolution of the
  // picture outside the matte.
  const double around = S * 0.01;
  LensPlane outside = matte;
  scaleValues(outside, -1, 1);
  LensPlane weight = softBlurred(outside, around);
  // The small offset keeps the later division defined deep inside the subject, where no backdrop
  // lies within the blur and the weight is 0.
  scaleValues(weight, 1, 0.001f);
  LensPlane mean =
      mapped(w, h, 3, [&](int y, int x, int k) { return at(colour, y, x, k) * at(outside, y, x); });
  softBlur(mean, around);
  // The same masked blur over the squared colour, needed for the variance below.
  LensPlane meanSquare = mapped(w, h, 3, [&](int y, int x, int k) {
    const float c = at(colour, y, x, k);
    return c * c * at(outside, y, x);
  });
  softBlur(meanSquare, around);
  // Dividing by the blurred weight undoes the darkening by masked-out pixels. Where half of the
  // blur falls on a backdrop of 0.8, the masked blur holds 0.4, and 0.4 / 0.501 restores about
  // 0.8.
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
  inputs->backdrop = mapped(w, h, 3, [&](int y, int x, int k) {
    return std::fabs(at(colour, y, x, k) - at(mean, y, x, k));
  });
  // Variance as the mean of squares less the square of the mean; fabs turns a difference that
  // rounding has pushed below 0 positive. Both planes must be normalised by now.
  inputs->busy = mapped(w, h, 3, [&](int y, int x, int k) {
    const float m = at(mean, y, x, k);
    return std::fabs(at(meanSquare, y, x, k) - m * m);
  });
  inputs->near = softBlurred(matte, S * 0.015);
  inputs->away = softBlurred(matte, S * 0.008);
  // Computes 2 - 2v, clamped: a blurred matte of 0.5, about the outline, still gives the full 1,
  // 0.75 gives 0.5, and 1 gives 0.
  scaleValues(inputs->away, -2, 2, 0, 1);
  return inputs;
}

/// The inputs of `source`, kept for small pictures; the lock is held only
/// to read or store.
std::shared_ptr<const RimInputs> inputsOf(const PixelImage& source) {
  // Widened before multiplying, so the pixel count of a huge picture cannot overflow an int.
  const bool keeps = std::int64_t(source.width()) * source.height() <= cachedPixels;
  InputsCache& cache = inputsCache();
  if (keeps) {
    const std::lock_guard guard(cache.lock);
    if (cache.key == source.serial() && cache.value)
      return cache.value;
  }
  std::shared_ptr<const RimInputs> inputs = makeInputs(source);
  if (keeps) {
    const std::lock_guard guard(cache.lock);
    // Outlines belong to a picture, so only a new serial drops them. When two renders of one
    // picture both missed, the second store replaces the inputs but keeps the outlines.
    if (cache.key != source.serial())
      cache.outlines.clear();
    cache.key = source.serial();
    cache.value = inputs;
  }
  return inputs;
}

/// The matte blurred by `reach`, kept beside the inputs of a small picture.
std::shared_ptr<const LensPlane> outlineOf(const PixelImage& source, const RimInputs& inputs,
                                           double reach) {
  InputsCache& cache = inputsCache();
  {
    const std::lock_guard guard(cache.lock);
    // Reaches are compared exactly: the same width setting on the same picture repeats the same
    // arithmetic and so finds its entry.
    if (cache.key == source.serial())
      for (const auto& [kept, outline] : cache.outlines)
        if (kept == reach)
          return outline;
  }
  auto outline = std::make_shared<const LensPlane>(softBlurred(inputs.matte, reach));
  const std::lock_guard guard(cache.lock);
  // Another picture may have taken the cache during the blur, and a large picture never enters it.
  // Comparing the address as well as the serial ties an outline to the inputs it was made from.
  if (cache.key == source.serial() && cache.value.get() == &inputs) {
    // The oldest reach leaves first, so the list never grows past the maximum number of lights.
    if (cache.outlines.size() == std::size_t(RimLightSettings::maximumLights))
      cache.outlines.erase(cache.outlines.begin());
    cache.outlines.emplace_back(reach, outline);
  }
  return outline;
}

/// The colour of a 4-channel plane reduced `q` times by box averages.
LensPlane reducedColour(const LensPlane& rgba, int q) {
  // Rounded up, so that leftover pixels get a cell of their own: 10 columns at q = 4 make 3 cells,
  // the last covering 2 columns.
  const int w = (rgba.width + q - 1) / q, h = (rgba.height + q - 1) / q;
  LensPlane out;
  withRenderErrors([&] { out = LensPlane(w, h, 3); });
  forEachRow(std::size_t(h), [&](std::size_t cy) {
    // The sums are added into this row, which relies on a new plane starting at 0.
    float* o = out.row(int(cy));
    for (int y = int(cy) * q; y < std::min(rgba.height, int(cy + 1) * q); ++y) {
      const float* in = rgba.row(y);
      for (int x = 0; x < rgba.width; ++x)
        for (int k = 0; k < 3; ++k)
          o[3 * (x / q) + k] += in[4 * x + k];
    }
    // Counts the rows really covered, as the columns are counted below, so that partial cells at
    // the right and bottom edges are not darkened.
    const int rows = std::min(rgba.height, int(cy + 1) * q) - int(cy) * q;
    for (int cx = 0; cx < w; ++cx) {
      const int columns = std::min(rgba.width, (cx + 1) * q) - cx * q;
      const float area = 1.0f / float(rows * columns);
      for (int k = 0; k < 3; ++k)
        o[3 * cx + k] *= area;
    }
  });
  return out;
}

/// Channel `k` of `small` (reduced `q` times) at full-size pixel (x, y),
/// bilinear, edges repeated.
float enlargedSample(const LensPlane& small, int q, int k, int x, int y) {
  // Maps pixel centres to cell centres. With q = 4, x = 5 gives 5.5 / 4 - 0.5 = 0.875, seven
  // eighths of the way from cell 0 to cell 1, while x = 0 gives -0.375 and is clamped to 0.
  const float sx = std::clamp((x + 0.5f) / q - 0.5f, 0.0f, float(small.width - 1));
  const float sy = std::clamp((y + 0.5f) / q - 0.5f, 0.0f, float(small.height - 1));
  const int x0 = int(sx), y0 = int(sy);
  const int x1 = std::min(x0 + 1, small.width - 1), y1 = std::min(y0 + 1, small.height - 1);
  const float fx = sx - x0, fy = sy - y0;
  const float* r0 = small.row(y0);
  const float* r1 = small.row(y1);
  const float top = r0[3 * x0 + k] + (r0[3 * x1 + k] - r0[3 * x0 + k]) * fx;
  const float bottom = r1[3 * x0 + k] + (r1[3 * x1 + k] - r1[3 * x0 + k]) * fx;
  return top + (bottom - top) * fy;
}

} // namespace

QImage RimLighting::render(const PixelImage& source, const RimLightSettings& settings) {
  const RimLightSettings s = settings.clamped();
  if (source.isNull())
    throw ExportError::render();
  // Comes before the inputs are fetched, so unlit settings start no subject search and cannot fail
  // for want of a subject.
  if (s.isUnlit())
    return source.image();
  const QImage& picture = source.image();
  const int w = picture.width(), h = picture.height();
  const double S = std::max(w, h);
  const std::shared_ptr<const RimInputs> inputs = inputsOf(source);
  if (!RimLightKernel::shared())
    throw ExportError::render();
  const ImageSource image(picture);

  LensPlane total;
  bool lit = false;
  for (const RimLight& light : s.lights) {
    // The negated test also skips a strength that is NaN.
    if (!(light.strength > 0))
      continue;
    // On a 2000-pixel side, width 50 gives 2000 * (0.002 + 0.015) = 34 pixels and a reach of about
    // 22.7.
    const double widthPx = S * (0.002 + 0.03 * light.width / 100);
    const double reach = std::max(widthPx / 1.5, 1.0);
    const std::shared_ptr<const LensPlane> outline = outlineOf(source, *inputs, reach);
    const double a = light.angle * M_PI / 180;
    // The fixed third component tilts each light by the same amount; the division below makes the
    // direction a unit vector.
    const double dx = std::cos(a), dy = std::sin(a), dz = -0.2;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    RimLightParameters record;
    record.direction[0] = float(dx / length);
    record.direction[1] = float(dy / length);
    record.direction[2] = float(dz / length);
    record.direction[3] = 0;
    // Strength 10 is a gain of 1 and strength 100 a gain of 10, so the summed light may go far
    // above 1 and has to stay in floats.
    const double gain = light.strength / 10;
    record.color[0] = float(linearLight(light.color.red) * gain);
    record.color[1] = float(linearLight(light.color.green) * gain);
    record.color[2] = float(linearLight(light.color.blue) * gain);
    record.color[3] = 0;
    record.width = float(widthPx);
    record.reach = float(reach);
    record.detailScale = float(S / 250);
    record.choke = float(light.choke / 100);
    if (!lit) {
      withRenderErrors([&] { total = LensPlane(w, h, 4); });
    }
    // The first light is written, the others added to it.
    const bool first = !lit;
    // The sink copies the rows of the first light, so the plane needs no clearing, and adds those
    // of later ones. This counts on each row arriving once per light.
    runRimKernel(record,
                 {image.source(), planeSource(inputs->coverage), planeSource(*outline),
                  planeSource(inputs->fine), planeSource(inputs->coarse),
                  planeSource(inputs->backdrop), planeSource(inputs->near),
                  planeSource(inputs->busy)},
                 w, h, [&total, first](int row, const float* rgba) {
                   float* out = total.row(row);
                   const std::size_t n = std::size_t(total.width) * 4;
                   if (first)
                     std::memcpy(out, rgba, n * sizeof(float));
                   else
                     for (std::size_t i = 0; i < n; ++i)
                       out[i] += rgba[i];
                 });
    lit = true;
  }
  if (!lit)
    return picture;

  if (s.glow > 0) {
    // The halo's wide blurs run on the light reduced q times.
    const float g = float(s.glow / 100 * 4);
    // The blur widths shrink with the plane: on a 2000-pixel side the tight blur is 24 / 4 = 6
    // cells and the wide one 70 / 4 = 17.5.
    const int q = S >= 512 ? 4 : 1;
    const LensPlane small = reducedColour(total, q);
    const LensPlane tight = softBlurred(small, S * 0.012 / q);
    LensPlane halo = softBlurred(small, S * 0.035 / q);
    for (std::size_t i = 0; i < halo.count(); ++i)
      halo.values[i] = 0.6f * g * tight.values[i] + g * halo.values[i];
    forEachRow(std::size_t(h), [&](std::size_t y) {
      float* row = total.row(int(y));
      const float* keep = inputs->away.row(int(y));
      for (int x = 0; x < w; ++x) {
        // Inside the subject the glow has no weight, so the costly bilinear sampling is skipped.
        if (!(keep[x] > 0))
          continue;
        // Only the colour channels take the glow; the fourth channel of the sum stays as the
        // kernel left it.
        for (int k = 0; k < 3; ++k)
          row[std::size_t(x) * 4 + k] += enlargedSample(halo, q, k, x, int(y)) * keep[x];
      }
    });
  }

  QImage result = outputImageFor(picture);
  // The same kernel does the final step, told apart by this record, and takes just the picture and
  // the summed light.
  const RimLightParameters combine = RimLightKernel::combineParameters();
  runRimKernel(combine, {image.source(), planeSource(total)}, w, h, imageSink(result));
  return result;
}

} // namespace velmora
