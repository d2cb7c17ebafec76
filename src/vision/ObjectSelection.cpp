/*
 * Turns a click on a picture into a vector outline of the object there. objectOutline asks the
 * detector for instances, picks the one under the click, brings its mask to the picture's size,
 * cuts it to 0 and 255, moves its edge and traces it. A click that hits no object gives no
 * outline, whereas a mask that cannot be made throws.
 */
#include "vision/ObjectSelection.h"

#include "model/export/ExportError.h"
#include "model/selection/OutlineSmoothing.h"
#include "model/selection/TraceMaskPath.h"
#include "platform/Localization.h"
#include "vision/SubjectDetector.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmora {

ObjectSelectionFailure::ObjectSelectionFailure(Case c) : UserError(messageFor(c)), case_(c) {}

QString ObjectSelectionFailure::messageFor(Case) {
  return localized("The object mask could not be rendered.");
}

namespace ObjectSelection {

void offsetMaskEdge(std::vector<std::uint8_t>& mask, int width, int height, int offset) {
  const int passes = std::min(std::abs(offset), maximumEdgeOffset);
  if (passes == 0 || width <= 0 || height <= 0 ||
      mask.size() != std::size_t(width) * std::size_t(height))
    return;
  // Shares the vector's memory; the filters below use it as source and target, so the result ends
  // up in mask itself.
  cv::Mat plane(height, width, CV_8U, mask.data());
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  // The default border of erode and dilate is ignored: the neighbourhood is
  // clipped at the edges.
  try {
    // Each pass moves the edge by one pixel on every side: away from the picture's edges, a square
    // 10 pixels wide is 4 wide after an offset of 3.
    if (offset > 0)
      cv::erode(plane, plane, kernel, cv::Point(-1, -1), passes);
    else
      cv::dilate(plane, plane, kernel, cv::Point(-1, -1), passes);
  } catch (const cv::Exception&) {
    throw ObjectSelectionFailure::render();
  }
}

std::optional<QPainterPath> objectOutline(const SubjectDetector& detector, const QImage& sample,
                                          int edgeOffset, bool smooth, double x, double y) {
  if (sample.isNull())
    throw ObjectSelectionFailure::render();
  const int w = sample.width(), h = sample.height();
  // floor puts −0.5 at −1 and so off the sample, where truncation would make it column 0. A NaN
  // coordinate fails the comparisons and gives no outline.
  if (!(std::floor(x) >= 0 && std::floor(x) < w && std::floor(y) >= 0 && std::floor(y) < h))
    return std::nullopt;
  const SubjectInstances found = detector.instances(sample);
  if (found.empty())
    return std::nullopt;
  const std::optional<int> label = SubjectDetector::instanceLabel(found, x, y, w, h);
  if (!label)
    return std::nullopt;
  // The soft mask is enlarged before it is cut, so that the cut follows the refined edge instead
  // of the blocks of the detector's coarser grid.
  const QImage upsampled =
      SubjectDetector::upsampledMask(SubjectDetector::instanceMask(found, label), sample);
  if (upsampled.format() != QImage::Format_Grayscale8 || upsampled.size() != sample.size())
    throw ObjectSelectionFailure::render();
  std::vector<std::uint8_t> mask(std::size_t(w) * std::size_t(h));
  for (int row = 0; row < h; ++row) {
    const uchar* in = upsampled.constScanLine(row);
    std::uint8_t* out = mask.data() + std::size_t(row) * std::size_t(w);
    for (int column = 0; column < w; ++column)
      out[column] = in[column] >= 128 ? 255 : 0;
  }
  offsetMaskEdge(mask, w, h, std::clamp(edgeOffset, -maximumEdgeOffset, maximumEdgeOffset));
  std::optional<QPainterPath> traced = traceMaskPath(mask, w, h);
  if (!traced)
    return std::nullopt;
  return smooth ? smoothOutlinePath(*traced) : *traced;
}

} // namespace ObjectSelection

} // namespace velmora
