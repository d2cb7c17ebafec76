/*
 * Answers questions about file types from one constant table whose rows name a type, its parent
 * and its extensions. A UniformType object carries just an identifier, so extensions and ancestry
 * are looked up again by scanning the table. Extension lookup goes through the rows directly,
 * while content lookup compares leading bytes with known signatures and arrives at an identifier
 * that has a row. Conformance climbs the parent links, and extension lists are built by asking
 * rows whether they conform.
 */
#include "io/import/UniformType.h"

#include <QStringList>

#include <cstring>
#include <span>

namespace velmora {

namespace {

// Parents are linked by identifier, so a parent needs a row of its own or the climb in conformsTo
// ends early. If two rows shared an extension, forExtension would take the first. The first
// extension in a row is the preferred one, and exactly one space must separate the words.
struct TypeEntry {
  const char* identifier;
  /// The more general type, or nullptr at the root of a tree.
  const char* parent;
  /// Lower-case extensions separated by spaces.
  const char* extensions;
};

// Photoshop types are declared without a parent, as the program imports them.
constexpr TypeEntry typeTable[] = {
    {UniformType::data, nullptr, ""},
    {"public.content", UniformType::data, ""},
    {UniformType::image, "public.content", ""},
    {UniformType::jpeg, UniformType::image, "jpg jpeg jpe jfif"},
    {UniformType::png, UniformType::image, "png"},
    {UniformType::gif, UniformType::image, "gif"},
    {UniformType::heif, UniformType::image, "heif hif"},
    {UniformType::heic, UniformType::heif, "heic"},
    {"public.avif", UniformType::image, "avif"},
    {UniformType::tiff, UniformType::image, "tif tiff"},
    {UniformType::webP, UniformType::image, "webp"},
    {UniformType::openEXR, UniformType::image, "exr"},
    {UniformType::radiance, UniformType::image, "hdr pic rgbe"},
    {"com.microsoft.bmp", UniformType::image, "bmp"},
    {UniformType::svg, UniformType::image, "svg svgz"},
    {UniformType::rawImage, UniformType::image, ""},
    {"com.adobe.raw-image", UniformType::rawImage, "dng"},
    {"com.canon.raw-image", UniformType::rawImage, "crw cr2 cr3"},
    {"com.nikon.raw-image", UniformType::rawImage, "nef nrw"},
    {"com.sony.raw-image", UniformType::rawImage, "arw srf sr2"},
    {"com.fuji.raw-image", UniformType::rawImage, "raf"},
    {"com.olympus.raw-image", UniformType::rawImage, "orf"},
    {"com.panasonic.raw-image", UniformType::rawImage, "rw2 raw rwl"},
    {"com.pentax.raw-image", UniformType::rawImage, "pef"},
    {"com.samsung.raw-image", UniformType::rawImage, "srw"},
    {"com.sigma.raw-image", UniformType::rawImage, "x3f"},
    {"com.hasselblad.raw-image", UniformType::rawImage, "3fr fff"},
    {"com.leaf.raw-image", UniformType::rawImage, "mos"},
    {"com.phaseone.raw-image", UniformType::rawImage, "iiq"},
    {"com.kodak.raw-image", UniformType::rawImage, "dcr kdc"},
    {"com.minolta.raw-image", UniformType::rawImage, "mrw"},
    {"com.epson.raw-image", UniformType::rawImage, "erf"},
    {UniformType::pdf, UniformType::data, "pdf"},
    {UniformType::photoshop, nullptr, "psd"},
    {UniformType::photoshopLarge, nullptr, "psb"},
    {"public.plain-text", "public.content", "txt text"},
};

const TypeEntry* entryFor(const QString& identifier) {
  for (const TypeEntry& entry : typeTable)
    if (identifier == QLatin1String(entry.identifier))
      return &entry;
  return nullptr;
}

bool startsWith(const QByteArray& bytes, qsizetype offset, const char* signature) {
  // strlen stops at the first zero byte, so signatures that contain one go through startsWithBytes
  // instead.
  const qsizetype length = qsizetype(std::strlen(signature));
  return bytes.size() >= offset + length &&
         std::memcmp(bytes.constData() + offset, signature, size_t(length)) == 0;
}

bool startsWithBytes(const QByteArray& bytes, std::span<const unsigned char> signature) {
  return bytes.size() >= qsizetype(signature.size()) &&
         std::memcmp(bytes.constData(), signature.data(), signature.size()) == 0;
}

/// The type named by an ISO base-media `ftyp` box's brands, when the box
/// announces a HEIF family image.
const char* heifFamilyType(const QByteArray& head) {
  // The first four bytes hold the box size and are not compared. Twelve bytes are needed so that
  // mid(8, 4) yields a complete major brand.
  if (!startsWith(head, 4, "ftyp") || head.size() < 12)
    return nullptr;
  const QByteArray major = head.mid(8, 4);
  for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx"})
    if (major == brand)
      return UniformType::heic;
  for (const char* brand : {"avif", "avis"})
    if (major == brand)
      return "public.avif";
  for (const char* brand : {"mif1", "msf1", "mif2"})
    if (major == brand)
      return UniformType::heif;
  return nullptr;
}

const char* identifierOfContent(const QByteArray& head) {
  static constexpr unsigned char jpegSignature[] = {0xFF, 0xD8, 0xFF};
  static constexpr unsigned char pngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr unsigned char exrSignature[] = {0x76, 0x2F, 0x31, 0x01};
  if (startsWithBytes(head, jpegSignature))
    return UniformType::jpeg;
  if (startsWithBytes(head, pngSignature))
    return UniformType::png;
  if (startsWith(head, 0, "GIF87a") || startsWith(head, 0, "GIF89a"))
    return UniformType::gif;
  // II marks little-endian and MM big-endian files; 42 ('*') or, for BigTIFF, 43 ('+') follows in
  // that byte order. Camera-raw formats built on TIFF, such as DNG, match here too and come out as
  // plain TIFF.
  static constexpr unsigned char tiffSignatures[][4] = {
      {'I', 'I', '*', 0}, {'I', 'I', '+', 0}, {'M', 'M', 0, '*'}, {'M', 'M', 0, '+'}};
  for (const auto& signature : tiffSignatures)
    if (startsWithBytes(head, signature))
      return UniformType::tiff;
  // RIFF also wraps audio and video, so the form name after the four length bytes has to match as
  // well.
  if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WEBP"))
    return UniformType::webP;
  if (startsWithBytes(head, exrSignature))
    return UniformType::openEXR;
  if (startsWith(head, 0, "#?RADIANCE") || startsWith(head, 0, "#?RGBE"))
    return UniformType::radiance;
  // The version is a big-endian 16-bit number in bytes 4 and 5, which the size test makes
  // readable: 0 1 is PSD, 0 2 is PSB, and 0 3 gives no type.
  if (startsWith(head, 0, "8BPS") && head.size() >= 6 && head[4] == 0)
    return head[5] == 1   ? UniformType::photoshop
           : head[5] == 2 ? UniformType::photoshopLarge
                          : nullptr;
  if (startsWith(head, 0, "%PDF-"))
    return UniformType::pdf;
  if (startsWith(head, 0, "BM") && head.size() >= 14)
    return "com.microsoft.bmp";
  return heifFamilyType(head);
}

} // namespace

std::optional<UniformType> UniformType::withIdentifier(const QString& identifier) {
  if (!entryFor(identifier))
    return std::nullopt;
  return UniformType(identifier);
}

std::optional<UniformType> UniformType::forExtension(const QString& extension) {
  // Needed because splitting an empty extension list yields one empty string: without this test ""
  // would match the first row and be reported as public.data.
  if (extension.isEmpty())
    return std::nullopt;
  const QString lower = extension.toLower();
  for (const TypeEntry& entry : typeTable) {
    const QStringList extensions = QString::fromLatin1(entry.extensions).split(u' ');
    if (extensions.contains(lower))
      return UniformType(QString::fromLatin1(entry.identifier));
  }
  return std::nullopt;
}

std::optional<UniformType> UniformType::forContent(const QByteArray& head) {
  // The identifier is not checked against the table, so each one that identifierOfContent returns
  // needs a row; without it the type would not even conform to itself.
  const char* identifier = identifierOfContent(head);
  if (!identifier)
    return std::nullopt;
  return UniformType(QString::fromLatin1(identifier));
}

QString UniformType::preferredExtension() const {
  const TypeEntry* entry = entryFor(identifier_);
  if (!entry)
    return {};
  return QString::fromLatin1(entry->extensions).section(u' ', 0, 0);
}

QStringList UniformType::extensions() const {
  QStringList all;
  for (const TypeEntry& entry : typeTable) {
    // Rows without extensions are skipped first, as splitting "" would add an empty string. For
    // public.heif the rows heif and heic pass, giving heif, hif, heic.
    if (!*entry.extensions || !UniformType(QString::fromLatin1(entry.identifier)).conformsTo(*this))
      continue;
    all.append(QString::fromLatin1(entry.extensions).split(u' '));
  }
  return all;
}

bool UniformType::conformsTo(const UniformType& other) const {
  // The type itself is compared first, then each ancestor: public.heic climbs to public.heif,
  // public.image, public.content and public.data. The loop ends because no chain of parents
  // returns to an earlier row. A Photoshop type has no parent, so extensions() of public.image
  // leaves out psd and psb.
  for (const TypeEntry* entry = entryFor(identifier_); entry;
       entry = entry->parent ? entryFor(QString::fromLatin1(entry->parent)) : nullptr) {
    if (other.identifier_ == QLatin1String(entry->identifier))
      return true;
  }
  return false;
}

} // namespace velmora
