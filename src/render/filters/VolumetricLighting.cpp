/*
 * Lights a picture with beams and haze from one light point. A render gathers three intermediate
 * results, the scene planes, the composed depth and the beams, and then runs a kernel that
 * composes them with the picture. Each result is kept for one picture and size behind a mutex, so
 * a changed setting recomputes just the results whose key it touches. The scene comes first, since
 * the beams need its subject plane and its mask search tells the depth step whether an outline is
 * worth trying. Subject outlines and failed mask searches are remembered separately, by picture
 * serial.
 */
#include "render/filters/VolumetricLighting.h"

#include "kernels/library/KernelRegion.h"
#include "kernels/light/VolumetricLightKernel.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "render/RenderErrors.h"
#include "render/filters/RimLighting.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace velmora {

namespace {

// Above 4,194,304 pixels a render neither reads nor stores the prepared results.
constexpr std::int64_t cachedBeamPixels = 2048 * 2048;

// Counts how often each step really ran, not how often it was asked for; atomics let renders on
// several threads count without a lock.
struct Counters {
  std::atomic<std::uint64_t> scenes{0}, depths{0}, beams{0}, composites{0};
};
Counters& counters() {
  static Counters c;
  return c;
}

// Kept beams are reused only if all four values compare equal. The light is in working space, with
// y growing upwards.
struct BeamsKey {
  QPointF light;
  double size = 0, length = 0, shafts = 0;
  bool operator==(const BeamsKey&) const = default;
};

// A composed depth with the two settings it was made from. The farness holds 1 - depth of the
// model's own values, sorted ascending for quantile.
struct DepthEntry {
  double depthContrast = 0;
  bool keepsSubjectClear = true;
  HalfPlane depth;
  std::vector<float> farness;
};

/// The intermediate results for one picture at one size.
struct Prepared {
  std::mutex lock;
  std::uint64_t serial = 0;
  // No picture has a size of -1, so the first reset always takes effect.
  int width = -1, height = -1;
  std::shared_ptr<const VolumetricLighting::Scene> scene;
  std::shared_ptr<const DepthEntry> depth;
  std::optional<BeamsKey> beamsKey;
  std::shared_ptr<const HalfPlane> beams;

  /// Under the lock: a new picture or size clears every entry.
  void reset(std::uint64_t picture, int w, int h) {
    if (serial == picture && width == w && height == h)
      return;
    serial = picture;
    width = w;
    height = h;
    // Dropping the pointers frees nothing that a running render still uses, as it holds shared
    // copies of its own.
    scene.reset();
    depth.reset();
    beamsKey.reset();
    beams.reset();
  }
};
Prepared& prepared() {
  static Prepared p;
  return p;
}

struct Outlines {
  std::mutex lock;
  std::uint64_t serial = 0;
  // The outer optional says whether the outline was looked for, the inner one whether it was
  // found, so a missing outline is remembered too.
  std::optional<std::optional<QImage>> value;
};
Outlines& outlines() {
  static Outlines o;
  return o;
}

// The serial of the last picture whose mask search failed.
struct Remembered {
  std::mutex lock;
  std::uint64_t serial = 0;
};
Remembered& remembered() {
  static Remembered r;
  return r;
}

LensPlane plane(int w, int h, int c) {
  LensPlane p;
  withRenderErrors([&] { p = LensPlane(w, h, c); });
  return p;
}

/// The first `channels` channels of a plane.
LensPlane channelsOf(const LensPlane& from, int channels) {
  LensPlane out = plane(from.width, from.height, channels);
  forEachRow(std::size_t(from.height), [&](std::size_t y) {
    const float* in = from.row(int(y));
    float* o = out.row(int(y));
    for (int x = 0; x < from.width; ++x)
      for (int k = 0; k < channels; ++k)
        o[std::size_t(x) * channels + k] = in[std::size_t(x) * from.channels + k];
  });
  return out;
}

/// Bilinear sample of channel `k` at pixel coordinates (x, y) (centres at
/// half-integers), edges repeated.
float bilinear(const float* values, int w, int h, int channels, int k, double x, double y) {
  // Centres lie at half-integers, so x = 0.5 falls exactly on column 0. Clamping repeats the edge
  // pixels and keeps both columns and rows in range.
  const double sx = std::clamp(x - 0.5, 0.0, double(w - 1));
  const double sy = std::clamp(y - 0.5, 0.0, double(h - 1));
  const int x0 = int(sx), y0 = int(sy);
  const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const float fx = float(sx - x0), fy = float(sy - y0);
  auto v = [&](int xx, int yy) { return values[(std::size_t(yy) * w + xx) * channels + k]; };
  const float top = v(x0, y0) + (v(x1, y0) - v(x0, y0)) * fx;
  const float bottom = v(x0, y1) + (v(x1, y1) - v(x0, y1)) * fx;
  return top + (bottom - top) * fy;
}

/// `from` stretched over width × height, bilinear.
LensPlane stretched(const float* values, int sw, int sh, int channels, int w, int h) {
  LensPlane out = plane(w, h, channels);
  const double ax = double(sw) / w, ay = double(sh) / h;
  forEachRow(std::size_t(h), [&](std::size_t y) {
    float* row = out.row(int(y));
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < channels; ++k)
        row[std::size_t(x) * channels + k] =
            bilinear(values, sw, sh, channels, k, (x + 0.5) * ax, (double(y) + 0.5) * ay);
  });
  return out;
}

