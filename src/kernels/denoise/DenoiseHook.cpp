/*
 * Defines the shared atomic function pointer, null until a routine is stored.
 */
#include "kernels/denoise/DenoiseHook.h"

namespace velmora {

std::atomic<DenoiseFunction> denoiseHook{nullptr};

} // namespace velmora
