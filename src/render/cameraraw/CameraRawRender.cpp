/*
 * Runs the develop passes in a fixed order over one working bitmap and skips those whose settings
 * are neutral or which a diagnostic view rules out. Working owns that bitmap and puts off copying
 * the picture, so that the first grid or shadow tint pass can read the picture and write the
 * bitmap in one go. Passes that work in place need the copy finished first. Tone stages are baked
 * into colour grids, colour adjustments join them where they can, and effects, optics and detail
 * follow on the resulting pixels.
 */
#include "render/cameraraw/CameraRawRender.h"

#include "kernels/KernelError.h"
#include "kernels/develop/CameraRawCalibration.h"
#include "kernels/develop/CameraRawColor.h"
#include "kernels/develop/CameraRawEffects.h"
#include "kernels/develop/CameraRawOptics.h"
#include "kernels/develop/ColorCubeKernels.h"
#include "kernels/develop/DevelopDetail.h"
#include "kernels/develop/LocalToneMapping.h"
#include "kernels/rows/RowBands.h"
#include "model/adjustments/FilterAdjustment.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/SRGBBitmapContext.h"
#include "render/cameraraw/CameraRawGeometry.h"
#include "render/cameraraw/CameraRawStages.h"
#include "render/cameraraw/CameraRawToneCurve.h"
#include "render/filters/FilterJob.h"
#include "render/filters/NoiseAndBlurStages.h"
#include "render/filters/PlaneBitmap.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace velmora {

namespace {

using namespace CameraRawTables;

// A view that owns nothing: the pixels stay valid only as long as the QImage they were taken from.
struct Bitmap {
  std::uint8_t* pixels;
  int width;
  int height;
  std::size_t rowBytes;
};

bool anyNonZero(std::initializer_list<double> values) {
  for (double v : values)
    if (v != 0)
      return true;
  return false;
}

void runGrain(const Bitmap& b, const CameraRawSettings& s, std::uint32_t seed, double scale) {
  FilterSettings grain;
  grain.grain.amount = s.grainAmount;
  // Maps the 0 to 100 slider onto 0.5 to 20: a size of 50 gives 0.5 × 19.5 + 0.5 = 10.25.
  grain.grain.size = s.grainSize / 100 * 19.5 + 0.5;
  grain.grain.roughness = s.grainRoughness;
  const std::optional<LayerAdjustment> adjustment =
      filterLayerAdjustment(FilterKind::grain, grain, seed);
  if (!adjustment)
    return;
  AdjustmentFrame frame;
  frame.scale = scale;
  applyGrainStage(*adjustment, frame, ResampleLayout::rgba8, b.pixels, b.rowBytes, b.width,
                  b.height);
}

/// An 8-bit premultiplied bitmap of `size`, its pixels not yet written, on
/// plane memory: a large one on huge pages whose mapping the next develop of
/// the same size finds again.
QImage workingPlane(QSize size) {
  return makePlaneBitmap(size, QImage::Format_RGBA8888_Premultiplied);
}

/// The develop's working bitmap. An 8-bit picture is copied by the first
/// pass that can read it from the picture (the grid, the shadow tint), or in
/// row bands when a pass that works in place comes first; any other picture
/// is drawn into 8-bit sRGB at once.
class Working {
public:
  explicit Working(QImage image) {
    if (image.format() != QImage::Format_RGBA8888_Premultiplied) {
      bitmap_ = makeSRGBBitmapContext(image);
    } else if (image.isDetached()) {
      // A picture only the develop holds (the geometry's output) is worked on
      // in place.
      bitmap_ = std::move(image);
    } else {
      // The new bitmap holds unwritten memory until a pass or finishCopy fills it. picture_ keeps
      // the source alive for that long, and source_ being set is what marks the copy as pending.
      bitmap_ = workingPlane(image.size());
      picture_ = std::move(image);
      source_ = picture_.constBits();
      sourceRowBytes_ = std::size_t(picture_.bytesPerLine());
    }
    // Taken last, once bitmap_ has its final pixels, because the passes write through this raw
    // pointer for the rest of the develop.
    b = {writablePixels(bitmap_), bitmap_.width(), bitmap_.height(),
         std::size_t(bitmap_.bytesPerLine())};
  }