/// Blurs `p` by sigma and returns it (a soft blur: edges repeated).
LensPlane blurred(LensPlane p, double sigma) {
  // The plane arrives by value, so a caller's named plane stays as it was and a temporary needs no
  // copy.
  softBlur(p, sigma);
  return p;
}

template <typename F> void eachValue(LensPlane& p, const F& f) {
  // The function gets each value with its flat index, which fits the values of any other plane
  // with the same size and channel count.
  const std::size_t perRow = std::size_t(p.width) * p.channels;
  forEachRow(std::size_t(p.height), [&](std::size_t y) {
    float* row = p.row(int(y));
    for (std::size_t i = 0; i < perRow; ++i)
      row[i] = f(row[i], y * perRow + i);
  });
}

/// One channel of (a, b) combined value by value: both planes one channel
/// of the same size.
template <typename F> LensPlane combined(const LensPlane& a, const LensPlane& b, const F& f) {
  LensPlane out = plane(a.width, a.height, 1);
  eachValue(out, [&](float, std::size_t i) { return f(a.values[i], b.values[i]); });
  return out;
}

} // namespace

VolumetricLighting::Counts VolumetricLighting::counts() {
  Counters& c = counters();
  return {c.scenes.load(), c.depths.load(), c.beams.load(), c.composites.load()};
}

