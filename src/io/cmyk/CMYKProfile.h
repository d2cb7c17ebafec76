// CMYKProfile: a CMYK output profile for proofing and export, and the set of
// profiles the program offers.
#pragma once

#include "io/cmyk/CMYKColorSpace.h"
#include "io/cmyk/CMYKProfileLocations.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

/// A named ICC profile whose bytes open into a CMYK colour space. A value
/// exists only with its colour space: every way of making one gives none for
/// bytes that are not a usable CMYK profile.
///
/// The static functions keep no state in memory: each call reads the profile
/// folders, the files and the "cmykProfile" default again. They may be called
/// from any thread. Each takes the locations to use; the default is the
/// machine's (`CMYKProfileLocations::standard()`).
class CMYKProfile {
public:
  /// The name of the fixed fallback profile.
  static constexpr const char* genericName = "Generic CMYK Profile";
  /// The name of an embedded profile without a usable description.
  static constexpr const char* embeddedName = "Embedded CMYK Profile";
  /// The settings key holding the name of the profile in use.
  static constexpr const char* defaultsKey = "cmykProfile";
  /// Longest name, in UTF-16 code units, that an embedded description gives.
  static constexpr qsizetype maxEmbeddedNameLength = 64;

  /// Display name and identity: for a listed profile its file name without the
  /// extension, for an embedded one its cleaned description.
  const QString& name() const { return name_; }
  const QString& id() const { return name_; }
  /// The ICC bytes, unchanged.
  const QByteArray& data() const { return data_; }
  /// The colour space opened from `data()`; never null.
  const std::shared_ptr<const CMYKColorSpace>& space() const { return space_; }

  /// Equal when names and bytes are equal; the colour space takes no part.
  friend bool operator==(const CMYKProfile& a, const CMYKProfile& b) {
    return a.name_ == b.name_ && a.data_ == b.data_;
  }

  /// A profile of `name` and `data`; none when the bytes are not a CMYK profile.
  static std::optional<CMYKProfile> fromICC(QString name, QByteArray data);

  /// A profile named after the data's own description (cleaned by
  /// `embeddedDisplayName`); none when the bytes are not a CMYK profile.
  static std::optional<CMYKProfile> fromEmbeddedICC(const QByteArray& data);

  /// `description` made fit to show and store: control and format characters
  /// and line breaks go, "/" and "\\" become "-", runs of white space shrink
  /// to one space, the ends are trimmed and the length is cut to
  /// `maxEmbeddedNameLength`; an empty result gives `embeddedName`.
  static QString embeddedDisplayName(const QString& description);

  /// The program's own profile folder (not created).
  static QString userFolder();

  /// Every CMYK profile of the installed folders and the program's folder, one
  /// per name (a later folder's file wins), sorted by name in file-name order.
  /// Each file costs the memory of its own bytes; one that cannot be had is
  /// left out.
  static std::vector<CMYKProfile>
  available(const CMYKProfileLocations& at = CMYKProfileLocations::standard());

  /// The profile named by the "cmykProfile" default when it is listed, else the
  /// generic profile, else the first listed; none when nothing is listed.
  static std::optional<CMYKProfile>
  selected(const CMYKProfileLocations& at = CMYKProfileLocations::standard());

  /// The listed profile named `genericName`, or none.
  static std::optional<CMYKProfile>
  generic(const CMYKProfileLocations& at = CMYKProfileLocations::standard());

  /// The CMYK profile of the picture file at `path`: none unless its first
  /// image is CMYK (read from the headers alone); then `forCMYKImage` of its
  /// embedded ICC bytes.
  static std::optional<CMYKProfile>
  embeddedInImage(const QString& path,
                  const CMYKProfileLocations& at = CMYKProfileLocations::standard());

  /// The profile of a CMYK picture whose embedded ICC bytes are `icc` (empty
  /// for none): the embedded profile when it is usable, else the generic one,
  /// which may be none.
  static std::optional<CMYKProfile>
  forCMYKImage(const QByteArray& icc,
               const CMYKProfileLocations& at = CMYKProfileLocations::standard());

  /// Makes `profile` the one in use and gives it back as the list now names
  /// it: a listed profile with the same bytes when there is one (nothing is
  /// written), else `profile` saved into the program's folder. An embedded
  /// profile whose name a listed profile (or the generic name) already has
  /// is saved under that name followed by a short digest of its bytes, so it
  /// never shadows another profile. Only listed files of the same size are
  /// read to compare, and only the match is opened. The program's folder
  /// keeps the 16 profiles adopted last; older adopted files are removed
  /// (profiles the user imported stay). Never fails or throws: a folder or
  /// file that cannot be written, or memory that cannot be had, leaves the
  /// profile unsaved but still in use.
  static CMYKProfile adopt(const CMYKProfile& profile,
                           const CMYKProfileLocations& at = CMYKProfileLocations::standard());

  /// `adopt` of `forCMYKImage(icc)`: what an import of a CMYK picture carrying
  /// `icc` (empty for none) makes the profile in use; none when there is no
  /// usable profile at all.
  static std::optional<CMYKProfile>
  adoptEmbeddedICC(const QByteArray& icc,
                   const CMYKProfileLocations& at = CMYKProfileLocations::standard());

  /// Copies the profile file at `path` into the program's folder under its own
  /// file name and makes it the one in use. Throws FileError::read,
  /// CMYKError::notCMYK, FileError::createFolder or FileError::write, in the
  /// order of those steps; the defaults are untouched after a failure.
  static CMYKProfile importFile(const QString& path,
                                const CMYKProfileLocations& at = CMYKProfileLocations::standard());

private:
  CMYKProfile(QString name, QByteArray data, std::shared_ptr<const CMYKColorSpace> space)
      : name_(std::move(name)), data_(std::move(data)), space_(std::move(space)) {}

  QString name_;
  QByteArray data_;
  std::shared_ptr<const CMYKColorSpace> space_;
};

/// Hashes the name alone, as equal profiles have equal names.
inline size_t qHash(const CMYKProfile& profile, size_t seed = 0) noexcept {
  return qHash(profile.name(), seed);
}

} // namespace velmora
