// Copy, Cut, Copy Merged, Paste and Layer via Copy of a session against an in-memory pasteboard.
#include "session/selection/ClipboardController.h"

#include "io/import/ImageImportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "platform/Pasteboard.h"
#include "render/selection/SelectedPixels.h"
#include "session/LayerSessionFixture.h"
#include "session/core/BusyStateController.h"
#include "session/import/ImportController.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "support/EventLoopWait.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// An opaque picture whose pixel (x, y) has red x and green y.
QImage gradientPicture(int w, int h) {
  QImage pixels(w, h, QImage::Format_RGBA8888_Premultiplied);
  // Every pixel must be set here, because a new QImage holds undefined contents. The modulo keeps
  // the channels in the 0 to 255 that QColor accepts, so in a picture 300 wide column 299 has red
  // 43 and colours repeat every 256 pixels.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels.setPixelColor(x, y, QColor(x % 256, y % 256, 0));
  return pixels;
}

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

/// A session on a 100 × 80 canvas with a folder "F" below a 60 × 50 layer
/// "A" at (0, 0), whose pixels are gradientPicture's, and an in-memory
/// pasteboard; beeps are counted.
struct ClipboardSession : LayerSession {
  // The session gets the address of this board and a callback that holds `this`, so a fixture has
  // to stay where it was constructed.
  Pasteboard board;
  // Counts over the whole test and is not reset between commands, so an expected value covers all
  // that ran before it.
  int beeps = 0;

  ClipboardSession()
      : LayerSession({folderLayer("F"), pixelLayer("A", {}, 0, 0, 60, 50)}, 100, 80) {
    // The document is edited as a copy and set back whole. Index 0 is the folder "F" and index 1
    // the layer "A", which the tests rely on when they call edit(1). The known gradient lets a
    // colour tell which canvas position a copied pixel came from.
    CanvasDocument document = *session.document();
    const QImage pixels = gradientPicture(60, 50);
    document.layers.edit(1).asset = ImportedImage{PixelImage(pixels), PixelImage(pixels),
                                                  QStringLiteral("A"), nullptr, std::nullopt};
    session.setDocument(document);
    select({"A"});
    clipboard().pasteboard = &board;
    clipboard().beep = [this] { ++beeps; };
  }
  ClipboardController& clipboard() { return session.clipboard(); }
  SelectionEditController& edits() { return session.selectionEdits(); }
  // Commits the rectangle as an undo step named "Select", which is why that name leads the undo
  // lists expected below. With no feather given the edge stays hard.
  void selectRect(double x, double y, double w, double h, double feather = 0) {
    session.selection().commitSelection(
        DocumentSelection{polygonPath({rectLoop(x, y, w, h)}), false, feather}, "Select");
  }
  // Only fills the pasteboard, as another program would; the test calls paste() itself. The tests
  // do not delete `data` afterwards.
  void pasteForeign(QMimeData* data) { board.writeForeign(data); }
  // Runs the event loop until the session is no longer busy. The result is false if that did not
  // happen in time, so callers should assert it.
  bool settle() {
    return waitUntil([this] { return !session.busyState().isProjectBusy(); });
  }
};

} // namespace

