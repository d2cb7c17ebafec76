// KernelError: how a pixel kernel reports that it could not run.
#pragma once

#include <exception>

namespace velmora {

/// A kernel was given a buffer of the wrong size or could not get the memory
/// it needs. Callers above the kernels translate it into the error their own
/// callers expect (for example ExportError::render).
class KernelError : public std::exception {
public:
  enum class Case { invalidInput, outOfMemory };

  explicit KernelError(Case c) : case_(c) {}
  Case errorCase() const { return case_; }
  const char* what() const noexcept override {
    return case_ == Case::outOfMemory ? "pixel kernel out of memory" : "pixel kernel input invalid";
  }

  static KernelError invalidInput() { return KernelError(Case::invalidInput); }
  static KernelError outOfMemory() { return KernelError(Case::outOfMemory); }

private:
  Case case_;
};

} // namespace velmora
