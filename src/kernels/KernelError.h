// KernelError: how a pixel kernel reports that it could not run.
#pragma once

#include <exception>

namespace velmora {

/// A kernel was given a buffer of the wrong size or a parameter record it
/// refuses, could not get the memory it needs, would make a result past its
/// limit (an outline of more edges than a path may hold), or belongs to a
/// kernel family that could not be made in this process. Callers above the
/// kernels translate it into the error their own callers expect (for example
/// ExportError::render).
class KernelError : public std::exception {
public:
  enum class Case { invalidInput, outOfMemory, tooDetailed, unavailable };

  explicit KernelError(Case c) : case_(c) {}
  Case errorCase() const { return case_; }
  const char* what() const noexcept override {
    switch (case_) {
    case Case::outOfMemory:
      return "pixel kernel out of memory";
    case Case::tooDetailed:
      return "pixel kernel result too detailed";
    case Case::unavailable:
      return "pixel kernel family unavailable";
    case Case::invalidInput:
      break;
    }
    return "pixel kernel input invalid";
  }

  static KernelError invalidInput() { return KernelError(Case::invalidInput); }
  static KernelError outOfMemory() { return KernelError(Case::outOfMemory); }
  static KernelError tooDetailed() { return KernelError(Case::tooDetailed); }
  static KernelError unavailable() { return KernelError(Case::unavailable); }

private:
  Case case_;
};

} // namespace velmora