TEST(ClipboardCommandsTest, CopyPutsPixelsOrLayersOnThePasteboardAndRemembersThem) {
  enum class Target { pixels, mask, folder, adjustment };
  struct Case {
    const char* name;
    Target target;
    bool selection;
    const char* format; // null: nothing written, a beep
    QRect copied;       // empty: no pixels remembered
    bool layers;
  };
  const QString layerType = QString::fromLatin1(ClipboardController::copiedLayerType);
  // A selection limits the copy to pixels, here its own 20 × 15 box. Without one, layer "A" is
  // copied over the whole 100 × 80 canvas, though it is only 60 × 50, and is remembered as a layer
  // too. A mask is never remembered as a layer. Folders and adjustment layers have no pixels, so a
  // selection leaves nothing to copy.
  const Case cases[] = {
      {"selected pixels", Target::pixels, true, "image/png", QRect(10, 5, 20, 15), false},
      {"a pixel layer without a selection", Target::pixels, false, "image/png",
       QRect(0, 0, 100, 80), true},
      {"a mask's selected pixels", Target::mask, true, "image/png", QRect(10, 5, 20, 15), false},
      {"a whole mask", Target::mask, false, "image/png", QRect(0, 0, 100, 80), false},
      {"a folder", Target::folder, false, ClipboardController::copiedLayerType, {}, true},
      {"a folder with a selection", Target::folder, true, nullptr, {}, false},
      {"an adjustment layer",
       Target::adjustment,
       false,
       ClipboardController::copiedLayerType,
       {},
       true},
      {"an adjustment layer with a selection", Target::adjustment, true, nullptr, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A session for each case, so that beeps, change count and remembered copies start afresh.
    ClipboardSession s;
    if (c.target == Target::mask) {
      CanvasDocument document = *s.session.document();
      document.layers.edit(1).mask = solidLayerMask(true);
      s.session.setDocument(document);
      s.select({"A"});
      // Makes the mask rather than the layer's picture the source of the copy. It comes after the
      // document has its mask and "A" is selected.
      s.session.layerSelection().setMaskSelected(true);
    }
    if (c.target == Target::folder)
      s.select({"F"});
    if (c.target == Target::adjustment) {
      CanvasDocument document = *s.session.document();
      // Taking the picture away and giving an adjustment turns "A" into an adjustment layer; it is
      // still the selected layer from the fixture.
      document.layers.edit(1).asset.reset();
      document.layers.edit(1).adjustment = LayerAdjustment{};
      s.session.setDocument(document);
    }
    if (c.selection)
      s.selectRect(10, 5, 20, 15);
    // Taken before the copy, so that a refused one can be shown to have written nothing.
    const int before = s.board.changeCount();
    s.clipboard().copy();
    // A refused copy beeps once and leaves both the pasteboard and the remembered copies alone.
    // The checks after this need a format, hence the `continue`.
    if (!c.format) {
      EXPECT_EQ(s.beeps, 1);
      EXPECT_EQ(s.board.changeCount(), before);
      EXPECT_FALSE(s.edits().pixelClipboard);
      EXPECT_FALSE(s.edits().copiedLayer);
      continue;
    }
    EXPECT_EQ(s.beeps, 0);
    EXPECT_EQ(s.board.formats(), QStringList{QString::fromLatin1(c.format)});
    const std::optional<PixelClipboard>& pixels = s.edits().pixelClipboard;
    // An empty `copied` stands for no remembered pixels, so the two must agree before the branch
    // below picks what to check.
    ASSERT_EQ(pixels.has_value(), !c.copied.isEmpty());
    if (pixels) {
      EXPECT_EQ(QRect(pixels->origin, pixels->image.size()), c.copied);
      // The stored count ties the remembered pixels to this very write. Once anything else is
      // written the counts differ and the copy no longer applies.
      EXPECT_EQ(pixels->changeCount, s.board.changeCount());
      // The pasteboard's PNG is the remembered picture.
      const QImage png = QImage::fromData(s.board.data(QStringLiteral("image/png")));
      // The size and one pixel stand for the whole picture. With the selection at (10, 5), pixel
      // (3, 4) of the copy is canvas pixel (13, 9).
      EXPECT_EQ(png.size(), pixels->image.size());
      EXPECT_EQ(png.pixelColor(3, 4), pixels->image.pixelColor(3, 4));
    } else {
      // For a layer without pixels the pasteboard holds only its id, as upper-case UTF-8 text
      // without braces.
      EXPECT_EQ(s.board.data(layerType), (c.target == Target::folder ? idOf("F") : idOf("A"))
                                             .toString(QUuid::WithoutBraces)
                                             .toUpper()
                                             .toUtf8());
    }
    EXPECT_EQ(s.edits().copiedLayer.has_value(), c.layers);
    if (s.edits().copiedLayer)
      EXPECT_EQ(s.edits().copiedLayer->changeCount, s.board.changeCount());
  }
}

TEST(ClipboardCommandsTest, CopiedPixelsAreTheLayersAsPlacedAndTheMasksGreyInsideTheSelection) {
  ClipboardSession s;
  // The layer lies at (0, 0), so copied pixel (x, y) is layer pixel (x + 10, y + 5). The last one,
  // (19, 14), therefore has red 29 and green 19.
  s.selectRect(10, 5, 20, 15);
  s.clipboard().copy();
  const QImage copied = s.edits().pixelClipboard->image;
  EXPECT_EQ(copied.pixelColor(0, 0), QColor(10, 5, 0));
  EXPECT_EQ(copied.pixelColor(19, 14), QColor(29, 19, 0));

  // A mask placed on its own, 10 × 10 at (50, 40), white with a black
  // middle: its border level (white) beyond it, opaque grey where selected.
  CanvasDocument document = *s.session.document();
  QImage grey(10, 10, QImage::Format_Grayscale8);
  grey.fill(255);
  // Black covers 3 to 6 both ways in the mask, which is 53 to 56 by 43 to 46 on the canvas.
  for (int y = 3; y < 7; ++y)
    for (int x = 3; x < 7; ++x)
      grey.setPixelColor(x, y, Qt::black);
  LayerMask mask;
  mask.asset = ImportedImage{PixelImage(grey), PixelImage(grey), "Mask", nullptr, std::nullopt};
  mask.placement = placement(50, 40, 10, 10);
  document.layers.edit(1).mask = mask;
  // The selection starts five pixels left of and above the mask, so copied pixel (x, y) is mask
  // pixel (x - 5, y - 5). Then (0, 0) lies outside the mask, (9, 9) is its black (4, 4) and (6, 6)
  // its white (1, 1).
  document.selection = DocumentSelection{polygonPath({rectLoop(45, 35, 20, 20)}), false, 0};
  s.session.setDocument(document);
  s.session.layerSelection().setMaskSelected(true);
  s.clipboard().copy();
  const QImage copiedMask = s.edits().pixelClipboard->image;
  ASSERT_EQ(copiedMask.size(), QSize(20, 20));
  // Comparing with a QColor built from three values also checks the alpha, which defaults to 255.
  EXPECT_EQ(copiedMask.pixelColor(0, 0), QColor(255, 255, 255)) << "the border level, opaque";
  EXPECT_EQ(copiedMask.pixelColor(9, 9), QColor(0, 0, 0));
  EXPECT_EQ(copiedMask.pixelColor(6, 6), QColor(255, 255, 255));
}

TEST(ClipboardCommandsTest, OwnCopyPastesWhereItCameFromUntilSomethingElseIsCopied) {
  ClipboardSession s;
  s.selectRect(10, 5, 20, 15);
  s.clipboard().copy();
  // The copy has to outlive the selection it was made from.
  s.session.selection().deselect();
  ASSERT_TRUE(s.clipboard().canPasteImage());
  s.clipboard().paste();
  // The first paste leaves its new layer active, so the second goes above that one and not
  // directly above "A".
  s.clipboard().paste();
  EXPECT_EQ(namesOf(s.layers()), "F A Layer 1 Layer 2") << "each above the active layer";
  // Index 3 is the second paste. It lands at (10, 5) like the first, with no shift between
  // repeated pastes.
  const ImageLayer& pasted = s.session.document()->layers[3];
  EXPECT_EQ(pasted.transform.origin, QPointF(10, 5));
  EXPECT_EQ(pasted.transform.size, QSizeF(20, 15));
  EXPECT_EQ(pasted.asset->image.image().pixelColor(0, 0), QColor(10, 5, 0));
  EXPECT_FALSE(s.session.document()->selection);
  EXPECT_EQ(s.undoNames(), "Select, Deselect, Paste, Paste");

  // Text copied elsewhere moves the count on: the own copy is stale, and
  // text is no picture.
  auto* text = new QMimeData;
  text->setText(QStringLiteral("hello"));
  s.pasteForeign(text);
  EXPECT_FALSE(s.clipboard().canPasteImage());
}

TEST(ClipboardCommandsTest, ForeignPicturesAreCentredOnTheCanvas) {
  struct Case {
    const char* name;
    QSize size;
    QPointF origin;
  };
  // The origin is half the difference in size: (1000 - 300) / 2 = 350 and (1000 - 200) / 2 = 400.
  // For a width of 1001 the half is -0.5, which becomes -1 and not 0, so the layer starts on a
  // whole pixel left of the canvas.
  const Case cases[] = {
      {"smaller than the canvas", QSize(300, 200), QPointF(350, 400)},
      {"wider than the canvas", QSize(1001, 10), QPointF(-1, 495)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession plain({pixelLayer("A")}, 1000, 1000);
    Pasteboard board;
    plain.session.clipboard().pasteboard = &board;
    plain.select({"A"});
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"),
                  pngOf(gradientPicture(c.size.width(), c.size.height())));
    board.writeForeign(data);
    plain.session.clipboard().paste();
    ASSERT_EQ(namesOf(plain.layers()), "A Layer 1");
    const ImageLayer& pasted = plain.session.document()->layers[1];
    EXPECT_EQ(pasted.transform.origin, c.origin);
    // A picture larger than the canvas keeps its full size; it is neither scaled nor cropped.
    EXPECT_EQ(pasted.asset->image.image().size(), c.size);
    EXPECT_EQ(plain.undoNames(), "Paste");
  }
}

TEST(ClipboardCommandsTest, APictureBeyondThePixelBudgetIsRefusedFromItsHeader) {
  // 1 KB of PNG: a header declaring 30000 × 26000 pixels and a little
  // image data.
  const auto big = [](quint32 value) {
    // PNG stores its integers as four bytes, highest first.
    QByteArray bytes(4, 0);
    qToBigEndian(value, bytes.data());
    return bytes;
  };
  // Builds one PNG chunk: length, type, data and checksum. The length counts the data alone, while
  // the checksum covers type and data, which is why they are joined in `body` first.
  const auto chunk = [&big](const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type) + data;
    // The CRC-32 of PNG, bit by bit: it starts with all bits set and is inverted at the end. `0u -
    // (crc & 1u)` is all ones when the lowest bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    quint32 crc = 0xffffffffu;
    for (const char byte : body) {
      crc ^= quint8(byte);
      for (int bit = 0; bit < 8; ++bit)
        crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return big(quint32(data.size())) + body + big(~crc);
  };
  QByteArray png = QByteArray::fromHex("89504e470d0a1a0a");
  png += chunk("IHDR", big(30000) + big(26000) + QByteArray::fromHex("0806000000"));
  // The signature and the header chunk take 8 + 25 = 33 bytes. The 24 taken off are the 12 bytes
  // of length, type and checksum that each of the two remaining chunks needs, so 967 zero bytes
  // fill the file up to 1024.
  png += chunk("IDAT", QByteArray(1024 - png.size() - 24, 0)) + chunk("IEND", {});
  ASSERT_EQ(png.size(), 1024);
  // Fixes the memory figure at 1 GiB, so that the outcome does not depend on the machine. The 780
  // million pixels declared would need about 3 GB at four bytes each.
  setPhysicalMemoryBytesForTesting(std::uint64_t(1) << 30);
  ClipboardSession s;
  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/png"), png);
  s.pasteForeign(data);
  s.clipboard().paste();
  // Built while the fixed memory figure still holds, as it did during the paste.
  const QString tooLarge = ImageImportError::tooLarge().message();
  // The override reaches beyond this session, so it is lifted before the checks and does not carry
  // over into later tests.
  setPhysicalMemoryBytesForTesting(std::nullopt);
  EXPECT_EQ(namesOf(s.layers()), "F A");
  EXPECT_EQ(s.session.imports().importError(), tooLarge);
  // The import error already tells the user, so there is no sound as well.
  EXPECT_EQ(s.beeps, 0);
}

// A picture cut off or followed by junk: the paste ends at once, refused
// with a sound, or with the picture that its data holds.
TEST(ClipboardCommandsTest, ACutOrPaddedPictureIsRefusedOrPastedWhole) {
  const QByteArray whole = pngOf(gradientPicture(300, 200));
  struct Case {
    const char* name;
    QByteArray data;
    const char* layers;
    int beeps;
  };
  // The first 20 bytes of a PNG end after the width and before the height, so no size can be read.
  // The half-way cut keeps the header but loses image data. Bytes after the end chunk are not part
  // of the picture.
  const Case cases[] = {
      {"cut half-way", whole.left(whole.size() / 2), "F A", 1},
      {"cut inside its header", whole.left(20), "F A", 1},
      {"junk after its end", whole + QByteArray(4096, 'Z'), "F A Layer 1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardSession s;
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), c.data);
    s.pasteForeign(data);
    s.clipboard().paste();
    EXPECT_EQ(namesOf(s.layers()), c.layers);
    EXPECT_EQ(s.beeps, c.beeps);
    // Three layers mean that the paste went through; the full size then shows that nothing of the
    // picture was lost.
    if (s.layers().size() == 3)
      EXPECT_EQ(s.session.document()->layers.back().asset->image.image().size(), QSize(300, 200));
  }
}

