/*
 * Finds the separate subjects in a picture and makes grey masks of them. instances asks the
 * segmentation network first and falls back to GrabCut when there is no network or it gives no
 * answer; both routes produce a grid of coverage bytes, which instancesOf splits into numbered
 * instances. A caller can then find the number under a point with instanceLabel, cut out its
 * coverage with instanceMask and bring that to the picture's size with upsampledMask. The network
 * is loaded on first use, under the same lock that its predictions take.
 */
#include "vision/SubjectDetector.h"

#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/GreyImage.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numeric>

namespace velmora {

namespace {

// The smallest side accepted for a picture, for GrabCut's reduced copy of it and for a network's
// input.
constexpr int smallestSide = 16;
/// GrabCut's working side. Larger sides cost far more (the graph cut grows
/// faster than the pixels) and, on photographs, let the foreground spill
/// into backdrop colours that the thin frame does not sample.
constexpr int grabCutSide = 384;
constexpr int grabCutIterations = 5;
/// The side at which a mask meets its picture in the guided filter.
constexpr int upsampleWorkingSide = 2048;
/// A picture whose every channel varies less than this (standard deviation
/// in bytes) has no subject to tell from its background.
constexpr double flatDeviation = 2.0;
/// A GrabCut foreground that fills this share of the rectangle or more has
/// not been separated from anything.
constexpr double filledShare = 0.97;

/// `picture` as 8-bit premultiplied RGBA.
QImage subjectRgbaOf(const QImage& picture) {
  QImage rgba = picture.format() == QImage::Format_RGBA8888_Premultiplied
                    ? picture
                    : picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (rgba.isNull())
    throw ExportError::render();
  return rgba;
}

/// A matrix over the pixels of `image` (no copy).
cv::Mat matOf(const QImage& image, int type) {
  // The image must outlive the matrix. Writing through it would bypass QImage's copy on write and
  // change other images that share the pixels, so it may serve as a source only.
  return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                 std::size_t(image.bytesPerLine()));
}

/// `picture` as 8-bit RGB (alpha dropped) at `size`, reduced by area.
cv::Mat rgbAt(const QImage& picture, QSize size) {
  const QImage rgba = subjectRgbaOf(picture);
  cv::Mat rgb;
  try {
    cv::Mat pixels = matOf(rgba, CV_8UC4);
    // Source and target are the same variable, but the sizes differ, so resize allocates new
    // memory and leaves the pixels of rgba untouched.
    if (rgba.size() != size)
      cv::resize(pixels, pixels, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_AREA);
    // The colours are premultiplied, so fully transparent areas turn black once alpha is dropped.
    cv::cvtColor(pixels, rgb, cv::COLOR_RGBA2RGB);
  } catch (const cv::Exception&) {
    throw ExportError::render();
  }
  return rgb;
}

/// The instances of a grid of coverage bytes: connected parts of the cells
/// of 128 and more, specks dropped, at most 255 kept (the largest).
SubjectInstances instancesOf(std::vector<std::uint8_t> coverage, int width, int height) {
  SubjectInstances result;
  result.width = width;
  result.height = height;
  result.labels.assign(std::size_t(width) * std::size_t(height), 0);
  cv::Mat covered(height, width, CV_8U, coverage.data());
  cv::Mat binary;
  // The threshold keeps what is strictly above 127, so 128 is the lowest byte that counts as
  // covered.
  cv::threshold(covered, binary, 127, 255, cv::THRESH_BINARY);
  // A thousandth of the grid, rounded down: 384 × 256 cells give 98, so parts of 97 cells and
  // fewer are dropped and holes of that size are filled.
  const int speck = std::max(1, int(std::int64_t(width) * height / 1000));
  // Specks of background enclosed by the foreground (eyes, glints) are filled.
  {
    cv::Mat holes, holeStats, holeCentroids;
    // Background cells join over 4 neighbours and the foreground below over 8. A diagonal chain of
    // foreground cells therefore holds together and also closes off a hole; with 8 for both, the
    // hole would leak out between the cells.
    const int parts =
        cv::connectedComponentsWithStats(255 - binary, holes, holeStats, holeCentroids, 4, CV_32S);
    for (int y = 0; y < height; ++y) {
      const int* row = holes.ptr<int>(y);
      uchar* out = binary.ptr<uchar>(y);
      for (int x = 0; x < width; ++x) {
        const int part = row[x];
        // Part 0 is the zero area of the inverted grid, which is the foreground itself.
        if (part <= 0 || part >= parts)
          continue;
        const int left = holeStats.at<int>(part, cv::CC_STAT_LEFT);
        const int top = holeStats.at<int>(part, cv::CC_STAT_TOP);
        // A part whose bounding box touches the border of the grid is open background and not a
        // hole, however small it is.
        const bool enclosed = left > 0 && top > 0 &&
                              left + holeStats.at<int>(part, cv::CC_STAT_WIDTH) < width &&
                              top + holeStats.at<int>(part, cv::CC_STAT_HEIGHT) < height;
        if (enclosed && holeStats.at<int>(part, cv::CC_STAT_AREA) < speck) {
          out[x] = 255;
          // The coverage is raised along with the binary grid. Otherwise the cell would belong to
          // an instance but keep its low coverage, and the mask would still show the hole.
          coverage[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 255;
        }
      }
    }
  }
  cv::Mat labels, stats, centroids;
  const int found = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
  std::vector<int> kept;
  // Label 0 is the background, so the instances start at 1.
  for (int label = 1; label < found; ++label)
    if (stats.at<int>(label, cv::CC_STAT_AREA) >= speck)
      kept.push_back(label);
  // Labels are stored in bytes and 0 means background, which leaves 255 numbers. Among parts of
  // equal area the stable sort favours the lower label, and the second sort restores label order,
  // so the numbering does not depend on size.
  if (kept.size() > 255) {
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
      return stats.at<int>(a, cv::CC_STAT_AREA) > stats.at<int>(b, cv::CC_STAT_AREA);
    });
    kept.resize(255);
    std::sort(kept.begin(), kept.end());
  }
  std::vector<std::uint8_t> relabel(std::size_t(std::max(found, 1)), 0);
  // Closes the gaps left by dropped parts: if labels 2 and 5 are kept, they become 1 and 2, and
  // the other entries stay 0.
  for (std::size_t i = 0; i < kept.size(); ++i)
    relabel[std::size_t(kept[i])] = std::uint8_t(i + 1);
  for (int y = 0; y < height; ++y) {
    const int* row = labels.ptr<int>(y);
    for (int x = 0; x < width; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
      const std::uint8_t label = row[x] > 0 ? relabel[std::size_t(row[x])] : 0;
      result.labels[i] = label;
      // Cells below the threshold still carry their soft coverage next to
      // an instance; dropped specks carry none.
      if (row[x] > 0 && label == 0)
        coverage[i] = 0;
    }
  }
  result.coverage = std::move(coverage);
  result.count = int(kept.size());
  return result;
}

