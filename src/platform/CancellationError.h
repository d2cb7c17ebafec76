// CancellationError: thrown by long work that stops because its task was cancelled.
#pragma once

#include <exception>

namespace velmora {

/// Not a user error: a cancelled task ends quietly, without a message.
class CancellationError : public std::exception {
public:
  const char* what() const noexcept override { return "The operation was cancelled."; }
};

} // namespace velmora
