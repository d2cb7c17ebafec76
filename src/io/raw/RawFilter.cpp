// Developing camera-raw files with LibRaw.
#include "io/raw/RawFilter.h"

#include "kernels/deep/DitherKernels.h"
#include "kernels/deep/ToneTableKernels.h"

#include <QFile>

#include <libraw/libraw.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace velmora {

namespace {

// Maps a camera-raw file, reads its headers to find the upright size, colour matrix and as-shot
// balance, then develops it on demand. Opening builds the state that each develop shares: the
// mapped bytes, the stream over them, the LibRaw processor and the unpacked sensor data. The first
// develop unpacks the sensor data, and later ones only rewrite the processor's parameters and
// process again. LibRaw delivers linear 16-bit output; a table then applies leftover gain, boost
// and sRGB encoding, followed by optional scaling and reduction to 8 bits.
std::atomic<std::int64_t> filtersOpened{0};

/// The exposure correction LibRaw accepts, in EV.
constexpr double lowestDecoderExposure = -2;
constexpr double highestDecoderExposure = 3;
/// Wavelet denoise threshold of a noise-reduction amount of 1.
constexpr double noiseThresholdScale = 1000;
/// The unpack may read this far past the end of the file (decoders read a
/// few bytes ahead) before the file counts as truncated.
constexpr std::int64_t allowedShortfall = 4096;
/// No raw encoding stores a pixel in fewer than 1/8 byte; a file smaller
/// than its sensor's pixel count ÷ 64 cannot hold its data, and its sensor
/// buffer is never allocated.
constexpr std::int64_t maximumPixelsPerByte = 64;

/// XYZ (D65) to linear sRGB: the camera matrix assumed when a camera has none.
constexpr double xyzToSRGB[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                    {-0.9692660, 1.8760108, 0.0415560},
                                    {0.0556434, -0.2040259, 1.0572252}};

/// A buffer stream that counts the bytes asked for beyond the end of the data.
class CountingStream : public LibRaw_buffer_datastream {
public:
  CountingStream(void* data, size_t size) : LibRaw_buffer_datastream(data, size) {}

  int read(void* ptr, size_t size, size_t count) override {
    const INT64 wanted = INT64(size) * INT64(count);
    // Held at zero so that a position past the end doesn't inflate the count. With 10 bytes left,
    // a request for 16 adds 6 to the shortfall.
    const INT64 left = std::max<INT64>(0, this->size() - tell());
    if (wanted > left)
      shortfall += wanted - left;
    return LibRaw_buffer_datastream::read(ptr, size, count);
  }

  int get_char() override {
    const int c = LibRaw_buffer_datastream::get_char();
    if (c < 0)
      ++shortfall;
    return c;
  }

