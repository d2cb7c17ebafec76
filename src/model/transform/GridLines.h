// gridLines: where the lines of the layout grid fall along one side of the document.
#pragma once

#include <QList>

namespace velmora {

/// The positions, in document pixels from 0, of the layout grid's lines
/// along a side `length` pixels long: every `spacing` / `subdivisions`
/// pixels, each rounded to a whole pixel (halves away from zero), from 0 up
/// to the side itself when it falls on a line (a division a hair short of a
/// whole number still counts). Empty for a negative or non-numeric length,
/// a spacing or subdivision count below 1, and a list that would pass
/// `maximumCount` lines; a length of 0 gives the single line 0.
QList<double> gridLines(int spacing, int subdivisions, double length);

/// The lines of `gridLines` that lie within `from` … `to`, found without
/// walking the rest of the side, so that drawing a part of a large canvas
/// costs what that part holds. Empty as `gridLines` is, and when the range
/// is no range.
QList<double> gridLinesBetween(int spacing, int subdivisions, double length, double from,
                               double to);

/// More lines than any grid the session keeps (spacing at least 2, at most
/// 64 subdivisions, at most as many as the spacing) lays over a side.
inline constexpr long long maximumGridLineCount = 10'000'000;

} // namespace velmora
