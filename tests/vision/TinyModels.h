// Tiny ONNX networks the vision tests write with python3-onnx.
#pragma once

#include "vision/ModelFile.h"

#include <QString>

#include <optional>

namespace velmora::testing {

enum class TinyModel {
  /// 64 × 64 input "input"; output "mask" = sigmoid(20 r − 10 g − 10 b − 5):
  /// pure red is foreground, black, white and grey are background.
  segmentation,
  /// Any input size, input "image"; output "depth" = the luminance
  /// 0.2126 r + 0.7152 g + 0.0722 b.
  depth,
  /// As depth, but every output value is 0.5.
  flatDepth,
};

/// Writes the network into `folder` and returns the file with its digest;
/// none when python3 with the onnx module is missing (the test then skips).
std::optional<ModelFile> writeTinyModel(TinyModel kind, const QString& folder);

} // namespace velmora::testing