SubjectInstances grabCutInstances(const QImage& picture) {
  const int w = picture.width(), h = picture.height();
  // Pictures are only ever reduced: 3000 × 2000 has the scale 0.128 and becomes 384 × 256, while a
  // 300 × 200 picture keeps its size.
  const double scale = std::min(1.0, double(grabCutSide) / std::max(w, h));
  const QSize size(std::max(1, int(std::lround(w * scale))),
                   std::max(1, int(std::lround(h * scale))));
  // A long, narrow picture can pass the check in instances and still fail here: 4000 × 100 shrinks
  // to 384 × 10 and yields no instances.
  if (size.width() < smallestSide || size.height() < smallestSide)
    return {};
  const cv::Mat image = rgbAt(picture, size);
  cv::Scalar mean, deviation;
  cv::meanStdDev(image, mean, deviation);
  if (std::max({deviation[0], deviation[1], deviation[2]}) < flatDeviation)
    return {};
  const int insetX = std::max(1, int(std::lround(size.width() * 0.05)));
  const int insetY = std::max(1, int(std::lround(size.height() * 0.05)));
  // GrabCut takes the frame outside the rectangle as certain background, so no instance reaches
  // the border of the grid. At 384 × 256 the insets are 19 and 13 cells, which leaves 346 × 230.
  const cv::Rect rect(insetX, insetY, size.width() - 2 * insetX, size.height() - 2 * insetY);
  cv::Mat mask, background, foreground;
  // GrabCut seeds its colour models from the thread's random generator: a
  // fixed seed gives the same picture the same subject on every thread.
  cv::RNG& random = cv::theRNG();
  // The generator belongs to the whole thread, so its state is put back on both ways out of the
  // call and other users continue their own sequence.
  const std::uint64_t kept = random.state;
  random.state = 0x5eed5eedull;
  try {
    cv::grabCut(image, mask, rect, background, foreground, grabCutIterations,
                cv::GC_INIT_WITH_RECT);
  } catch (const cv::Exception&) {
    random.state = kept;
    throw ExportError::render();
  }
  random.state = kept;
  std::vector<std::uint8_t> coverage(std::size_t(size.width()) * std::size_t(size.height()));
  std::size_t inside = 0;
  for (int y = 0; y < size.height(); ++y) {
    const uchar* row = mask.ptr<uchar>(y);
    for (int x = 0; x < size.width(); ++x) {
      // GC_FGD and GC_PR_FGD are the odd values.
      const bool fg = row[x] & 1;
      coverage[std::size_t(y) * std::size_t(size.width()) + std::size_t(x)] = fg ? 255 : 0;
      inside += fg;
    }
  }
  // Foreground can only lie inside the rectangle, so its area is the right measure: of 346 × 230 =
  // 79580 cells, 77193 or more count as filled.
  if (double(inside) >= filledShare * double(rect.area()))
    return {};
  return instancesOf(std::move(coverage), size.width(), size.height());
}

} // namespace

