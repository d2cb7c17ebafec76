// ParameterRecord: the plain records of 32-bit fields that carry a kernel's
// scalar parameters, and how a kernel reads one out of a byte blob.
#pragma once

#include "kernels/KernelError.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

namespace velmora {

/// Records are laid out as the kernels' original platform lays out its
/// parameter structs: 32-bit fields, 2-vectors aligned to 8 bytes, 3- and
/// 4-vectors to 16 (a 3-vector takes 16 bytes), the size rounded up to the
/// largest alignment. Each record type asserts its size and field offsets, so
/// blobs written for one layout read the same here.

/// A copy of the record at the start of `blob`. Throws
/// KernelError::invalidInput when the blob holds fewer than `minimumBytes`
/// bytes (the whole record unless the family accepts a shorter one, whose
/// missing fields then read as 0).
template <typename Record>
Record readParameterRecord(std::span<const std::byte> blob,
                           std::size_t minimumBytes = sizeof(Record)) {
  static_assert(std::is_trivially_copyable_v<Record>);
  if (blob.size() < minimumBytes)
    throw KernelError::invalidInput();
  Record record{};
  std::memcpy(&record, blob.data(), std::min(blob.size(), sizeof(Record)));
  return record;
}

/// The bytes of `record`, as a caller hands them to a kernel.
template <typename Record> std::span<const std::byte> recordBytes(const Record& record) {
  static_assert(std::is_trivially_copyable_v<Record>);
  return std::as_bytes(std::span<const Record, 1>(&record, 1));
}

/// Throws KernelError::invalidInput unless every value is finite.
template <typename... Values> void requireFinite(Values... values) {
  if (!(std::isfinite(values) && ...))
    throw KernelError::invalidInput();
}

} // namespace velmora
