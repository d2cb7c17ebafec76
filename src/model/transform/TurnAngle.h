// TurnAngle: the sine and cosine of a placement's turn, exact for quarter turns either way round.
#pragma once

namespace velmora {

/// The sine and cosine of a turn of `degrees`, exact (0, ±1) for every
/// multiple of 90 whatever its sign: −90 is the same quarter turn as 270.
struct TurnSinCos {
  double sin = 0;
  double cos = 1;
};
TurnSinCos turnSinCos(double degrees);
/// `degrees` mod 360 within [0, 360): −90 gives 270, −0 gives 0.
double normalizedDegrees(double degrees);
/// The turn is a whole number of quarter turns (−90 and 270 alike).
bool isQuarterTurn(double degrees);

} // namespace velmora