// The model is set in the constructor and only read afterwards; tried, loaded and net are guarded
// by the lock.
struct SubjectDetector::Network {
  std::optional<SegmentationModel> model;
  std::mutex lock;
  bool tried = false;
  bool loaded = false;
  cv::dnn::Net net;

  /// Loads the network once; true when it is there. Call with `lock` held.
  bool ensureLoaded() {
    if (tried)
      return loaded;
    // Set before anything can fail, so a failed attempt is final: later calls answer false without
    // reading the file again.
    tried = true;
    if (!model || model->inputSide < smallestSide || model->inputSide > 4096)
      return false;
    const std::optional<QByteArray> bytes = verifiedModelBytes(model->file);
    if (!bytes)
      return false;
    try {
      net = cv::dnn::readNetFromONNX(bytes->constData(), std::size_t(bytes->size()));
      loaded = !net.empty();
    } catch (const cv::Exception&) {
      loaded = false;
    }
    return loaded;
  }

  /// The network's instances, or none when it cannot answer.
  std::optional<SubjectInstances> run(const QImage& picture) {
    const int side = model ? model->inputSide : 0;
    // The picture is squeezed into a square without keeping its proportions. instanceLabel scales
    // x and y separately, so a point still finds its cell. This work is done before the lock,
    // which then covers only loading and prediction.
    const cv::Mat image = rgbAt(picture, QSize(side, side));
    const cv::Mat blob =
        cv::dnn::blobFromImage(image, 1.0 / 255, cv::Size(), cv::Scalar(), false, false, CV_32F);
    cv::Mat out;
    {
      const std::lock_guard guard(lock);
      if (!ensureLoaded())
        return std::nullopt;
      try {
        net.setInput(blob);
        // Copied while the lock is held, because the next run may reuse the output's memory. The
        // copy is also continuous, so the values can be read below as one array.
        out = net.forward().clone();
      } catch (const cv::Exception&) {
        return std::nullopt;
      }
    }
    if (out.depth() != CV_32F || out.total() != std::size_t(side) * std::size_t(side))
      return std::nullopt;
    const float* values = out.ptr<float>();
    std::vector<std::uint8_t> coverage(out.total());
    for (std::size_t i = 0; i < coverage.size(); ++i) {
      // clamp would let a NaN through and rounding one to an integer has no defined result, so it
      // becomes 0 first. A value of 0.5 gives 127.5, which rounds to 128 and just counts as
      // covered.
      const float v = std::isnan(values[i]) ? 0.0f : std::clamp(values[i], 0.0f, 1.0f);
      coverage[i] = std::uint8_t(std::lround(v * 255));
    }
    return instancesOf(std::move(coverage), side, side);
  }
};

SubjectDetector::SubjectDetector(std::optional<SegmentationModel> model)
    : network_(std::make_unique<Network>()) {
  network_->model = std::move(model);
}

SubjectDetector::~SubjectDetector() = default;

SubjectDetector& SubjectDetector::shared() {
  static SubjectDetector detector;
  return detector;
}

SubjectDetector::Method SubjectDetector::method() const {
  // The first call may load the network here, and a call made during a prediction waits for it to
  // end.
  const std::lock_guard guard(network_->lock);
  return network_->ensureLoaded() ? Method::segmentationModel : Method::grabCut;
}

SubjectInstances SubjectDetector::instances(const QImage& picture) const {
  if (picture.isNull() || picture.width() < smallestSide || picture.height() < smallestSide)
    return {};
  // GrabCut takes over only when the network gives no answer. A network that answers with zero
  // instances has the last word.
  if (network_->model)
    if (std::optional<SubjectInstances> found = network_->run(picture))
      return std::move(*found);
  return grabCutInstances(picture);
}

std::optional<int> SubjectDetector::instanceLabel(const SubjectInstances& instances, double x,
                                                  double y, int w, int h) {
  const int mw = instances.width, mh = instances.height;
  // A NaN would pass through the clamp below and have no defined integer value, so coordinates
  // that are not finite are refused here.
  if (mw <= 0 || mh <= 0 || w <= 0 || h <= 0 || !std::isfinite(x) || !std::isfinite(y) ||
      instances.labels.size() != std::size_t(mw) * std::size_t(mh))
    return std::nullopt;
  const auto cell = [](double v, int n) {
    // Points off the picture are pulled to the nearest border cell instead of being refused, so a
    // caller who wants no label there must check the bounds first, as objectOutline does.
    return int(std::clamp(std::trunc(v), 0.0, double(n - 1)));
  };
  // Each axis is scaled by itself: in a 400 × 100 picture with a 320 × 320 grid, the point (300,
  // 50) falls into cell (240, 160).
  const int mx = cell(x / w * mw, mw), my = cell(y / h * mh, mh);
  const int label = instances.labels[std::size_t(my) * std::size_t(mw) + std::size_t(mx)];
  if (label == 0 || label > instances.count)
    return std::nullopt;
  return label;
}

