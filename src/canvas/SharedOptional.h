// SharedOptional: an optional value shared between copies and compared by value.
#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace velmora {

/// An optional value that copies share rather than copy, read as a
/// std::optional and compared by value. It keeps what the canvas holds for
/// each of thousands of layers small: most layers have no adjustment and no
/// effects, and a std::optional of either takes their whole size.
template <typename T> class SharedOptional {
public:
  SharedOptional() = default;
  SharedOptional(const std::optional<T>& value)
      : value_(value ? std::make_shared<const T>(*value) : nullptr) {}
  SharedOptional(T value) : value_(std::make_shared<const T>(std::move(value))) {}
  SharedOptional(std::nullopt_t) {}

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }

  friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
    return a.value_ == b.value_ || (a.value_ && b.value_ && *a.value_ == *b.value_);
  }

private:
  std::shared_ptr<const T> value_;
};

} // namespace velmora
