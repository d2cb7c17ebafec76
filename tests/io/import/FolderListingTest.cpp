/*
 * Checks which files a folder import picks up and how file types are told apart. The listing goes
 * by extension and leaves content unread, while UniformType::forContent goes by leading bytes and
 * leaves names aside. The panel's extension list is derived from the importable types, so its
 * order follows theirs. The conformance tests cover the type tree that lets a camera's own raw
 * type count as camera raw.
 */
#include "io/import/ImageImporter.h"
#include "io/import/UniformType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Keeps the order of the paths, since the listing test compares order as well as membership.
QStringList names(const QStringList& paths) {
  QStringList result;
  for (const QString& path : paths)
    result.append(QFileInfo(path).fileName());
  return result;
}

// A failed ASSERT returns from this helper only; the calling test is marked as failed but carries
// on.
void touch(const QString& path, const QByteArray& bytes = "x") {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

} // namespace

TEST(FolderListingTest, ListsImportableFilesByExtensionInBrowserOrder) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QByteArray png("\x89PNG\r\n\x1a\n", 8);
  // The mixed case is deliberate: a.DNG shows that extensions match in either case, and the img
  // names show that sorting ignores case. The hidden file and readme.txt must be left out.
  for (const char* name : {"img_10.png", "IMG_2.png", "IMG_1.jpg", ".hidden.png", "readme.txt",
                           "a.DNG", "b.svg", "c.pdf", "d.psd", "e.exr", "f.hdr", "g.heic"})
    touch(folder.filePath(name));
  touch(folder.filePath("photo"), png);     // PNG content, no extension: not listed
  touch(folder.filePath("photo.jpg"), png); // PNG content named JPEG: listed
  QDir(folder.path()).mkpath("sub");
  touch(folder.filePath("sub/inner.png"));
  // A folder whose name has an extension is still not listed, and neither is the picture inside
  // it, just as sub/inner.png is not: the listing does not descend.
  QDir(folder.path()).mkpath("work.tess");
  touch(folder.filePath("work.tess/layer.png"));

  // Digits sort as numbers, so IMG_2 comes before img_10, where a plain character comparison would
  // put 10 before 2.
  EXPECT_EQ(names(ImageImporter::importableFiles(folder.path())),
            QStringList({"a.DNG", "b.svg", "c.pdf", "d.psd", "e.exr", "f.hdr", "g.heic",
                         "IMG_1.jpg", "IMG_2.png", "img_10.png", "photo.jpg"}));
}

TEST(FolderListingTest, ImportableContentTypesAreTheFourteenInOrder) {
  QStringList identifiers;
  for (const UniformType& type : ImageImporter::importableContentTypes())
    identifiers.append(type.identifier());
  EXPECT_EQ(identifiers,
            QStringList({"public.jpeg", "public.png", "com.compuserve.gif", "public.heic",
                         "public.heif", "public.tiff", "org.webmproject.webp",
                         "com.ilm.openexr-image", "public.radiance", "com.adobe.photoshop-image",
                         "com.adobe.photoshop-large-image", "public.camera-raw-image",
                         "public.svg-image", "com.adobe.pdf"}));
  // Compares addresses, so the function must return a reference to one lasting list; a list
  // rebuilt at another address on each call would fail.
  EXPECT_EQ(&ImageImporter::importableContentTypes(), &ImageImporter::importableContentTypes())
      << "built once";
}

TEST(FolderListingTest, TheImportPanelFilterFollowsTheImportableTypes) {
  const QStringList extensions = ImageImporter::importableExtensions();
  // In list order: JPEG's extensions first, PDF's last, every camera's raw
  // type under camera raw; each once.
  EXPECT_EQ(extensions.mid(0, 5), QStringList({"jpg", "jpeg", "jpe", "jfif", "png"}));
  EXPECT_EQ(extensions.last(), "pdf");
  for (const char* kept : {"heic", "heif", "tif", "exr", "hdr", "psd", "psb", "dng", "cr3", "svg"})
    EXPECT_TRUE(extensions.contains(kept)) << kept;
  for (const char* left : {"txt", "bmp", "avif", "tess"})
    EXPECT_FALSE(extensions.contains(left)) << left;
  QStringList once = extensions;
  // removeDuplicates edits the list and returns how many entries it dropped, hence the copy; 0
  // means no extension was repeated.
  EXPECT_EQ(once.removeDuplicates(), 0);
}