// Looks for the light on a reduction of at most 64 pixels a side, 64 x 36 for 1920 x 1080. It
// smooths the brightness, joins pixels near the peak into regions, takes the region with the
// largest sum and returns the centre of its brightest pixel, in picture coordinates with y growing
// downwards.
QPointF VolumetricLighting::lightCenter(const QImage& image) {
  const int W = image.width(), H = image.height();
  const QPointF middle(W * 0.5, H * 0.5);
  if (image.isNull())
    return middle;
  const int aw = std::max(1, W < H ? int(std::floor(W * 64.0 / std::max(H, 1))) : 64);
  const int ah = std::max(1, H < W ? int(std::floor(H * 64.0 / std::max(W, 1))) : 64);
  const QImage small = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                           .scaled(aw, ah, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (small.isNull())
    return middle;
  std::vector<double> luma(std::size_t(aw) * ah), smooth(luma.size());
  for (int y = 0; y < ah; ++y) {
    const uchar* row = small.constScanLine(y);
    for (int x = 0; x < aw; ++x)
      luma[std::size_t(y) * aw + x] =
          0.2126 * row[4 * x] + 0.7152 * row[4 * x + 1] + 0.0722 * row[4 * x + 2];
  }
  double largest = 0;
  for (int y = 0; y < ah; ++y)
    for (int x = 0; x < aw; ++x) {
      double sum = 0;
      int n = 0;
      // A 3 x 3 average over the neighbours that exist; dividing by their count keeps borders and
      // corners from looking darker.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= aw || yy >= ah)
            continue;
          sum += luma[std::size_t(yy) * aw + xx];
          ++n;
        }
      smooth[std::size_t(y) * aw + x] = sum / n;
      largest = std::max(largest, sum / n);
    }
  // A wholly black picture has no brightest region, so the middle stands in.
  if (!(largest > 0))
    return middle;
  // A pixel joins a region from three quarters of the peak on: with a peak of 200, from 150.
  const double threshold = 0.75 * largest;
  std::vector<bool> visited(luma.size(), false);
  double bestScore = -1;
  std::size_t bestPixel = 0;
  std::vector<std::size_t> stack;
  // Flood fill from each bright pixel not yet visited, over the four direct neighbours. An
  // explicit stack avoids deep recursion.
  for (std::size_t start = 0; start < smooth.size(); ++start) {
    if (visited[start] || smooth[start] < threshold)
      continue;
    double score = 0;
    std::size_t brightest = start;
    stack.assign(1, start);
    visited[start] = true;
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      score += smooth[i];
      if (smooth[i] > smooth[brightest])
        brightest = i;
      const int x = int(i % aw), y = int(i / aw);
      const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : neighbours) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= aw || n[1] >= ah)
          continue;
        const std::size_t j = std::size_t(n[1]) * aw + n[0];
        if (!visited[j] && smooth[j] >= threshold) {
          // Marked when pushed, not when popped, so that no pixel enters the stack or the score
          // twice.
          visited[j] = true;
          stack.push_back(j);
        }
      }
    }
    // The score is a sum, so area counts: ten pixels of 200 beat five of 250. On a tie the region
    // found first stays.
    if (score > bestScore) {
      bestScore = score;
      bestPixel = brightest;
    }
  }
  const int column = int(bestPixel % aw), row = int(bestPixel / aw);
  // Scales the pixel's centre back up: column 10 of 64 in a 1920-pixel width gives 10.5 * 30 =
  // 315.
  return {(column + 0.5) * W / aw, (row + 0.5) * H / ah};
}

// Turns a failed search into no mask and notes the serial, so the next call for this picture
// returns at once. A mask that was found is kept by RimLighting instead.
std::optional<QImage> VolumetricLighting::rememberedSubjectMask(const PixelImage& picture) {
  Remembered& memo = remembered();
  {
    const std::lock_guard guard(memo.lock);
    if (memo.serial == picture.serial())
      return std::nullopt;
  }
  try {
    return RimLighting::subjectMask(picture);
  } catch (const std::exception&) {
    const std::lock_guard guard(memo.lock);
    memo.serial = picture.serial();
    return std::nullopt;
  }
}

// A picture already known to have no usable mask gets no outline search. Otherwise the answer for
// the last picture is kept, including none.
std::optional<QImage> VolumetricLighting::cachedOutline(const PixelImage& picture) {
  {
    Remembered& memo = remembered();
    const std::lock_guard guard(memo.lock);
    if (memo.serial == picture.serial())
      return std::nullopt;
  }
  Outlines& cache = outlines();
  {
    const std::lock_guard guard(cache.lock);
    if (cache.serial == picture.serial() && cache.value)
      return *cache.value;
  }
  std::optional<QImage> outline;
  try {
    // Copied out of the shared set, so the outline is computed with no lock held.
    const auto outlineOf = sceneAnalysis().subjectOutline;
    if (outlineOf)
      outline = outlineOf(picture);
  } catch (const std::exception&) {
    // A failure is stored below like a missing outline and is not tried again while this entry
    // lasts.
    outline.reset();
  }
  const std::lock_guard guard(cache.lock);
  cache.serial = picture.serial();
  cache.value = outline;
  return outline;
}

