// PlaneSmoothing: the box blur and the self-guided smoothing filter that the
// develop stages run on planes of floats.
#pragma once

namespace velmora {

/// Planes are width × height floats, rows `width` floats apart and
/// contiguous. Both filters return 1 on success and 0, with `destination`
/// untouched, when their scratch planes cannot be allocated; destination may
/// be the source plane itself.

/// Separable box blur with replicated edges: each pass averages the 2r + 1
/// samples at offsets −r … r (indexes clamped to the plane) as a double
/// running sum started from the window at index 0 and slid by adding the
/// sample at clamp(i + r + 1) and then subtracting the one at clamp(i − r);
/// rows first (in row bands), then columns (in column bands). A radius of 0
/// or less copies the source.
int boxBlurPlane(const float* source, float* destination, int width, int height, int radius);

/// Guided filter with the plane as its own guide (ε = 0.01), every box being
/// boxBlurPlane of `radius`: mean = box(I), meanSq = box(I²), var = meanSq −
/// mean² (unclamped), a = var / (var + 0.01), b = mean − a × mean, out =
/// box(a) × I + box(b); the per-element steps in single precision.
int guidedSmooth(const float* plane, float* destination, int width, int height, int radius);

} // namespace velmora