TEST(FolderListingTest, AMissingFolderGivesNothing) {
  EXPECT_TRUE(ImageImporter::importableFiles("/nonexistent/velmora/folder").isEmpty());
}

// Lengths are passed explicitly where a signature contains a zero byte, because a QByteArray made
// from a bare literal stops at the first one: the little-endian TIFF head would shrink from 4
// bytes to 3. The HEIC and HEIF literals are split because a hex escape takes in any hex digits
// that follow, and the f of ftyp is one.
TEST(UniformTypeTest, ContentIsRecognisedByItsSignature) {
  struct Case {
    const char* name;
    QByteArray head;
    // Null means that no type may be recognised. The mangled PNG has one extra carriage return, so
    // a match on the first few letters is not enough.
    const char* identifier;
  } cases[] = {
      {"jpeg", QByteArray("\xFF\xD8\xFF\xE0", 4), UniformType::jpeg},
      {"png", QByteArray("\x89PNG\r\n\x1a\n", 8), UniformType::png},
      {"gif", "GIF89a....", UniformType::gif},
      {"tiff little-endian", QByteArray("II*\0", 4), UniformType::tiff},
      {"tiff big-endian", QByteArray("MM\0*", 4), UniformType::tiff},
      {"bigtiff", QByteArray("II+\0", 4), UniformType::tiff},
      {"webp", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), UniformType::webP},
      {"heic",
       QByteArray("\0\0\0\x18"
                  "ftypheic",
                  12),
       UniformType::heic},
      {"heif",
       QByteArray("\0\0\0\x18"
                  "ftypmif1",
                  12),
       UniformType::heif},
      {"exr", QByteArray("\x76\x2F\x31\x01", 4), UniformType::openEXR},
      {"radiance", "#?RADIANCE\n", UniformType::radiance},
      {"rgbe", "#?RGBE\n", UniformType::radiance},
      {"psd", QByteArray("8BPS\0\1", 6), UniformType::photoshop},
      {"psb", QByteArray("8BPS\0\2", 6), UniformType::photoshopLarge},
      {"pdf", "%PDF-1.7", UniformType::pdf},
      {"text", "hello there", nullptr},
      {"mangled png", QByteArray("\x89PNG\r\r\n\x1a\n", 9), nullptr},
      {"empty", QByteArray(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<UniformType> type = UniformType::forContent(c.head);
    // Stops the test when recognition itself is wrong, so the identifier is compared only when
    // both sides have one.
    ASSERT_EQ(type.has_value(), c.identifier != nullptr);
    if (type) {
      EXPECT_EQ(type->identifier(), c.identifier);
    }
  }
}

TEST(UniformTypeTest, ConformanceFollowsTheTree) {
  // Dereferences the optional unchecked, so it may be given only identifiers that UniformType
  // knows.
  const auto type = [](const char* id) { return *UniformType::withIdentifier(id); };
  // The extension is in capitals, so this covers case-insensitive lookup as well as the step from
  // a camera's type up to camera raw.
  EXPECT_TRUE(UniformType::forExtension("NEF")->conformsTo(type(UniformType::rawImage)));
  EXPECT_TRUE(type(UniformType::heic).conformsTo(type(UniformType::heif)));
  EXPECT_TRUE(type(UniformType::png).conformsTo(type(UniformType::image)));
  // Photoshop files can be imported yet do not conform to image, so code that asks only for image
  // conformance passes them by.
  EXPECT_FALSE(type(UniformType::photoshop).conformsTo(type(UniformType::image)));
  // Conformance runs from the specific type to the general one, not back.
  EXPECT_FALSE(type(UniformType::image).conformsTo(type(UniformType::png)));
  EXPECT_FALSE(UniformType::forExtension(""));
  EXPECT_FALSE(UniformType::forExtension("xyz"));
}
