/*
 * Builds utf8_ from message_, so message_ must stay declared first; what() points into utf8_.
 */
#include "platform/UserError.h"

namespace velmora {

UserError::UserError(QString message)
    : message_(std::move(message)), utf8_(message_.toStdString()) {}

} // namespace velmora