  std::int64_t shortfall = 0;
};

/// The camera's XYZ-to-camera matrix: a DNG's colour matrix for D65 (else
/// its other one); for other files the decoder's colour conversion
/// unwound (camera = diag(1 ÷ daylight multipliers) · rgb_cam⁻¹ · XYZ→sRGB,
/// the inverse of how LibRaw derives rgb_cam from its camera table); linear
/// sRGB when neither is usable.
CameraColorMatrix cameraMatrixOf(const LibRaw& raw) {
  CameraColorMatrix matrix;
  const auto& color = raw.imgdata.color;
  const int colors = raw.imgdata.idata.colors;
  // Looks only at the rows of colours in use. One non-finite entry rejects the matrix, and all
  // zeros counts as no matrix.
  const auto usable = [&](const float(&m)[4][3]) {
    bool any = false;
    for (int c = 0; c < colors && c < 4; ++c)
      for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(m[c][i]))
          return false;
        any = any || m[c][i] != 0;
      }
    return any;
  };
  // The first usable matrix is kept unless a later usable one has illuminant 21, which replaces
  // it.
  const libraw_dng_color_t* dng = nullptr;
  for (const auto& candidate : color.dng_color)
    if (usable(candidate.colormatrix) && (!dng || candidate.illuminant == 21))
      dng = &candidate;
  if (dng && (colors == 3 || colors == 4)) {
    matrix.colors = colors;
    for (int c = 0; c < colors; ++c)
      for (int i = 0; i < 3; ++i)
        matrix.xyzToCamera[c][i] = dng->colormatrix[c][i];
    return matrix;
  }
  // Takes the first three columns of rgb_cam only, which is why this route requires exactly three
  // colours.
  Matrix3 rgbCam{}, camRGB{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      rgbCam[r][c] = color.rgb_cam[r][c];
  bool daylight = colors == 3;
  for (int c = 0; c < 3; ++c)
    daylight = daylight && color.pre_mul[c] > 0 && std::isfinite(color.pre_mul[c]);
  // Dividing each row by its daylight multiplier undoes the scaling LibRaw built into rgb_cam; the
  // check above keeps that divisor positive and finite.
  if (daylight && invert3x3(rgbCam, camRGB)) {
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i) {
        double sum = 0;
        for (int k = 0; k < 3; ++k)
          sum += camRGB[c][k] * xyzToSRGB[k][i];
        matrix.xyzToCamera[c][i] = sum / color.pre_mul[c];
      }
    return matrix;
  }
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 3; ++i)
      matrix.xyzToCamera[c][i] = xyzToSRGB[c][i];
  return matrix;
}

// Linear near black, a power curve above. Both pieces give about 0.04045 at the threshold, so the
// curve has no visible step.
double srgbEncode(double x) {
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

} // namespace

// Member order matters: destruction runs backwards, so the processor goes before the stream it
// reads, and the stream before the file that owns the mapping behind `data`.
struct RawFilter::State {
  QFile file;
  uchar* data = nullptr;
  qint64 size = 0;
  std::unique_ptr<CountingStream> stream;
  std::unique_ptr<LibRaw> raw = std::make_unique<LibRaw>();
  bool unpacked = false;
  bool damaged = false;
  CameraColorMatrix matrix;
  std::optional<std::array<double, 3>> asShotNeutral;
  RawDevelopSettings asShot;

  /// Opens the stream from the start and reads the headers.
  bool reopen() {
    // Recycling comes first because the processor still points to the old stream, which the next
    // assignment destroys.
    raw->recycle();
    stream = std::make_unique<CountingStream>(data, size_t(size));
    return raw->open_datastream(stream.get()) == LIBRAW_SUCCESS;
  }
};

RawFilter::RawFilter(std::unique_ptr<State> state) : state_(std::move(state)) {}

RawFilter::~RawFilter() {
  if (state_)
    state_->raw->recycle();
}

std::int64_t RawFilter::openedCount() {
  return filtersOpened.load();
}

