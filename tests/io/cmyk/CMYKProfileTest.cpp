/*
 * Checks how CMYK ICC profiles are accepted, named, listed, selected and saved. The value tests
 * feed generated or damaged bytes straight to the CMYKProfile factories. The fixture tests write
 * files into a temporary tree and pass its locations to each call, so listing, importing and
 * adopting work on that tree. Files become profiles through available(), selected() picks one of
 * them with the help of the stored default, and importFile() and adopt() add to the user folder
 * and change that default. The user folder and the settings file are therefore the shared state,
 * and the tests read both back after a step.
 */
#include "io/cmyk/CMYKProfile.h"

#include "io/CMYKTestProfiles.h"
#include "io/cmyk/CMYKError.h"
#include "platform/FileError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace velmora {
namespace {

using testing::makeCMYKProfile;
using testing::makeGreyProfile;
using testing::makeRGBProfile;

/// Test profiles by description, built once.
const QByteArray& cmyk(const QString& description) {
  // References into a std::map stay valid when more entries are added, so a test can hold the
  // result while it asks for other descriptions. Asking twice for one description gives identical
  // bytes, which the comparisons by content rely on.
  static std::map<QString, QByteArray> built;
  auto it = built.find(description);
  if (it == built.end())
    it = built.emplace(description, makeCMYKProfile(description)).first;
  return it->second;
}

/// Two installed folders (the first scanned with its sub-folders), the
/// program's folder (not yet created) and a settings file, all temporary.
class CMYKProfileFolders : public ::testing::Test {
protected:
  // The order of the installed folders matters because a later folder wins when names are equal.
  // The generic profile file is left unset here, and tests that need one set it themselves.
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("system"));
    QDir(root.path()).mkpath(QStringLiteral("library"));
    at.installedFolders = {{path("system"), true}, {path("library"), false}};
    at.userFolder = path("data/CMYK Profiles");
    at.settingsFile = path("settings.ini");
  }

  QString path(const QString& relative) const { return QDir(root.path()).filePath(relative); }

  // Creates missing parent folders and replaces an existing file. Given the user folder's own
  // path, it puts a plain file there, which is how tests make that folder impossible to create. A
  // failed assertion leaves only this helper, and the calling test carries on.
  void write(const QString& relative, const QByteArray& bytes) const {
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
  }

  // Gives an invalid QVariant when the key is absent, so an unset default can be told from a
  // stored string.
  QVariant stored() const {
    return QSettings(at.settingsFile, QSettings::IniFormat).value(CMYKProfile::defaultsKey);
  }
  // The temporary QSettings is destroyed at the end of the statement, which writes the change out
  // before the code under test opens the same file.
  void store(const QVariant& value) const {
    QSettings(at.settingsFile, QSettings::IniFormat).setValue(CMYKProfile::defaultsKey, value);
  }

  // Keeps the order of the listing, so comparing with a literal list checks the sorting as well as
  // the contents.
  QStringList names() const {
    QStringList list;
    for (const CMYKProfile& p : CMYKProfile::available(at))
      list << p.name();
    return list;
  }

  // Reads the folder itself and not the listing, so files that are not valid profiles show up too.
  // Hidden files are included to expose leftovers, and a folder that does not exist gives an empty
  // list.
  QStringList userFiles() const {
    return QDir(at.userFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }

  // Deletes the whole tree when the fixture is destroyed, so no test sees another one's files or
  // settings.
  QTemporaryDir root;
  CMYKProfileLocations at;
};

// ---- Values ----

