// FixedPointRows: the row passes of 8-bit resampling in integer arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

/// Weights are integers in units of 2^-14 that sum to exactly 2^14 at every
/// position, so a constant stays constant and a kept axis copies.
inline constexpr int fixedWeightBits = 14;
/// The line between the two passes holds each value in units of 2^-6 of a
/// level, as a 16-bit integer.
inline constexpr int fixedLineBits = 6;

/// The vertical pass: out[i] = (Σ_k weights[k] · rows[k][i] + 2^7) >> 8
/// over k < taps, limited to the 16-bit range, for from ≤ i < to. The sums
/// are exact, so every build and order of adding gives the same values.
/// `ahead` lists up to four rows a later call will read, which are fetched
/// into the cache over the same values meanwhile.
void sumFixedRows(std::int16_t* out, const std::uint8_t* const* rows, const std::int16_t* weights,
                  int taps, std::size_t from, std::size_t to,
                  const std::uint8_t* const* ahead = nullptr, int aheadCount = 0);

/// The horizontal pass over a line of `channels` values a pixel (1 or 4):
/// target pixel o reads `taps` pixels from first[o] with the weights at
/// o × taps, u = Σ weights · line, and stores (u + 2^19) >> 20 limited to
/// 0 … 255; with four channels alpha (the last) first, then each colour to
/// at most that alpha. The plan is made once per call and then shared by
/// every band.
class FixedLineFilter {
public:
  FixedLineFilter(std::vector<int> first, int taps, std::vector<std::int16_t> weights, int channels,
                  int inWidth);

  /// The values a line buffer must hold: the line's own width × channels,
  /// then zeros the filter may read past its end.
  std::size_t lineValues() const { return lineValues_; }

  /// Filters `line` (lineValues() values) into target pixels [from, to) of
  /// the row at `out`; the line's values the taps weigh must be in place
  /// (see valuesRead), the others need only be finite.
  void filter(const std::int16_t* line, int from, int to, std::uint8_t* out) const;

  /// The line values target pixels before `to` weigh: [0, valuesRead(to)).
  std::size_t valuesRead(int to) const;

  /// Target pixels [from, to) by the plain statement of the rule.
  void filterPlain(const std::int16_t* line, int from, int to, std::uint8_t* out) const;

private:
  std::vector<int> first_;
  int taps_ = 0;
  std::vector<std::int16_t> weights_;
  int channels_ = 1;
  int outWidth_ = 0;
  std::size_t lineValues_ = 0;
  // Groups of 16 / channels target pixels for the wide build: each step
  // reads the line from its group's first pixel (groupBase) on, picks each
  // lane's pair of taps with the group's 64 index bytes and weighs them with
  // one pair of 16-bit weights a pixel (both tables from their first
  // multiple of 64 bytes on). Empty when the wide build cannot be used.
  int vectorGroups_ = 0;
  bool oneLoad_ = false;
  int pairSteps_ = 0;
  std::vector<int> groupBase_;
  std::vector<std::uint8_t> groupIndex_;
  std::vector<std::int32_t> groupWeights_;
};

} // namespace velmora
