// DevelopDetail: the develop pipeline's detail stage (luminance and colour
// noise reduction, sharpening with an edge mask), which the Reduce Noise
// filter runs too, and the grey view of its sharpening mask.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The detail settings on the panel's 0–100 scale (amounts 0 or more), and
/// the preview scale: image pixels per full-size pixel, 1 at full size; a
/// scale not above 0 counts as 1 for the radii.
struct DevelopDetailSettings {
  double sharpenAmount = 0;
  double sharpenRadius = 0;
  double sharpenDetail = 0;
  double sharpenMasking = 0;
  double noiseLuminance = 0;
  double noiseLuminanceDetail = 0;
  double noiseLuminanceContrast = 0;
  double noiseColor = 0;
  double noiseColorDetail = 0;
  double noiseColorSmoothness = 0;
  double scale = 1;
};

/// Runs the detail stage in place on 8-bit premultiplied sRGB pixels (rows
/// `bytesPerRow` apart), in row bands, alpha and fully transparent pixels
/// untouched:
/// - luminance noise reduction (noiseLuminance > 0): the luminance plane is
///   smoothed by non-local means, through `denoiseHook` when one is
///   installed and takes the work, else on the calling thread's row bands,
///   with a strength from the image's own noise estimate; then the local
///   contrast lost is put back (noiseLuminanceContrast) and every pixel is
///   moved to its new luminance by scaling its channels;
/// - colour noise reduction (noiseColor > 0): the chroma is replaced by its
///   alpha-weighted box mean, less so where the chroma changes
///   (noiseColorDetail);
/// - sharpening (sharpenAmount > 0): luminance unsharp masking with a box
///   blur, gated by an edge mask (sharpenMasking).
/// Does nothing when the size is 0 or all three amounts are 0. When memory
/// for the first planes or for any non-local-means band cannot be had, the
/// image is left as it was; colour noise reduction and sharpening are each
/// skipped when their own memory cannot be had.
void applyDetailKernel(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                       const DevelopDetailSettings& settings);

/// Paints the sharpening edge mask of the pixels as grey in place: R, G and B
/// become round(mask × alpha) for every pixel of alpha above 0 (1 where
/// sharpenMasking is 0). Leaves the image as it was when memory is short.
void showSharpenMask(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                     double sharpenRadius, double sharpenDetail, double sharpenMasking,
                     double scale);

/// The weight of the non-local-means patch distance class i (0 … 1023):
/// exp(−6 i / 1024), from a table made once per process.
float nonlocalMeansWeight(int index);

} // namespace velmora