TEST(CMYKProfileValue, OnlyCMYKProfilesMakeAValue) {
  const QByteArray good = cmyk("Press");
  // An ICC file has a 128-byte header, then a 4-byte tag count and 12-byte tag entries. The first
  // 200 bytes thus hold five whole entries and 8 bytes of a sixth, while 128 bytes hold no tag
  // count at all.
  struct Case {
    const char* name;
    QByteArray bytes;
    bool accepted;
  } cases[] = {
      {"CMYK output profile", good, true},
      {"sRGB profile", makeRGBProfile(), false},
      {"grey profile", makeGreyProfile(), false},
      {"empty", QByteArray(), false},
      {"text", QByteArray("not a profile at all, just some words of text"), false},
      {"header only", good.left(128), false},
      {"cut in the tag table", good.left(200), false},
      {"zeros", QByteArray(4096, '\0'), false},
  };
  // The accepted profile must hand back its input bytes unchanged, because adopting and equality
  // compare profiles by those bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<CMYKProfile> profile = CMYKProfile::fromICC(QStringLiteral("P"), c.bytes);
    EXPECT_EQ(profile.has_value(), c.accepted);
    if (profile) {
      EXPECT_EQ(profile->name(), QStringLiteral("P"));
      EXPECT_EQ(profile->data(), c.bytes);
      EXPECT_NE(profile->space(), nullptr);
    }
  }
}

TEST(CMYKProfileValue, DamagedBytesNeverCrash) {
  const QByteArray good = cmyk("Press");
  // Cut the profile at many lengths and scribble over every part of it: each
  // result is either refused or a usable profile.
  for (qsizetype length = 0; length < good.size(); length += good.size() / 97 + 1) {
    SCOPED_TRACE(length);
    const std::optional<CMYKProfile> cut = CMYKProfile::fromEmbeddedICC(good.left(length));
    EXPECT_FALSE(cut.has_value());
  }
  // The header and tag table densely, the tables sparsely.
  std::vector<qsizetype> places;
  // Each patch is 16 bytes long and starts 6 bytes after the one before, so neighbouring patches
  // overlap and no byte of this range is skipped.
  for (qsizetype at = 0; at < 512; at += 6)
    places.push_back(at);
  for (qsizetype at = 512; at < good.size(); at += good.size() / 97 + 1)
    places.push_back(at);
  for (qsizetype at : places) {
    SCOPED_TRACE(at);
    // Starts from the intact profile each time, so a result depends on one patch only and the
    // traced offset is enough to reproduce it.
    QByteArray damaged = good;
    // Subtracting from 0xFF flips all eight bits, so each patched byte really changes, for example
    // 0x00 to 0xFF. The bound stops a patch near the end from running past the array.
    for (qsizetype i = at; i < std::min(at + 16, damaged.size()); ++i)
      damaged[i] = char(0xFF - damaged[i]);
    // Damage may hit bytes that do not decide whether the profile is usable, so both outcomes are
    // allowed. An accepted profile must still have a name, since the name serves as its id.
    const std::optional<CMYKProfile> profile = CMYKProfile::fromEmbeddedICC(damaged);
    if (profile) {
      EXPECT_FALSE(profile->name().isEmpty());
    }
  }
}

TEST(CMYKProfileValue, EqualityTakesNameAndBytesHashTakesName) {
  const CMYKProfile a = *CMYKProfile::fromICC(QStringLiteral("A"), cmyk("Press"));
  const CMYKProfile same = *CMYKProfile::fromICC(QStringLiteral("A"), cmyk("Press"));
  const CMYKProfile otherBytes = *CMYKProfile::fromICC(QStringLiteral("A"), cmyk("Other"));
  const CMYKProfile otherName = *CMYKProfile::fromICC(QStringLiteral("B"), cmyk("Press"));
  EXPECT_EQ(a, same);
  EXPECT_NE(a, otherBytes);
  EXPECT_NE(a, otherName);
  // Profiles that differ only in their bytes share a hash. That keeps the rule that equal values
  // hash equally, and leaves it to equality to tell them apart.
  EXPECT_EQ(qHash(a), qHash(otherBytes));
  EXPECT_EQ(a.id(), QStringLiteral("A"));
}

