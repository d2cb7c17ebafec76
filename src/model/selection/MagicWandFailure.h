// MagicWandFailure: why a mask could not become a selection outline.
#pragma once

#include "platform/UserError.h"

namespace velmora {

/// The outline of a mask made by the wand, the colour range or another
/// selection from pixels could not be made: it would have too many edges,
/// or memory ran out. The message says what to try.
class MagicWandFailure : public UserError {
public:
  enum class Case { tooDetailed, memory };

  explicit MagicWandFailure(Case c);
  Case errorCase() const { return case_; }

  static MagicWandFailure tooDetailed() { return MagicWandFailure(Case::tooDetailed); }
  static MagicWandFailure memory() { return MagicWandFailure(Case::memory); }

  static QString messageFor(Case c);

private:
  Case case_;
};

} // namespace velmora
