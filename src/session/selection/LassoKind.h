// LassoKind: the outline a lasso or marquee draws.
#pragma once

namespace velmora {

enum class LassoKind { freehand, polygonal, rectangle, ellipse };

} // namespace velmora