// The cleaned name has to work both as a file name and as a listed name. Slashes become hyphens,
// control characters become spaces, direction overrides are dropped, the ends are trimmed, and a
// name with nothing left gets the fixed fallback.
TEST(CMYKProfileValue, EmbeddedProfileIsNamedByItsCleanedDescription) {
  // The limit is 64 UTF-16 units. In the pair case 63 letters are followed by an emoji of two
  // units, so a plain cut at 64 would keep half of the pair. The whole emoji goes instead and 63
  // letters remain.
  struct Case {
    const char* name;
    QString description;
    QString expected;
  } cases[] = {
      {"plain", QStringLiteral("Coated Press v2"), QStringLiteral("Coated Press v2")},
      {"trimmed", QStringLiteral("  \n Coated\t"), QStringLiteral("Coated")},
      {"blank", QStringLiteral(" \t\n "), QStringLiteral("Embedded CMYK Profile")},
      {"slash and backslash", QStringLiteral("a/b\\c"), QStringLiteral("a-b-c")},
      {"inner line break", QStringLiteral("two\nlines"), QStringLiteral("two lines")},
      {"controls", QStringLiteral("bell\u0007nul\u0001end"), QStringLiteral("bell nul end")},
      {"direction override", QStringLiteral("abc\u202Egpj.exe"), QStringLiteral("abcgpj.exe")},
      {"long", QString(200, QLatin1Char('x')), QString(64, QLatin1Char('x'))},
      {"pair at the cut", QString(63, QLatin1Char('x')) + QStringLiteral("\U0001F600z"),
       QString(63, QLatin1Char('x'))},
      {"only controls", QStringLiteral("\u0001\u0002"), QStringLiteral("Embedded CMYK Profile")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CMYKProfile::embeddedDisplayName(c.description), c.expected);
  }
}

TEST(CMYKProfileValue, EmbeddedNameComesFromTheDescriptionTag) {
  // The description passed to cmyk() comes back through the profile's bytes, so this covers
  // reading the tag as well as cleaning it. The slash turns into a hyphen here too.
  EXPECT_EQ(CMYKProfile::fromEmbeddedICC(cmyk("Web Coated / SWOP"))->name(),
            QStringLiteral("Web Coated - SWOP"));
  EXPECT_EQ(CMYKProfile::fromEmbeddedICC(cmyk(QString()))->name(),
            QStringLiteral("Embedded CMYK Profile"));
  EXPECT_FALSE(CMYKProfile::fromEmbeddedICC(makeRGBProfile()).has_value());
}

// ---- Listing ----

TEST_F(CMYKProfileFolders, NothingListedGivesNoSelection) {
  // A readable profile of the wrong colour space must count as nothing. With no generic file set
  // either, selected() has nothing to fall back on and returns an empty optional.
  write("system/sRGB.icc", makeRGBProfile());
  EXPECT_TRUE(CMYKProfile::available(at).empty());
  EXPECT_FALSE(CMYKProfile::selected(at).has_value());
  EXPECT_FALSE(CMYKProfile::generic(at).has_value());
}

// A listed name is the file name without its last extension, which is why .Hidden.icc appears as
// .Hidden. The extension is matched without regard to case, and sub-folders count only where the
// location asks for them.
TEST_F(CMYKProfileFolders, ListingSkipsWhatIsNotACMYKProfileFile) {
  write("system/Good.icc", cmyk("Good"));
  write("system/Capital.ICM", cmyk("Capital"));
  write("system/vendor/Deep.icc", cmyk("Deep"));
  write("system/.Hidden.icc", cmyk("Hidden"));
  write("library/sub/Skipped.icc", cmyk("Skipped"));
  write("library/Wrong.icc2", cmyk("Wrong"));
  write("library/Screen.icc", makeRGBProfile());
  write("library/Grey.icm", makeGreyProfile());
  // Contains the ICC signature text, but at the start and not at offset 36 of a header, so finding
  // the word somewhere is not enough to be listed.
  write("library/Broken.icc", QByteArray("acsp but nothing else"));
  write("library/Cut.icc", cmyk("Cut").left(300));
  write("library/Empty.icc", QByteArray());
  // A folder with a matching extension must not be taken for a file.
  QDir().mkpath(path("library/Folder.icc"));
  EXPECT_EQ(names(), (QStringList{".Hidden", "Capital", "Deep", "Good"}));
}

