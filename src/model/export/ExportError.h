// ExportError: failures of rendering and exporting pictures.
#pragma once

#include "kernels/KernelError.h"
#include "platform/UserError.h"

#include <utility>

namespace velmora {

/// A bitmap that could not be made, reached or encoded. Every image helper of
/// the engine reports a failure to create a bitmap, reach its pixels or make an
/// image as `Case::render`.
class ExportError : public UserError {
public:
  enum class Case { tooLarge, render, encode };

  explicit ExportError(Case c);
  Case errorCase() const { return case_; }

  static ExportError tooLarge() { return ExportError(Case::tooLarge); }
  static ExportError render() { return ExportError(Case::render); }
  static ExportError encode() { return ExportError(Case::encode); }

  static QString messageFor(Case c);

  friend bool operator==(const ExportError& a, const ExportError& b) { return a.case_ == b.case_; }

private:
  Case case_;
};

/// Runs `kernel` and returns what it returns, reporting a KernelError as
/// ExportError::render.
template <typename Kernel> decltype(auto) withRenderError(Kernel&& kernel) {
  try {
    return std::forward<Kernel>(kernel)();
  } catch (const KernelError&) {
    throw ExportError::render();
  }
}

} // namespace velmora
