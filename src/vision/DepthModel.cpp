/*
 * Loads an ONNX depth network in the background and uses it to turn pictures into normalised depth
 * maps. prepare starts the load on a worker pool and the job publishes the network in a shared
 * state; depthMap takes it from there, so it gives no answer until a load has succeeded. A picture
 * is scaled to the network's input, predicted, stretched, normalised and refined against its own
 * luminance, and the latest result is cached. One mutex guards the shared state, and a second lets
 * predictions run one at a time.
 */
#include "vision/DepthModel.h"

#include "kernels/KernelError.h"
#include "kernels/adjust/GuidedFilter.h"
#include "model/export/ExportError.h"
#include "model/pixels/ImageResampling.h"
#include "platform/PoolFuture.h"
#include "platform/WorkerPools.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

namespace velmora {

// Held by shared_ptr so that a loading job, which captures its own reference, can still finish
// after the DepthModel is gone. The file is set in the constructor and only read afterwards, so
// the job reads it without the lock.
struct DepthModel::State {
  std::optional<ModelFile> file;
  std::mutex lock;
  // Guarded by `lock`.
  std::shared_ptr<cv::dnn::Net> net;
  std::optional<QFuture<bool>> loading;
  std::uint64_t loadingGeneration = 0;
  // The cacheKey of one picture and its estimate. With a single entry, alternating between two
  // pictures runs the network each time.
  std::optional<std::pair<qint64, DepthMap>> cached;
  // Held while the network predicts.
  std::mutex predicting;
  // Atomic so that predictionCount can read it without waiting for a running prediction.
  std::atomic<std::uint64_t> predictions{0};
};

namespace {

/// The network built from the file's verified bytes, or none.
std::shared_ptr<cv::dnn::Net> loadNetwork(const std::optional<ModelFile>& file) {
  if (!file)
    return nullptr;
  const std::optional<QByteArray> bytes = verifiedModelBytes(*file);
  if (!bytes)
    return nullptr;
  auto net = std::make_shared<cv::dnn::Net>();
  try {
    *net = cv::dnn::readNetFromONNX(bytes->constData(), std::size_t(bytes->size()));
  } catch (const cv::Exception&) {
    return nullptr;
  }
  // An empty network counts as a failed load, so a stored network always has layers.
  return net->empty() ? nullptr : net;
}

/// The picture as 8-bit premultiplied RGBA, or null.
QImage rgbaOf(const QImage& image) {
  return image.format() == QImage::Format_RGBA8888_Premultiplied
             ? image
             : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

/// Luminance 0 … 1 of each pixel of an RGBA8888 bitmap (premultiplied bytes).
GreyPlane luminanceOf(const QImage& rgba) {
  GreyPlane plane = makeGreyPlane(rgba.width(), rgba.height());
  for (int y = 0; y < rgba.height(); ++y) {
    const uchar* row = rgba.constScanLine(y);
    float* out = plane.data() + std::size_t(y) * std::size_t(rgba.width());
    // Colours are not divided by alpha: white at alpha 128 is stored as 128, 128, 128 and counts
    // as about 0.5, so transparent areas look dark to the guided filter.
    for (int x = 0; x < rgba.width(); ++x)
      out[x] = (0.2126f * row[4 * x] + 0.7152f * row[4 * x + 1] + 0.0722f * row[4 * x + 2]) / 255;
  }
  return plane;
}

} // namespace

DepthModel::DepthModel(std::optional<ModelFile> file) : state_(std::make_shared<State>()) {
  state_->file = std::move(file);
}

DepthModel::~DepthModel() = default;

DepthModel& DepthModel::shared() {
  static DepthModel model(std::nullopt);
  return model;
}

QFuture<bool> DepthModel::prepare() {
  // Looking for a running job and starting one happen under a single lock, so two callers at once
  // cannot both start a load.
  const std::lock_guard guard(state_->lock);
  if (state_->net)
    return QtFuture::makeReadyFuture(true);
  if (state_->loading)
    return *state_->loading;
  const std::uint64_t generation = ++state_->loadingGeneration;
  std::shared_ptr<State> state = state_;
  static QThreadPool& pool = makeWorkerPool(QStringLiteral("velmora.depth-model"), 1);
  QFuture<bool> job = runOnPool(pool, [state, generation] {
    // Reading and parsing the file happen before the lock is taken, so isLoaded and depthMap do
    // not wait for them.
    std::shared_ptr<cv::dnn::Net> net = loadNetwork(state->file);
    // Only the job that is still the stored one clears it.
    const std::lock_guard done(state->lock);
    if (state->loadingGeneration == generation)
      state->loading.reset();
    if (!net)
      return false;
    // Stored under the same lock that cleared the job: after a successful load, a caller of
    // prepare sees either the running job or the network, with no gap in which it would load
    // again.
    state->net = std::move(net);
    return true;
  });
  // The lock is still held, so even a job that finishes at once cannot clear the entry before it
  // is stored. Otherwise a finished job would stay here and later calls would get its old answer.
  state_->loading = job;
  return job;
}

bool DepthModel::isLoaded() const {
  const std::lock_guard guard(state_->lock);
  return state_->net != nullptr;
}

std::uint64_t DepthModel::predictionCount() const {
  return state_->predictions.load();
}

QSize DepthModel::inputSize(QSize image) {
  const double width = std::max(image.width(), 1);
  const double height = image.height() < 2 ? 1 : image.height();
  // Logarithms make wide and tall shapes comparable: 2:1 and 1:2 lie equally far from a square.
  // For 600 × 400 the value is 0.405; 512 × 384 lies 0.118 away and 512 × 288 lies 0.170 away, so
  // 512 × 384 is chosen.
  const double a = std::log(width / height);
  constexpr QSize sizes[] = {{512, 512}, {512, 384}, {512, 288}, {384, 512}, {288, 512}};
  QSize best = sizes[0];
  double bestDistance = std::abs(a);
  for (const QSize size : sizes) {
    const double distance = std::abs(std::log(double(size.width()) / size.height()) - a);
    if (distance < bestDistance) {
      best = size;
      bestDistance = distance;
    }
  }
  return best;
}

QSize DepthModel::outputSize(QSize image) {
  // 1600 × 900 has the factor 0.4 and gives 640 × 360. 4000 × 10 would give a height of 2, which
  // is raised to 8. Small images are enlarged: 320 × 200 gives 640 × 400.
  const double factor = 640.0 / std::max({image.width(), image.height(), 1});
  return {std::max(8, int(std::lround(factor * std::max(image.width(), 0)))),
          std::max(8, int(std::lround(factor * std::max(image.height(), 0))))};
}

std::optional<DepthMap> DepthModel::depthMap(const QImage& image) {
  if (image.isNull())
    return std::nullopt;
  std::shared_ptr<cv::dnn::Net> net;
  {
    const std::lock_guard guard(state_->lock);
    // The copied pointer lets the rest of the method use the network without holding the state
    // lock.
    net = state_->net;
    if (net && state_->cached && state_->cached->first == image.cacheKey())
      return state_->cached->second;
  }
  if (!net)
    return std::nullopt;
  // Taken from the picture as passed in, since a converted copy has a key of its own that the next
  // call would not match.
  const qint64 key = image.cacheKey();
  try {
    const QImage rgba = rgbaOf(image);
    if (rgba.isNull())
      return std::nullopt;
    const QSize in = inputSize(image.size());
    const QImage scaled = resampleImage(rgba, in).convertToFormat(QImage::Format_RGB888);
    if (scaled.isNull())
      return std::nullopt;
    // Borrows the pixels of scaled, which must stay alive until the blob is built. The row length
    // is passed because QImage pads rows to a multiple of 4 bytes.
    const cv::Mat pixels(scaled.height(), scaled.width(), CV_8UC3,
                         const_cast<uchar*>(scaled.constBits()),
                         std::size_t(scaled.bytesPerLine()));
    const cv::Mat blob =
        cv::dnn::blobFromImage(pixels, 1.0 / 255, cv::Size(), cv::Scalar(), false, false, CV_32F);
    cv::Mat out;
    {
      const std::lock_guard guard(state_->predicting);
      const std::vector<std::string> names = net->getUnconnectedOutLayersNames();
      const bool named = std::find(names.begin(), names.end(), "depth") != names.end();
      net->setInput(blob);
      // The output may share memory that the network reuses on its next run, so it is copied
      // before the lock is released.
      out = (named ? net->forward("depth") : net->forward()).clone();
      ++state_->predictions;
    }
    const std::size_t count = std::size_t(in.width()) * std::size_t(in.height());
    // Only the element type and the number of values are checked, so outputs with extra dimensions
    // of 1 pass too; the reshape below turns them into plain rows.
    if (out.depth() != CV_32F || out.total() != count)
      return std::nullopt;
    const cv::Mat values = out.reshape(1, in.height());
    // A NaN or an infinity would spoil the minimum and maximum, and through them every value of
    // the map.
    if (!cv::checkRange(values))
      return std::nullopt;
    double minimum = 0, maximum = 0;
    cv::minMaxLoc(values, &minimum, &maximum);
    if (!(maximum > minimum))
      return std::nullopt;
    const QSize size = outputSize(image.size());
    cv::Mat resized;
    cv::resize(values, resized, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_LINEAR);
    const QImage guideImage = resampleImage(rgba, size);
    const GreyPlane guide = luminanceOf(guideImage);
    GreyPlane normalised = makeGreyPlane(size.width(), size.height());
    // The range comes from the values before stretching. Bilinear blending stays within it, so the
    // quotient covers 0 … 1: with a minimum of 2 and a maximum of 6, a value of 3 becomes 0.25.
    const float low = float(minimum), span = float(maximum - minimum);
    for (int y = 0; y < size.height(); ++y) {
      const float* row = resized.ptr<float>(y);
      for (int x = 0; x < size.width(); ++x)
        normalised[std::size_t(y) * std::size_t(size.width()) + std::size_t(x)] =
            (row[x] - low) / span;
    }
    const GreyPlane refined =
        guidedFilter(normalised, guide, size.width(), size.height(), 13, 0.001f);
    DepthMap map;
    map.width = size.width();
    map.height = size.height();
    map.values.assign(refined.begin(), refined.end());
    // A guided filter can overshoot at strong edges, so the 0 … 1 range is restored here.
    for (float& v : map.values)
      v = std::clamp(v, 0.0f, 1.0f);
    const std::lock_guard guard(state_->lock);
    state_->cached.emplace(key, map);
    return map;
  } catch (const cv::Exception&) {
    return std::nullopt;
  } catch (const KernelError&) {
    return std::nullopt;
  } catch (const ExportError&) {
    return std::nullopt;
  }
}

} // namespace velmora
