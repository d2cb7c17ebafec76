// ProjectManifest: the description of a whole project, stored as the package's manifest.json.
#pragma once

#include "model/document/CanvasGuide.h"
#include "model/project/ProjectLayerRecord.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmora {

/// The format identifier every manifest carries.
inline constexpr char projectFormatIdentifier[] = "com.tessary.project";
/// The format version this program writes.
inline constexpr int projectWrittenVersion = 21;

/// The document's size, resolution, identifier, active layer, guides and one
/// record per layer in the document's layer order. A plain value; its checks
/// are the project store's.
struct ProjectManifest {
  QString format = QString::fromLatin1(projectFormatIdentifier);
  int version = projectWrittenVersion;
  QString colorSpace = QStringLiteral("sRGB");
  /// Pixels per inch; absent means 72.
  std::optional<double> resolution;
  QUuid documentID;
  int width = 0;
  int height = 0;
  std::optional<QUuid> activeLayerID;
  QList<ProjectLayerRecord> layers;
  /// Absent means none.
  std::optional<std::vector<CanvasGuide>> guides;

  /// The stored form: keys named after the fields, absent optionals left out.
  QJsonObject toJson() const;
  /// Requires "format", "version", "colorSpace", "documentID", "width",
  /// "height" and "layers"; an absent or null optional reads as absent and
  /// unknown keys are ignored. Throws DecodingError for a missing key or a
  /// value of the wrong type, in the manifest or any record it holds.
  static ProjectManifest fromJson(const QJsonObject& object);

  /// The manifest's bytes: pretty-printed UTF-8 JSON with sorted keys, so the
  /// same manifest always gives the same bytes.
  QByteArray encoded() const;
  /// Parses `bytes` as one JSON object and decodes it; throws DecodingError
  /// for bytes that are not a JSON object or any failure of fromJson.
  static ProjectManifest decode(const QByteArray& bytes);

  friend bool operator==(const ProjectManifest&, const ProjectManifest&) = default;
};

} // namespace velmora
