// JPEGErrorJump: how libjpeg's fatal errors reach the caller.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace velmora {

/// libjpeg's error manager with the jump buffer its fatal errors return to.
/// Functions that call libjpeg hold no C++ objects between the setjmp and
/// the calls: the jump leaves them without unwinding.
struct JPEGErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

/// libjpeg's `error_exit`: back to the setjmp of the function that called it.
[[noreturn]] inline void failJPEG(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->jump, 1);
}

} // namespace velmora
