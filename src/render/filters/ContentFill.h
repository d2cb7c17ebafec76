// ContentFill: the content-aware fill filter, texture synthesised into the selected part of a
// layer from its unselected, fully opaque pixels.
#pragma once

#include "model/selection/SelectionClip.h"
#include "platform/PixelImage.h"
#include "platform/UserError.h"

#include <QImage>
#include <QTransform>

#include <cstdint>
#include <optional>

namespace velmora {

/// The renderer the filter engine calls for its content-aware fill kind. A
/// pure function of its job: any thread.
class ContentFill {
public:
  /// Not enough unselected, fully opaque pixels around the hole for one
  /// 7 × 7 source patch (or no selection at all).
  class Failure : public UserError {
  public:
    enum class Case { noSource };
    explicit Failure(Case c);
    Case errorCase() const { return case_; }
    static Failure noSource() { return Failure(Case::noSource); }

  private:
    Case case_;
  };

  /// What the fill reads of a filter job.
  struct Job {
    /// The layer's pixels (any format; drawn as 8-bit premultiplied sRGB).
    PixelImage image;
    /// The selection: `rect` in document pixels, its coverage laid there.
    std::optional<SelectionClip> selection;
    /// Image pixel coordinates to document coordinates.
    QTransform mapping;
    std::uint32_t seed = 0;
  };

  /// The job's image with the selected pixels (the selection's coverage
  /// mapped onto the image, antialiasing and feather included) replaced by
  /// synthesised texture: premultiplied RGBA8 of the image's size. A
  /// selection without coverage selects nothing and gives the image back.
  /// Throws Failure::noSource without a selection or a source patch, and
  /// ExportError::render when a bitmap, the kernel's memory or the result
  /// cannot be had.
  static QImage fill(const Job& job);
};

} // namespace velmora