// Tells whether the subject search for this picture is settled, so it is also true when the search
// is known to have failed.
bool VolumetricLighting::knowsSubject(const PixelImage& picture) {
  {
    Remembered& memo = remembered();
    const std::lock_guard guard(memo.lock);
    if (memo.serial == picture.serial() && picture.serial() != 0)
      return true;
  }
  return RimLighting::holdsMask(picture.serial());
}

VolumetricLighting::Scene VolumetricLighting::makeScene(const PixelImage& picture,
                                                        const LensPlane& rgba) {
  ++counters().scenes;
  const int w = rgba.width, h = rgba.height;
  const double L = std::max(w, h);
  Scene scene;
  // Without a mask this plane is used as created, which stands for no subject anywhere.
  LensPlane subject = plane(w, h, 1);
  if (const std::optional<QImage> mask = rememberedSubjectMask(picture)) {
    subject = greyPlane(*mask, w, h);
    scene.mask = storedAsHalf(subject);
  }
  // Bright sources: by how much the picture is brighter than both 1.5 ×
  // its blurred surroundings and half of white.
  const LensPlane colour = channelsOf(rgba, 3);
  // Starts as the blurred surroundings and is overwritten in place with the excess over them.
  LensPlane bright = blurred(colour, 0.04 * L);
  // Surroundings of 0.6 set the bar at 0.9, so a pixel of 1.0 keeps 0.1. Surroundings of 0.2 meet
  // the floor of 0.5, and a pixel of 0.9 keeps 0.4.
  eachValue(bright, [&](float b, std::size_t i) {
    const float k = std::clamp(b * 1.5f, 0.5f, 100.0f);
    return std::clamp(colour.values[i] - k, 0.0f, 100.0f);
  });
  // The narrow blur must be taken before the next line blurs the same plane widely in place. The
  // glow is the narrow blur plus twice the wide one.
  LensPlane glows = blurred(bright, 0.012 * L);
  softBlur(bright, 0.05 * L);
  eachValue(glows, [&](float v, std::size_t i) { return v + 2 * bright.values[i]; });
  scene.glows = storedAsHalf(glows);
  scene.ambient = storedAsHalf(blurred(colour, 0.12 * L));
  scene.near = storedAsHalf(blurred(subject, std::max(0.003 * L, 1.0)));
  scene.subject = storedAsHalf(subject);
  return scene;
}

