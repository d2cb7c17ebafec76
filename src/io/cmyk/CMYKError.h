// CMYKError: a profile file that cannot serve as a CMYK output profile.
#pragma once

#include "platform/UserError.h"

namespace velmora {

/// Thrown when a picked profile file holds no CMYK colour space.
class CMYKError : public UserError {
public:
  enum class Case { notCMYK };

  explicit CMYKError(Case c);
  Case errorCase() const { return case_; }

  static CMYKError notCMYK() { return CMYKError(Case::notCMYK); }

  static QString messageFor(Case c);

private:
  Case case_;
};

} // namespace velmora
