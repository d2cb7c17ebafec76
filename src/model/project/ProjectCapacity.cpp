#include "model/project/ProjectCapacity.h"

#include "model/document/GuideRange.h"
#include "model/layers/LayerStackEdits.h"
#include "model/project/ProjectLayerRecord.h"
#include "model/project/ProjectManifest.h"
#include "platform/JsonCoding.h"
#include "platform/Localization.h"

#include <QHash>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

/// The widest number a manifest prints: negative, seventeen significant
/// digits and a three-digit exponent.
static constexpr double widestNumber = -std::numeric_limits<double>::min() * 1.2345678901234567;

/// The bytes the manifest spends around its layer records: the document's own
/// fields at their widest and as many guides as a document may hold, each
/// at its widest, so adding a guide never takes room a layer was promised.
/// Measured by encoding such a manifest once; the few bytes the "layers"
/// array's brackets take around records are covered by a small margin.
static std::int64_t documentBytes() {
  static const std::int64_t bytes = [] {
    ProjectManifest manifest;
    manifest.resolution = widestNumber;
    manifest.documentID = QUuid::createUuid();
    manifest.width = std::numeric_limits<int>::min();
    manifest.height = std::numeric_limits<int>::min();
    manifest.activeLayerID = QUuid::createUuid();
    std::vector<CanvasGuide> guides(static_cast<std::size_t>(guideCountLimit));
    for (CanvasGuide& guide : guides)
      guide = CanvasGuide{QUuid::createUuid(), CanvasGuide::Axis::horizontal, widestNumber};
    manifest.guides = std::move(guides);
    constexpr std::int64_t margin = 64;
    return std::int64_t(manifest.encoded().size()) + margin;
  }();
  return bytes;
}

/// The bytes `record` takes inside the manifest: its pretty-printed JSON,
/// each line indented two levels deeper (the record sits in the "layers"
/// array of the manifest object), and the comma that follows it.
static std::int64_t encodedRecordBytes(const ProjectLayerRecord& record) {
  const QByteArray json = QJsonDocument(record.toJson()).toJson(QJsonDocument::Indented);
  return json.size() + 8 * json.count('\n') + 1;
}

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

/// The record of a new pixel layer with an empty name whose every field
/// takes the most room: the longest blend mode and sampling titles, numbers
/// that print with all their digits (negative, seventeen significant digits
/// and a three-digit exponent), the floating-point image's file name and an
/// empty effects entry.
static ProjectLayerRecord widestPixelRecord() {
  LayerBlendMode widestMode = LayerBlendMode::normal;
  for (LayerBlendMode mode : allLayerBlendModes())
    if (blendModeTitle(mode).size() > blendModeTitle(widestMode).size())
      widestMode = mode;
  LayerSampling widestSampling = LayerSampling::high;
  for (LayerSampling sampling : allLayerSamplings)
    if (layerSamplingTitle(sampling).size() > layerSamplingTitle(widestSampling).size())
      widestSampling = sampling;
  const double widest = widestNumber;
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
  record.effects = LayerEffects();
  return record;
}

std::int64_t manifestRecordBytes(const QString& name) {
  static const std::int64_t unnamed =
      encodedRecordBytes(widestPixelRecord()) - stringBytes(QString());
  return unnamed + stringBytes(name);
}

std::int64_t manifestRecordBytes(const ImageLayer& layer) {
  // Encoding a record costs far more than making and comparing it, and the
  // commands ask again for every layer of the document each time: the last
  // record measured for each layer id is kept for every thread, so what the
  // worker that converted an import measured serves the main thread's
  // commands after it.
  struct Measured {
    std::shared_ptr<const ProjectLayerRecord> record;
    std::int64_t bytes = 0;
  };
  constexpr qsizetype remembered = 65'536;
  static std::mutex lock;
  static QHash<QUuid, Measured> measured;
  ProjectLayerRecord record = ProjectLayerRecord::saved(layer);
  if (record.gif) {
    // Save writes the frame the timeline shows: its pixel file even when the
    // layer has no image of its own, and the timeline's frame index, which
    // the layer does not hold; both are counted at their widest.
    if (!record.imageFile)
      record.imageFile = uuidText(layer.id) + QStringLiteral(".png");
    record.gif->selectedFrameIndex = std::numeric_limits<int>::min();
  }
  Measured known;
  {
    const std::lock_guard<std::mutex> held(lock);
    known = measured.value(record.id);
  }
  // Records are never changed once kept: compared outside the lock.
  if (known.record && *known.record == record)
    return known.bytes;
  const std::int64_t bytes = encodedRecordBytes(record);
  const QUuid id = record.id;
  auto kept = std::make_shared<const ProjectLayerRecord>(std::move(record));
  const std::lock_guard<std::mutex> held(lock);
  if (measured.size() >= remembered)
    measured.clear();
  measured.insert(id, Measured{std::move(kept), bytes});
  return bytes;
}