TEST(ClipboardCommandsTest, AFileThatIsNoRegularFileIsNeverOpened) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The name looks like a picture's, so only the kind of file can lead to the refusal. Opening a
  // FIFO for reading normally blocks until something writes to it, and here nothing does, so an
  // attempt could hang the test.
  const QString fifo = folder.filePath(QStringLiteral("picture.png"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ClipboardSession s;
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(fifo)});
  s.pasteForeign(data);
  s.clipboard().paste();
  EXPECT_EQ(namesOf(s.layers()), "F A");
  EXPECT_EQ(s.beeps, 1);
}

TEST(ClipboardCommandsTest, CutClearsOnlyPixelsItCopied) {
  ClipboardSession s;
  s.selectRect(10, 5, 20, 15);
  // Makes reading the selected pixels fail, so that the copy half of Cut has no result. The switch
  // is global and has to be turned off again before the second cut.
  failSelectedPixelsForTesting(true);
  s.clipboard().cut();
  failSelectedPixelsForTesting(false);
  // The layer is examined only when no work is left, since a clear that came late would otherwise
  // go unnoticed.
  ASSERT_TRUE(s.settle());
  EXPECT_TRUE(s.session.paint().brushError());
  EXPECT_EQ(s.layer("A").asset->image.image().pixelColor(15, 10).alpha(), 255)
      << "a copy that failed keeps its pixels";
  EXPECT_EQ(s.undoNames(), "Select");

  bool ended = false;
  // The callback marks the end of the clearing; the layer's pixels are read only after it has run.
  s.clipboard().cut([&ended] { ended = true; });
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  const QImage pixels = s.layer("A").asset->image.image();
  // (15, 10) lies in the selected columns 10 to 29 and is cleared. (35, 10) lies in the layer but
  // outside the selection and stays opaque.
  EXPECT_EQ(pixels.pixelColor(15, 10).alpha(), 0);
  EXPECT_EQ(pixels.pixelColor(35, 10).alpha(), 255);
  EXPECT_EQ(s.edits().pixelClipboard->changeCount, s.board.changeCount());
  // Only the clearing is recorded, under its own name; the copy adds no step.
  EXPECT_EQ(s.undoNames(), "Select, Clear");

  // Without a selection Cut only beeps.
  s.session.selection().deselect();
  s.clipboard().cut();
  // One beep in the whole test also shows that the failed cut above made no sound.
  EXPECT_EQ(s.beeps, 1);
}

