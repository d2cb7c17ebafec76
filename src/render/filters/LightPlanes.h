// LightPlanes: the float planes the rim and volumetric light filters build their kernel inputs
// from, and the banded runs of those kernels.
#pragma once

#include "kernels/lens/LensPlanes.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace velmora {

struct KernelRegion;
template <typename T> struct RegionPlane;

/// `image` as premultiplied RGBA floats (4 channels), row 0 at the top.
/// Throws ExportError::render when it cannot be converted.
LensPlane rgbaPlane(const QImage& image);
/// The straight colour of `image` (3 channels; transparent pixels black).
LensPlane straightColorPlane(const LensPlane& rgba);
/// An 8-bit grey image as values 0 … 1 (1 channel), stretched to
/// `width` × `height` when its size differs. Throws ExportError::render.
LensPlane greyPlane(const QImage& grey, int width, int height);

/// Blurs with a Gaussian of `sigma`, the edge pixels repeating beyond.
void softBlur(LensPlane& plane, double sigma);
/// A copy of `plane` blurred as softBlur does.
LensPlane softBlurred(const LensPlane& plane, double sigma);
/// Each value v becomes v × scale + bias, then limited to low … high.
void scaleValues(LensPlane& plane, float scale, float bias, float low = -1e30f, float high = 1e30f);

/// A plane stored as half floats: the kept form of an intermediate.
struct HalfPlane {
  int width = 0;
  int height = 0;
  int channels = 1;
  std::vector<std::uint16_t> values;
};
HalfPlane storedAsHalf(const LensPlane& plane);
LensPlane fromHalf(const HalfPlane& plane);

/// A plane read as a kernel input: 1 channel gives (v, v, v, 1), 3 give
/// (r, g, b, 1), 4 are taken as they are.
using PlaneSource = std::function<void(int row, float* rgba)>;
PlaneSource planeSource(const LensPlane& plane);
PlaneSource planeSource(const HalfPlane& plane);

/// A picture read as a kernel input: premultiplied RGBA floats. An 8-bit
/// premultiplied picture is read as it is; others are converted once.
/// Throws ExportError::render.
class ImageSource {
public:
  explicit ImageSource(const QImage& picture);
  PlaneSource source() const;

private:
  QImage image_;
};

/// Where a kernel's output rows go (any thread, each row once).
using RowSink = std::function<void(int row, const float* rgba)>;
/// Into a 4-channel plane of the frame's size.
RowSink planeSink(LensPlane& plane);
/// The image a light filter returns for `picture`: 8-bit premultiplied for
/// an 8-bit picture, else premultiplied float, of its size. Throws
/// ExportError::render.
QImage outputImageFor(const QImage& picture);
/// Into such an image: 8-bit values rounded and held within alpha.
RowSink imageSink(QImage& image);

/// Runs `kernel` over a width × height frame (working space y up, origin
/// at the bottom left) in bands of rows, each input given the band grown by
/// `margin` rows (cut to the frame) as RGBA floats, and hands every output
/// row to `sink`.
using BandKernel = std::function<void(std::span<const RegionPlane<const float>> inputs,
                                      const RegionPlane<float>& output)>;
void runKernelInBands(int width, int height, const std::vector<PlaneSource>& inputs, int margin,
                      const BandKernel& kernel, const RowSink& sink);

/// A 4-channel plane as the RGBA region of the whole frame.
RegionPlane<const float> wholeRegion(const LensPlane& rgba);

} // namespace velmora
