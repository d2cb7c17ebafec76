/*
 * Converts pictures between QImage, float planes and half-float planes, and passes them through
 * region kernels one band at a time. A banded run pulls input rows through PlaneSource callbacks
 * into float buffers, calls the kernel once on the band, then pushes the finished rows to a
 * RowSink. Sources and sinks count rows from the top, while kernel regions count y from the
 * bottom. Only the region arithmetic makes that turn, and no pixel rows are reordered.
 */
#include "render/filters/LightPlanes.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/library/KernelRegion.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "render/RenderErrors.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// Output rows per kernel call. It bounds each input buffer to 128 + 2 × margin rows, however tall
// the frame is.
constexpr int bandRows = 128;

} // namespace

LensPlane rgbaPlane(const QImage& image) {
  const QImage floats = image.convertToFormat(QImage::Format_RGBA32FPx4_Premultiplied);
  if (floats.isNull())
    throw ExportError::render();
  LensPlane plane;
  withRenderErrors([&] { plane = LensPlane(floats.width(), floats.height(), 4); });
  // Sixteen bytes are one pixel of four floats. Copying by row uses the image's own scan lines, so
  // its stride need not match the plane's.
  for (int y = 0; y < plane.height; ++y)
    std::memcpy(plane.row(y), floats.constScanLine(y), std::size_t(plane.width) * 16);
  return plane;
}

LensPlane straightColorPlane(const LensPlane& rgba) {
  LensPlane out;
  withRenderErrors([&] { out = LensPlane(rgba.width, rgba.height, 3); });
  forEachRow(std::size_t(rgba.height), [&](std::size_t y) {
    const float* in = rgba.row(int(y));
    float* o = out.row(int(y));
    for (int x = 0; x < rgba.width; ++x) {
      // Needs a 4-channel input. A premultiplied 0.2 at alpha 0.5 becomes 0.4, and the test on
      // alpha avoids a division by zero.
      const float a = in[4 * x + 3];
      for (int k = 0; k < 3; ++k)
        o[3 * x + k] = a > 0 ? in[4 * x + k] / a : 0;
    }
  });
  return out;
}

LensPlane greyPlane(const QImage& grey, int width, int height) {
  QImage eight = grey.convertToFormat(QImage::Format_Grayscale8);
  if (!eight.isNull() && eight.size() != QSize(width, height))
    eight = eight.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Catches both a failed conversion, which skips the scaling above, and a failed scaling.
  if (eight.isNull())
    throw ExportError::render();
  LensPlane plane;
  withRenderErrors([&] { plane = LensPlane(width, height, 1); });
  for (int y = 0; y < height; ++y) {
    const uchar* row = eight.constScanLine(y);
    float* out = plane.row(y);
    for (int x = 0; x < width; ++x)
      out[x] = row[x] / 255.0f;
  }
  return plane;
}

void softBlur(LensPlane& plane, double sigma) {
  withRenderErrors([&] { blurLensPlane(plane, sigma, sigma, true); });
}

LensPlane softBlurred(const LensPlane& plane, double sigma) {
  LensPlane copy;
  withRenderErrors([&] { copy = plane; });
  softBlur(copy, sigma);
  return copy;
}

void scaleValues(LensPlane& plane, float scale, float bias, float low, float high) {
  // Counts values, not pixels, so the alpha of a 4-channel plane is scaled and limited too. The
  // limits must satisfy low ≤ high, as std::clamp requires.
  const std::size_t perRow = std::size_t(plane.width) * plane.channels;
  forEachRow(std::size_t(plane.height), [&](std::size_t y) {
    float* row = plane.row(int(y));
    for (std::size_t i = 0; i < perRow; ++i)
      row[i] = std::clamp(row[i] * scale + bias, low, high);
  });
}

