/*
 * Gives the failure its user-facing text and keeps the case for callers.
 */
#include "vision/SubjectRemovalFailure.h"

#include "platform/Localization.h"

namespace velmora {

// messageFor is static, so it can run before the base is constructed.
SubjectRemovalFailure::SubjectRemovalFailure(Case c) : UserError(messageFor(c)), case_(c) {}

QString SubjectRemovalFailure::messageFor(Case) {
  return localized("No foreground subject was detected in this layer. Try an image with a more "
                   "distinct subject.");
}

} // namespace velmora