// Builds a depth plane in which the backdrop is filled in behind the subject's edge and the
// subject is laid over it with a depth of its own. This keeps the model's soft depth edge from
// showing as a fringe around the outline.
LensPlane VolumetricLighting::composedDepth(const DepthMap& estimate, const LensPlane* outline,
                                            bool keepsSubjectClear, int w, int h) {
  const double L = std::max(w, h);
  const double hd = 0.02 * L;
  // An estimate with no size or too few values is replaced by a new plane, so the stretch never
  // reads past its end.
  LensPlane D = estimate.values.empty() || estimate.width <= 0 || estimate.height <= 0 ||
                        estimate.values.size() < std::size_t(estimate.width) * estimate.height
                    ? plane(w, h, 1)
                    : stretched(estimate.values.data(), estimate.width, estimate.height, 1, w, h);
  softBlur(D, 0.0015 * L);
  if (!outline)
    return D;
  const LensPlane& O = *outline;
  LensPlane o = blurred(O, hd);
  // Computes 1 - 6v, clamped: the weight is 1 well away from the subject and 0 once the blurred
  // outline reaches one sixth. Depth next to the edge thus stays out of the fill.
  scaleValues(o, -6, 1, 0, 1);
  // With N below this is a weighted average: blurred depth times weight, divided by the blurred
  // weight, carries the backdrop's depth in under the subject.
  const LensPlane J = blurred(combined(D, o, [](float d, float w) { return d * w; }), 2.5 * hd);
  LensPlane N = blurred(o, 2.5 * hd);
  // Keeps the division defined in the middle of a large subject, where no backdrop weight reaches.
  scaleValues(N, 1, 0.001f);
  LensPlane Y = blurred(O, 1.5 * hd);
  // Computes 4v, clamped, so the fill replaces the depth fully where the blurred outline is 0.25
  // or more and fades out beyond it.
  scaleValues(Y, 4, 0, 0, 1);
  LensPlane B = plane(w, h, 1);
  eachValue(B, [&](float, std::size_t i) {
    const float u = J.values[i] / N.values[i];
    // With Y = 0.5, a fill of 0.2 and a depth of 0.6 mix to 0.4.
    return u * Y.values[i] + D.values[i] * (1 - Y.values[i]);
  });
  LensPlane q;
  if (keepsSubjectClear) {
    q = D;
    // Lifts the subject to at least 0.9. As farness is 1 - depth, that puts it at the near end,
    // whatever the model said.
    eachValue(q, [](float v, std::size_t) { return std::max(v, 0.9f); });
  } else {
    // Otherwise the subject takes its own depth, averaged widely over the outline alone, so detail
    // within it is levelled without the backdrop mixing in.
    const double g = 0.08 * L;
    const LensPlane top = blurred(combined(D, O, [](float d, float m) { return d * m; }), g);
    LensPlane bottom = blurred(O, g);
    scaleValues(bottom, 1, 0.001f);
    q = combined(top, bottom, [](float t, float b) { return t / b; });
  }
  // Lays the subject's depth over the filled backdrop, with the outline as opacity.
  eachValue(B, [&](float b, std::size_t i) {
    const float m = O.values[i];
    return q.values[i] * m + b * (1 - m);
  });
  return B;
}

// Expects ascending values and takes the entry at or below the position, without interpolating: q
// = 0.45 of 11 values is index 4. A q outside 0 to 1 gives the first or last value.
float VolumetricLighting::quantile(const std::vector<float>& sorted, double q) {
  if (sorted.empty())
    return 0;
  const std::size_t n = sorted.size();
  const auto index = std::min(std::size_t(std::max(q, 0.0) * double(n - 1)), n - 1);
  return sorted[index];
}

