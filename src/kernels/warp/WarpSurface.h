// WarpSurface: the pixels of a liquify or smudge stroke and the dab kernels
// that move them.
#pragma once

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
/// a smudge carries; for liquify the untouched layer and, per pixel, where
/// its colour comes from in it, so many dabs over one place do not blur.
/// 8- and 16-bit layers are requantised to their levels after every dab.
/// One stroke's thread owns it.
class WarpSurface {
public:
  enum class Depth { eight, sixteen, halfFloat };

  /// The surface of a layer of `width` × `height` pixels read from `bytes`
  /// (rows `rowBytes` apart; one value per channel of the depth's size), or
  /// nothing when the family is absent, the size is empty or too large, or
  /// the rows are too narrow; the stroke then works on its own.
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
  WarpSurface() = default;
  float quantised(float levels) const;
  void store(std::size_t index, const float* colour);

  int width_ = 0;
  int height_ = 0;
  float steps_ = 0;
  Depth depth_ = Depth::eight;
  std::vector<float> texture_; ///< RGBA, 0 … 1, as the layer holds it
  std::vector<float> carried_; ///< smudge: RGBA in level units
  int carriedSide_ = 0;
  std::vector<float> original_; ///< liquify: the untouched layer
  std::vector<float> offsets_;  ///< liquify: per pixel (dx, dy) into the original
  std::vector<float> scratch_;  ///< liquify: the area's offsets before the dab
};

} // namespace velmora
