/*
 * Turns a GIF layer's animation into its manifest form, and that form into JSON and back. Going
 * out, the animation's map and set become plain lists, and pixel files get names built from the
 * layer's id text; no pixels are written here. The two JSON functions use the same keys, but
 * reading accepts the absence of lists that writing always emits.
 */
#include "model/project/ProjectGIFRecord.h"

#include "model/gif/GIFAnimation.h"
#include "platform/JsonCoding.h"

#include <QJsonArray>

namespace velmora {

using namespace Qt::StringLiterals;

/// Whether `timing` is what a new animation has, so the record leaves it out.
static bool isDefaultTiming(const GIFFrameTiming& timing) {
  // All three parts must match, and the delay is compared exactly. A different mode with a delay
  // of 0.1 and no overrides is still stored, as is a per-frame timing whose unused-looking uniform
  // delay is 0.2.
  return timing.mode == GIFDelayMode::perFrame && timing.uniformDelay == 0.1 &&
         timing.frameDelays.empty();
}

ProjectGIFRecord ProjectGIFRecord::of(const GIFAnimation& animation, const QString& idText) {
  ProjectGIFRecord record;
  record.sourceFile = idText + QStringLiteral(".gif");
  record.selectedFrameIndex = animation.selectedFrameIndex;
  record.geometry = animation.geometry;
  // The map and the set are ordered by frame index already.
  for (const auto& [index, pixels] : animation.framePixels)
    record.framePixels.push_back({index, idText + QStringLiteral(".frame-%1.png").arg(index)});
  // Records compare their lists element by element, so the set's fixed order makes two animations
  // with the same deleted frames give equal records.
  record.deletedFrameIndices.assign(animation.deletedFrameIndices.cbegin(),
                                    animation.deletedFrameIndices.cend());
  record.frameOrder = animation.frameOrder;
  if (!isDefaultTiming(animation.timing))
    record.timing = ProjectGIFTimingRecord(animation.timing);
  return record;
}

QJsonObject ProjectGIFRecord::toJson() const {
  QJsonArray pixels;
  for (const ProjectGIFPixelsRecord& frame : framePixels)
    pixels.append(QJsonObject{{u"index"_s, frame.index}, {u"imageFile"_s, frame.imageFile}});
  QJsonArray deleted;
  for (int index : deletedFrameIndices)
    deleted.append(index);
  QJsonObject object{{u"sourceFile"_s, sourceFile},
                     {u"selectedFrameIndex"_s, selectedFrameIndex},
                     {u"framePixels"_s, pixels},
                     {u"deletedFrameIndices"_s, deleted}};
  if (geometry)
    object.insert(u"geometry"_s, geometry->toJson());
  // Tests whether an order is set, not whether it has entries: an empty one is written as [] and
  // reads back as set and empty, distinct from no order.
  if (frameOrder) {
    QJsonArray order;
    for (const GIFFrameReference& reference : *frameOrder)
      order.append(reference.toJson());
    object.insert(u"frameOrder"_s, order);
  }
  if (timing)
    object.insert(u"timing"_s, timing->toJson());
  return object;
}

ProjectGIFRecord ProjectGIFRecord::fromJson(const QJsonObject& object) {
  ProjectGIFRecord record;
  record.sourceFile = requireString(object, "sourceFile"_L1);
  record.selectedFrameIndex = requireInt(object, "selectedFrameIndex"_L1);
  if (const auto geometry = optionalObject(object, "geometry"_L1))
    record.geometry = GIFFrameGeometry::fromJson(*geometry);
  if (const auto pixels = optionalArray(object, "framePixels"_L1)) {
    for (qsizetype i = 0; i < pixels->size(); ++i) {
      const QJsonObject frame = objectElement(*pixels, i, "framePixels"_L1);
      // Entries keep the order of the file, and two with the same index both stay in the list;
      // nothing is merged here.
      record.framePixels.push_back(
          {requireInt(frame, "index"_L1), requireString(frame, "imageFile"_L1)});
    }
  }
  if (const auto deleted = optionalArray(object, "deletedFrameIndices"_L1)) {
    for (const QJsonValue& value : *deleted)
      record.deletedFrameIndices.push_back(intElement(value, "deletedFrameIndices"_L1));
  }
  if (const auto order = optionalArray(object, "frameOrder"_L1)) {
    std::vector<GIFFrameReference> references;
    for (qsizetype i = 0; i < order->size(); ++i)
      references.push_back(GIFFrameReference::fromJson(objectElement(*order, i, "frameOrder"_L1)));
    record.frameOrder = std::move(references);
  }
  if (const auto timing = optionalObject(object, "timing"_L1))
    record.timing = ProjectGIFTimingRecord::fromJson(*timing);
  return record;
}

} // namespace velmora