namespace {

struct DepthResult {
  std::optional<HalfPlane> depth;
  std::vector<float> farness;
};

DepthResult depthOf(const PixelImage& picture, const VolumetricLightSettings& s, int w, int h) {
  ++counters().depths;
  std::optional<DepthMap> estimate = sceneAnalysis().depthMap(picture);
  // Without an estimate nothing is returned for the caller to store, so the next render asks again
  // and can pick up a model that has become ready since.
  if (!estimate || estimate->values.empty())
    return {};
  const DepthMap map = estimate->withContrast(float(s.depthContrast / 100));
  std::optional<LensPlane> outline;
  if (const std::optional<QImage> picture8 = VolumetricLighting::cachedOutline(picture))
    outline = greyPlane(*picture8, w, h);
  const LensPlane depth = VolumetricLighting::composedDepth(map, outline ? &*outline : nullptr,
                                                            s.keepsSubjectClear, w, h);
  DepthResult result;
  result.depth = storedAsHalf(depth);
  result.farness.reserve(map.values.size());
  // Taken from the contrast-adjusted model values before the subject is composed in, so the lifted
  // subject does not shift the quantiles.
  for (float v : map.values)
    result.farness.push_back(1 - v);
  std::sort(result.farness.begin(), result.farness.end());
  return result;
}

/// `rgba` (4 channels) reduced to ⌈w / 2⌉ × ⌈h / 2⌉ by 2 × 2 averages.
LensPlane halved(const LensPlane& p) {
  // An odd side rounds up: 5 columns make 3, and the last averages column 4 with itself.
  const int hw = (p.width + 1) / 2, hh = (p.height + 1) / 2, c = p.channels;
  LensPlane out = plane(hw, hh, c);
  forEachRow(std::size_t(hh), [&](std::size_t y) {
    float* row = out.row(int(y));
    const int y0 = std::min(int(2 * y), p.height - 1), y1 = std::min(int(2 * y) + 1, p.height - 1);
    for (int x = 0; x < hw; ++x) {
      const int x0 = std::min(2 * x, p.width - 1), x1 = std::min(2 * x + 1, p.width - 1);
      for (int k = 0; k < c; ++k)
        row[std::size_t(x) * c + k] =
            0.25f * (p.row(y0)[std::size_t(x0) * c + k] + p.row(y0)[std::size_t(x1) * c + k] +
                     p.row(y1)[std::size_t(x0) * c + k] + p.row(y1)[std::size_t(x1) * c + k]);
    }
  });
  return out;
}

/// The beams (1 channel, the picture's size) of a light at `light`
/// (working space, y up).
HalfPlane beamsOf(const LensPlane& rgba, const HalfPlane& subject, const VolumetricLightSettings& s,
                  QPointF light) {
  ++counters().beams;
  const int w = rgba.width, h = rgba.height;
  const double L = std::max(w, h);
  const LensPlane half = halved(rgba);
  const LensPlane halfSubject = halved(fromHalf(subject));
  LensPlane peak = plane(1, 1, 4);
  {
    // The largest value of each channel, taken after a slight blur so that a single hot pixel does
    // not set the peak.
    const LensPlane soft = softBlurred(rgba, 2);
    for (int k = 0; k < 4; ++k) {
      float m = 0;
      for (std::size_t i = k; i < soft.count(); i += 4)
        m = std::max(m, soft.values[i]);
      peak.values[k] = m;
    }
  }
  if (!VolumetricLightKernel::shared())
    throw ExportError::render();
  const float rgb[3] = {float(s.color.red), float(s.color.green), float(s.color.blue)};
  // The light position and the longer side are halved to match the half-size planes.
  const VolumetricLightParameters record = VolumetricLightKernel::parameters(
      rgb, float(s.intensity), float(s.size), float(s.length), float(s.shafts), float(s.haze),
      float(light.x() * 0.5), float(light.y() * 0.5), float(L * 0.5));
  const int hw = half.width, hh = half.height;
  const KernelRegion extent{0, 0, hw, hh};
  LensPlane subject4 = plane(hw, hh, 4);
  // Spreads the one-channel subject over four channels: the first three repeat it and the fourth
  // is 1.
  eachValue(subject4,
            [&](float, std::size_t i) { return i % 4 == 3 ? 1.0f : halfSubject.values[i / 4]; });
  const RegionPlane<const float> inputs[3] = {
      wholeRegion(half), wholeRegion(subject4), {peak.values.data(), 16, KernelRegion{0, 0, 1, 1}}};
  LensPlane gathered = plane(hw, hh, 4);
  const auto* bytes = reinterpret_cast<const std::byte*>(&record);
  constexpr int band = 64;
  for (int first = 0; first < hh; first += band) {
    const int end = std::min(hh, first + band);
    // Memory runs from the top row down while regions count from the bottom up. With 100 rows, the
    // first band holds memory rows 0 to 63 and is region y = 36, height 64; the second is y = 0,
    // height 36.
    const RegionPlane<float> out{gathered.row(first), std::size_t(hw) * 16,
                                 KernelRegion{0, hh - end, hw, end - first}};
    withRenderErrors([&] {
      VolumetricLightKernel::processRegion({bytes, sizeof record}, inputs, out, extent, false);
    });
  }
  // The beams are read from the first of the four gathered channels.
  LensPlane grey = channelsOf(gathered, 1);
  softBlur(grey, 1);
  return storedAsHalf(stretched(grey.values.data(), hw, hh, 1, w, h));
}

} // namespace

