// The two shared fonts of the tool option rows.
#pragma once

#include <QFont>

namespace velmora {

/// The title of an option row: the system font, 13 points, semibold.
const QFont& optionTitleFont();
/// Everything else in an option row: the system font, 12 points.
const QFont& optionBarFont();

} // namespace velmora
