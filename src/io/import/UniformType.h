// UniformType: the program's table of file types, found by extension or by content.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

/// A file type named by a reverse-DNS identifier ("public.png",
/// "com.adobe.photoshop-image"), placed in a tree of more general types: every
/// image type conforms to "public.image", every camera-raw type to
/// "public.camera-raw-image", and everything to "public.data". The table is
/// built into the program and never changes, so types may be used from any
/// thread.
class UniformType {
public:
  /// A type by identifier; none when the table does not know it.
  static std::optional<UniformType> withIdentifier(const QString& identifier);

  /// The type of a file-name extension (case-insensitive, without the dot);
  /// none for an empty or unknown extension.
  static std::optional<UniformType> forExtension(const QString& extension);

  /// The type of a file's content, recognised from its first bytes (the
  /// signature of each format); none when no signature matches. 32 bytes are
  /// enough for every signature.
  static std::optional<UniformType> forContent(const QByteArray& head);

  const QString& identifier() const { return identifier_; }

  /// The extension a file of this type is usually given ("png" for PNG,
  /// "jpg" for JPEG); empty for a type without extensions of its own.
  QString preferredExtension() const;

  /// The extensions of this type and of every type that conforms to it, in
  /// table order (the extensions of "public.camera-raw-image" are those of
  /// every camera's raw type).
  QStringList extensions() const;

  /// Whether this type is `other` or one of its descendants.
  bool conformsTo(const UniformType& other) const;

  friend bool operator==(const UniformType&, const UniformType&) = default;

  // The identifiers the importer names.
  static constexpr const char* jpeg = "public.jpeg";
  static constexpr const char* png = "public.png";
  static constexpr const char* gif = "com.compuserve.gif";
  static constexpr const char* heic = "public.heic";
  static constexpr const char* heif = "public.heif";
  static constexpr const char* tiff = "public.tiff";
  static constexpr const char* webP = "org.webmproject.webp";
  static constexpr const char* openEXR = "com.ilm.openexr-image";
  static constexpr const char* radiance = "public.radiance";
  static constexpr const char* photoshop = "com.adobe.photoshop-image";
  static constexpr const char* photoshopLarge = "com.adobe.photoshop-large-image";
  static constexpr const char* rawImage = "public.camera-raw-image";
  static constexpr const char* svg = "public.svg-image";
  static constexpr const char* pdf = "com.adobe.pdf";
  static constexpr const char* image = "public.image";
  static constexpr const char* data = "public.data";

private:
  explicit UniformType(QString identifier) : identifier_(std::move(identifier)) {}
  QString identifier_;
};

} // namespace velmora