// The two files have different extensions, yet they clash because names are compared without them.
// The user folder is scanned after the installed ones, so its bytes take the single entry.
TEST_F(CMYKProfileFolders, LaterFolderWinsForEqualNames) {
  write("library/Press.icc", cmyk("Library press"));
  write("data/CMYK Profiles/Press.icm", cmyk("Own press"));
  const std::vector<CMYKProfile> listed = CMYKProfile::available(at);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name(), QStringLiteral("Press"));
  EXPECT_EQ(listed[0].data(), cmyk("Own press"));
}

// Case is ignored and digit runs compare as numbers. Plain character order would put Banana before
// apple and Profile 10 before Profile 2. The four files have identical bytes, so this also shows
// that equal contents under different names stay separate entries.
TEST_F(CMYKProfileFolders, ListingSortsLikeFileNames) {
  for (const char* name : {"Profile 10", "Banana", "Profile 2", "apple"})
    write(QStringLiteral("library/%1.icc").arg(QLatin1String(name)), cmyk("Sorted"));
  EXPECT_EQ(names(), (QStringList{"apple", "Banana", "Profile 2", "Profile 10"}));
}

TEST_F(CMYKProfileFolders, GenericFileIsListedUnderTheGenericName) {
  write("system/ghostscript/default_cmyk.icc", cmyk("Ghost"));
  write("system/ps_cmyk.icc", cmyk("Other"));
  // Points at a file the recursive scan of the first folder also reaches. It must appear once,
  // under the generic name, and not a second time as default_cmyk.
  at.genericProfileFile = path("system/ghostscript/default_cmyk.icc");
  EXPECT_EQ(names(), (QStringList{"Generic CMYK Profile", "ps_cmyk"}));
  EXPECT_EQ(CMYKProfile::generic(at)->data(), cmyk("Ghost"));
}

// ---- Selection ----

TEST_F(CMYKProfileFolders, SelectionFollowsTheDefaultWithFallbacks) {
  write("library/Alpha.icc", cmyk("Alpha"));
  write("library/Press.icc", cmyk("Press"));
  // The same file plays two parts: with the generic path set it is listed under the generic name,
  // and otherwise as plain ghost.
  write("library/ghost.icc", cmyk("Ghost"));
  // The order of choice is the stored name if it is listed exactly, then the generic profile, then
  // the first listed one. Without a generic profile the listing is Alpha, ghost, Press, so Alpha
  // is taken.
  struct Case {
    const char* name;
    QVariant stored;
    bool withGeneric;
    QString expected;
  } cases[] = {
      {"stored and listed", QStringLiteral("Press"), true, QStringLiteral("Press")},
      {"absent, generic listed", QVariant(), true, QStringLiteral("Generic CMYK Profile")},
      {"not listed, generic listed", QStringLiteral("Gone"), true,
       QStringLiteral("Generic CMYK Profile")},
      {"case differs", QStringLiteral("press"), true, QStringLiteral("Generic CMYK Profile")},
      {"not listed, no generic", QStringLiteral("Gone"), false, QStringLiteral("Alpha")},
      {"absent, no generic", QVariant(), false, QStringLiteral("Alpha")},
      {"a list, not a string", QStringList{"Press"}, true, QStringLiteral("Generic CMYK Profile")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    at.genericProfileFile = c.withGeneric ? path("library/ghost.icc") : QString();
    // The settings file lives through all cases, so a case without a default must remove the key
    // that an earlier case stored.
    if (c.stored.isValid())
      store(c.stored);
    else
      QSettings(at.settingsFile, QSettings::IniFormat).remove(CMYKProfile::defaultsKey);
    const QVariant before = stored();
    EXPECT_EQ(CMYKProfile::selected(at)->name(), c.expected);
    EXPECT_EQ(stored(), before) << "selection never writes the default";
  }
}

// ---- Importing a file ----

TEST_F(CMYKProfileFolders, ImportCopiesTheFileOnceAndSelectsIt) {
  // The picked file lies outside the scanned folders, so it can be listed only after it has been
  // copied.
  write("picked/MyPress.icm", cmyk("Mine"));
  // The second round imports the same bytes under the same name. It must find the copy from the
  // first round and neither add a numbered duplicate nor fail because the file exists.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const CMYKProfile imported = CMYKProfile::importFile(path("picked/MyPress.icm"), at);
    EXPECT_EQ(imported.name(), QStringLiteral("MyPress"));
    EXPECT_EQ(userFiles(), QStringList{"MyPress.icm"});
    EXPECT_EQ(stored(), QVariant(QStringLiteral("MyPress")));
    EXPECT_EQ(names(), QStringList{"MyPress"});
    // Equality covers name and bytes, so this proves that the copy on disk matches what
    // importFile() returned.
    EXPECT_EQ(CMYKProfile::selected(at), imported);
  }
}