TEST(ClipboardCommandsTest, CopyMergedTakesTheDocumentAsShownWithinTheFeatheredSelection) {
  ClipboardSession s;
  ASSERT_TRUE(s.clipboard().canCopyMerged());
  // With a feather of 3 the box grows by 6 on each side: 20 - 6 = 14 for the origin and 10 + 12 =
  // 22 for the size.
  s.selectRect(20, 20, 10, 10, 3);
  s.clipboard().copyMerged();
  const std::optional<PixelClipboard>& merged = s.edits().pixelClipboard;
  ASSERT_TRUE(merged);
  EXPECT_EQ(QRect(merged->origin, merged->image.size()), QRect(14, 14, 22, 22))
      << "grown by twice the feather";
  EXPECT_EQ(merged->image.pixelColor(0, 0).alpha(), 0);
  // The middle, all but fully selected, shows layer A's pixel (25, 25).
  const QColor middle = merged->image.pixelColor(11, 11);
  // The feather may leave the middle slightly short of opaque, and rounding can then move a colour
  // by one, hence the tolerances.
  EXPECT_GE(middle.alpha(), 250);
  EXPECT_NEAR(middle.red(), 25, 1);
  EXPECT_NEAR(middle.green(), 25, 1);
  EXPECT_FALSE(s.edits().copiedLayer);

  // The rectangle starts at (200, 200) on a 100 × 80 canvas, so there is nothing to copy.
  s.selectRect(200, 200, 10, 10);
  s.clipboard().copyMerged();
  EXPECT_EQ(s.beeps, 1) << "a selection beyond the canvas";
}

