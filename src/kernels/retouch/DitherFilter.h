// DitherFilter: the Dither filter's ten styles and its round-dot enlarged pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

enum class DitherStyle {
  atkinson,
  floydSteinberg,
  bayer2,
  bayer4,
  bayer8,
  dots,
  lines,
  diamonds,
  patterns,
  ascii,
};

/// The glyph atlas of the glyph mosaic: `count` glyphs of cellWidth ×
/// cellHeight coverage bytes (0–255) each, row by row, glyph k at k ×
/// cellWidth × cellHeight, in ascending order of `coverages`.
struct DitherGlyphs {
  int cellWidth = 1;
  int cellHeight = 1;
  const std::uint8_t* bitmaps = nullptr;
  const float* coverages = nullptr;
  int count = 0;
};

struct DitherParams {
  DitherStyle style = DitherStyle::floydSteinberg;
  int levels = 2;      // tones per channel of styles 0–4, 2 … 16
  float diffusion = 1; // share of the error passed on, 0 … 1
  float density = 0;   // −1 … 1: the tone curve's gamma is 2^(1.5 × density)
  float contrast = 0;  // −1 … 1
  int cellSize = 8;    // halftone cell, at least 2
  float angle = 0;     // halftone screen angle in radians
  bool lightOnDark = false;
  bool sourceColors = false; // the layer's own colours instead of dark and light
  std::uint8_t dark[3] = {0, 0, 0};
  std::uint8_t light[3] = {255, 255, 255};
  DitherGlyphs glyphs;
};

/// Dithers an RGBA8 premultiplied image in place in the style of `params`:
/// error diffusion (Atkinson, Floyd–Steinberg; serpentine), ordered Bayer
/// matrices of order 2, 4 and 8, halftone screens of dots, lines or
/// diamonds, seventeen 8 × 8 patterns, or a glyph mosaic (diamonds without
/// glyphs). Alpha never changes and transparent pixels are never written.
/// The tone planes are made in row bands; diffusion runs on the calling
/// thread. Throws KernelError::invalidInput for negative sizes, a missing
/// buffer, short rows, an unknown style, an unusable glyph atlas or more
/// pixels than the kernels index, and KernelError::outOfMemory when the tone
/// planes cannot be had; either way before any pixel is written.
void ditherImage(std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                 const DitherParams& params);

/// Turns the enlarged pixels of cell size `cellSize` (grid from the top-left
/// corner) into round dots on `background` (straight R, G, B); nothing unless
/// cellSize ≥ 2. Alpha never changes.
void applyDotPixelShape(std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                        int cellSize, const std::uint8_t background[3]);

} // namespace velmora