QImage SubjectDetector::instanceMask(const SubjectInstances& instances, std::optional<int> label) {
  const int mw = instances.width, mh = instances.height;
  // Negative sides are raised to 0 before the conversion, which would otherwise turn them into
  // huge unsigned numbers.
  const std::size_t cells = std::size_t(std::max(mw, 0)) * std::size_t(std::max(mh, 0));
  if (cells == 0 || instances.labels.size() != cells || instances.coverage.size() != cells)
    throw ExportError::render();
  QImage mask = makeBitmap(QSize(mw, mh), QImage::Format_Grayscale8);
  std::uint8_t* bits = writablePixels(mask);
  const std::size_t stride = std::size_t(mask.bytesPerLine());
  for (int y = 0; y < mh; ++y)
    for (int x = 0; x < mw; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(mw) + std::size_t(x);
      const int own = instances.labels[i];
      // Without a label the cells of all instances are taken together. Given a label from 1 up, or
      // none, cells labelled 0 come out black, so coverage below the threshold does not reach the
      // mask.
      const bool taken = label ? own == *label : own != 0;
      // The image's rows may be padded, so the target index uses its row length while the source
      // index uses the grid's width.
      bits[std::size_t(y) * stride + std::size_t(x)] = taken ? instances.coverage[i] : 0;
    }
  return mask;
}

QImage SubjectDetector::upsampledMask(const QImage& mask, const QImage& picture) {
  if (mask.isNull() || picture.isNull())
    throw ExportError::render();
  const QImage grey = mask.format() == QImage::Format_Grayscale8
                          ? mask
                          : mask.convertToFormat(QImage::Format_Grayscale8);
  if (grey.isNull())
    throw ExportError::render();
  const QSize full = picture.size();
  const double scale =
      std::min(1.0, double(upsampleWorkingSide) / std::max(full.width(), full.height()));
  const QSize working(std::max(1, int(std::lround(full.width() * scale))),
                      std::max(1, int(std::lround(full.height() * scale))));
  // The number of picture pixels one mask cell spans, on the axis where it is stretched more.
  const double cell =
      std::max(double(full.width()) / grey.width(), double(full.height()) / grey.height());
  // The filter has to reach across the blur that enlarging the cells causes, hence four cells, but
  // at least 4 picture pixels, converted to the working size. A 4096 × 2048 picture with a 256 ×
  // 256 mask has a cell of 16 and a scale of 0.5, so the radius is 64 × 0.5 = 32.
  const double radius = std::max(1.0, std::max(4.0, 4 * cell) * scale);
  try {
    // Mask and guide meet at the working size; the refined mask is then
    // stretched to the picture's size.
    QImage small = makeBitmap(working, QImage::Format_Grayscale8);
    // This matrix has the size and type that resize produces, so the result is written into the
    // pixels of small. The same holds for guideMat and outMat.
    cv::Mat smallMat(working.height(), working.width(), CV_8U, writablePixels(small),
                     std::size_t(small.bytesPerLine()));
    cv::resize(matOf(grey, CV_8U), smallMat, smallMat.size(), 0, 0, cv::INTER_LINEAR);
    QImage guide = makeBitmap(working, QImage::Format_RGBA8888_Premultiplied);
    cv::Mat guideMat(working.height(), working.width(), CV_8UC4, writablePixels(guide),
                     std::size_t(guide.bytesPerLine()));
    // The converted picture is a temporary that lives to the end of this statement, long enough
    // for resize to read the pixels the matrix borrows.
    cv::resize(matOf(subjectRgbaOf(picture), CV_8UC4), guideMat, guideMat.size(), 0, 0,
               cv::INTER_AREA);
    const QImage refined = guidedFilterMask(small, guide, radius, upsampleWorkingSide);
    // Holds for pictures whose longer side is at most 2048, which need no second stretch.
    if (working == full)
      return refined;
    QImage out = makeBitmap(full, QImage::Format_Grayscale8);
    cv::Mat outMat(full.height(), full.width(), CV_8U, writablePixels(out),
                   std::size_t(out.bytesPerLine()));
    cv::resize(matOf(refined, CV_8U), outMat, outMat.size(), 0, 0, cv::INTER_LINEAR);
    return out;
  } catch (const cv::Exception&) {
    throw ExportError::render();
  }
}

} // namespace velmora
