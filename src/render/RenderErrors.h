// RenderErrors: how render steps report the failures of the kernels and
// buffers they use.
#pragma once

#include "kernels/KernelError.h"
#include "model/export/ExportError.h"

#include <new>

namespace velmora {

/// Runs `body`; a buffer that cannot be had or a kernel that fails is
/// reported as ExportError::render.
template <typename Body> void withRenderErrors(Body&& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  } catch (const KernelError&) {
    throw ExportError::render();
  }
}

} // namespace velmora