// Picks the farness at which the haze starts and the one at which it is full. With depth, distance
// 50 starts at the median, capped at 0.9, and ends at the 0.95 quantile or 0.45 past the start,
// whichever is larger. Without depth it gives 0.3 and 0.8.
std::pair<float, float> VolumetricLighting::hazeRange(const std::vector<float>* farness,
                                                      double distance) {
  const float d = float(distance / 100);
  float start, end;
  if (farness && !farness->empty()) {
    start = std::min(VolumetricLighting::quantile(*farness, d), 0.9f);
    end =
        std::max(start + 0.45f, VolumetricLighting::quantile(*farness, std::min(d + 0.45f, 1.0f)));
  } else {
    start = 0.6f * d;
    end = start + 0.5f;
  }
  end = std::max(end, start + 0.01f);
  return {start, end};
}

QImage VolumetricLighting::render(const PixelImage& picture,
                                  const VolumetricLightSettings& settings, QPointF lightInPicture) {
  const VolumetricLightSettings s = settings.sanitized();
  if (picture.isNull())
    throw ExportError::render();
  // Returns before any analysis, so neutral settings cost nothing and cannot fail for a missing
  // kernel.
  if (s.isNeutral())
    return picture.image();
  const QImage& image = picture.image();
  const int w = image.width(), h = image.height();
  const double L = std::max(w, h);
  // Working space: y grows upwards from the bottom edge.
  QPointF light(lightInPicture.x(), h - lightInPicture.y());
  // A NaN position would also never equal its own cache key, so the middle is put in before the
  // key is made.
  if (!std::isfinite(light.x()) || !std::isfinite(light.y()))
    light = QPointF(w * 0.5, h * 0.5);
  // The picture as floats only for the steps that are not cached.
  std::optional<LensPlane> floats;
  // Converts at most once per render, and not at all when scene and beams both come from the
  // cache.
  const auto rgba = [&]() -> const LensPlane& {
    if (!floats)
      floats = rgbaPlane(image);
    return *floats;
  };
  const bool caching = std::int64_t(w) * h <= cachedBeamPixels;
  Prepared& cache = prepared();
  const std::uint64_t serial = picture.serial();

  std::shared_ptr<const Scene> scene;
  std::shared_ptr<const DepthEntry> depth;
  std::shared_ptr<const HalfPlane> beams;
  const BeamsKey key{light, s.size, s.length, s.shafts};
  // Copies the shared pointers under one lock, so the planes stay alive for this render even if
  // another picture clears the cache meanwhile.
  if (caching) {
    const std::lock_guard guard(cache.lock);
    cache.reset(serial, w, h);
    scene = cache.scene;
    // Depth made with other settings is ignored here and replaced later.
    if (cache.depth && cache.depth->depthContrast == s.depthContrast &&
        cache.depth->keepsSubjectClear == s.keepsSubjectClear)
      depth = cache.depth;
    if (cache.beamsKey == key)
      beams = cache.beams;
  }
  // Another render may have claimed the cache for a different picture or size during the
  // computation; its entry must not receive this picture's planes.
  const auto store = [&](auto assign) {
    if (!caching)
      return;
    const std::lock_guard guard(cache.lock);
    if (cache.serial == serial && cache.width == w && cache.height == h)
      assign();
  };
  // Must run before the depth and beams steps: the beams read its subject plane, and a failed mask
  // search here spares the outline search.
  if (!scene) {
    scene = std::make_shared<const Scene>(makeScene(picture, rgba()));
    store([&] { cache.scene = scene; });
  }
  std::vector<float> noFarness;
  const std::vector<float>* farness = nullptr;
  std::optional<HalfPlane> uncachedDepth;
  if (depth) {
    farness = &depth->farness;
  } else {
    DepthResult result = depthOf(picture, s, w, h);
    // Without a depth the farness pointer stays null, and hazeRange falls back to its fixed range.
    if (result.depth) {
      auto entry = std::make_shared<DepthEntry>();
      entry->depthContrast = s.depthContrast;
      entry->keepsSubjectClear = s.keepsSubjectClear;
      entry->depth = std::move(*result.depth);
      entry->farness = std::move(result.farness);
      depth = entry;
      farness = &depth->farness;
      store([&] { cache.depth = depth; });
    }
  }
  if (!beams) {
    beams = std::make_shared<const HalfPlane>(beamsOf(rgba(), scene->subject, s, light));
    // Key and beams change under the same lock, so no reader can pair a new key with old beams.
    store([&] {
      cache.beamsKey = key;
      cache.beams = beams;
    });
  }

  ++counters().composites;
  if (!VolumetricLightKernel::shared())
    throw ExportError::render();
  const auto [start, end] = hazeRange(farness, s.distance);
  const float rgb[3] = {float(s.color.red), float(s.color.green), float(s.color.blue)};
  // The same parameters as for the beams, but at full size: neither light position nor side is
  // halved here.
  VolumetricLightParameters record = VolumetricLightKernel::parameters(
      rgb, float(s.intensity), float(s.size), float(s.length), float(s.shafts), float(s.haze),
      float(light.x()), float(light.y()), float(L));
  record.height = float(h);
  record.hasDepth = depth ? 1 : 0;
  record.start = start;
  record.end = end;
  HalfPlane black;
  // The kernel is handed six inputs either way, so a plane of zeros fills the depth slot while
  // hasDepth is 0.
  if (!depth) {
    black.width = w;
    black.height = h;
    black.channels = 1;
    withRenderErrors([&] { black.values.assign(std::size_t(w) * h, 0); });
  }
  // Frees the float copy before the output is allocated; at four floats a pixel that is 64 MiB for
  // 2048 x 2048 pixels.
  floats.reset();
  const ImageSource source(image);
  QImage result = outputImageFor(image);
  const auto* bytes = reinterpret_cast<const std::byte*>(&record);
  const KernelRegion extent{0, 0, w, h};
  runKernelInBands(
      w, h,
      {source.source(), planeSource(*beams), planeSource(scene->near), planeSource(scene->glows),
       planeSource(scene->ambient), planeSource(depth ? depth->depth : black)},
      0,
      [&](std::span<const RegionPlane<const float>> planes, const RegionPlane<float>& out) {
        VolumetricLightKernel::processRegion({bytes, sizeof record}, planes, out, extent, true);
      },
      imageSink(result));
  return result;
}

