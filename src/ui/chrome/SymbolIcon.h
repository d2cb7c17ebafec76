// symbolIcon: the small line icons of the window toolbar, drawn rather than loaded.
#pragma once

#include <QIcon>

namespace velmora {

/// The icon named `name` ("plus", "plus.magnifyingglass",
/// "minus.magnifyingglass", "xmark", "chevron.down"), drawn in the palette's button text colour at
/// any size; an empty icon for other names.
QIcon symbolIcon(const QString& name);

} // namespace velmora
