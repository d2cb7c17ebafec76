// ImageImportError: the failures of reading a picture file.
#pragma once

#include "platform/UserError.h"

#include <cstdint>

namespace velmora {

/// Every reader of the import fails with one of these cases. The limits the
/// messages quote (the document pixel budget, the side and frame limits) are
/// read when the message is made.
class ImageImportError : public UserError {
public:
  enum class Case {
    unreadable,
    unsupported,
    tooLarge,
    tooManyFrames,
    locked,
    /// A header that declares a larger picture than the file's data can
    /// hold: refused for what it lacks, not called damaged.
    declaresMoreThanHeld,
  };

  explicit ImageImportError(Case c);
  Case errorCase() const { return case_; }

  static ImageImportError unreadable() { return ImageImportError(Case::unreadable); }
  static ImageImportError unsupported() { return ImageImportError(Case::unsupported); }
  static ImageImportError tooLarge() { return ImageImportError(Case::tooLarge); }
  static ImageImportError tooManyFrames() { return ImageImportError(Case::tooManyFrames); }
  static ImageImportError locked() { return ImageImportError(Case::locked); }
  static ImageImportError declaresMoreThanHeld() {
    return ImageImportError(Case::declaresMoreThanHeld);
  }
  /// A `tooLarge` failure of the project's room for layers (its layer count
  /// and the size of its layer list), with a message that says so rather
  /// than quoting the pixel budget.
  static ImageImportError layerLimit();

  // `tooLarge` failures whose message names the one limit the file passed.
  /// A width or height of `width` × `height` outside 1 … 30,000 pixels.
  static ImageImportError sideLimit(std::int64_t width, std::int64_t height);
  /// A single image of more than 200,000,000 pixels.
  static ImageImportError imagePixelLimit(std::int64_t width, std::int64_t height);
  /// Pixels beyond what the document's pixel budget has left.
  static ImageImportError pixelBudget();
  /// A Photoshop layer of more channels than a layer can have.
  static ImageImportError channelLimit(int channels);
  /// A Photoshop length field beyond the largest a file can hold.
  static ImageImportError lengthLimit();

  /// The localized message of a case, in the current locale.
  static QString messageFor(Case c);

  friend bool operator==(const ImageImportError& a, const ImageImportError& b) {
    return a.case_ == b.case_;
  }

private:
  ImageImportError(Case c, QString message);
  Case case_;
};

} // namespace velmora
