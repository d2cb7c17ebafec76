// ProjectError: failures of reading, checking and writing a project.
#pragma once

#include "platform/UserError.h"

#include <cstdint>

namespace velmora {

/// The cases, in order: a format version this program cannot read (carrying
/// the version found), damaged or invalid contents, a missing image file, a
/// project beyond the size limits, and a failure to encode.
class ProjectError : public UserError {
public:
  enum class Case { version, invalid, missingImage, tooLarge, encode };

  static ProjectError version(int found);
  static ProjectError invalid();
  static ProjectError missingImage();
  /// Quotes the document pixel budget.
  static ProjectError tooLarge();
  /// Quotes `pixelLimit`, the limit that was passed, in whole megapixels.
  static ProjectError tooLarge(std::int64_t pixelLimit);
  static ProjectError encode();

  Case errorCase() const { return case_; }
  /// The format version found, for `Case::version`; 0 otherwise.
  int foundVersion() const { return version_; }

private:
  ProjectError(Case c, QString message, int version = 0);
  Case case_;
  int version_;
};

} // namespace velmora
