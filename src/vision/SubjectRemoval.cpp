/*
 * Makes subject masks and applies them to pictures. A request goes through the shared cache, which
 * calls back into the detection here when it holds no mask for the picture. The mask then passes
 * through optional edge refinement, and the result either scales the picture's channels or is
 * multiplied by a region. Masks are bytes between steps and floats only while edges are shifted or
 * contrast is raised.
 */
#include "vision/SubjectRemoval.h"

#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/GreyImage.h"
#include "model/pixels/ImageResampling.h"
#include "vision/SubjectDetector.h"
#include "vision/SubjectMaskCache.h"
#include "vision/SubjectRemovalFailure.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::SubjectRemoval {

namespace {

QImage greyOf(const QImage& image) {
  QImage grey = image.format() == QImage::Format_Grayscale8
                    ? image
                    : image.convertToFormat(QImage::Format_Grayscale8);
  if (grey.isNull())
    throw ExportError::render();
  return grey;
}

/// `grey` as floats 0 … 1 in a w × h matrix.
cv::Mat floatsOf(const QImage& grey) {
  // Wraps the image's bytes without copying; convertTo then fills a matrix of its own, so the
  // result does not depend on `grey` staying alive.
  const cv::Mat bytes(grey.height(), grey.width(), CV_8U, const_cast<uchar*>(grey.constBits()),
                      std::size_t(grey.bytesPerLine()));
  cv::Mat floats;
  bytes.convertTo(floats, CV_32F, 1.0 / 255);
  return floats;
}

QImage greyFromFloats(const cv::Mat& floats) {
  QImage grey = makeBitmap(QSize(floats.cols, floats.rows), QImage::Format_Grayscale8);
  std::uint8_t* bits = writablePixels(grey);
  for (int y = 0; y < floats.rows; ++y) {
    const float* row = floats.ptr<float>(y);
    std::uint8_t* out = bits + std::size_t(y) * std::size_t(grey.bytesPerLine());
    for (int x = 0; x < floats.cols; ++x) {
      const float v = row[x];
      // NaN is tested first because clamp would pass it on and converting it to a byte is
      // undefined. Adding 0.5 rounds: 0.5 gives 128.
      out[x] = std::isnan(v) ? 0 : std::uint8_t(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
    }
  }
  return grey;
}

} // namespace

QImage subjectMask(const QImage& picture) {
  if (picture.isNull())
    throw ExportError::render();
  return SubjectMaskCache::shared().mask(picture);
}

// Runs when the shared cache misses, so it must not call subjectMask itself: that would miss again
// and recurse without end.
QImage detectSubjectMask(const QImage& picture) {
  if (picture.isNull())
    throw ExportError::render();
  const SubjectInstances found = SubjectDetector::shared().instances(picture);
  // The throw passes through the cache before anything is stored, so a picture without a subject
  // is detected again on the next request.
  if (found.empty())
    throw SubjectRemovalFailure::noSubject();
  return SubjectDetector::upsampledMask(SubjectDetector::instanceMask(found, std::nullopt),
                                        picture);
}

QImage refinedMask(const QImage& mask, const QImage& picture, const FilterSettings& settings,
                   double maximumSide) {
  // Returned before any check or conversion, so the result may be null or in another format; the
  // callers here pass it through greyOf.
  if (settings.backgroundQuality != BackgroundQuality::advanced)
    return mask;
  if (mask.isNull() || picture.isNull())
    throw ExportError::render();
  QImage grey = greyOf(mask);
  if (settings.refineEdges > 0)
    grey = greyOf(guidedFilterMask(grey, picture, settings.refineEdges, maximumSide));
  // NaN also compares unequal to 0, so the finite test is what keeps it from reaching the blur.
  const bool shifts = settings.shiftEdge != 0 && std::isfinite(settings.shiftEdge);
  const bool contrasts = settings.matteContrast > 0 && std::isfinite(settings.matteContrast);
  if (!shifts && !contrasts)
    return grey;
  cv::Mat values;
  try {
    values = floatsOf(grey);
    if (shifts) {
      const double sigma = std::abs(settings.shiftEdge) * 0.5;
      cv::GaussianBlur(values, values, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
      // The blur of a straight edge passes 0.5 where the edge was. Its 0.25 level lies further
      // out, so cutting there grows the subject, and the 0.75 level lies further in.
      const float cut = settings.shiftEdge > 0 ? 0.25f : 0.75f;
      // The 0.001 band above the cut is stretched to 0 … 1: with a cut of 0.25, a value of 0.2505
      // becomes 0.5.
      values = (cv::min(cv::max(values, cut), cut + 0.001f) - cut) * 1000.0f;
    }
    if (contrasts) {
      // Contrast 50 gives k = 1 / 0.51, about 1.96: 0.5 stays put while 0.75 rises to about 0.99.
      // The floor of 0.02 limits k to 50, and greyFromFloats clamps what leaves 0 … 1.
      const double k = 1 / std::max(1 - settings.matteContrast / 100 * 0.98, 0.02);
      values = values * k + (1 - k) / 2;
    }
  } catch (const cv::Exception&) {
    throw ExportError::render();
  }
  return greyFromFloats(values);
}

QImage removeBackground(const QImage& picture, const FilterSettings& settings) {
  if (picture.isNull())
    throw ExportError::render();
  const QImage refined = greyOf(refinedMask(subjectMask(picture), picture, settings, 1400));
  QImage out = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (out.isNull() || refined.size() != out.size())
    throw ExportError::render();
  // A picture already in this format comes back sharing its pixels, so they are separated before
  // being overwritten.
  out.detach();
  std::uint8_t* bits = writablePixels(out);
  const std::size_t stride = std::size_t(out.bytesPerLine());
  for (int y = 0; y < out.height(); ++y) {
    const uchar* m = refined.constScanLine(y);
    std::uint8_t* row = bits + std::size_t(y) * stride;
    for (int x = 0; x < out.width(); ++x)
      for (int c = 0; c < 4; ++c) {
        std::uint8_t& v = row[4 * x + c];
        // Colours are premultiplied, so they must shrink along with alpha. Adding 127 rounds to
        // nearest: 200 under a mask of 128 gives 100, and a mask of 255 changes nothing.
        v = std::uint8_t((unsigned(v) * m[x] + 127) / 255);
      }
  }
  return out;
}

QImage clippedSubjectMask(const QImage& picture, const std::optional<QImage>& region,
                          const FilterSettings& settings) {
  const QImage refined = greyOf(
      refinedMask(subjectMask(picture), picture, settings, std::numeric_limits<double>::max()));
  if (!region)
    return refined;
  if (region->isNull())
    throw ExportError::render();
  QImage clip = greyOf(*region);
  // Both masks are read at the same x and y below, so their sizes must match first.
  if (clip.size() != refined.size())
    clip = resampleImage(clip, refined.size());
  QImage out = makeBitmap(refined.size(), QImage::Format_Grayscale8);
  std::uint8_t* bits = writablePixels(out);
  for (int y = 0; y < out.height(); ++y) {
    const uchar* a = refined.constScanLine(y);
    const uchar* b = clip.constScanLine(y);
    std::uint8_t* row = bits + std::size_t(y) * std::size_t(out.bytesPerLine());
    for (int x = 0; x < out.width(); ++x)
      row[x] = std::uint8_t((unsigned(a[x]) * b[x] + 127) / 255);
  }
  return out;
}

} // namespace velmora::SubjectRemoval
