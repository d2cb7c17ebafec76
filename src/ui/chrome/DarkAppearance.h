// The editor's dark appearance: its palette and the style that draws it.
#pragma once

#include <QPalette>

namespace velmora {

/// The dark palette of the editor: a window of white level 0.14, light
/// text, dimmed secondary text and a blue accent.
QPalette darkPalette();

/// Gives the whole application the dark palette, drawn with the Fusion
/// style so that every platform shows it alike, its sliders jumping to a
/// press on their track (SliderClickStyle). Called once at launch.
void applyDarkAppearance();

} // namespace velmora