TEST_F(CMYKProfileFolders, FailedImportCopiesNothingAndKeepsTheDefault) {
  write("picked/Screen.icc", makeRGBProfile());
  write("picked/Press.icc", cmyk("Press"));
  // No listed profile has this name. It is only a marker that shows whether a failed import
  // touched the default.
  store(QStringLiteral("Before"));
  EXPECT_THROW(CMYKProfile::importFile(path("picked/Screen.icc"), at), CMYKError);
  EXPECT_THROW(CMYKProfile::importFile(path("picked/Missing.icc"), at), FileError);
  EXPECT_TRUE(userFiles().isEmpty());

  // This write succeeds only if the failed imports above did not create the user folder, since a
  // folder cannot be opened as a file.
  write("data/CMYK Profiles", QByteArray("a file where the folder should be"));
  try {
    CMYKProfile::importFile(path("picked/Press.icc"), at);
    // Without this line an import that returns normally would skip the catch block and the test
    // would pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(error.errorCase(), FileError::Case::createFolder);
  }
  EXPECT_EQ(stored(), QVariant(QStringLiteral("Before")));
}

// EXPECT_THROW checks only the type, so the error is caught by hand to compare its text exactly,
// including the typographic apostrophe.
TEST_F(CMYKProfileFolders, ImportErrorsCarryTheirMessages) {
  write("picked/Screen.icc", makeRGBProfile());
  try {
    CMYKProfile::importFile(path("picked/Screen.icc"), at);
    ADD_FAILURE() << "no error";
  } catch (const CMYKError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("That profile isn\u2019t a CMYK output profile."));
  }
}

// ---- Adopting ----

TEST_F(CMYKProfileFolders, AdoptingListedBytesReturnsTheListedProfile) {
  // File name and description differ on purpose. The match must come from the bytes, and the
  // result must carry the listed name, House Press, because that is what a later selection looks
  // up.
  write("library/House Press.icc", cmyk("House"));
  const CMYKProfile embedded = *CMYKProfile::fromEmbeddedICC(cmyk("House"));
  ASSERT_EQ(embedded.name(), QStringLiteral("House"));
  const CMYKProfile adopted = CMYKProfile::adopt(embedded, at);
  EXPECT_EQ(adopted.name(), QStringLiteral("House Press"));
  EXPECT_EQ(stored(), QVariant(QStringLiteral("House Press")));
  // A match needs no copy, so not even the user folder may be created.
  EXPECT_FALSE(QFileInfo::exists(at.userFolder));
}

