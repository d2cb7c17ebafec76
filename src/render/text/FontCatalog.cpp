/*
 * Reads fontconfig's font list into one process-wide listing and answers lookups by PostScript
 * name or family from it. Lookups reach it through listing(), whose first call does the reading;
 * after that the data is only read. A requested font goes from the listing's family and style to
 * makeFont, and a name that is not listed falls back to the system family found in the same
 * reading.
 */
#include "render/text/FontCatalog.h"

#include <fontconfig/fontconfig.h>

#include <QHash>

#include <algorithm>
#include <mutex>

namespace velmora {

namespace {

struct Face {
  QString family;
  QString style;
};

/// What fontconfig lists, read once.
struct Listing {
  QHash<QString, Face> faces;
  QStringList names;
  QString systemFamily;
};

// The first value of `object` in the pattern, empty when it has none. The string belongs to the
// pattern, so it is copied before the caller destroys that.
QString patternString(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value)
    return {};
  return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

QString matchedSansFamily(FcConfig* config) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  if (!pattern)
    return {};
  // FcFontMatch expects both substitutions, in this order, to have been applied to the pattern.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  QString family = match ? patternString(match, FC_FAMILY) : QString();
  if (match)
    FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return family;
}

// When fontconfig cannot start, the listing stays empty: no face counts as installed and
// systemFont asks for "sans-serif" by name.
Listing readListing() {
  Listing listing;
  if (!FcInit())
    return listing;
  // The current configuration is fontconfig's own and is not destroyed here, unlike the pattern,
  // object set and font set.
  FcConfig* config = FcConfigGetCurrent();
  FcPattern* any = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, nullptr);
  if (FcFontSet* set = any && objects ? FcFontList(config, any, objects) : nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      const QString name = patternString(set->fonts[i], FC_POSTSCRIPT_NAME);
      // The first face listed under a name wins, which keeps `names` free of duplicates and in
      // step with the keys of `faces`.
      if (name.isEmpty() || listing.faces.contains(name))
        continue;
      listing.faces.insert(
          name, {patternString(set->fonts[i], FC_FAMILY), patternString(set->fonts[i], FC_STYLE)});
      listing.names.append(name);
    }
    FcFontSetDestroy(set);
  }
  if (objects)
    FcObjectSetDestroy(objects);
  if (any)
    FcPatternDestroy(any);
  // The hash has no order of its own; familyFaces walks this list, so its results come out sorted
  // too.
  std::sort(listing.names.begin(), listing.names.end());
  listing.systemFamily = matchedSansFamily(config);
  return listing;
}

const Listing& listing() {
  static std::once_flag once;
  static Listing value;
  // Threads arriving during the first reading wait for it. Later calls return the same unchanging
  // value, so references and iterators into it stay valid.
  std::call_once(once, [] { value = readListing(); });
  return value;
}

/// A font of `family` in `style` at `size` points, laid out unhinted so
/// that its advances scale exactly with the size.
QFont makeFont(const QString& family, const QString& style, double size) {
  QFont font(family);
  // Without a style name, Qt chooses the face by family alone.
  if (!style.isEmpty())
    font.setStyleName(style);
  font.setPointSizeF(size);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(true);
  return font;
}

} // namespace

QStringList FontCatalog::postScriptNames() {
  return listing().names;
}

bool FontCatalog::isInstalled(const QString& postScriptName) {
  return listing().faces.contains(postScriptName);
}

QStringList FontCatalog::familyFaces(const QString& family) {
  const QString wanted = family.trimmed();
  if (wanted.isEmpty())
    return {};
  QStringList result;
  for (const QString& name : listing().names)
    if (listing().faces.value(name).family.compare(wanted, Qt::CaseInsensitive) == 0)
      result.append(name);
  return result;
}

QStringList FontCatalog::familyMemberNames(const QString& postScriptName) {
  const auto face = listing().faces.constFind(postScriptName);
  if (face == listing().faces.constEnd())
    return {};
  return familyFaces(face->family);
}

std::optional<QFont> FontCatalog::installedFont(const QString& postScriptName, double size) {
  const auto face = listing().faces.constFind(postScriptName);
  if (face == listing().faces.constEnd())
    return std::nullopt;
  return makeFont(face->family, face->style, size);
}

QFont FontCatalog::font(const QString& postScriptName, double size) {
  if (std::optional<QFont> installed = installedFont(postScriptName, size))
    return *installed;
  return systemFont(size);
}

QFont FontCatalog::systemFont(double size) {
  const QString& family = listing().systemFamily;
  return makeFont(family.isEmpty() ? QStringLiteral("sans-serif") : family, QString(), size);
}

} // namespace velmora