  /// The pixels as they are before any pass: the picture's while the copy
  /// is pending.
  const std::uint8_t* original() const { return source_ ? source_ : b.pixels; }
  // Has to be asked before takeSource: once the source is taken, this answers with the working
  // bitmap's stride, which may differ from the picture's.
  std::size_t originalRowBytes() const { return source_ ? sourceRowBytes_ : b.rowBytes; }

  /// Takes the pending copy for a pass that reads the picture: the source
  /// to read (null when the pass works in place).
  const std::uint8_t* takeSource() { return std::exchange(source_, nullptr); }

  /// Makes the copy now when no pass has made it.
  void finishCopy() {
    const std::uint8_t* from = takeSource();
    if (!from)
      return;
    // Only the four bytes of each pixel are copied, row by row, since the two bitmaps may pad
    // their rows differently.
    const std::size_t rowBytes = std::size_t(b.width) * 4;
    forEachRowBand(std::size_t(b.height), [&](std::size_t first, std::size_t end) {
      for (std::size_t y = first; y < end; ++y)
        std::memcpy(b.pixels + y * b.rowBytes, from + y * sourceRowBytes_, rowBytes);
    });
  }

  // Finishes the copy first, so that a develop in which no pass took the source returns the
  // picture and not unwritten memory. The returned image shares its pixels with bitmap_, so
  // nothing may be written through b afterwards.
  QImage result() {
    finishCopy();
    return bitmap_;
  }

  Bitmap b{};

private:
  QImage bitmap_;
  QImage picture_; // held while its pixels are to be copied
  const std::uint8_t* source_ = nullptr;
  std::size_t sourceRowBytes_ = 0;
};

/// Applies a grid in one pass of the colour-cube kernel, reading the
/// picture when the copy is pending.
void applyGrid(Working& w, const float* grid, int clipMode) {
  const Bitmap& b = w.b;
  // Read before takeSource, which switches originalRowBytes over to the working bitmap.
  const std::size_t sourceRowBytes = w.originalRowBytes();
  if (const std::uint8_t* source = w.takeSource()) {
    applyColorCubeFrom(source, sourceRowBytes, b.pixels, b.width, b.height, b.rowBytes, grid,
                       gridSize, clipMode);
    return;
  }
  applyColorCube(b.pixels, b.width, b.height, b.rowBytes, grid, gridSize, clipMode);
}

} // namespace

