// SubjectRemovalFailure: why a picture has no subject mask.
#pragma once

#include "platform/UserError.h"

namespace velmora {

/// The detector found no foreground subject in the picture.
class SubjectRemovalFailure : public UserError {
public:
  enum class Case { noSubject };

  explicit SubjectRemovalFailure(Case c);
  Case errorCase() const { return case_; }

  static SubjectRemovalFailure noSubject() { return SubjectRemovalFailure(Case::noSubject); }

  static QString messageFor(Case c);

private:
  Case case_;
};

} // namespace velmora