TEST_F(CMYKProfileFolders, AdoptedProfileIsSavedAndStaysSelected) {
  const CMYKProfile embedded = *CMYKProfile::fromEmbeddedICC(cmyk("Web Coated / SWOP"));
  const CMYKProfile adopted = CMYKProfile::adopt(embedded, at);
  // No listed profile holds this name, so the embedded profile keeps it unchanged, without the
  // suffix used for clashes.
  EXPECT_EQ(adopted, embedded);
  EXPECT_EQ(userFiles(), QStringList{"Web Coated - SWOP.icc"});
  EXPECT_EQ(stored(), QVariant(QStringLiteral("Web Coated - SWOP")));
  // The stored name is the name the listing gives the saved file, so the
  // adopted profile is still the one in use after the next listing.
  EXPECT_EQ(CMYKProfile::selected(at), adopted);
  // Adopting it again finds the saved file and writes nothing new.
  EXPECT_EQ(CMYKProfile::adopt(embedded, at), adopted);
  EXPECT_EQ(userFiles(), QStringList{"Web Coated - SWOP.icc"});
}

TEST_F(CMYKProfileFolders, AdoptedProfileNeverShadowsAListedName) {
  // The user folder wins for equal names, so saving an embedded profile as plain Press there would
  // replace this installed one in the listing.
  write("library/Press.icc", cmyk("Installed press"));
  write("library/ghost.icc", cmyk("Ghost"));
  at.genericProfileFile = path("library/ghost.icc");
  struct Case {
    const char* name;
    QString description;
    QString listedName;
  } cases[] = {
      {"an installed name", QStringLiteral("Press"), QStringLiteral("Press")},
      {"the generic name", QStringLiteral("Generic CMYK Profile"),
       QStringLiteral("Generic CMYK Profile")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CMYKProfile hostile = *CMYKProfile::fromEmbeddedICC(cmyk(c.description));
    // The clash happens only if cleaning leaves the description as it is, so this is checked
    // before adopting.
    ASSERT_EQ(hostile.name(), c.description);
    const CMYKProfile adopted = CMYKProfile::adopt(hostile, at);
    EXPECT_TRUE(adopted.name().startsWith(c.description + QStringLiteral(" (")));
    // The suffix is a space, an opening bracket, eight characters and a closing bracket, 11 in
    // all. Press grows from 5 to 16 characters and the generic name from 20 to 31.
    EXPECT_EQ(adopted.name().size(), c.description.size() + 11) << adopted.name().toStdString();
    EXPECT_EQ(stored(), QVariant(adopted.name()));
    // Lists again after adopting, so the lookups below see the newly saved file next to the
    // original.
    const std::vector<CMYKProfile> listed = CMYKProfile::available(at);
    const auto byName = [&](const QString& name) {
      return std::find_if(listed.begin(), listed.end(),
                          [&](const CMYKProfile& p) { return p.name() == name; });
    };
    ASSERT_NE(byName(c.listedName), listed.end());
    // The original name must still lead to the original bytes. The assertion before it makes the
    // iterator safe to dereference.
    EXPECT_NE(byName(c.listedName)->data(), hostile.data());
    ASSERT_NE(byName(adopted.name()), listed.end());
    EXPECT_EQ(byName(adopted.name())->data(), hostile.data());
  }
}

TEST_F(CMYKProfileFolders, OnlyTheLatestAdoptedProfilesStayInTheFolder) {
  // A profile the user imported is never among those cleared away.
  write("picked/Mine.icc", cmyk("Mine"));
  CMYKProfile::importFile(path("picked/Mine.icc"), at);
  QStringList adopted;
  for (int i = 0; i < 18; ++i) {
    // Padding to two digits keeps text order equal to adoption order, as in Press 02 before Press
    // 10.
    const QString description = QStringLiteral("Press %1").arg(i, 2, 10, QLatin1Char('0'));
    adopted << CMYKProfile::adopt(*CMYKProfile::fromEmbeddedICC(cmyk(description)), at).name();
  }
  QStringList expected{"Mine.icc"};
  // Sixteen adopted profiles are kept. After 18 adoptions the two oldest, Press 00 and Press 01,
  // are gone, so the expected files start at index 2.
  for (qsizetype i = 2; i < adopted.size(); ++i)
    expected << adopted[i] + QStringLiteral(".icc");
  // userFiles() returns names in sorted order, so the expected list must be sorted for the
  // comparison.
  expected.sort();
  EXPECT_EQ(userFiles(), expected);
  EXPECT_EQ(stored(), QVariant(adopted.back()));
  // Adopting one still kept writes nothing and keeps the others.
  EXPECT_EQ(CMYKProfile::adopt(*CMYKProfile::fromEmbeddedICC(cmyk("Press 05")), at).name(),
            QStringLiteral("Press 05"));
  // Press 05 is among the survivors 02 to 17, so its bytes are found in the listing and no file is
  // added or cleared.
  EXPECT_EQ(userFiles(), expected);
}

TEST_F(CMYKProfileFolders, TheAdoptedCapRemovesOnlyFilesThisProgramWrote) {
  // Entries of the adopted list that name files this program cannot tell it
  // wrote: paths out of its folder, a link, a file of the old list's form,
  // and one of its own names whose bytes someone replaced.
  write("victim.icc", QByteArray("the user's file beside the folder"));
  write("outside/Deep.icc", QByteArray("the user's file elsewhere"));
  // A usable profile whose list entry below has no digest, so nothing ties the entry to the file's
  // contents.
  write("data/CMYK Profiles/Listed.icc", cmyk("Listed"));
  write("data/CMYK Profiles/Replaced.icc", cmyk("Someone else's"));
  // Reading through the link gives the victim's bytes, so the digest in its entry matches. Only
  // noticing that it is a link can keep it.
  ASSERT_TRUE(QFile::link(path("victim.icc"), path("data/CMYK Profiles/Linked.icc")));
  // Digest of different bytes from those now in Replaced.icc, so its entry has the right form and
  // name but fails the content check.
  const QString replacedDigest = QString::fromLatin1(
      QCryptographicHash::hash(cmyk("Replaced"), QCryptographicHash::Sha256).toHex());
  const QString victimDigest =
      QString::fromLatin1(QCryptographicHash::hash(QByteArray("the user's file beside the folder"),
                                                   QCryptographicHash::Sha256)
                              .toHex());
  // A well-formed entry is a SHA-256 digest in hex, a slash and a file name. Each entry here
  // breaks a single expectation where possible: the victim's digest is correct, so its entries
  // must be turned down for their path or their link.
  const QStringList hostile{
      QStringLiteral("../victim.icc"),
      victimDigest + QStringLiteral("/../../victim.icc"),
      path("outside/Deep.icc"),
      QStringLiteral("Listed.icc"),
      victimDigest + QStringLiteral("/Linked.icc"),
      replacedDigest + QStringLiteral("/Replaced.icc"),
  };
  // Plants the entries directly under the settings key where adopt() keeps its list, before the
  // first adoption reads it.
  QSettings(at.settingsFile, QSettings::IniFormat)
      .setValue(QStringLiteral("cmykAdoptedProfiles"), hostile);

  // Sixteen adoptions push every one of those entries out of the list.
  QStringList adopted;
  // Six planted entries and 16 adoptions make 22, and a limit of 16 leaves room for just the new
  // ones.
  for (int i = 0; i < 16; ++i) {
    const QString description = QStringLiteral("Press %1").arg(i, 2, 10, QLatin1Char('0'));
    adopted << CMYKProfile::adopt(*CMYKProfile::fromEmbeddedICC(cmyk(description)), at).name();
  }
  EXPECT_EQ(QSettings(at.settingsFile, QSettings::IniFormat)
                .value(QStringLiteral("cmykAdoptedProfiles"))
                .toStringList()
                .size(),
            16);
  EXPECT_TRUE(QFileInfo::exists(path("victim.icc")));
  EXPECT_TRUE(QFileInfo::exists(path("outside/Deep.icc")));
  // All three planted files in the folder survive although their entries are gone, so the folder
  // holds 19 files while the list holds 16 names.
  QStringList expected{"Linked.icc", "Listed.icc", "Replaced.icc"};
  for (const QString& name : adopted)
    expected << name + QStringLiteral(".icc");
  expected.sort();
  EXPECT_EQ(userFiles(), expected);

  // The profiles it wrote itself still go once they are the oldest.
  CMYKProfile::adopt(*CMYKProfile::fromEmbeddedICC(cmyk("Press 16")), at);
  // The seventeenth adoption exceeds the limit by one, so exactly the oldest file goes. This shows
  // that the checks above do not simply stop all removal.
  EXPECT_FALSE(QFileInfo::exists(QDir(at.userFolder).filePath(adopted[0] + ".icc")));
  EXPECT_TRUE(QFileInfo::exists(QDir(at.userFolder).filePath(adopted[1] + ".icc")));
}

// importFile() throws in this same situation and keeps the old default. adopt() instead returns
// the profile and stores its name even though no file could be saved.
TEST_F(CMYKProfileFolders, AdoptingIntoAnUnwritableFolderStillSelects) {
  write("data/CMYK Profiles", QByteArray("a file where the folder should be"));
  const CMYKProfile embedded = *CMYKProfile::fromEmbeddedICC(cmyk("Unsaved"));
  EXPECT_EQ(CMYKProfile::adopt(embedded, at), embedded);
  EXPECT_EQ(stored(), QVariant(QStringLiteral("Unsaved")));
}

TEST_F(CMYKProfileFolders, AdoptingEmbeddedBytesFallsBackToTheGenericProfile) {
  // Runs before any profile is written, so there is neither an embedded profile nor a generic one
  // and the result is empty.
  EXPECT_FALSE(CMYKProfile::adoptEmbeddedICC(QByteArray(), at).has_value());
  write("library/ghost.icc", cmyk("Ghost"));
  at.genericProfileFile = path("library/ghost.icc");
  struct Case {
    const char* name;
    QByteArray icc;
    QString expected;
  } cases[] = {
      {"no profile", QByteArray(), QStringLiteral("Generic CMYK Profile")},
      {"an RGB profile", makeRGBProfile(), QStringLiteral("Generic CMYK Profile")},
      {"damaged bytes", cmyk("Damaged").left(500), QStringLiteral("Generic CMYK Profile")},
      {"a CMYK profile", cmyk("Embedded press"), QStringLiteral("Embedded press")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<CMYKProfile> adopted = CMYKProfile::adoptEmbeddedICC(c.icc, at);
    ASSERT_TRUE(adopted.has_value());
    EXPECT_EQ(adopted->name(), c.expected);
    // The fallback is stored as the default as well, so the setting names the profile that was
    // returned in either case.
    EXPECT_EQ(stored(), QVariant(c.expected));
  }
}

TEST(CMYKProfileLocationsTest, StandardFoldersAreTheFreedesktopOnes) {
  const CMYKProfileLocations standard = CMYKProfileLocations::standard();
  ASSERT_FALSE(standard.installedFolders.empty());
  // The first folder has the lowest precedence, because later folders win for equal names.
  EXPECT_EQ(standard.installedFolders.front().path, QStringLiteral("/usr/share/color/icc"));
  EXPECT_TRUE(standard.installedFolders.front().withSubfolders);
  // Only the ending is compared, since the part before it depends on the user's environment.
  EXPECT_TRUE(standard.userFolder.endsWith(QStringLiteral("/CMYK Profiles")));
  EXPECT_EQ(CMYKProfile::userFolder(), standard.userFolder);
  EXPECT_EQ(standard.genericProfileFile, defaultCMYKProfilePath());
}

} // namespace
} // namespace velmora
