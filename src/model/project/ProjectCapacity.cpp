#include "model/project/ProjectCapacity.h"

#include "model/layers/LayerStackEdits.h"
#include "model/project/ProjectManifest.h"

#include <algorithm>
#include <limits>

namespace velmora {

/// The bytes the manifest spends on a pixel layer's record with an empty
/// name, measured once: the record whose every field takes the most room
/// (the longest blend mode and sampling titles, numbers that print with all
/// their digits, the floating-point image's file name), encoded as the
/// manifest encodes it and compared with the manifest without it. A quarter
/// more is added for what the encoding may spend beyond that sample.
static std::int64_t pixelRecordBytes() {
  static const std::int64_t measured = [] {
    LayerBlendMode widestMode = LayerBlendMode::normal;
    for (LayerBlendMode mode : allLayerBlendModes()) {
      if (blendModeTitle(mode).size() > blendModeTitle(widestMode).size())
        widestMode = mode;
    }
    LayerSampling widestSampling = LayerSampling::high;
    for (LayerSampling sampling : allLayerSamplings) {
      if (layerSamplingTitle(sampling).size() > layerSamplingTitle(widestSampling).size())
        widestSampling = sampling;
    }
    // Negative numbers of seventeen significant digits and a three-digit
    // exponent: the longest a double prints.
    const double widest = -std::numeric_limits<double>::min() * 1.2345678901234567;
    ProjectLayerRecord record;
    record.id = QUuid::createUuid();
    record.isVisible = false;
    record.transform.origin = {widest, widest};
    record.transform.size = {widest, widest};
    record.transform.rotation = widest;
    record.transform.flipX = true;
    record.transform.flipY = true;
    record.transform.sampling = widestSampling;
    record.imageFile = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".exr");
    record.opacity = widest;
    record.blendMode = widestMode;
    ProjectManifest manifest;
    const std::int64_t without = manifest.encoded().size();
    manifest.layers.append(record);
    manifest.layers.append(record);
    const std::int64_t bytes = (std::int64_t(manifest.encoded().size()) - without + 1) / 2;
    return bytes + bytes / 4;
  }();
  return measured;
}
/// The document's own fields around the layer list (format, version, size,
/// resolution, guides of a typical document).
static constexpr std::int64_t documentBytes = 16'384;

/// A JSON string of `text` as the manifest writes it: its quotes, a control
/// character as a six-byte escape, a quote or backslash as two bytes and
/// everything else as its UTF-8 bytes.
static std::int64_t stringBytes(const QString& text) {
  std::int64_t bytes = 2;
  for (const char byte : text.toUtf8()) {
    const auto code = static_cast<unsigned char>(byte);
    bytes += code < 0x20 || code == 0x7F ? 6 : code == '"' || code == '\\' ? 2 : 1;
  }
  return bytes;
}

std::int64_t manifestRecordBytes(const QString& name) {
  return pixelRecordBytes() + stringBytes(name);
}

std::int64_t manifestRecordBytes(const ImageLayer& layer) {
  std::int64_t bytes = manifestRecordBytes(layer.name);
  if (layer.parentID || layer.isGroup)
    bytes += 96;
  if (layer.maskSourceID)
    bytes += 96;
  if (layer.mask)
    bytes += 512;
  if (layer.adjustment)
    bytes += 4096;
  if (layer.effects)
    bytes += 4096;
  if (layer.shape)
    bytes += 1024;
  if (layer.text)
    bytes += 2048 + stringBytes(layer.text->style.content);
  if (layer.gifAnimation)
    bytes +=
        1024 +
        128 * std::int64_t(
                  layer.gifAnimation->framePixels.size() +
                  layer.gifAnimation->timing.frameDelays.size() +
                  layer.gifAnimation->deletedFrameIndices.size() +
                  layer.gifAnimation->frameOrder.value_or(std::vector<GIFFrameReference>()).size());
  return bytes;
}

/// The estimated manifest bytes of a document of `layers`.
static std::int64_t manifestBytes(const LayerList& layers) {
  std::int64_t used = documentBytes;
  for (const ImageLayer& layer : layers)
    used += manifestRecordBytes(layer);
  return used;
}

bool fitsInProject(const LayerList& layers) {
  return layers.size() <= maximumLayerCount && manifestBytes(layers) <= manifestByteLimit;
}

qsizetype projectLayerRoom(const LayerList& layers, const QString& longestName) {
  const std::int64_t used = manifestBytes(layers);
  const std::int64_t byBytes =
      std::max<std::int64_t>(manifestByteLimit - used, 0) / manifestRecordBytes(longestName);
  const std::int64_t byCount = std::max<std::int64_t>(maximumLayerCount - layers.size(), 0);
  return qsizetype(std::min(byBytes, byCount));
}

} // namespace velmora
