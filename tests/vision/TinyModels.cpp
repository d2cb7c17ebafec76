/*
 * Generates small ONNX networks by running an embedded Python script in a child process. The kind
 * becomes a name that both selects the script's branch and names the file, which is then read back
 * for its digest. A failure to start, run or read gives no value instead of an error.
 */
#include "TinyModels.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace velmora::testing {

namespace {

// A 1 × 1 convolution treats each pixel alone, one weight per channel plus a bias. Pure red gives
// 20 − 5 = 15, a sigmoid near 1; white gives 20 − 10 − 10 − 5 = −5, about 0.007. Python reads
// indentation, so the top-level lines must stay at column 0.
constexpr const char* script = R"(
import sys, onnx
from onnx import helper, TensorProto, numpy_helper
import numpy as np
kind, path = sys.argv[1], sys.argv[2]
if kind == "segmentation":
    x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 64, 64])
    y = helper.make_tensor_value_info("mask", TensorProto.FLOAT, [1, 1, 64, 64])
    w = numpy_helper.from_array(np.array([20, -10, -10], np.float32).reshape(1, 3, 1, 1), "w")
    b = numpy_helper.from_array(np.array([-5], np.float32), "b")
    nodes = [helper.make_node("Conv", ["input", "w", "b"], ["logit"], kernel_shape=[1, 1]),
             helper.make_node("Sigmoid", ["logit"], ["mask"])]
else:
    x = helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 3, "height", "width"])
    y = helper.make_tensor_value_info("depth", TensorProto.FLOAT, [1, 1, "height", "width"])
    weights = [0.2126, 0.7152, 0.0722] if kind == "depth" else [0, 0, 0]
    w = numpy_helper.from_array(np.array(weights, np.float32).reshape(1, 3, 1, 1), "w")
    b = numpy_helper.from_array(np.array([0.5 if kind == "flat" else 0], np.float32), "b")
    nodes = [helper.make_node("Conv", ["image", "w", "b"], ["depth"], kernel_shape=[1, 1])]
graph = helper.make_graph(nodes, "tiny", [x], [y], [w, b])
model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
model.ir_version = 6
onnx.save(model, path)
)";

// The names must match those the script compares with. An unknown one would not fail but yield a
// network whose output is 0 everywhere.
const char* kindName(TinyModel kind) {
  switch (kind) {
  case TinyModel::segmentation:
    return "segmentation";
  case TinyModel::depth:
    return "depth";
  case TinyModel::flatDepth:
    break;
  }
  return "flat";
}

} // namespace

std::optional<ModelFile> writeTinyModel(TinyModel kind, const QString& folder) {
  // The system's Python carries the packaged onnx module.
  const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                             ? QStringLiteral("/usr/bin/python3")
                             : QStringLiteral("python3");
  const QString path =
      folder + QStringLiteral("/") + QString::fromLatin1(kindName(kind)) + QStringLiteral(".onnx");
  QProcess process;
  // The arguments go as a list without a shell, so neither script nor path needs quoting.
  process.start(python, {QStringLiteral("-c"), QString::fromLatin1(script),
                         QString::fromLatin1(kindName(kind)), path});
  // −1 waits without a time limit. A Python that cannot start fails the first test, a missing
  // module the exit code.
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  return ModelFile{path, sha256Hex(file.readAll())};
}

} // namespace velmora::testing
