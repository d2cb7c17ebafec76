// ExportError: failures of rendering and exporting pictures.
#pragma once

#include "platform/UserError.h"

namespace velmora {

/// A bitmap that could not be made, reached or encoded. Every image helper of
/// the engine reports a failure to create a bitmap, reach its pixels or make an
/// image as `Case::render`.
class ExportError : public UserError {
public:
  enum class Case { tooLarge, render, encode };

  explicit ExportError(Case c);
  Case errorCase() const { return case_; }

  static ExportError tooLarge() { return ExportError(Case::tooLarge); }
  static ExportError render() { return ExportError(Case::render); }
  static ExportError encode() { return ExportError(Case::encode); }

  static QString messageFor(Case c);

private:
  Case case_;
};

} // namespace velmora
