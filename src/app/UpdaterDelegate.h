// UpdaterDelegate: the program's answers to the updater; it names no feed of its own.
#pragma once

#include "app/UpdateFramework.h"

namespace velmora {

/// Supplies no feed address: the feed the updater is configured with (the
/// user's setting) applies. The program carries no built-in feed or key.
class UpdaterDelegate : public UpdateFeedDelegate {
public:
  std::optional<QUrl> feedURL() const override;
};

} // namespace velmora
