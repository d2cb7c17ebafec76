// DepthModel: runs an installed depth-estimation network on a picture.
#pragma once

#include "vision/DepthMap.h"
#include "vision/ModelFile.h"

#include <QFuture>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>

namespace velmora {

/// The network is an ONNX file that a package installs; nothing is ever
/// downloaded. Its input is one RGB picture, 1 × 3 × height × width floats
/// in 0 … 1, at one of the sizes inputSize chooses; its output named "depth"
/// (or its only output) holds width × height values, larger for nearer
/// surfaces. Thread-safe: the state lock is held only to read or replace
/// the loaded network, the loading job and the cached estimate, never while
/// loading or predicting (predictions on one network run one at a time).
class DepthModel {
public:
  /// Without a file `prepare` always answers false.
  explicit DepthModel(std::optional<ModelFile> file);
  ~DepthModel();
  DepthModel(const DepthModel&) = delete;
  DepthModel& operator=(const DepthModel&) = delete;

  /// The process's model. No Debian or npm package ships a depth network
  /// that OpenCV reads, so it has no file and never becomes ready.
  static DepthModel& shared();

  /// Loads the network once: true when `depthMap` can answer. Callers that
  /// ask while a load runs share it; a loaded network stays for the life of
  /// the model; a failed attempt (no file, a digest that differs, a network
  /// OpenCV cannot read) answers false and the next call tries again. The
  /// digest is checked against the file's bytes before every load, and the
  /// network is built from those bytes. The future finishes on a worker;
  /// reach its result on your own thread with whenFinished.
  QFuture<bool> prepare();

  bool isLoaded() const;

  /// The depth estimate of `image`, or none: without a loaded network, for
  /// a null image, when the network fails or its output has not input
  /// width × input height values or is flat. The network runs at
  /// inputSize; the values are normalised by their minimum and maximum,
  /// resampled bilinearly to outputSize (pixel centres aligned) and refined
  /// by the guided filter (radius 13, ε 0.001) guided by the image's
  /// luminance at that size. The estimate of the last image is kept: asking
  /// again for the very same image (QImage::cacheKey) runs nothing.
  std::optional<DepthMap> depthMap(const QImage& image);

  /// How many times the network has run.
  std::uint64_t predictionCount() const;

  /// The input size for an image: of 512 × 512, 512 × 384, 512 × 288,
  /// 384 × 512 and 288 × 512, the first whose log aspect is closest to the
  /// image's (a height below 2 counts as 1).
  static QSize inputSize(QSize image);

  /// The estimate's size: the image scaled to a longer side of 640,
  /// rounded, each side at least 8.
  static QSize outputSize(QSize image);

private:
  struct State;
  std::shared_ptr<State> state_;
};

} // namespace velmora
