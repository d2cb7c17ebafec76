// BrushCoverage: brings the coverage tiles of a brush stroke up to date from
// the stroke's path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

/// One straight piece of a stroke's path in document units, with the tip's
/// radius and pressure strength at both ends (32 bytes).
struct BrushSegment {
  float line[4] = {0, 0, 0, 0};     ///< start x, start y, end x, end y
  float dynamics[4] = {0, 0, 0, 0}; ///< radius at start, at end; strength at start, at end
};
static_assert(sizeof(BrushSegment) == 32);

/// The kernel's record (80 bytes), common to a call's tiles but for geometry
/// (x, y), counts (x, y) and options.
struct BrushUniforms {
  float mapping[4] = {0, 0, 0,
                      0}; ///< document displacement of one tile pixel along x (a, b) and y (c, d)
  float geometry[4] = {0, 0, 0,
                       0}; ///< document position of the tile's pixel origin; radius; hardness
  float canvas[4] = {0, 0, 0, 0}; ///< canvas width, height; antialias width; deposition spacing
  std::uint32_t counts[4] = {0, 0, 0,
                             0}; ///< tile width, height; committed and total segment counts
  std::uint32_t options[4] = {0, 0, 0, 0}; ///< x: 1 when the tile has a cap plane
};
static_assert(sizeof(BrushUniforms) == 80);

/// Pixel-to-document mapping: document x = a·px + c·py + tx, y = b·px + d·py + ty.
struct BrushPixelTransform {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

/// The brush-coverage family. Soft tips (hardness below 1) integrate the
/// tip's optical density along each segment, the continuous form of stamping
/// soft dabs every spacing units; hard tips keep the strongest coverage that
/// reached a pixel. Tiles and calls belong to the stroke's thread; a call runs
/// its tiles' rows in parallel bands.
class BrushCoverage {
public:
  /// The coverage state of one tile of width × height pixels.
  struct Tile {
    int width = 0;
    int height = 0;
    /// Accumulated optical density (soft tips, at most 20) or coverage 0 … 1
    /// (hard tips) of the committed segments.
    std::vector<float> permanent;
    /// The tile's displayed coverage 0 … 255, committed paint and tail.
    std::vector<std::uint8_t> preview;
    /// The strongest pressure that reached each pixel through committed
    /// segments; empty unless pressure controls opacity.
    std::vector<float> cap;
    /// The pixels [x0, x1) × [y0, y1) the last call's tail may have reached:
    /// the next call rewrites their preview even where nothing new reaches.
    std::array<int, 4> tailReach{0, 0, 0, 0};
    /// Whether a call has written the whole preview yet.
    bool shown = false;
    /// The last call's tail when it was one segment that reached the tile:
    /// what it laid over `tailReach` (density for soft tips, coverage for
    /// hard ones, rows of `width` floats; and its strengths when the tile has
    /// a cap plane) and what laid it. A call whose committed path is that
    /// very segment, laid the same way, adds this paint instead of
    /// integrating the segment again: a drag pays for each new stretch once.
    struct KeptTail {
      BrushSegment segment;
      /// The transform, diameter, hardness and canvas size, and where the
      /// tile lay.
      std::array<float, 10> laidBy{};
      int x = 0;
      int y = 0;
      std::vector<float> paint;
      std::vector<float> cap;
      bool valid = false;
    };
    KeptTail kept;
  };

  /// A tile's rectangle in the layer's pixel grid and the 8-bit coverage
  /// bitmap (rows of exactly width bytes) its preview is copied into.
  struct Job {
    Tile* tile = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::uint8_t* coverage = nullptr;
  };

  /// The family's instance; nullptr when it could not be made (then for the
  /// whole process).
  static const BrushCoverage* shared();

  /// A tile with zero permanent paint (and cap, when wanted). Throws
  /// KernelError::invalidInput for a side below 1 or above 4096,
  /// KernelError::outOfMemory when the planes cannot be had.
  static Tile makeTile(int width, int height, bool wantsCap);

  /// Folds `committed` into every job's permanent paint (and cap), rewrites
  /// its preview from the permanent paint plus `tail` where either may have
  /// changed it (where they reach and where the last tail reached; all of it
  /// on the tile's first call), and copies what it rewrote into the job's
  /// bitmap, which is to hold the tile's preview from before the call. Only
  /// the rows within that reach are visited. Each committed segment is
  /// passed once; the tail again after every change. Throws KernelError::invalidInput, before any
  /// tile or bitmap is written, for a non-finite or negative diameter, a
  /// non-finite hardness, canvas size, transform or segment value, or a job
  /// whose rectangle does not match its tile or lacks a bitmap;
  /// KernelError::unavailable when the family is absent.
  static void coverage(std::span<const Job> jobs, std::span<const BrushSegment> committed,
                       std::span<const BrushSegment> tail, const BrushPixelTransform& transform,
                       float diameter, float hardness, float canvasWidth, float canvasHeight);

private:
  BrushCoverage() = default;
};

} // namespace velmora
