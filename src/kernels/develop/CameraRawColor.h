// CameraRawColor: the colour stage of the camera-raw develop pipeline (point
// curves with saturation refinement, two colour cubes around the point-colour
// adjustments, and the point-colour range view).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Floats per point colour: hue (turns), saturation, luminance, their three
/// shifts and their three ranges, in that order.
inline constexpr int cameraRawPointFloats = 9;

/// Runs the colour stage over `pixels` (8-bit premultiplied RGBA, rows
/// `bytesPerRow` apart) in place, in row bands: for each pixel with alpha
/// above 0, the straight colour min(byte / alpha, 1) goes through the
/// `master` curve, the saturation refinement `refine` (−1 … 1: below 0 the
/// curve moves toward a pure luminance curve, above 0 the curved colour's
/// saturation about its luma grows), the `red`, `green` and `blue` curves
/// (256 floats each, linear between entries), `firstCube`, the `pointCount`
/// point colours (`points`, nine floats each) acting one after the other on
/// the running HSL, and `secondCube` (cubes of `cubeSize`³ nodes, either may
/// be null); when `visualizedPoint` names a point colour, pixels whose input
/// HSL lies outside its range are dimmed to 35 %. Alpha is kept.
void applyCameraRawColor(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                         const float* master, const float* red, const float* green,
                         const float* blue, double refine, const float* points, int pointCount,
                         int visualizedPoint, const float* firstCube, const float* secondCube,
                         int cubeSize);

} // namespace velmora
