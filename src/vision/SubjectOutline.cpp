/*
 * Takes the subject mask through floats, a blur and a steep ramp back to grey bytes, and turns a
 * missing subject or an OpenCV error into an empty result.
 */
#include "vision/SubjectOutline.h"

#include "model/pixels/BitmapMemory.h"
#include "platform/UserError.h"
#include "vision/SubjectRemoval.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velmora {

std::optional<QImage> subjectOutline(const QImage& picture) {
  try {
    QImage mask = SubjectRemoval::subjectMask(picture);
    if (mask.format() != QImage::Format_Grayscale8)
      mask = mask.convertToFormat(QImage::Format_Grayscale8);
    if (mask.isNull())
      return std::nullopt;
    // The matrix borrows the mask's pixels without a copy, so `mask` must outlive it; they are
    // only read, despite the cast.
    const cv::Mat bytes(mask.height(), mask.width(), CV_8U, const_cast<uchar*>(mask.constBits()),
                        std::size_t(mask.bytesPerLine()));
    cv::Mat values;
    bytes.convertTo(values, CV_32F, 1.0 / 255);
    // A longer side of 4000 gives sigma 6; below about 667 pixels the minimum of 1 applies.
    const double sigma = std::max(0.0015 * std::max(mask.width(), mask.height()), 1.0);
    cv::GaussianBlur(values, values, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
    QImage out = makeBitmap(mask.size(), QImage::Format_Grayscale8);
    std::uint8_t* bits = writablePixels(out);
    for (int y = 0; y < values.rows; ++y) {
      const float* row = values.ptr<float>(y);
      std::uint8_t* target = bits + std::size_t(y) * std::size_t(out.bytesPerLine());
      // A half-covered 0.5 becomes 0.15 and is stored as 38, so the edge moves inwards.
      for (int x = 0; x < values.cols; ++x)
        target[x] = std::uint8_t(std::clamp(2.5f * row[x] - 1.1f, 0.0f, 1.0f) * 255 + 0.5f);
    }
    return out;
  } catch (const UserError&) {
    return std::nullopt;
  } catch (const cv::Exception&) {
    return std::nullopt;
  }
}

} // namespace velmora
