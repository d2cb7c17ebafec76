// DepthMap: a per-pixel depth estimate, normalised to 0 … 1.
#pragma once

#include <QImage>
#include <QSize>

#include <vector>

namespace velmora {

/// width × height values, row 0 at the top, each in 0 … 1; larger values
/// stand for nearer surfaces.
struct DepthMap {
  std::vector<float> values;
  int width = 0;
  int height = 0;

  /// Rank contrast: with strength s > 0 and at least 2 values, the value at
  /// rank r of n (ascending, ties in index order) becomes v + s (r / (n − 1)
  /// − v); s = 1 equalises fully. Otherwise the map unchanged.
  DepthMap withContrast(float strength) const;

  /// A 16-bit grey image (Format_Grayscale16) of the map's size: values
  /// below 0 give 0, 1 and above or not a number 65535, others v × 65535
  /// truncated. Null when the map holds no values or not width × height.
  QImage greyImage() const;

  /// The grey image stretched bilinearly over `size` (pixel centres
  /// aligned); black of that size when the map has no grey image, null for
  /// an empty size.
  QImage image(QSize size) const;

  friend bool operator==(const DepthMap&, const DepthMap&) = default;
};

} // namespace velmora
