// DitherColorWells: the dark and light colour wells line of the dither and scanlines sections.
#pragma once

class QWidget;

namespace velmora {

class FilterSheet;

/// Appends to the section being built the line "Dark" [well] "Light" [well],
/// showing the dither's colours (`scanlines`: the scanlines' colours) with
/// the English `darkHelp` and `lightHelp` tooltips; a press opens the
/// session's colour picker on that colour. Returns the line.
QWidget* addDitherColorWells(FilterSheet& sheet, bool scanlines, const char* darkHelp,
                             const char* lightHelp);

} // namespace velmora
