// KernelFamily: the one-time creation of a kernel family's process-wide instance.
#pragma once

#include "kernels/KernelError.h"

#include <memory>
#include <mutex>

namespace velmora {

/// The slot of a kernel family's process-wide instance. The first call of
/// `get` makes the instance; when that creation throws, the error is dropped
/// and the slot stays empty for the rest of the process: no later call tries
/// again, so a family either works for the whole run or never. The instance
/// is never changed afterwards, so any thread may use it. Families keep their
/// slot in a static that is never destroyed, so kernels may run until exit.
template <typename Family> class KernelFamilySlot {
public:
  /// The instance, made by `make()` (returning std::unique_ptr<Family>) on
  /// the first call in the process; nullptr when that creation failed.
  template <typename Make> const Family* get(const Make& make) {
    std::call_once(once_, [&] {
      try {
        instance_ = make();
      } catch (...) {
        instance_.reset();
      }
    });
    return instance_.get();
  }

private:
  std::once_flag once_;
  std::unique_ptr<const Family> instance_;
};

/// `*family`, or KernelError::unavailable when the family could not be made.
template <typename Family> const Family& requireFamily(const Family* family) {
  if (family == nullptr)
    throw KernelError::unavailable();
  return *family;
}

} // namespace velmora
