// LensPlanes: the float-plane building blocks of the lens effects: blurs, streaks, morphology,
// tone curves, transfer curves and rotated frames.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace velmora {

/// An image of `channels` floats a pixel (1 for masks, 3 for RGB), rows
/// packed, row 0 at the top. Made zero-filled; throws KernelError::outOfMemory
/// when its values cannot be had.
struct LensPlane {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<float> values;

  LensPlane() = default;
  LensPlane(int w, int h, int c);

  float* row(int y) { return values.data() + std::size_t(y) * std::size_t(width) * channels; }
  const float* row(int y) const {
    return values.data() + std::size_t(y) * std::size_t(width) * channels;
  }
  std::size_t count() const { return values.size(); }
};

/// Blurs a plane in place with a Gaussian of standard deviation `sigmaX`
/// along rows and `sigmaY` along columns (0 or less: no blur that way), in
/// row bands. With `repeatEdges` the edge pixels continue beyond the plane,
/// else it is black beyond. Below sigma 2 the sampled Gaussian is used, from
/// 2 up three box passes of the same variance, whose cost does not grow with
/// sigma.
void blurLensPlane(LensPlane& plane, double sigmaX, double sigmaY, bool repeatEdges);

/// The greatest (`maximum`) or least value of each channel over a window of
/// `sizeX` × `sizeY` pixels (odd sizes) centred on each pixel, the window
/// cut to the plane.
void morphologyLensPlane(LensPlane& plane, int sizeX, int sizeY, bool maximum);

/// sRGB-encoded values to linear light and back, extended past 0 … 1.
void decodeLensPlane(LensPlane& plane);
void encodeLensPlane(LensPlane& plane);

/// A tone curve through five points (x rising), monotone and smooth between
/// them, continuing in straight lines beyond the first and the last point.
class LensToneCurve {
public:
  explicit LensToneCurve(const std::array<std::array<float, 2>, 5>& points);
  float operator()(float x) const;

private:
  std::array<float, 5> x_{}, y_{}, slope_{};
};

/// Applies `curve` to every value of the plane.
void toneLensPlane(LensPlane& plane, const LensToneCurve& curve);

/// The plane seen in a frame turned by `angle` radians (counter-clockwise
/// on screen) about its centre: pixel (u, v) of the result shows the point
/// centre + u·(cos a, −sin a) + v·(sin a, cos a), bilinear, black beyond.
/// The frame is large enough to hold the whole plane.
LensPlane turnedLensPlane(const LensPlane& plane, double angle);
/// Adds into `target` (the size of the plane `turnedLensPlane` was made
/// from) the turned frame `frame` sampled back at each of its pixels,
/// channel `channel` of the frame into channel `targetChannel` scaled by
/// `gain`.
void addUnturnedLensPlane(const LensPlane& frame, double angle, int channel, LensPlane& target,
                          int targetChannel, float gain);

/// Samples `plane` moved by (dx, dy) pixels (bilinear, black beyond).
float shiftedSample(const LensPlane& plane, int channel, double x, double y);

} // namespace velmora
