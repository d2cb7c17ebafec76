// WarpSurface: the pixels of a liquify or smudge stroke and the dab kernels
// that move them.
#pragma once

#include "kernels/planes/PlaneMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

/// The record of one dab (72 bytes).
struct WarpDab {
  std::int32_t center[2] = {0, 0}; ///< dab centre pixel
  std::int32_t radius = 0;         ///< the dab covers the (2r + 1)-pixel square around center
  std::int32_t unused0 = 0;
  std::int32_t size[2] = {0, 0};   ///< layer width, height
  std::int32_t origin[2] = {0, 0}; ///< top-left pixel of the area (copy source, push area)
  std::int32_t area[2] = {0, 0};   ///< area width, height
  float inverseRadius = 0;         ///< 1 / (diameter / 2)
  float hardness = 0;              ///< fraction of the radius at full strength
  float keep = 0;                  ///< smudge strength
  float unused1 = 0;
  float move[2] = {0, 0}; ///< push displacement in pixels (rows down)
  float steps = 0;        ///< set from the surface's levels
  float unused2 = 0;
};
static_assert(sizeof(WarpDab) == 72);

/// The stroke's pixels, RGBA at the layer's depth (8-bit, 16-bit or half
/// float, premultiplied, rows packed), and the state of its dabs: the colour
/// a smudge carries; for liquify, per pixel, where its colour comes from in
/// the untouched layer, so many dabs over one place do not blur.
/// 8- and 16-bit layers are requantised to their levels after every dab.
///
/// The surface reads the layer from the caller's bytes, which must stay as
/// they are while it lives: the pixels start there, and a liquify samples
/// the untouched layer from them. Its own planes are made without being
/// written and filled block by block where dabs first reach, so making a
/// surface and its first dabs cost what those dabs touch, not the layer's
/// size. One stroke's thread owns it.
class WarpSurface {
public:
  enum class Depth { eight, sixteen, halfFloat };

  /// The surface of a layer of `width` × `height` pixels read from `bytes`
  /// (rows `rowBytes` apart; one value per channel of the depth's size;
  /// kept, not copied), or nothing when the family is absent, the size is
  /// empty or too large, the rows are too narrow or the memory cannot be
  /// had; the stroke then works on its own.
  static std::optional<WarpSurface> make(const std::uint8_t* bytes, int width, int height,
                                         std::size_t rowBytes, Depth depth);

  int width() const { return width_; }
  int height() const { return height_; }

  /// Smudge: the brush picks up the (2r + 1) square around `point`
  /// (transparent black beyond the layer), in level units.
  void pickUp(int radius, double x, double y);
  /// Smudge: one dab laying the carried colour down at `point`.
  void smudge(int radius, double x, double y, float diameter, float hardness, float keep);
  /// Liquify: one dab pushing pixels from the previous point towards the
  /// current one.
  void stamp(int radius, double previousX, double previousY, double x, double y, float diameter,
             float hardness, float strength);

  /// Copies the pixels into `bytes` (rows `rowBytes` apart) at the depth
  /// the surface was made from.
  void readBack(std::uint8_t* bytes, std::size_t rowBytes) const;
  /// The same for the `w` × `h` pixels at (x, y), which lie on the surface:
  /// their first row goes to `bytes`.
  void readBack(std::uint8_t* bytes, std::size_t rowBytes, int x, int y, int w, int h) const;
  /// Those pixels as 8-bit premultiplied RGBA (bytes R, G, B, A), each value
  /// rounded to the nearest of 255 levels and held to 0 … 1: what the canvas
  /// shows of a deep surface while the stroke runs.
  void readBackEightBit(std::uint8_t* bytes, std::size_t rowBytes, int x, int y, int w,
                        int h) const;

  /// How much a dab moves pixels at distance u (0 centre, 1 rim).
  static float weight(float u, float hardness);

private:
  template <typename T> using Plane = std::vector<T, PlaneAllocator<T>>;

  WarpSurface() = default;
  float quantised(float levels) const;
  void store(std::size_t index, const float* colour);
  /// The layer's channel values at pixel (x, y), 0 … 1.
  void sourceAt(std::size_t x, std::size_t y, float* colour) const;
  /// Fills the blocks of the pixels [x0, x1] × [y0, y1] (inclusive, on the
  /// surface) that dabs have not reached yet: the colours from the layer
  /// and, once a liquify has begun, zero offsets. False when the offsets
  /// cannot be had.
  bool reach(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, bool offsets);
  bool isReached(std::int64_t x, std::int64_t y) const;

  int width_ = 0;
  int height_ = 0;
  float steps_ = 0;
  Depth depth_ = Depth::eight;
  const std::uint8_t* source_ = nullptr; ///< the untouched layer, the caller's
  std::size_t sourceRowBytes_ = 0;
  int blocksAcross_ = 0;
  Plane<float> texture_;             ///< RGBA, 0 … 1, as the layer holds it, where reached
  std::vector<std::uint8_t> filled_; ///< per block: 1 colours filled, 2 offsets too
  std::vector<float> carried_;       ///< smudge: RGBA in level units
  int carriedSide_ = 0;
  Plane<float> offsets_;       ///< liquify: per pixel (dx, dy) into the untouched layer
  std::vector<float> scratch_; ///< liquify: copies of the area's offsets before the dab
};

} // namespace velmora
