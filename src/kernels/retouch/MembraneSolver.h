// MembraneSolver: fills the unknown cells of a four-channel grid with the smoothest surface through
// its fixed cells.
#pragma once

#include <cstdint>

namespace velmora {

/// Cell labels of the membrane grid.
enum MembraneLabel : std::uint8_t {
  membraneExcluded = 0, // a wall: never read as a neighbour, never written
  membraneFixed = 1,    // read, never written
  membraneUnknown = 2,  // solved
};

/// Solves the discrete Laplace equation on the unknown cells of a width ×
/// height grid, row-major, four floats a cell (`values`) with one label a
/// cell (`labels`): every unknown cell settles at the mean of its edge
/// neighbours that are not excluded. Unknown cells must hold a starting
/// value (the callers use the mean of the fixed cells); only they are
/// written. Coarse to fine: while both sides exceed 32 cells (and the grid is
/// at most 15 halvings deep) a halved grid is solved first and seeds this
/// one, which then takes 40 over-relaxed sweeps; a grid without a coarser
/// one takes 300. A coarse grid whose memory cannot be had is skipped (300
/// sweeps). Runs on the calling thread. Throws KernelError::invalidInput for
/// negative sizes, missing buffers or more cells than the kernels index.
void solveMembrane(float* values, const std::uint8_t* labels, int width, int height);

} // namespace velmora