std::int64_t manifestBytes(const LayerList& layers) {
  std::int64_t used = documentBytes();
  for (const ImageLayer& layer : layers)
    used += manifestRecordBytes(layer);
  return used;
}

qsizetype projectLayerRoom(const LayerList& layers, const QString& longestName) {
  const std::int64_t byCount = std::max<std::int64_t>(maximumLayerCount - layers.size(), 0);
  if (byCount == 0)
    return 0;
  const std::int64_t used = manifestBytes(layers);
  const std::int64_t byBytes =
      std::max<std::int64_t>(manifestByteLimit - used, 0) / manifestRecordBytes(longestName);
  return qsizetype(std::min(byBytes, byCount));
}

/// Whether a layer of `layers` lies inside more folders than a project
/// nests, or a folder inside as many (its members would lie deeper). A
/// chain that ends at a missing parent or returns to a layer stops there.
static bool nestsTooDeep(const LayerList& layers) {
  QHash<QUuid, std::optional<QUuid>> parents;
  parents.reserve(layers.size());
  for (const ImageLayer& layer : layers)
    parents.insert(layer.id, layer.parentID);
  for (const ImageLayer& layer : layers) {
    const int allowed = layer.isGroup ? projectFolderNestingLimit - 1 : projectFolderNestingLimit;
    int depth = 0;
    for (std::optional<QUuid> parent = layer.parentID; parent && depth <= allowed;
         parent = parents.value(*parent))
      ++depth;
    if (depth > allowed)
      return true;
  }
  return false;
}

static bool liesOutOfReach(const ImageLayer& layer) {
  const QPointF origin = layer.transform.origin;
  return !(std::abs(origin.x()) <= projectLayerReach && std::abs(origin.y()) <= projectLayerReach);
}

/// Whether `layer`'s name takes more UTF-8 bytes than a project keeps; a
/// name short enough in UTF-16 units to fit at three bytes each is not
/// encoded.
static bool hasTooLongName(const ImageLayer& layer) {
  return layer.name.size() > projectLayerNameByteLimit / 3 &&
         layer.name.toUtf8().size() > projectLayerNameByteLimit;
}

std::optional<ProjectLimit> passedProjectLimit(const LayerList& layers) {
  if (layers.size() > maximumLayerCount)
    return ProjectLimit::layerCount;
  if (std::any_of(layers.cbegin(), layers.cend(), liesOutOfReach))
    return ProjectLimit::layerReach;
  if (nestsTooDeep(layers))
    return ProjectLimit::folderNesting;
  if (std::any_of(layers.cbegin(), layers.cend(), hasTooLongName))
    return ProjectLimit::nameLength;
  // Summed only until the records pass the limit.
  std::int64_t used = documentBytes();
  for (const ImageLayer& layer : layers) {
    used += manifestRecordBytes(layer);
    if (used > manifestByteLimit)
      return ProjectLimit::manifestSize;
  }
  return std::nullopt;
}

// The messages below name these limits in words.
static_assert(maximumLayerCount == 10'000 && manifestByteLimit == 4 * 1024 * 1024 &&
              projectFolderNestingLimit == 64 && projectLayerReach == 1'000'000 &&
              projectLayerNameByteLimit == 16'384);

QString projectLimitMessage(ProjectLimit limit) {
  switch (limit) {
  case ProjectLimit::layerCount:
    return localized("A project holds at most 10,000 layers, folders included.");
  case ProjectLimit::manifestSize:
    return localized("A project keeps its layers’ settings (names, text, curves, effects) in at "
                     "most 4 MiB, and these layers would need more.");
  case ProjectLimit::folderNesting:
    return localized("A project nests folders at most 64 deep.");
  case ProjectLimit::layerReach:
    return localized("A project keeps layers within 1,000,000 pixels of the canvas.");
  case ProjectLimit::nameLength:
    return localized("A project keeps a layer’s name in at most 16,384 bytes of text, and this "
                     "name would need more.");
  }
  return {};
}

QString projectLimitRefusal(const QString& commandName, ProjectLimit limit) {
  return localized("“%1” wasn’t done. %2").arg(commandName, projectLimitMessage(limit));
}

bool fitsInProject(const LayerList& layers) {
  return !passedProjectLimit(layers);
}

} // namespace velmora