HalfPlane storedAsHalf(const LensPlane& plane) {
  HalfPlane half;
  half.width = plane.width;
  half.height = plane.height;
  half.channels = plane.channels;
  // The storage gets its full size before the row loop, because each row writes straight to its
  // own range starting at y × perRow.
  withRenderErrors([&] { half.values.resize(plane.count()); });
  const std::size_t perRow = std::size_t(plane.width) * plane.channels;
  forEachRow(std::size_t(plane.height), [&](std::size_t y) {
    const float* in = plane.row(int(y));
    std::uint16_t* out = half.values.data() + y * perRow;
    for (std::size_t i = 0; i < perRow; ++i)
      out[i] = floatToHalf(in[i]);
  });
  return half;
}

LensPlane fromHalf(const HalfPlane& half) {
  LensPlane plane;
  withRenderErrors([&] { plane = LensPlane(half.width, half.height, half.channels); });
  const std::size_t perRow = std::size_t(half.width) * half.channels;
  forEachRow(std::size_t(half.height), [&](std::size_t y) {
    const std::uint16_t* in = half.values.data() + y * perRow;
    float* out = plane.row(int(y));
    for (std::size_t i = 0; i < perRow; ++i)
      out[i] = halfToFloat(in[i]);
  });
  return plane;
}

namespace {

// `read` takes the index of a value within the row, not of a pixel, which lets float and
// half-float rows share this code. Pixel 5 of a 3-channel row reads values 15, 16 and 17.
template <typename Read> void expand(int width, int channels, float* rgba, const Read& read) {
  for (int x = 0; x < width; ++x) {
    float* o = rgba + 4 * x;
    if (channels == 1) {
      o[0] = o[1] = o[2] = read(x);
      o[3] = 1;
    } else {
      for (int k = 0; k < 3; ++k)
        o[k] = read(x * channels + k);
      o[3] = channels == 4 ? read(x * 4 + 3) : 1;
    }
  }
}

} // namespace

PlaneSource planeSource(const LensPlane& plane) {
  // The callback keeps a reference, so the plane must outlive it. The same holds for the
  // half-float form below.
  return [&plane](int row, float* rgba) {
    const float* in = plane.row(row);
    expand(plane.width, plane.channels, rgba, [in](int i) { return in[i]; });
  };
}

PlaneSource planeSource(const HalfPlane& plane) {
  return [&plane](int row, float* rgba) {
    const std::uint16_t* in =
        plane.values.data() + std::size_t(row) * std::size_t(plane.width) * plane.channels;
    expand(plane.width, plane.channels, rgba, [in](int i) { return halfToFloat(in[i]); });
  };
}

void runKernelInBands(int width, int height, const std::vector<PlaneSource>& inputs, int margin,
                      const BandKernel& kernel, const RowSink& sink) {
  const std::size_t rowFloats = std::size_t(width) * 4;
  std::vector<std::vector<float>> buffers(inputs.size());
  std::vector<float> out;
  std::vector<RegionPlane<const float>> planes(inputs.size());
  withRenderErrors([&] {
    // Sized once for the largest band and reused. Bands at the frame's top or bottom, or a short
    // last one, fill only part of it.
    for (auto& buffer : buffers)
      buffer.resize(rowFloats * std::size_t(bandRows + 2 * margin));
    out.resize(rowFloats * bandRows);
  });
  for (int first = 0; first < height; first += bandRows) {
    const int end = std::min(height, first + bandRows);
    // With height 300 and margin 10, the second band writes rows 128 to 255 and reads rows 118 to
    // 265, ends included.
    const int inFirst = std::max(0, first - margin), inEnd = std::min(height, end + margin);
    forEachRow(std::size_t(inEnd - inFirst), [&](std::size_t r) {
      for (std::size_t k = 0; k < inputs.size(); ++k)
        inputs[k](inFirst + int(r), buffers[k].data() + r * rowFloats);
    });
    // Buffer row 0 is the topmost row read, so the region's bottom edge is the frame height less
    // the end row. In the example above the input region starts at y = 300 − 266 = 34 with 148
    // rows, and the target at y = 44 with 128.
    for (std::size_t k = 0; k < inputs.size(); ++k)
      planes[k] = {buffers[k].data(), rowFloats * sizeof(float),
                   KernelRegion{0, height - inEnd, width, inEnd - inFirst}};
    const RegionPlane<float> target{out.data(), rowFloats * sizeof(float),
                                    KernelRegion{0, height - end, width, end - first}};
    withRenderErrors([&] { kernel(planes, target); });
    // The band's rows must all reach the sink before the next pass, which overwrites `out`.
    forEachRow(std::size_t(end - first),
               [&](std::size_t r) { sink(first + int(r), out.data() + r * rowFloats); });
  }
}