QImage renderCameraRaw(const FilterJob& job) {
  const CameraRawSettings s = job.settings.cameraRaw.sanitized();
  const bool clippingView = job.cameraRawClipping.has_value();
  const bool pointView = job.visualizesPointColor >= 0;
  const bool maskView = job.showsSharpenMask;
  // A diagnostic view needs the passes even when the settings are neutral, so only a plain neutral
  // job returns early.
  if (s.isIdentity() && !clippingView && !pointView && !maskView)
    return job.image;

  const bool colourAdjusted =
      s.curve.isAdjusted() || s.mixer.isAdjusted() || s.grading.isAdjusted();
  // Decides where curves, mixer and grading run. When bakeable they are folded into the tone grid;
  // point colours, a refined saturation or a point view send them to the per-pixel colour stage
  // instead. The two conditions exclude each other, so the adjustments are not applied twice.
  const bool bakeable = !clippingView && !maskView && !pointView && s.mixer.points.empty() &&
                        s.curve.refineSaturation == 0;
  const bool plainView = !clippingView && !maskView;
  const bool colourStage = plainView && ((colourAdjusted && !bakeable) || pointView);
  const bool effectsStage = plainView && anyNonZero({s.texture, s.clarity, s.dehaze, s.glow,
                                                     s.vignetteAmount, s.grainAmount});
  const CameraRawDetailSettings& detail = s.detail;
  const CameraRawOpticsSettings& optics = s.optics;
  const bool opticsAdjusted = optics.removeChromaticAberration || optics.enableLensProfile ||
                              anyNonZero({optics.distortion, optics.purpleAmount,
                                          optics.greenAmount, optics.vignetteAmount});
  const bool detailAdjusted =
      anyNonZero({detail.sharpenAmount, detail.noiseLuminance, detail.noiseColor});
  const bool detailStage = maskView || (!clippingView && (detailAdjusted || opticsAdjusted));
  const bool geometryStage = plainView && !pointView && s.geometry.isAdjusted();
  const int clipMode = clippingView ? int(*job.cameraRawClipping) : 0;
  // Zero, negative and non-finite scales become 1, which keeps the division in the shadows size
  // test meaningful.
  const double scale = job.scale > 0 && std::isfinite(job.scale) ? job.scale : 1;

  // This copy shares its pixels with the job, so without geometry Working sees a shared image and
  // defers its copy. A freshly warped image has no other holder and is developed in place.
  QImage image = job.image;
  if (geometryStage)
    image = applyCameraRawGeometry(image.format() == QImage::Format_RGBA8888_Premultiplied
                                       ? image
                                       : makeSRGBBitmapContext(image),
                                   s.geometry);
  Working working(std::move(image));
  const Bitmap& b = working.b;

  // Measured before any pass writes, on the picture as it stands after geometry, and only when
  // contrast or highlights need it. A brightness supplied with the job takes precedence over
  // measuring.
  Brightness brightness;
  if (s.contrast != 0 || s.highlights != 0)
    brightness = job.cameraRawBrightness
                     ? *job.cameraRawBrightness
                     : CameraRawTables::brightness(working.original(), b.width, b.height,
                                                   working.originalRowBytes());

  try {
    if (plainView && s.calibration.isAdjusted() && s.calibration.shadowTint != 0) {
      // The stride is fetched in its own statement because takeSource, called among the arguments
      // below, would change the answer.
      const std::size_t sourceRowBytes = working.originalRowBytes();
      applyShadowTintFrom(working.takeSource(), sourceRowBytes, b.pixels, b.width, b.height,
                          b.rowBytes, processNumber(s.calibration.process),
                          s.calibration.shadowTint);
    }

    // Selects the tone stages to bake: false for those before the shadows model, true for those
    // after it, empty when the model does not run and one grid can take them together.
    std::optional<bool> part;
    const ShadowTables* model = s.shadows != 0 ? shadows() : nullptr;
    if (model) {
      if (const std::optional<ColorGrid> before =
              bakeGrid(stages(developStagePairs(s, false, brightness))))
        applyGrid(working, before->data(), 0);
      // The local tone pass works in place, so the picture must be in the bitmap even when no grid
      // was baked before it.
      working.finishCopy();
      // Compares the longer side at full size: a 1000 pixel preview at scale 0.25 counts as 4000,
      // so preview and full render choose the same table.
      const bool large = model->sizeThreshold <= std::max(b.width, b.height) / scale;
      const std::vector<float> table = model->shadowsTable(large, s.shadows);
      if (model->columns > 1 && model->rows > 0 && !table.empty())
        applyLocalToneTable(b.pixels, b.width, b.height, b.rowBytes, table.data(), table.size(),
                            model->columns, model->rows, model->localOffset, model->localScale,
                            model->sceneOffset, model->sceneScale);
      // Set even when the table was empty, because the earlier stages are already in the pixels
      // and must not be baked in again.
      part = true;
    }
    std::optional<ColorGrid> grid = bakeGrid(stages(developStagePairs(s, part, brightness)));
    if (bakeable && colourAdjusted)
      grid = bakeColorAdjustments(std::move(grid), s);
    // A clipping view runs the kernel even without a grid, since the clip mode alone then produces
    // the picture.
    if (grid || clippingView)
      applyGrid(working, grid ? grid->data() : nullptr, clipMode);
    // Everything below works in place, so a copy still pending is made here.
    working.finishCopy();

    if (colourStage) {
      const CurveTable master = masterCurveTable(s.curve), red = pointCurveTable(s.curve.red),
                       green = pointCurveTable(s.curve.green), blue = pointCurveTable(s.curve.blue);
      const std::optional<ColorGrid> mixerGrid =
          bakeGrid(stages(mixerStagePairs(s.mixer.hue, s.mixer.saturation, s.mixer.luminance)));
      const std::optional<ColorGrid> gradingGrid = bakeGrid(stages(gradingStagePairs(s.grading)));
      std::vector<float> points;
      // Flattens the points to nine floats each. The kernel is given the number of points, not of
      // floats: three points make 27 values and a count of 3.
      for (const CameraRawPointColor& p : s.mixer.points) {
        const std::array<float, 9> values = p.kernelValues();
        points.insert(points.end(), values.begin(), values.end());
      }
      applyCameraRawColor(b.pixels, b.width, b.height, b.rowBytes, master.data(), red.data(),
                          green.data(), blue.data(), s.curve.refineSaturation / 100,
                          points.empty() ? nullptr : points.data(), int(s.mixer.points.size()),
                          job.visualizesPointColor, mixerGrid ? mixerGrid->data() : nullptr,
                          gradingGrid ? gradingGrid->data() : nullptr, gridSize);
    }

    if (effectsStage) {
      // Grain is left out of this test because it has its own pass, which runs afterwards so that
      // the other effects do not alter it.
      if (anyNonZero({s.texture, s.clarity, s.dehaze, s.glow, s.vignetteAmount})) {
        CameraRawEffectsSettings e;
        e.glowStyle = int(s.glowStyle);
        e.vignetteStyle = int(s.vignetteStyle);
        e.texture = s.texture;
        e.clarity = s.clarity;
        e.dehaze = s.dehaze;
        e.glow = s.glow;
        e.glowRange = s.glowRange;
        e.glowSpread = s.glowSpread;
        e.glowWarmth = s.glowWarmth;
        e.vignetteAmount = s.vignetteAmount;
        e.vignetteMidpoint = s.vignetteMidpoint;
        e.vignetteRoundness = s.vignetteRoundness;
        e.vignetteFeather = s.vignetteFeather;
        e.vignetteHighlights = s.vignetteHighlights;
        e.scale = scale;
        applyCameraRawEffects(b.pixels, b.width, b.height, b.rowBytes, e);
      }
      if (s.grainAmount > 0)
        runGrain(b, s, job.seed, scale);
    }

    if (detailStage) {
      if (maskView) {
        showSharpenMask(b.pixels, b.width, b.height, b.rowBytes, detail.sharpenRadius,
                        detail.sharpenDetail, detail.sharpenMasking, scale);
      } else {
        // Optics run before detail, so sharpening and noise reduction work on the corrected
        // pixels.
        if (opticsAdjusted) {
          CameraRawOpticsParameters o;
          o.removeChromaticAberration = optics.removeChromaticAberration;
          o.enableLensProfile = optics.enableLensProfile;
          // Profile and manual distortion add up, each at 0.35 for a full 100: a profile of 100
          // with a manual −50 gives 0.35 − 0.175 = 0.175. The profile's share counts only while
          // the profile is enabled.
          o.distortion = (optics.enableLensProfile ? optics.profileDistortion / 100 * 0.35 : 0) +
                         optics.distortion / 100 * 0.35;
          o.profileVignetting = optics.profileVignetting;
          o.purpleAmount = optics.purpleAmount;
          o.purpleHueLow = optics.purpleHueLow;
          o.purpleHueHigh = optics.purpleHueHigh;
          o.greenAmount = optics.greenAmount;
          o.greenHueLow = optics.greenHueLow;
          o.greenHueHigh = optics.greenHueHigh;
          o.vignetteAmount = optics.vignetteAmount;
          o.vignetteMidpoint = optics.vignetteMidpoint;
          // The tables handed to the optics kernel start after the first 81. Without shipped
          // tables it gets a null pointer and a length of zero.
          const std::uint8_t* shipped = tables();
          applyCameraRawOptics(b.pixels, b.width, b.height, b.rowBytes, o,
                               shipped ? shipped + 81 * tableBytes : nullptr,
                               shipped ? cameraRawVignetteTableCount * tableBytes : 0, latticeSize);
        }
        if (detailAdjusted) {
          DevelopDetailSettings d;
          d.sharpenAmount = detail.sharpenAmount;
          d.sharpenRadius = detail.sharpenRadius;
          d.sharpenDetail = detail.sharpenDetail;
          d.sharpenMasking = detail.sharpenMasking;
          d.noiseLuminance = detail.noiseLuminance;
          d.noiseLuminanceDetail = detail.noiseLuminanceDetail;
          d.noiseLuminanceContrast = detail.noiseLuminanceContrast;
          d.noiseColor = detail.noiseColor;
          d.noiseColorDetail = detail.noiseColorDetail;
          d.noiseColorSmoothness = detail.noiseColorSmoothness;
          d.scale = scale;
          applyDetailKernel(b.pixels, b.width, b.height, b.rowBytes, d);
        }
      }
    }
  } catch (const KernelError&) {
    throw ExportError::render();
  }
  return working.result();
}

} // namespace velmora
