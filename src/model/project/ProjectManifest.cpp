/*
 * Converts a project manifest between its value form and JSON. Saving runs from encoded through
 * toJson, which has each layer record and guide write its own object; loading runs from decode
 * through fromJson, which hands each array element to the matching record or guide reader. Both
 * directions use the same key names, so a key changed on one side has to change on the other.
 */
#include "model/project/ProjectManifest.h"

#include "platform/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace velmora {

using namespace Qt::StringLiterals;

QJsonObject ProjectManifest::toJson() const {
  QJsonArray records;
  for (const ProjectLayerRecord& record : layers)
    records.append(record.toJson());
  QJsonObject o{{u"format"_s, format},         {u"version"_s, version},
                {u"colorSpace"_s, colorSpace}, {u"documentID"_s, uuidText(documentID)},
                {u"width"_s, width},           {u"height"_s, height},
                {u"layers"_s, records}};
  if (resolution)
    o.insert(u"resolution"_s, *resolution);
  if (activeLayerID)
    o.insert(u"activeLayerID"_s, uuidText(*activeLayerID));
  // A guide list that is present but empty is written as an empty array, so it reads back as
  // present and stays distinct from an absent one.
  if (guides) {
    QJsonArray array;
    for (const CanvasGuide& guide : *guides)
      array.append(guide.toJson());
    o.insert(u"guides"_s, array);
  }
  return o;
}

ProjectManifest ProjectManifest::fromJson(const QJsonObject& o) {
  ProjectManifest m;
  m.format = requireString(o, "format"_L1);
  m.version = requireInt(o, "version"_L1);
  m.colorSpace = requireString(o, "colorSpace"_L1);
  m.resolution = optionalDouble(o, "resolution"_L1);
  m.documentID = requireUuid(o, "documentID"_L1);
  m.width = requireInt(o, "width"_L1);
  m.height = requireInt(o, "height"_L1);
  m.activeLayerID = optionalUuid(o, "activeLayerID"_L1);
  const QJsonArray records = requireArray(o, "layers"_L1);
  m.layers.reserve(records.size());
  for (qsizetype i = 0; i < records.size(); ++i)
    m.layers.append(ProjectLayerRecord::fromJson(objectElement(records, i, "layers"_L1)));
  if (const auto array = optionalArray(o, "guides"_L1)) {
    std::vector<CanvasGuide> guideList;
    guideList.reserve(static_cast<std::size_t>(array->size()));
    for (qsizetype i = 0; i < array->size(); ++i)
      guideList.push_back(CanvasGuide::fromJson(objectElement(*array, i, "guides"_L1)));
    m.guides = std::move(guideList);
  }
  return m;
}

QByteArray ProjectManifest::encoded() const {
  return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

ProjectManifest ProjectManifest::decode(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  // JSON whose top level is an array parses without an error, so the object test is needed too;
  // without it object() would give an empty object and the failure would show up as a missing key.
  if (error.error != QJsonParseError::NoError || !document.isObject())
    throw DecodingError("manifest: not a JSON object");
  return fromJson(document.object());
}

} // namespace velmora
