// ColorPickerState: the state of the open shared colour picker.
#pragma once

namespace velmora {

/// Present on the session while the colour picker is open; its fields arrive
/// with the colour picker.
class ColorPickerState {};

} // namespace velmora
