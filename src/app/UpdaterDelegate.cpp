/*
 * Defines the interfaces' destructors and leaves the feed to the user's setting.
 */
#include "app/UpdaterDelegate.h"

namespace velmora {

UpdateUserDriver::~UpdateUserDriver() = default;
UpdateFeedDelegate::~UpdateFeedDelegate() = default;

std::optional<QUrl> UpdaterDelegate::feedURL() const {
  return std::nullopt;
}

} // namespace velmora
