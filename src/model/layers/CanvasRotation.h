// CanvasRotation: a document turned a quarter turn with its canvas, pixels untouched.
#pragma once

#include "model/document/CanvasDocument.h"
#include "model/transform/LayerTransform.h"

namespace velmora {

/// `placement` on a `width` × `height` canvas carried by a quarter turn of
/// the canvas: its centre (cx, cy) goes to (height − cy, cx) clockwise or
/// (cy, width − cx) counterclockwise, its size stays and its rotation gains
/// or loses 90 degrees, taken as the remainder mod 360 with the sign of the
/// sum (so a counterclockwise turn of an unturned layer reads −90).
LayerTransform quarterTurnedPlacement(const LayerTransform& placement, int width, int height,
                                      bool clockwise);

/// `document` turned a quarter turn: width and height swap, every layer
/// (folders included) and every mask with a placement of its own turn with
/// the canvas, guides change axis, and the selection path is carried along
/// (its antialiasing and feather kept). Identifier, resolution, layer order
/// and pixels stay.
CanvasDocument quarterTurnedCanvas(const CanvasDocument& document, bool clockwise);

} // namespace velmora
