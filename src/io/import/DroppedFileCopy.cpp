#include "io/import/DroppedFileCopy.h"

#include "io/import/UniformType.h"
#include "platform/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora {

const QStringList& DroppedFileCopy::typePreference() {
  static const QStringList preference = {
      UniformType::png,      UniformType::jpeg,      UniformType::gif,
      UniformType::heic,     UniformType::heif,      UniformType::tiff,
      UniformType::webP,     UniformType::photoshop, UniformType::photoshopLarge,
      UniformType::rawImage, UniformType::image};
  return preference;
}

/// The representation of `item` to copy: the first that conforms to the
/// earliest preferred type.
static const DroppedItem::Representation* chosenRepresentation(const DroppedItem& item) {
  for (const QString& preferred : DroppedFileCopy::typePreference()) {
    const std::optional<UniformType> wanted = UniformType::withIdentifier(preferred);
    for (const DroppedItem::Representation& representation : item.representations) {
      const std::optional<UniformType> type =
          UniformType::withIdentifier(representation.typeIdentifier);
      if (type && wanted && type->conformsTo(*wanted))
        return &representation;
    }
  }
  return nullptr;
}

/// The name of the copy: the source's last path component (so a name
/// cannot point outside the folder), "Dropped" without one, and the type's
/// usual extension, or "png", when the name has none.
static QString copyName(const DroppedItem::Representation& representation) {
  const QFileInfo given(QFileInfo(representation.fileName).fileName());
  QString base = given.completeBaseName();
  if (base.isEmpty() || base == u"." || base == u"..")
    base = localized("Dropped");
  QString extension = given.suffix();
  if (extension.isEmpty()) {
    const std::optional<UniformType> type =
        UniformType::withIdentifier(representation.typeIdentifier);
    extension = type ? type->preferredExtension() : QString();
  }
  if (extension.isEmpty())
    extension = QStringLiteral("png");
  return base + u'.' + extension;
}

std::unique_ptr<DroppedFileCopy> DroppedFileCopy::make(const DroppedItem& item) {
  const DroppedItem::Representation* representation = chosenRepresentation(item);
  if (!representation)
    return nullptr;
  std::unique_ptr<DroppedFileCopy> copy(new DroppedFileCopy);
  // QTemporaryDir makes a new folder of its own that only this user may enter.
  if (!copy->folder_.isValid())
    return nullptr;
  const QString path = QDir(copy->folder_.path()).filePath(copyName(*representation));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return nullptr;
  if (file.write(representation->data) != representation->data.size() || !file.flush())
    return nullptr;
  file.close();
  copy->path_ = path;
  return copy;
}

DroppedFileCopy::~DroppedFileCopy() = default;

} // namespace velmora