std::unique_ptr<RawFilter> RawFilter::open(const QString& path) {
  auto state = std::make_unique<State>();
  state->file.setFileName(path);
  if (!state->file.open(QIODevice::ReadOnly))
    return nullptr;
  state->size = state->file.size();
  if (state->size <= 0)
    return nullptr;
  state->data = state->file.map(0, state->size);
  if (!state->data)
    return nullptr;
  try {
    // The upright output size needs a header pass of its own: LibRaw's size
    // adjustment leaves the processor unfit for developing.
    if (!state->reopen() || state->raw->adjust_sizes_info_only() != LIBRAW_SUCCESS)
      return nullptr;
    const auto& sizes = state->raw->imgdata.sizes;
    // Copied by value before the second reopen, which recycles the processor whose sizes are read
    // here.
    const QSize native(sizes.iwidth, sizes.iheight);
    if (native.isEmpty() || !state->reopen())
      return nullptr;

    const auto& color = state->raw->imgdata.color;
    state->matrix = cameraMatrixOf(*state->raw);
    // A neutral is the reciprocal of the multipliers: 2, 1, 1.6 give 0.5, 1, 0.625. The negated
    // comparison also turns away NaN.
    const auto neutralOf = [](const float* multipliers) -> std::optional<std::array<double, 3>> {
      std::array<double, 3> neutral{};
      for (int c = 0; c < 3; ++c) {
        if (!(multipliers[c] > 0) || !std::isfinite(multipliers[c]))
          return std::nullopt;
        neutral[c] = 1.0 / multipliers[c];
      }
      return neutral;
    };
    state->asShotNeutral = neutralOf(color.cam_mul);
    // The daylight multipliers only supply a starting temperature and tint. They don't fill
    // asShotNeutral, so apply won't take the file as having as-shot multipliers of its own.
    const auto neutral = state->asShotNeutral ? state->asShotNeutral : neutralOf(color.pre_mul);

    RawDevelopSettings& s = state->asShot;
    if (neutral) {
      // When no balance is found, the temperature and tint keep the defaults of
      // RawDevelopSettings.
      if (const auto balance = whiteBalanceForNeutral(*neutral, state->matrix)) {
        s.temperature = s.asShotTemperature = float(balance->temperature);
        s.tint = s.asShotTint = float(balance->tint);
      }
    }
    s.supportsNoiseReduction = true;
    s.supportsHighlightRecovery = true;
    s.supportsLensCorrection = false;

    // Counted only once every step that can reject the file has passed.
    ++filtersOpened;
    auto filter = std::unique_ptr<RawFilter>(new RawFilter(std::move(state)));
    filter->nativeSize_ = native;
    return filter;
  } catch (...) {
    return nullptr;
  }
}

RawDevelopSettings RawFilter::asShotSettings() const {
  return state_->asShot;
}

std::unique_ptr<std::uint16_t[]> makeRawToneTable(double gain, double boost) {
  if (!std::isfinite(gain) || gain < 0)
    gain = 1;
  if (!std::isfinite(boost))
    boost = 1;
  auto table = std::make_unique<std::uint16_t[]>(65536);
  for (int v = 0; v < 65536; ++v) {
    // Gain is capped at white before the curve, so x stays within 0 … 1 and the divisor below is
    // never zero.
    const double x = std::min(1.0, v / 65535.0 * gain);
    // At x = 0.5 a boost of 1 gives 0.667 and a boost of 0.5 gives 0.583; 0 and 1 map to
    // themselves. The clamp matters for boosts outside 0 … 1, which could otherwise leave the
    // 16-bit range.
    const double toned = std::clamp((1 - boost) * x + boost * 2 * x / (1 + x), 0.0, 1.0);
    table[v] = std::uint16_t(std::lround(srgbEncode(toned) * 65535));
  }
  return table;
}

