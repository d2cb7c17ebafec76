/*
 * Maps a layer to its manifest record, and the record to JSON and back. The constructor fills the
 * light form, deriving file names from the layer id without writing any file; `saved` starts from
 * that form and adds the animation, shape, text and effects. An optional that is unset leaves its
 * key out of the JSON, and the missing key reads back as unset, so absence survives the round
 * trip. A field added to the struct has to be handled in both JSON functions.
 */
#include "model/project/ProjectLayerRecord.h"

#include "model/layers/EditableText.h"
#include "model/layers/ImageLayer.h"
#include "model/layers/OpacityThroughAncestors.h"
#include "model/pixels/DeepImage.h"
#include "platform/JsonCoding.h"

namespace velmora {

ProjectLayerRecord::ProjectLayerRecord(const ImageLayer& layer)
    : id(layer.id), name(layer.name), isVisible(layer.isVisible), transform(layer.transform),
      parentID(layer.parentID), isGroup(layer.isGroup), opacity(layer.opacity),
      blendMode(layer.blendMode), maskSourceID(layer.maskSourceID), adjustment(layer.adjustment) {
  const QString idText = uuidText(layer.id);
  if (layer.asset) {
    // An asset may have no deep image, so that is tested before its format. A deep image that is
    // not floating-point is still named as a PNG.
    const bool floating = layer.asset->deep && isFloatingPointImage(layer.asset->deep->image());
    imageFile = idText + (floating ? QStringLiteral(".exr") : QStringLiteral(".png"));
  }
  // The four mask fields are set together or not at all, so in a record made here a missing
  // maskFile means the other three are missing too.
  if (layer.mask) {
    maskFile = idText + QStringLiteral(".mask.png");
    maskEnabled = layer.mask->isEnabled;
    maskPlacement = layer.mask->placement;
    maskLinked = layer.mask->isLinked;
  }
}

ProjectLayerRecord ProjectLayerRecord::saved(const ImageLayer& layer) {
  ProjectLayerRecord record(layer);
  if (layer.gifAnimation)
    record.gif = ProjectGIFRecord::of(*layer.gifAnimation, uuidText(layer.id));
  // A shape or text style is kept only while the layer still shows the very
  // image it rendered: pixels edited since then reload as plain pixels.
  const PixelImage ownImage = layer.asset ? layer.asset->image : PixelImage();
  // Requires an image first, so a layer without an asset stores no shape style even when the
  // shape's own image is empty as well.
  if (layer.shape && ownImage && layer.shape->image == ownImage)
    record.shape = layer.shape->style;
  if (const LayerText* text = editableText(layer))
    record.text = text->style;
  record.effects = layer.effects;
  return record;
}

double
ProjectLayerRecord::effectiveOpacity(const QHash<QUuid, ProjectLayerRecord>& recordsByID) const {
  // The same default of 1 applies to this record and to its ancestors: 0.8 inside a folder at 0.5,
  // itself in a folder with no stored opacity, gives 0.8 × 0.5 × 1 = 0.4.
  return opacityThroughAncestors(
      opacity.value_or(1), parentID, recordsByID,
      [](const ProjectLayerRecord& record) { return record.opacity.value_or(1); });
}

using namespace Qt::StringLiterals;

QJsonObject ProjectLayerRecord::toJson() const {
  // These four keys are written unconditionally because fromJson throws when one of them is
  // missing.
  QJsonObject o{{u"id"_s, uuidText(id)},
                {u"name"_s, name},
                {u"isVisible"_s, isVisible},
                {u"transform"_s, transform.toJson()}};
  if (imageFile)
    o.insert(u"imageFile"_s, *imageFile);
  if (parentID)
    o.insert(u"parentID"_s, uuidText(*parentID));
  // Tests whether the flag is set, not its value: a stored false is written out and reads back as
  // false. Testing the value instead would turn it into an absent flag, and the record would no
  // longer equal the one saved. The mask flags below work the same way.
  if (isGroup)
    o.insert(u"isGroup"_s, *isGroup);
  if (opacity)
    o.insert(u"opacity"_s, *opacity);
  if (blendMode)
    o.insert(u"blendMode"_s, blendModeTitle(*blendMode));
  if (maskFile)
    o.insert(u"maskFile"_s, *maskFile);
  if (maskEnabled)
    o.insert(u"maskEnabled"_s, *maskEnabled);
  if (maskSourceID)
    o.insert(u"maskSourceID"_s, uuidText(*maskSourceID));
  if (adjustment)
    o.insert(u"adjustment"_s, adjustment->toJson());
  if (maskPlacement)
    o.insert(u"maskPlacement"_s, maskPlacement->toJson());
  if (maskLinked)
    o.insert(u"maskLinked"_s, *maskLinked);
  if (shape)
    o.insert(u"shape"_s, shape->toJson());
  if (effects)
    o.insert(u"effects"_s, effects->toJson());
  if (text)
    o.insert(u"text"_s, text->toJson());
  if (gif)
    o.insert(u"gif"_s, gif->toJson());
  return o;
}

ProjectLayerRecord ProjectLayerRecord::fromJson(const QJsonObject& o) {
  ProjectLayerRecord r;
  r.id = requireUuid(o, "id"_L1);
  r.name = requireString(o, "name"_L1);
  r.isVisible = requireBool(o, "isVisible"_L1);
  r.transform = LayerTransform::fromJson(requireObject(o, "transform"_L1));
  r.imageFile = optionalString(o, "imageFile"_L1);
  r.parentID = optionalUuid(o, "parentID"_L1);
  r.isGroup = optionalBool(o, "isGroup"_L1);
  r.opacity = optionalDouble(o, "opacity"_L1);
  // An absent title leaves the mode unset, but a title that is present and unknown is an error, so
  // the two cases stay distinguishable.
  if (const auto title = optionalString(o, "blendMode"_L1)) {
    r.blendMode = blendModeFromTitle(*title);
    if (!r.blendMode)
      throw DecodingError("key \"blendMode\": unknown blend mode");
  }
  r.maskFile = optionalString(o, "maskFile"_L1);
  r.maskEnabled = optionalBool(o, "maskEnabled"_L1);
  r.maskSourceID = optionalUuid(o, "maskSourceID"_L1);
  if (const auto value = optionalObject(o, "adjustment"_L1))
    r.adjustment = LayerAdjustment::fromJson(*value);
  if (const auto value = optionalObject(o, "maskPlacement"_L1))
    r.maskPlacement = LayerTransform::fromJson(*value);
  r.maskLinked = optionalBool(o, "maskLinked"_L1);
  if (const auto value = optionalObject(o, "shape"_L1))
    r.shape = LayerShapeStyle::fromJson(*value);
  if (const auto value = optionalObject(o, "effects"_L1))
    r.effects = LayerEffects::fromJson(*value);
  if (const auto value = optionalObject(o, "text"_L1))
    r.text = LayerTextStyle::fromJson(*value);
  if (const auto value = optionalObject(o, "gif"_L1))
    r.gif = ProjectGIFRecord::fromJson(*value);
  // Reached only when every read above succeeded; an exception from a nested record passes
  // straight through, so the caller never receives a half-filled layer.
  return r;
}

} // namespace velmora
