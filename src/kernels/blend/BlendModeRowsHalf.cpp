// The blend rows of half-float pixels.
#include "kernels/blend/BlendModeRows.h"

namespace velmora {

namespace {

// Unlike the 8- and 16-bit rows, full opacity gets no integer path here: every mode takes the
// float loop, where colours may leave 0…1 and are held to ±65504 only when written.
template <Mode M, bool Covered> struct HalfRow {
  static void run(const void* source, void* backdrop, int width, float opacity,
                  const std::uint8_t* coverage) {
    blendWideRowOf<M, HalfLayout, Covered>(static_cast<const std::uint16_t*>(source),
                                           static_cast<std::uint16_t*>(backdrop), width, opacity,
                                           coverage);
  }
};

// Entry 0 never reads the coverage row, so it may be null there; entry 1 reads one byte for each
// pixel.
constexpr BlendRowKernels halfRows[2] = {blendRowTable<HalfRow, false>(),
                                         blendRowTable<HalfRow, true>()};

} // namespace

const BlendRowKernels& halfBlendRows(bool covered) {
  return halfRows[covered ? 1 : 0];
}

} // namespace velmora