// Shows the depth that render would compose for these settings as opaque grey. It is computed anew
// on each call, without reading or filling the prepared results, though the outline may come from
// its cache.
std::optional<QImage> VolumetricLighting::depthLayerImage(const PixelImage& picture,
                                                          const VolumetricLightSettings& settings) {
  if (picture.isNull())
    return std::nullopt;
  const VolumetricLightSettings s = settings.sanitized();
  std::optional<DepthMap> estimate = sceneAnalysis().depthMap(picture);
  if (!estimate || estimate->values.empty())
    return std::nullopt;
  const DepthMap map = estimate->withContrast(float(s.depthContrast / 100));
  const int w = picture.width(), h = picture.height();
  std::optional<LensPlane> outline;
  if (const std::optional<QImage> mask = cachedOutline(picture))
    outline = greyPlane(*mask, w, h);
  const LensPlane depth =
      composedDepth(map, outline ? &*outline : nullptr, s.keepsSubjectClear, w, h);
  QImage out(w, h, QImage::Format_RGBA8888);
  if (out.isNull())
    throw ExportError::render();
  for (int y = 0; y < h; ++y) {
    const float* row = depth.row(y);
    uchar* o = out.scanLine(y);
    for (int x = 0; x < w; ++x) {
      // Clamped first, so that a value outside 0 to 1 cannot wrap around in the byte.
      const auto v = uchar(std::lround(std::clamp(row[x], 0.0f, 1.0f) * 255));
      o[4 * x] = o[4 * x + 1] = o[4 * x + 2] = v;
      o[4 * x + 3] = 255;
    }
  }
  return out;
}

} // namespace velmora