TEST(ClipboardCommandsTest, AnEmptyTabImportsThePastedPicture) {
  EditorSession session;
  Pasteboard board;
  session.clipboard().pasteboard = &board;
  auto* number = new QMimeData;
  // The number is recognised despite the spaces around it, and it outweighs the picture offered
  // beside it.
  number->setText(QStringLiteral(" 42 "));
  number->setData(QStringLiteral("image/png"), pngOf(gradientPicture(30, 20)));
  board.writeForeign(number);
  EXPECT_FALSE(session.clipboard().canPasteAsNewDocument()) << "a number goes to a text field";

  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/png"), pngOf(gradientPicture(30, 20)));
  // Replaces the earlier contents, so the same picture is now offered without any text.
  board.writeForeign(data);
  ASSERT_TRUE(session.clipboard().canPasteAsNewDocument());
  bool ended = false;
  session.clipboard().pasteAsNewDocument([&ended] { ended = true; });
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  ASSERT_TRUE(session.document());
  // The new document takes its canvas size from the picture.
  EXPECT_EQ(session.document()->width, 30);
  EXPECT_EQ(session.document()->height, 20);
}

TEST(ClipboardCommandsTest, LayerViaCopyLiftsTheSelectedPixelsIntoALayerOfTheirOwn) {
  ClipboardSession s;
  EXPECT_EQ(s.clipboard().duplicateTitle(), "Duplicate Layer");
  s.selectRect(10, 5, 20, 15);
  EXPECT_EQ(s.clipboard().duplicateTitle(), "Layer via Copy");
  // The count changes with each write, so an equal count afterwards shows that the lift did not go
  // through the pasteboard.
  const int count = s.board.changeCount();
  s.clipboard().duplicateOrLayerViaCopy();
  EXPECT_EQ(namesOf(s.layers()), "F A Layer 1");
  // This refers into the document, so it is read before undo() changes the layers.
  const ImageLayer& copy = s.session.document()->layers[2];
  EXPECT_EQ(copy.transform.origin, QPointF(10, 5));
  EXPECT_EQ(copy.asset->image.image().pixelColor(19, 14), QColor(29, 19, 0));
  EXPECT_FALSE(s.session.document()->selection);
  EXPECT_EQ(s.board.changeCount(), count) << "the pasteboard is left alone";
  EXPECT_EQ(s.undoNames(), "Select, Layer via Copy");
  // Adding the layer and dropping the selection are one step, so a single undo reverts both.
  s.undo();
  EXPECT_EQ(namesOf(s.layers()), "F A");
  EXPECT_TRUE(s.session.document()->selection);

  s.session.selection().deselect();
  // Without a selection the same command duplicates the whole layer, in line with what
  // duplicateTitle() offers.
  s.clipboard().duplicateOrLayerViaCopy();
  EXPECT_EQ(s.undoNames(), "Select, Deselect, Duplicate Layer");
}