ImageSource::ImageSource(const QImage& picture) {
  // A picture already in one of the two formats is kept as a QImage copy, which shares its pixels
  // instead of duplicating them.
  image_ = picture.format() == QImage::Format_RGBA8888_Premultiplied ||
                   picture.format() == QImage::Format_RGBA32FPx4_Premultiplied
               ? picture
               : picture.convertToFormat(QImage::Format_RGBA32FPx4_Premultiplied);
  if (image_.isNull())
    throw ExportError::render();
}

PlaneSource ImageSource::source() const {
  // The callbacks refer to the member image, so this ImageSource must outlive them.
  const QImage& image = image_;
  if (image.format() == QImage::Format_RGBA8888_Premultiplied)
    return [&image](int row, float* rgba) {
      const uchar* in = image.constScanLine(row);
      for (int i = 0; i < image.width() * 4; ++i)
        rgba[i] = in[i] * (1.0f / 255);
    };
  return [&image](int row, float* rgba) {
    std::memcpy(rgba, image.constScanLine(row), std::size_t(image.width()) * 16);
  };
}

RowSink planeSink(LensPlane& plane) {
  // The copy takes four floats a pixel, so the plane must have 4 channels and the width of the
  // frame.
  return [&plane](int row, const float* rgba) {
    std::memcpy(plane.row(row), rgba, std::size_t(plane.width) * 16);
  };
}

QImage outputImageFor(const QImage& picture) {
  QImage out(picture.size(), picture.format() == QImage::Format_RGBA8888_Premultiplied
                                 ? QImage::Format_RGBA8888_Premultiplied
                                 : QImage::Format_RGBA32FPx4_Premultiplied);
  if (out.isNull())
    throw ExportError::render();
  return out;
}

RowSink imageSink(QImage& image) {
  if (image.format() == QImage::Format_RGBA8888_Premultiplied)
    return [&image](int row, const float* rgba) {
      // scanLine detaches an image that shares its pixels, so the target should hold its own
      // before rows arrive from several threads.
      uchar* out = image.scanLine(row);
      for (int x = 0; x < image.width(); ++x) {
        // Alpha is limited first and then serves as the ceiling for colour. Both round the same
        // way, so colour 0.8 at alpha 0.5 stores 128 for each.
        const float a = std::clamp(rgba[4 * x + 3], 0.0f, 1.0f);
        out[4 * x + 3] = uchar(a * 255 + 0.5f);
        for (int k = 0; k < 3; ++k)
          out[4 * x + k] = uchar(std::clamp(rgba[4 * x + k], 0.0f, a) * 255 + 0.5f);
      }
    };
  // The float form is copied without limits, so values beyond 1 survive.
  return [&image](int row, const float* rgba) {
    std::memcpy(image.scanLine(row), rgba, std::size_t(image.width()) * 16);
  };
}

// The region points into the plane's own values, so the plane must stay alive and keep its size
// while the region is in use.
RegionPlane<const float> wholeRegion(const LensPlane& rgba) {
  return {rgba.values.data(), std::size_t(rgba.width) * 4 * sizeof(float),
          KernelRegion{0, 0, rgba.width, rgba.height}};
}

} // namespace velmora
