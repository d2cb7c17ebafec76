/*
 * Writes small files with chosen names and leading bytes and checks the kind importFileKind gives
 * them: raw, SVG, GIF and PDF extensions win over the content, while other names depend on the
 * Photoshop signature.
 */
#include "io/import/ImportFileKind.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

TEST(ImportFileKindTest, ExtensionFirstThenThePhotoshopSignature) {
  QTemporaryDir dir;
  // The explicit length is needed because the literal contains a zero byte, where a plain C string
  // would end.
  const QByteArray photoshop = QByteArray("8BPS\x00\x01", 6) + QByteArray(20, '\0');
  const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a");
  struct Case {
    const char* name;
    QByteArray content;
    ImportFileKind expected;
  } cases[] = {
      {"shot.DNG", png, ImportFileKind::cameraRaw},
      {"photo.cr3", photoshop, ImportFileKind::cameraRaw},
      {"drawing.svg", png, ImportFileKind::svg},
      {"anim.gif", png, ImportFileKind::gif},
      {"anim.gif.psd", photoshop, ImportFileKind::photoshop},
      {"paper.PDF", photoshop, ImportFileKind::pdf},
      {"layers.png", photoshop, ImportFileKind::photoshop},
      {"noextension", photoshop, ImportFileKind::photoshop},
      {"layers.psd", png, ImportFileKind::still},
      {"noextension2", png, ImportFileKind::still},
      {"empty.jpg", QByteArray(), ImportFileKind::still},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile file(dir.filePath(c.name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.content);
    // Closing flushes the buffered bytes, so importFileKind finds them on disk.
    file.close();
    EXPECT_EQ(importFileKind(file.fileName()), c.expected);
  }
  // A file that cannot be opened has no signature to read and falls back to still.
  EXPECT_EQ(importFileKind(dir.filePath("missing.png")), ImportFileKind::still);
}