QImage RawFilter::apply(const RawDevelopSettings& settings, bool deep) {
  State& s = *state_;
  if (s.damaged)
    return {};
  LibRaw& raw = *s.raw;
  try {
    if (!s.unpacked) {
      const auto& sizes = raw.imgdata.sizes;
      const std::int64_t sensorPixels = std::int64_t(sizes.raw_width) * sizes.raw_height;
      // Cleared so that only reads made by the unpack count, not those of the header pass.
      s.stream->shortfall = 0;
      if (sensorPixels > s.size * maximumPixelsPerByte || raw.unpack() != LIBRAW_SUCCESS ||
          s.stream->shortfall > allowedShortfall) {
        // Remembered, so later calls return a null image without trying to unpack again.
        s.damaged = true;
        return {};
      }
      s.unpacked = true;
    }

    // The parameters outlive a call, so those a previous develop may have changed are written
    // again here.
    auto& p = raw.imgdata.params;
    p.output_bps = 16;
    // A gamma of 1 with automatic brightening off keeps the output linear, as the tone table
    // expects.
    p.gamm[0] = 1;
    p.gamm[1] = 1;
    p.no_auto_bright = 1;
    p.output_color = 1;
    p.half_size = draftModeEnabled ? 1 : 0;
    p.use_auto_wb = 0;

    const double exposure = std::isfinite(settings.exposure) ? settings.exposure : 0;
    const double decoderExposure =
        std::clamp(exposure, lowestDecoderExposure, highestDecoderExposure);
    p.exp_correc = decoderExposure != 0 ? 1 : 0;
    p.exp_shift = float(std::exp2(decoderExposure));
    p.exp_preser = 0;
    // The part the decoder can't take: +5 EV is split into 3 EV there and a gain of 4 here; within
    // −2 … +3 the gain is 1.
    const double gain = std::exp2(exposure - decoderExposure);

    // Clears multipliers left by an earlier develop with a custom balance.
    std::fill(std::begin(p.user_mul), std::end(p.user_mul), 0.0f);
    p.use_camera_wb = 1;
    // Exact comparison works because untouched settings still hold the very values asShotSettings
    // returned.
    const bool asShot = settings.temperature == settings.asShotTemperature &&
                        settings.tint == settings.asShotTint && s.asShotNeutral;
    // If the matrix has another number of colours, or no multipliers result, the camera's balance
    // set above stays in force.
    if (!asShot && s.matrix.colors == raw.imgdata.idata.colors) {
      if (const auto multipliers =
              whiteBalanceMultipliers({settings.temperature, settings.tint}, s.matrix)) {
        std::copy(multipliers->begin(), multipliers->end(), p.user_mul);
        if (s.matrix.colors == 3)
          p.user_mul[3] = 0;
        p.use_camera_wb = 0;
      }
    }
    if (settings.supportsNoiseReduction) {
      const double amount = std::isfinite(settings.noiseReduction) ? settings.noiseReduction : 0;
      p.threshold = float(std::max(0.0, amount) * noiseThresholdScale);
    }
    if (settings.supportsHighlightRecovery)
      p.highlight = settings.highlightRecovery ? 2 : 0;

    if (raw.dcraw_process() != LIBRAW_SUCCESS)
      return {};
    int error = 0;
    libraw_processed_image_t* output = raw.dcraw_make_mem_image(&error);
    if (!output)
      return {};
    // LibRaw allocated this image, so its own function must free it, on every return below.
    const std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> owned(
        output, &LibRaw::dcraw_clear_mem);
    // The tone mapping reads the data as 16-bit samples of one or three channels, so any other
    // layout stops here.
    if (output->type != LIBRAW_IMAGE_BITMAP || output->bits != 16 ||
        (output->colors != 3 && output->colors != 1) || output->width == 0 || output->height == 0)
      return {};

    QImage image(output->width, output->height, QImage::Format_RGBA64_Premultiplied);
    if (image.isNull())
      return {};
    const auto table = makeRawToneTable(gain, settings.boost);
    mapThroughToneTable(reinterpret_cast<const std::uint16_t*>(output->data), output->colors,
                        reinterpret_cast<std::uint16_t*>(image.bits()), output->width,
                        output->height, size_t(image.bytesPerLine()), table.get());

    if (std::isfinite(scaleFactor) && scaleFactor > 0 && scaleFactor != 1) {
      // Measured from the native size, not the developed one, so a half-size draft reaches the
      // same target: 6000 × 4000 at 0.25 gives 1500 × 1000 either way.
      const QSize target(std::max(1, int(std::lround(nativeSize_.width() * scaleFactor))),
                         std::max(1, int(std::lround(nativeSize_.height() * scaleFactor))));
      if (target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Dithering comes last, because scaling afterwards would blend the dither pattern.
    return deep ? image : renderSRGB8(image);
  } catch (...) {
    return {};
  }
}

QImage renderSRGB8(const QImage& deep) {
  if (deep.width() <= 0 || deep.height() <= 0 ||
      (deep.format() != QImage::Format_RGBA64_Premultiplied &&
       deep.format() != QImage::Format_RGBA64))
    return {};
  QImage image(deep.width(), deep.height(), QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull())
    return {};
  convertSixteenToEightBitDithered(reinterpret_cast<const std::uint16_t*>(deep.constBits()),
                                   std::size_t(deep.bytesPerLine()), image.bits(),
                                   std::size_t(image.bytesPerLine()), deep.width(), deep.height());
  return image;
}

} // namespace velmora
