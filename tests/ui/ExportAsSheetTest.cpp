/*
 * Drives the export sheet through its named widgets and compares what it shows with the bytes it
 * encodes and the answer it hands back. A change of settings starts a pause on a manual clock, the
 * pause starts an encoding, and its result becomes current; confirming then answers with that
 * result, cancelling with none. The fixture gives each sheet its own session and clock and points
 * the user settings at a temporary folder, so stored values do not leak between tests. Rasters and
 * projects are built in memory with known pixels, which lets the decoded files be checked by
 * colour. The zoom arithmetic is also checked without a sheet.
 */
#include "ui/export/ExportAsSheet.h"

#include "../io/CMYKTestProfiles.h"
#include "io/encoders/ImageExporter.h"
#include "model/gif/GIFSource.h"
#include "model/project/ProjectSnapshot.h"
#include "platform/Clock.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "support/GIFTestFile.h"
#include "support/PixelTestImages.h"
#include "support/ProjectFixtures.h"
#include "ui/EditorWindow.h"
#include "ui/export/ExportPreviewZoom.h"
#include "ui/export/JPEGPreview.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPdfDocument>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

/// A w × h raster whose left half is opaque blue-grey and right half fully
/// transparent.
ExportRaster halfTransparentRaster(int w, int h, double resolution = 72) {
  ExportRaster raster;
  // Integer division sets the border: at width 8 columns 0 to 3 are opaque and 4 to 7 clear, and
  // with an odd width the clear side is one column wider.
  raster.image = PixelImage(eightBitImage(w, h, [w](int x, int) {
    return x < w / 2 ? Pixel8{40, 90, 160, 255} : Pixel8{0, 0, 0, 0};
  }));
  raster.resolution = resolution;
  return raster;
}

/// A noisy opaque picture, so JPEG quality shows in the file size.
ExportRaster noisyRaster(int w, int h) {
  ExportRaster raster;
  raster.image = PixelImage(eightBitImage(w, h, [](int x, int y) {
    // Unsigned multiplication wraps, which scatters neighbouring pixels, and red and green take
    // the top two bytes of the product. Blue is a plain ramp that reaches 63 * 4 = 252 at width
    // 64; wider pictures wrap around in the cast. The picture is the same on every run.
    const std::uint32_t v = std::uint32_t(x * 7919 + y * 104729) * 2654435761u;
    return Pixel8{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(x * 4), 255};
  }));
  return raster;
}

ExportSheetInput inputOf(ExportRaster raster, ExportFormat start = ExportFormat::png) {
  ExportSheetInput input;
  input.raster = std::move(raster);
  // Read back from input.raster, since the parameter has been moved from by now.
  input.resolution = input.raster.resolution;
  input.initialFormat = start;
  return input;
}

/// A 4 × 4 project of two opaque grey layers, "Light" (luma 200) under
/// "Dark" (luma 60), and an adjustment layer; with its 8-bit render.
ExportSheetInput twoLayerProject() {
  auto snapshot = std::make_shared<ProjectSnapshot>();
  snapshot->manifest = emptyManifest();
  // Manifest record and image share the key projectID(n), which ties them together. Records are
  // appended from the bottom up, so the layer added last lies on top.
  const auto add = [&](int n, const QString& name, std::uint8_t grey) {
    snapshot->manifest.layers.append(pixelRecord(projectID(n), name));
    const QImage image = eightBitImage(4, 4, [grey](int, int) {
      return Pixel8{grey, grey, grey, 255};
    });
    snapshot->images.insert(projectID(n),
                            {PixelImage(image), PixelImage(image), name, nullptr, std::nullopt});
  };
  add(1, "Light", 200);
  add(2, "Dark", 60);
  ProjectLayerRecord adjustment;
  adjustment.id = projectID(3);
  adjustment.name = "Levels";
  // Having an adjustment is what marks this record as an adjustment layer. It gets no entry in the
  // images, and the channel pickers must leave it out.
  adjustment.adjustment = LayerAdjustment{};
  snapshot->manifest.layers.append(adjustment);
  ExportSheetInput input;
  input.snapshot = snapshot;
  input.raster = ImageExporter::makeRaster(*snapshot, false, false);
  input.resolution = input.raster.resolution;
  return input;
}

/// One dialog over its own session, settings and manual clock; records its
/// answers.
struct SheetFixture {
  QTemporaryDir dir;
  EditorSession session{std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat),
                        true};
  // Time moves only when a test advances it, so the pause before an encoding and the GIF playback
  // never run ahead of the checks.
  ManualClock clock;
  // Counts the calls of the answer callback. It tells a cancelled dialog, which answers with an
  // empty value, from one that has not answered yet. Neither this nor the encoding count is reset
  // by open().
  int answers = 0;
  std::optional<ExportSheetResult> answer;
  int encodings = 0;
  // Becomes null by itself when the sheet is deleted elsewhere, so the deletes in open() and in
  // the destructor cannot hit a sheet that is already gone.
  QPointer<ExportAsSheet> sheet;

  explicit SheetFixture(const ExportSheetInput& input, bool show = true) {
    // Has to come before the first default QSettings object and before open(), because the sheet
    // takes its stored quality from there. The session has its own INI file and is not affected.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("user"));
    QSettings().clear();
    // No installed profiles: only the ones a test gives count.
    session.viewport().profileLocations = CMYKProfileLocations{{}, dir.filePath("cmyk"), {}, {}};
    open(input, show);
  }
  // Runs before the members are destroyed, so the sheet goes while the session and the clock it
  // was given still exist.
  ~SheetFixture() { delete sheet.data(); }

  void open(const ExportSheetInput& input, bool show = true) {
    // The previous sheet goes first, so two sheets never share the session. A test calls open()
    // again to see what the next dialog takes over from the last one.
    delete sheet.data();
    sheet = new ExportAsSheet(
        input, session,
        [this](std::optional<ExportSheetResult> chosen) {
          ++answers;
          answer = std::move(chosen);
        },
        nullptr, &clock);
    QObject::connect(sheet, &ExportAsSheet::encoded, [this] { ++encodings; });
    if (show)
      sheet->show();
  }

  /// Lets the pause run out and waits for the encoding it starts.
  bool encode() {
    // 200 ms is enough to end the pause, while the 100 ms steps used in the fast series test are
    // not. The encoding itself ends in real time, hence the wait. True also comes back when the
    // run ended in an error, so a test that needs a result must look at it or at the error. If the
    // result is already current the wait ends at once.
    clock.advance(200ms);
    return waitUntil([this] { return sheet->isCurrent() || sheet->error(); });
  }

  template <typename T> T* child(const char* name) const {
    // A missing widget is reported under its name, but null is still returned and the test goes
    // on, so a caller that uses the pointer directly will crash right after the report.
    T* found = sheet->findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(found) << name;
    return found;
  }
  void typeSize(const char* field, const QString& text) {
    auto* edit = child<QLineEdit>(field);
    // QLineEdit::setText does not emit editingFinished, which comes from Return or from losing the
    // focus. It is emitted by hand so that the sheet takes the typed value.
    edit->setText(text);
    emit edit->editingFinished();
  }
  QAction* moreItem(const QString& title) {
    // Compares the full title; null when the menu has no such item, as for a format that the input
    // does not allow.
    for (QAction* action : child<QToolButton>("exportMore")->menu()->actions())
      if (action->text() == title)
        return action;
    return nullptr;
  }
  QStringList moreItems() {
    QStringList titles;
    for (QAction* action : child<QToolButton>("exportMore")->menu()->actions())
      titles.append(action->text());
    return titles;
  }
  /// Labels of the option rows shown.
  QStringList rows() {
    QStringList shown;
    // The result follows the order of this list and not the order on screen, so a moved row goes
    // unnoticed. A new row in the sheet has to be added here before a test can see it. isVisibleTo
    // also works for a sheet that was never shown, where isVisible would be false for each label.
    for (const char* title : {"Format", "Size", "Quality", "Depth", "Color", "Red", "Green", "Blue",
                              "Alpha", "Page", "Loop", "Transparency", "Frames", "Background"})
      for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->text() == title && label->isVisibleTo(sheet))
          shown.append(title);
    return shown;
  }
};

CMYKProfile testProfile(const QString& name = "Press Test") {
  std::optional<CMYKProfile> profile =
      CMYKProfile::fromICC(name, velmora::testing::makeCMYKProfile(name));
  EXPECT_TRUE(profile);
  return *profile;
}

/// The bit depth in a PNG's header.
int pngBitDepth(const QByteArray& png) {
  // A PNG starts with an 8-byte signature, then the header chunk's length and type (4 + 4) and the
  // width and height (4 + 4). That makes 24 bytes, so the depth is byte 24. Shorter data gives -1,
  // which matches no depth.
  return png.size() > 24 ? std::uint8_t(png[24]) : -1;
}

/// The first page of a PDF drawn at `size`.
QImage renderedPDF(const QByteArray& pdf, QSize size) {
  // Declared before the document, and so destroyed after it, because the document reads from the
  // buffer while it renders.
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  // RGB32 has no alpha, so the pixels compare equal to opaque colours. A PDF that did not load
  // gives a null image, which the caller checks for.
  return document.render(0, size).convertToFormat(QImage::Format_RGB32);
}

/// A 4 × 4 project of one animated layer: a GIF of three solid frames (red,
/// green, blue) of 0.1 s each.
ExportSheetInput animatedProject() {
  using namespace velmora::testing;
  // The last argument of each frame is its colour's index in the palette: 0, 1 and 2 for red,
  // green and blue.
  const QByteArray gif = makeGIF(4, 4, basicGIFPalette(),
                                 {solidGIFFrame({0, 0, 4, 4}, 0), solidGIFFrame({0, 0, 4, 4}, 1),
                                  solidGIFFrame({0, 0, 4, 4}, 2)});
  std::vector<GIFTimelineFrame> frames;
  // The timeline holds the index and the duration of each frame but an empty picture, so the
  // colours seen later have to come from the GIF bytes.
  for (int i = 0; i < 3; ++i)
    frames.push_back({i, PixelImage(), 0.1});
  GIFAnimation animation;
  animation.source = std::make_shared<GIFSource>(gif, std::move(frames), 4, 4);
  auto snapshot = std::make_shared<ProjectSnapshot>();
  snapshot->manifest = emptyManifest();
  snapshot->manifest.layers.append(pixelRecord(projectID(1), "Loop"));
  // The layer's still picture is solid red like the GIF's first frame.
  const QImage first = eightBitImage(4, 4, [](int, int) { return Pixel8{255, 0, 0, 255}; });
  snapshot->images.insert(projectID(1),
                          {PixelImage(first), PixelImage(first), "Loop", nullptr, std::nullopt});
  snapshot->animations.insert(projectID(1), animation);
  ExportSheetInput input;
  input.snapshot = snapshot;
  input.raster = ImageExporter::makeRaster(*snapshot, false, false);
  input.initialFormat = ExportFormat::gif;
  return input;
}

} // namespace

TEST(ExportAsSheetTest, EachFormatsSettingsReachTheEncoder) {
  // JPEG quality changes the size of the file, which decodes at the chosen size.
  {
    SheetFixture f(inputOf(noisyRaster(64, 48), ExportFormat::jpeg));
    f.child<QSlider>("exportQuality")->setValue(20);
    ASSERT_TRUE(f.encode());
    const QByteArray low = f.sheet->result()->data;
    f.child<QSlider>("exportQuality")->setValue(95);
    ASSERT_TRUE(f.encode());
    const QByteArray high = f.sheet->result()->data;
    // Requires more than a factor of two, so a quality that never reaches the encoder cannot pass
    // through small differences in size.
    EXPECT_LT(low.size() * 2, high.size());
    EXPECT_EQ(QImage::fromData(high, "JPEG").size(), QSize(64, 48));
    // The label counts in steps of 1000 bytes and rounds: 3,480 bytes would read "3 KB".
    EXPECT_EQ(f.child<QLabel>("exportSize")->text(),
              QString("%1 KB").arg(std::llround(high.size() / 1e3)));
  }
  // 16 bits per channel reach a PNG only from the deep raster; JPEG takes the 8-bit one.
  {
    ExportSheetInput input = inputOf(halfTransparentRaster(6, 4));
    ExportRaster deep;
    // The values run from 0 to 5 * 10001 = 50005 and fit 16 bits. Column 3 holds 30003, which is
    // no multiple of 257, so it could not come back from an 8-bit value widened to 16 bits.
    deep.image = PixelImage(sixteenBitImage(6, 4, [](int x, int) {
      return Pixel16{std::uint16_t(x * 10001), 1234, 4321, 65535};
    }));
    input.deepRaster = deep;
    SheetFixture f(input);
    EXPECT_TRUE(f.rows().contains("Depth"));
    ASSERT_TRUE(f.encode());
    EXPECT_EQ(pngBitDepth(f.sheet->result()->data), 8);
    f.child<QCheckBox>("exportSixteenBit")->setChecked(true);
    ASSERT_TRUE(f.encode());
    EXPECT_EQ(pngBitDepth(f.sheet->result()->data), 16);
    const QImage decoded = QImage::fromData(f.sheet->result()->data, "PNG");
    EXPECT_EQ(decoded.pixelColor(3, 0).rgba64().red(), 3 * 10001) << "all 16 bits kept";
    f.sheet->setFormat(ExportFormat::jpeg);
    // settings() gives what applies to the current format, while the checkbox state is kept apart
    // from it. Going through JPEG therefore drops 16 bits for that format and brings them back
    // with PNG.
    EXPECT_FALSE(f.sheet->settings().sixteenBit);
    f.sheet->setFormat(ExportFormat::png);
    EXPECT_TRUE(f.sheet->settings().sixteenBit) << "the flag stays on";
  }
  // A CMYK TIFF carries the profile and lays the picture over the matte.
  {
    SheetFixture f(inputOf(halfTransparentRaster(8, 4), ExportFormat::tiff));
    const CMYKProfile profile = testProfile();
    // The sheet is already open here, so it has to take the profile from the session when CMYK is
    // chosen and not just when it is built.
    f.session.viewport().setProofProfile(profile);
    EXPECT_FALSE(f.rows().contains("Background"));
    f.sheet->findChild<QToolButton*>("exportColorModel")->menu()->actions()[1]->trigger();
    EXPECT_TRUE(f.sheet->cmyk());
    EXPECT_TRUE(f.rows().contains("Background"));
    EXPECT_TRUE(f.child<QPushButton>("exportLoadProfile")->isVisibleTo(f.sheet));
    EXPECT_EQ(f.child<QLabel>("exportSummary")->text(), "CMYK – Press Test");
    ASSERT_TRUE(f.encode());
    const QByteArray& tiff = f.sheet->result()->data;
    EXPECT_TRUE(tiff.contains(profile.data())) << "the profile is embedded";
    EXPECT_EQ(f.sheet->result()->settings.cmyk, profile);
    // The transparent half shows the white matte through the profile.
    const QColor shown = f.sheet->result()->preview.pixelColor(7, 0);
    EXPECT_GT(shown.red(), 230);
    EXPECT_GT(shown.blue(), 230);
    // PNG stays RGB whatever the flag.
    f.sheet->setFormat(ExportFormat::png);
    EXPECT_FALSE(f.sheet->settings().cmyk);
  }
  // The PDF matte fills the transparent half of the page.
  {
    SheetFixture f(inputOf(halfTransparentRaster(40, 20), ExportFormat::pdf));
    EXPECT_TRUE(f.rows().contains("Background"));
    f.sheet->setMatte(QColor(255, 0, 0));
    ASSERT_TRUE(f.encode());
    // Drawn at one pixel per exported pixel, so column 35 is in the clear half and column 5 in the
    // opaque one. The picture's colour gets a tolerance of 6, the flat matte none.
    const QImage page = renderedPDF(f.sheet->result()->data, QSize(40, 20));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.pixelColor(35, 10), QColor(255, 0, 0));
    const QColor left = page.pixelColor(5, 10);
    EXPECT_NEAR(left.blue(), 160, 6);
    EXPECT_EQ(f.sheet->result()->preview.pixelColor(35, 10), QColor(255, 0, 0));
  }
}

TEST(ExportAsSheetTest, ChannelPackTakesEachChannelFromItsOwnSource) {
  SheetFixture f(twoLayerProject(), true);
  f.sheet->setFormat(ExportFormat::channelPack);
  EXPECT_EQ(f.rows(), QStringList({"Format", "Size", "Red", "Green", "Blue", "Alpha"}));
  // Black, White, a separator, then the layers that are no adjustment, top first.
  auto* red = f.child<QComboBox>("exportChannelRed");
  QStringList items;
  for (int i = 0; i < red->count(); ++i)
    items.append(red->itemText(i));
  EXPECT_EQ(items, QStringList({"Black", "White", "", "Dark", "Light"}));
  EXPECT_EQ(red->toolTip(), "What fills the red channel: a layer or group read as grayscale, or "
                            "solid black or white");

  const auto choose = [&](const char* channel, const QString& item) {
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so it
    // is emitted by hand. The separator counts as a row: "Light" is row 4, not 3.
    auto* picker = f.child<QComboBox>(channel);
    const int row = picker->findText(item);
    picker->setCurrentIndex(row);
    emit picker->activated(row);
  };
  choose("exportChannelRed", "Light");
  choose("exportChannelGreen", "Black");
  choose("exportChannelBlue", "Dark");
  choose("exportChannelAlpha", "White");
  ASSERT_TRUE(f.encode());
  const QImage packed =
      QImage::fromData(f.sheet->result()->data, "PNG").convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(packed.size(), QSize(4, 4));
  const QRgb pixel = packed.pixel(1, 1);
  // Light's grey of 200 must arrive in red and Dark's 60 in blue, each give or take 1 for
  // rounding. The solid sources have to be exact.
  EXPECT_NEAR(qRed(pixel), 200, 1);
  EXPECT_EQ(qGreen(pixel), 0);
  EXPECT_NEAR(qBlue(pixel), 60, 1);
  EXPECT_EQ(qAlpha(pixel), 255);

  // Exporting remembers the sources for the next dialog of the project.
  f.child<QPushButton>("exportConfirm")->click();
  ASSERT_EQ(f.answers, 1);
  // The project is built anew, so the sources can be found again through the document and layer
  // ids but not through the snapshot object. The sheet stays hidden, since its channels are set as
  // soon as it is built.
  f.open(twoLayerProject(), false);
  EXPECT_EQ(f.sheet->channels(),
            (std::vector<ChannelPack::Source>{
                ChannelPack::Source::layer(projectID(1)), ChannelPack::Source::black(),
                ChannelPack::Source::layer(projectID(2)), ChannelPack::Source::white()}));
}

TEST(ExportAsSheetTest, AFastSeriesOfChangesShowsOnlyTheLastResult) {
  SheetFixture f(inputOf(noisyRaster(48, 32), ExportFormat::jpeg));
  auto* quality = f.child<QSlider>("exportQuality");
  // Changes within the pause start nothing but the last.
  for (int value : {10, 30, 50, 70}) {
    // Each change restarts the pause. 400 ms pass in this loop, but never more than 100 ms after
    // the latest change, so no encoding starts. Quality 70 is the one left to be encoded.
    quality->setValue(value);
    f.clock.advance(100ms);
  }
  EXPECT_FALSE(f.sheet->result());
  EXPECT_FALSE(f.child<QPushButton>("exportConfirm")->isEnabled());
  EXPECT_TRUE(f.child<QWidget>("exportSpinner")->isVisibleTo(f.sheet));
  EXPECT_EQ(f.child<QLabel>("exportSize")->text(), "Updating…");
  ASSERT_TRUE(f.encode());
  EXPECT_EQ(f.encodings, 1);
  EXPECT_DOUBLE_EQ(f.sheet->result()->settings.options.quality, 0.7);

  // A run already encoding is dropped when the settings change under it.
  quality->setValue(20);
  f.clock.advance(200ms); // the run for 20 starts
  quality->setValue(90);  // and is replaced before it reports
  ASSERT_TRUE(f.encode());
  // The second count belongs to quality 90. The run for 20 was dropped without reporting; had it
  // reported, this would be 3.
  EXPECT_EQ(f.encodings, 2);
  EXPECT_DOUBLE_EQ(f.sheet->result()->settings.options.quality, 0.9);
  EXPECT_FALSE(f.child<QWidget>("exportSpinner")->isVisibleTo(f.sheet));

  // A change and its undoing before the new result makes the old one current again.
  const QUuid shown = f.sheet->result()->id;
  quality->setValue(40);
  EXPECT_FALSE(f.sheet->isCurrent());
  quality->setValue(90);
  EXPECT_TRUE(f.sheet->isCurrent());
  EXPECT_EQ(f.sheet->result()->id, shown);
}

TEST(ExportAsSheetTest, ExportHandsBackExactlyTheBytesShownAndCancelWritesNothing) {
  {
    SheetFixture f(inputOf(noisyRaster(30, 20), ExportFormat::jpeg));
    f.child<QSlider>("exportQuality")->setValue(42);
    ASSERT_TRUE(f.encode());
    const QByteArray shown = f.sheet->result()->data;
    f.child<QPushButton>("exportConfirm")->click();
    ASSERT_EQ(f.answers, 1);
    ASSERT_TRUE(f.answer);
    // The answer is the result already on show. Encoding again at this point could hand back
    // something other than what the user saw.
    EXPECT_EQ(f.answer->data, shown);
    EXPECT_EQ(f.answer->format, ExportFormat::jpeg);
    // The slider counts in percent and the setting is a fraction, so 42 is stored as 0.42.
    EXPECT_DOUBLE_EQ(QSettings().value("jpegExportQuality").toDouble(), 0.42);
    // The next dialog starts from the stored quality.
    f.open(inputOf(noisyRaster(30, 20), ExportFormat::jpeg), false);
    EXPECT_DOUBLE_EQ(f.sheet->options().quality, 0.42);
  }
  {
    SheetFixture f(twoLayerProject());
    // Quality is changed under JPEG and then the format moves on, so there are both a quality and
    // a set of channels that Cancel must not store.
    f.sheet->setFormat(ExportFormat::jpeg);
    f.child<QSlider>("exportQuality")->setValue(10);
    f.sheet->setFormat(ExportFormat::channelPack);
    ASSERT_TRUE(f.encode());
    f.child<QPushButton>("exportCancel")->click();
    ASSERT_EQ(f.answers, 1);
    // Cancel still answers once, with an empty value, so the caller learns that the dialog is
    // over.
    EXPECT_FALSE(f.answer);
    EXPECT_FALSE(QSettings().contains("jpegExportQuality"));
    // Fails only if there is an entry for the document that begins with black. Black is the red
    // source this sheet starts with, as neither "Light" nor "Dark" matches a channel's name. An
    // entry that begins with a layer, like the one the channel pack test stores, passes.
    EXPECT_FALSE(ExportEncoding::rememberedChannels().contains(emptyManifest().documentID) &&
                 ExportEncoding::rememberedChannels()[emptyManifest().documentID][0] ==
                     ChannelPack::Source::black())
        << "Cancel remembers no channels";
  }
}

TEST(ExportAsSheetTest, TheSizeFollowsOneScaleWithinTheExportLimits) {
  struct Case {
    int rasterWidth, rasterHeight;
    const char* field;
    const char* typed;
    int width, height, percent;
  };
  // One scale drives both sides. Width 2000 of 4000 is 50 %, so 3000 becomes 1500. Width 0 goes to
  // the lowest scale of 1 %, giving 40 × 30. Height 100000 stops at a scale of about 4.082, which
  // gives 16330 × 12247, or 199,993,510 pixels, with both sides still under 30,000. For 40 × 40, 1
  // % would be less than a pixel, so the side stays at 1: 1 / 40 is 2.5 %, shown as 3 %.
  const Case cases[] = {
      {4000, 3000, "exportWidth", "2000", 2000, 1500, 50},
      {4000, 3000, "exportWidth", "0", 40, 30, 1},
      {4000, 3000, "exportHeight", "100000", 16330, 12247, 408},
      {40, 40, "exportWidth", "0", 1, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    // Not shown, and the clock never moves, so these large sizes are worked out without being
    // encoded.
    SheetFixture f(inputOf(halfTransparentRaster(c.rasterWidth, c.rasterHeight)), false);
    f.typeSize(c.field, c.typed);
    EXPECT_EQ(f.sheet->exportWidth(), c.width);
    EXPECT_EQ(f.sheet->exportHeight(), c.height);
    EXPECT_EQ(f.child<QLineEdit>("exportWidth")->text(), QString::number(c.width));
    EXPECT_EQ(f.child<QToolButton>("exportScale")->text(), QString("%1%").arg(c.percent));
  }
  // The 200 % item stops at 30,000 pixels a side.
  SheetFixture f(inputOf(halfTransparentRaster(20000, 100)), false);
  f.child<QToolButton>("exportScale")->menu()->actions().last()->trigger();
  // 200 % of 20000 would be 40000. Held at 30000 the scale is 1.5, which the height follows: 100
  // becomes 150.
  EXPECT_EQ(f.sheet->exportWidth(), 30000);
  EXPECT_EQ(f.sheet->exportHeight(), 150);
  EXPECT_EQ(f.child<QToolButton>("exportScale")->text(), "150%");
}

TEST(ExportAsSheetTest, RowsMenusAndTextsFollowTheFormat) {
  struct Case {
    ExportFormat format;
    QStringList rows;
    const char* summary;
    const char* more;
  };
  const Case cases[] = {
      {ExportFormat::png, {"Format", "Size"}, "Transparency kept · sRGB", "More"},
      {ExportFormat::jpeg, {"Format", "Size", "Quality", "Color", "Background"}, "sRGB", "More"},
      {ExportFormat::tiff, {"Format", "Size", "Color"}, "Transparency kept · sRGB", "TIFF"},
      {ExportFormat::pdf, {"Format", "Size", "Color", "Page", "Background"}, "sRGB", "PDF"},
      {ExportFormat::gif,
       {"Format", "Size", "Loop", "Transparency", "Frames"},
       "Up to 256 colors · sRGB",
       "GIF"},
      {ExportFormat::channelPack,
       {"Format", "Size", "Red", "Green", "Blue", "Alpha"},
       "Each channel from a layer, read as grayscale · PNG",
       "Channel Pack"},
  };
  ExportSheetInput input = twoLayerProject();
  // Only the raster's resolution is cleared; the page size checked further down has to cope with
  // 0.
  input.raster.resolution = 0;
  SheetFixture f(input, false);
  EXPECT_EQ(f.moreItems(), QStringList({"TIFF", "PDF", "GIF", "Channel Pack"}));
  EXPECT_EQ(f.child<QToolButton>("exportMore")->toolTip(),
            "Other formats: TIFF, PDF and GIF, and Channel Pack for game textures");
  for (const Case& c : cases) {
    SCOPED_TRACE(rawValue(c.format).toStdString());
    // PNG and JPEG have buttons of their own and the rest are items of the More menu. That button
    // carries the chosen format's title while one of its items is chosen and reads "More" again
    // otherwise.
    if (c.format == ExportFormat::png)
      f.child<QPushButton>("exportFormatPNG")->click();
    else if (c.format == ExportFormat::jpeg)
      f.child<QPushButton>("exportFormatJPEG")->click();
    else
      f.moreItem(exportFormatTitle(c.format))->trigger();
    EXPECT_EQ(f.sheet->format(), c.format);
    EXPECT_EQ(f.rows(), c.rows);
    EXPECT_EQ(f.child<QLabel>("exportSummary")->text(), c.summary);
    EXPECT_EQ(f.child<QToolButton>("exportMore")->text(), c.more);
    EXPECT_EQ(f.child<QPushButton>("exportFormatPNG")->isChecked(), c.format == ExportFormat::png);
    EXPECT_EQ(f.child<QPushButton>("exportFormatJPEG")->isChecked(),
              c.format == ExportFormat::jpeg);
    // The chosen segment is drawn in the highlight colour, the other one not.
    for (const auto& [name, format] : {std::pair{"exportFormatPNG", ExportFormat::png},
                                       std::pair{"exportFormatJPEG", ExportFormat::jpeg}}) {
      QPushButton* segment = f.child<QPushButton>(name);
      // The sheet is never shown here, so style and size have to be applied by hand before the
      // button can be drawn.
      segment->ensurePolished();
      segment->resize(segment->sizeHint());
      const QImage drawn = segment->grab().toImage();
      // Near the left edge at half height, the point lies inside the frame and beside the text, so
      // it gives the fill colour.
      const QColor edge = drawn.pixelColor(3, drawn.height() / 2);
      EXPECT_EQ(edge == segment->palette().color(QPalette::Highlight), c.format == format) << name;
    }
  }
  // GIF of still layers: one frame, no loop choice; the matte shows once
  // transparency is given up.
  f.moreItem("GIF")->trigger();
  EXPECT_EQ(f.child<QLabel>("exportFrames")->text(), "1 frame · Still canvas");
  EXPECT_FALSE(f.child<QPushButton>("exportLoopOnce")->isEnabled());
  f.child<QCheckBox>("exportKeepTransparency")->setChecked(false);
  EXPECT_TRUE(f.rows().contains("Background"));
  // A page at resolution 0 is measured at 72 DPI.
  f.moreItem("PDF")->trigger();
  // 4 pixels at 72 per inch are 0.0556 inches, shown as 0.06.
  EXPECT_EQ(f.child<QLabel>("exportPage")->text(), "0.06 × 0.06 in at 72 DPI");
  // CMYK without any profile.
  f.sheet->findChild<QToolButton*>("exportColorModel")->menu()->actions()[1]->trigger();
  EXPECT_EQ(f.child<QLabel>("exportSummary")->text(), "CMYK – No profile");
  // The sheet remembers that CMYK was chosen, but the settings for the encoder hold a profile or
  // nothing. The fixture points the profile search at an empty place, so there is none to fall
  // back on.
  EXPECT_FALSE(f.sheet->settings().cmyk) << "no profile, nothing to convert into";
  // Choosing the checked item again keeps it.
  f.sheet->findChild<QToolButton*>("exportColorModel")->menu()->actions()[1]->trigger();
  EXPECT_TRUE(f.sheet->cmyk());

  // Without a project and an HDR raster only TIFF and PDF are more.
  SheetFixture plain(inputOf(halfTransparentRaster(300, 300)), false);
  EXPECT_EQ(plain.moreItems(), QStringList({"TIFF", "PDF"}));
  ExportSheetInput hdr = inputOf(halfTransparentRaster(4, 4));
  // Its mere presence offers EXR, so the 8-bit raster will do.
  hdr.hdrRaster = hdr.raster;
  SheetFixture withHDR(hdr, false);
  EXPECT_EQ(withHDR.child<QToolButton>("exportMore")->toolTip(),
            "Other formats: TIFF, PDF and GIF, EXR to keep light brighter than white, and "
            "Channel Pack for game textures");
  // A page of 2550 × 3300 pixels at 300 pixels per inch.
  SheetFixture letter(inputOf(halfTransparentRaster(2550, 3300, 300), ExportFormat::pdf), false);
  // 2550 / 300 = 8.5 and 3300 / 300 = 11, written without trailing zeros.
  EXPECT_EQ(letter.child<QLabel>("exportPage")->text(), "8.5 × 11 in at 300 DPI");
}

TEST(ExportAsSheetTest, TheDialogTakesTheHeightOfTheRowsShown) {
  SheetFixture f(inputOf(halfTransparentRaster(60, 40)));
  const auto settledHeight = [&] {
    // Hiding or showing rows leaves the layout pending; activating it applies the new size now
    // instead of at the next pass of the event loop.
    f.sheet->layout()->activate();
    return f.sheet->height();
  };
  const int png = settledHeight();
  f.sheet->setFormat(ExportFormat::jpeg);
  const int jpeg = settledHeight();
  EXPECT_GT(jpeg, png) << "quality, colour and background rows";
  f.sheet->setFormat(ExportFormat::png);
  EXPECT_EQ(settledHeight(), png) << "shrinks again when they hide";
}

TEST(ExportAsSheetTest, StartsFromTheOfferedFormatAndTheStoredQuality) {
  struct FormatCase {
    ExportFormat start;
    bool project;
    ExportFormat opened;
  };
  // EXR needs an HDR raster, which the project input lacks, and Channel Pack needs a project. Both
  // fall back to PNG, while GIF and PDF are allowed by their inputs and stay.
  const FormatCase formats[] = {
      {ExportFormat::exr, true, ExportFormat::png},
      {ExportFormat::channelPack, false, ExportFormat::png},
      {ExportFormat::gif, true, ExportFormat::gif},
      {ExportFormat::pdf, false, ExportFormat::pdf},
  };
  for (const FormatCase& c : formats) {
    ExportSheetInput input = c.project ? twoLayerProject() : inputOf(halfTransparentRaster(4, 4));
    input.initialFormat = c.start;
    SheetFixture f(input, false);
    EXPECT_EQ(f.sheet->format(), c.opened) << rawValue(c.start).toStdString();
  }
  struct QualityCase {
    QVariant stored;
    double quality;
  };
  // Finite numbers are held to 0…1, and a number stored as text counts, since INI settings come
  // back as strings. Whatever is no finite number gives the default of 0.85: infinity is not held
  // at 1, and true is refused although QVariant would turn it into 1.
  const QualityCase qualities[] = {
      {QVariant(), 0.85},       {QVariant(1.7), 1.0},   {QVariant(-0.2), 0.0},
      {QVariant("high"), 0.85}, {QVariant("0.6"), 0.6}, {QVariant(qQNaN()), 0.85},
      {QVariant(qInf()), 0.85}, {QVariant(true), 0.85},
  };
  for (const QualityCase& c : qualities)
    EXPECT_DOUBLE_EQ(ExportEncoding::storedQuality(c.stored), c.quality)
        << c.stored.toString().toStdString();
}

TEST(ExportAsSheetTest, RememberedChannelsNamingADeletedLayerAreAllDropped) {
  ExportSheetInput input = twoLayerProject();
  const ProjectSnapshot& snapshot = *input.snapshot;
  using Source = ChannelPack::Source;
  // Black in the colour channels and white in alpha, which makes an opaque picture when nothing
  // else is chosen.
  const std::vector<Source> defaults{Source::black(), Source::black(), Source::black(),
                                     Source::white()};
  EXPECT_EQ(ExportEncoding::initialChannels(&snapshot, std::nullopt), defaults);
  EXPECT_EQ(ExportEncoding::initialChannels(nullptr, std::nullopt), defaults);
  const std::vector<Source> kept{Source::layer(projectID(2)), Source::white(), Source::black(),
                                 Source::layer(projectID(1))};
  EXPECT_EQ(ExportEncoding::initialChannels(&snapshot, kept), kept);
  // Three of the four sources are still valid and only blue names a layer that is gone. The whole
  // set is dropped all the same, not just that channel.
  const std::vector<Source> stale{Source::layer(projectID(2)), Source::white(),
                                  Source::layer(projectID(42)), Source::white()};
  EXPECT_EQ(ExportEncoding::initialChannels(&snapshot, stale), defaults);
  // Names that match after trimming and ignoring case become the defaults.
  ProjectSnapshot named = snapshot;
  named.manifest.layers[0].name = "  Red ";
  named.manifest.layers[1].name = "BLUE";
  // Layer 1 fills red and layer 2 blue. No layer is named after green or alpha, so these two keep
  // black and white.
  EXPECT_EQ(ExportEncoding::initialChannels(&named, std::nullopt),
            (std::vector<Source>{Source::layer(projectID(1)), Source::black(),
                                 Source::layer(projectID(2)), Source::white()}));
}

TEST(ExportAsSheetTest, AProfileThatCannotBeLoadedShowsItsErrorAndDisablesExport) {
  SheetFixture f(inputOf(halfTransparentRaster(8, 8), ExportFormat::jpeg));
  // Export is enabled by this result first, so its being disabled later can be put down to the
  // failed profile.
  ASSERT_TRUE(f.encode());
  EXPECT_TRUE(f.child<QPushButton>("exportConfirm")->isEnabled());
  const QString notAProfile = f.dir.filePath("rgb.icc");
  QFile file(notAProfile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A profile for RGB, so the file exists and can be read but cannot serve for CMYK. It has to be
  // closed before loading so that the buffered bytes are on disk.
  file.write(velmora::testing::makeRGBProfile());
  file.close();
  f.sheet->loadProfile(notAProfile);
  // The error is there as soon as loadProfile returns, with no clock step and no encoding.
  ASSERT_TRUE(f.sheet->error());
  EXPECT_TRUE(f.child<QLabel>("exportError")->isVisibleTo(f.sheet));
  EXPECT_EQ(f.child<QLabel>("exportError")->text(), *f.sheet->error());
  EXPECT_FALSE(f.child<QPushButton>("exportConfirm")->isEnabled());
  EXPECT_EQ(f.child<QLabel>("exportSize")->text(), "");
  EXPECT_FALSE(f.session.viewport().proofProfile());
  // A good profile becomes the session's and, with CMYK on, re-encodes.
  const QString good = f.dir.filePath("Press.icc");
  QFile goodFile(good);
  ASSERT_TRUE(goodFile.open(QIODevice::WriteOnly));
  goodFile.write(velmora::testing::makeCMYKProfile("Press"));
  goodFile.close();
  f.sheet->findChild<QToolButton*>("exportColorModel")->menu()->actions()[1]->trigger();
  // With CMYK chosen but no profile, the settings stay equal to the earlier ones, so nothing
  // restarts and the error stands.
  EXPECT_TRUE(f.sheet->error()) << "without a profile CMYK changes no setting and starts no run";
  f.sheet->loadProfile(good);
  ASSERT_TRUE(f.session.viewport().proofProfile());
  EXPECT_FALSE(f.sheet->error()) << "the run the new profile starts clears the error";
  EXPECT_EQ(f.sheet->settings().cmyk, f.session.viewport().proofProfile());
  ASSERT_TRUE(f.encode());
  EXPECT_EQ(QImage::fromData(f.sheet->result()->data, "JPEG").size(), QSize(8, 8));
  const QByteArray& profile = f.session.viewport().proofProfile()->data();
  // A JPEG stores a profile in segments of at most 64 KB, so a long one is split and does not
  // appear in one piece. Its first 4000 bytes fit in the first segment.
  EXPECT_TRUE(f.sheet->result()->data.contains(profile.left(4000)))
      << f.sheet->result()->data.size() << " " << profile.size();
}

TEST(ExportAsSheetTest, AnAnimatedGIFPlaysItsFramesAndStopsOnTheLastWhenItDoesNotLoop) {
  SheetFixture f(animatedProject());
  EXPECT_EQ(f.child<QLabel>("exportFrames")->text(), "3 frames · 0.3 s");
  EXPECT_TRUE(f.child<QPushButton>("exportLoopOnce")->isEnabled());
  f.child<QPushButton>("exportLoopOnce")->click();
  ASSERT_TRUE(f.encode());
  // encode() also returns true on an error, so success is asked for separately before the result
  // is used.
  ASSERT_FALSE(f.sheet->error()) << f.sheet->error()->toStdString();
  EXPECT_EQ(f.sheet->result()->durations, (std::vector<double>{0.1, 0.1, 0.1}));
  EXPECT_EQ(f.sheet->gifProgress(), std::pair(3, 3)) << "the last report stays";
  auto* play = f.child<QToolButton>("exportPlay");
  EXPECT_TRUE(play->isVisibleTo(f.sheet));
  // The button names what a click would do, so "Pause" here means that the preview began to play
  // by itself.
  EXPECT_EQ(play->accessibleName(), "Pause animation preview");
  auto* preview = f.sheet->findChild<JPEGPreview*>();
  EXPECT_EQ(preview->image().pixelColor(1, 1).rgb(), qRgb(255, 0, 0));
  // Each frame shows when its time has come, decoded from the file's bytes.
  f.clock.advance(100ms);
  // Playback runs on the manual clock at 0.1 s a frame. Each step of 100 ms makes one more frame
  // due, and the wait covers its arrival through the event loop.
  ASSERT_TRUE(waitUntil([&] { return f.sheet->gifPreviewIndex() == 1; }));
  EXPECT_EQ(preview->image().pixelColor(1, 1).rgb(), qRgb(0, 255, 0));
  f.clock.advance(100ms);
  ASSERT_TRUE(waitUntil([&] { return f.sheet->gifPreviewIndex() == 2; }));
  EXPECT_EQ(preview->image().pixelColor(1, 1).rgb(), qRgb(0, 0, 255));
  f.clock.advance(100ms);
  ASSERT_TRUE(waitUntil([&] { return !f.sheet->isGIFPreviewPlaying(); }));
  EXPECT_EQ(f.sheet->gifPreviewIndex(), 2) << "a GIF played once ends on its last frame";
  EXPECT_EQ(play->accessibleName(), "Play animation preview");
  // Playing again starts from the first frame.
  play->click();
  // No wait and no clock step in between: the click itself goes back to the first frame.
  EXPECT_EQ(f.sheet->gifPreviewIndex(), 0);
  EXPECT_TRUE(f.sheet->isGIFPreviewPlaying());
  EXPECT_EQ(preview->image().pixelColor(1, 1).rgb(), qRgb(255, 0, 0));
  // The exported bytes are the GIF shown.
  f.child<QPushButton>("exportConfirm")->click();
  ASSERT_TRUE(f.answer);
  EXPECT_EQ(f.answer->format, ExportFormat::gif);
  EXPECT_TRUE(f.answer->data.startsWith("GIF89a"));
}

// Checks the zoom arithmetic with plain numbers. The fit is the smaller ratio of view to image for
// a view of 560 × 330 points. Keeping the centre from 100 % to 200 % turns scroll position (100,
// 50) into (480, 265).
TEST(ExportPreviewZoomTest, FitStepsAndPercentages) {
  struct Case {
    int width, height;
    double displayScale;
    double fit;
    const char* percent;
    std::optional<double> in, out;
  };
  // For 1000 × 1000 at display scale 2 the height decides: 330 * 2 / 1000 = 0.66. A display scale
  // of 0.5 gives the same 3.3 as scale 1, so it is not taken below 1. For 70 × 41 the width
  // decides, with 560 / 70 = 8. The steps double from 0.25 to 8, and a zoom between two steps goes
  // to the nearest one on either side.
  const Case cases[] = {
      {1000, 1000, 2, 0.66, "66%", 1, 0.5},
      {100, 100, 1, 3.3, "330%", 4, 2},
      {100, 100, 0.5, 3.3, "330%", 4, 2},
      {70, 41, 1, 8, "800%", std::nullopt, 4},
  };
  for (const Case& c : cases) {
    const double fit = ExportPreviewZoom::fit(c.width, c.height, c.displayScale);
    EXPECT_NEAR(fit, c.fit, 1e-9);
    EXPECT_EQ(ExportPreviewZoom::percentText(fit), c.percent);
    EXPECT_EQ(ExportPreviewZoom::zoomedIn(fit), c.in);
    EXPECT_EQ(ExportPreviewZoom::zoomedOut(fit), c.out);
  }
  // A zoom a hair away from a step counts as being on it. From 7.99 there is still a step up to 8,
  // but 7.995 is taken as 8 already, and 0.2502 as the lowest step.
  EXPECT_EQ(ExportPreviewZoom::zoomedIn(7.99), 8);
  EXPECT_EQ(ExportPreviewZoom::zoomedIn(7.995), std::nullopt);
  EXPECT_EQ(ExportPreviewZoom::zoomedOut(0.2502), std::nullopt);
  EXPECT_EQ(ExportPreviewZoom::zoomedOut(0.25), std::nullopt);
  // Centring never scrolls below 0 or past the end.
  EXPECT_EQ(ExportPreviewZoom::centred({1000, 200}, {560, 330}), QPointF(220, 0));
  // 100 % to 200 % keeps the centre's image point at the centre.
  EXPECT_EQ(ExportPreviewZoom::keepingCentre({1000, 1000}, {2000, 2000}, {560, 330}, {100, 50}),
            QPointF(2 * (100 + 280) - 280, 2 * (50 + 165) - 165));
  // An image narrower than the view keeps its middle.
  EXPECT_EQ(ExportPreviewZoom::keepingCentre({200, 200}, {400, 400}, {560, 330}, {0, 0}).x(), 0);
}

TEST(ExportAsSheetTest, ThePreviewZoomsDragsAndTakesTheViewMenusZoom) {
  SheetFixture f(inputOf(halfTransparentRaster(1000, 1000)));
  ASSERT_TRUE(f.encode());
  auto* preview = f.sheet->findChild<JPEGPreview*>();
  ASSERT_TRUE(preview);
  // The preview opens in fit, so there is nothing for the button to do.
  EXPECT_FALSE(f.child<QPushButton>("exportFit")->isEnabled());
  ASSERT_TRUE(f.session.viewport().previewZoom) << "installed while shown";
  f.session.viewport().previewZoom(ViewportController::PreviewZoomCommand::actual);
  EXPECT_EQ(f.sheet->zoom(), 1);
  EXPECT_EQ(preview->zoom(), 1);
  EXPECT_EQ(preview->scrollPosition(),
            ExportPreviewZoom::centred({1000, 1000}, preview->viewport()->size()).toPoint());
  f.child<QToolButton>("exportZoomIn")->click();
  EXPECT_EQ(f.sheet->zoom(), 2);
  EXPECT_TRUE(
      f.child<QToolButton>("exportZoomIn")->toolTip().startsWith("Zoom in (Ctrl+=), now 200%"));
  EXPECT_EQ(f.child<QPushButton>("exportFit")->toolTip(), "Show the whole image (Ctrl+0)");
  f.session.viewport().previewZoom(ViewportController::PreviewZoomCommand::fit);
  // An empty zoom stands for fit, which has no fixed number because it depends on the sizes.
  EXPECT_EQ(f.sheet->zoom(), std::nullopt);
  // Double-click in fit shows 100 %.
  emit preview->zoomRequested(1);
  EXPECT_EQ(f.sheet->zoom(), 1);
  f.sheet->hide();
  // The session outlives the sheet, so a hook left behind would call into a dialog that is gone.
  EXPECT_FALSE(f.session.viewport().previewZoom) << "removed when the dialog goes";
}

TEST(ExportAsSheetTest, ThePreviewFollowsTheZoomKeysAsTheUserBoundThem) {
  ShortcutSettings& shortcuts = ShortcutSettings::shared();
  // The shortcut settings are shared by the whole process, so the overrides are copied here and
  // put back at the end for the tests that follow.
  const ShortcutSettings::Overrides before = shortcuts.overrides();
  // The first entry moves Zoom In to Ctrl+K. The second gives Fit Canvas an empty chord, which
  // leaves it without any key.
  shortcuts.setOverrides(
      {{QStringLiteral("Menus:Zoom In"), ShortcutChord('k', ShortcutChord::command)},
       {QStringLiteral("Menus:Fit Canvas"), ShortcutChord()}});
  {
    SheetFixture f(inputOf(halfTransparentRaster(1000, 1000)));
    QApplication::setActiveWindow(f.sheet);
    // Shortcuts reach only the active window, so the keys below would be lost if sent earlier.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.sheet));
    struct Case {
      const char* name;
      Qt::Key key;
      std::optional<double> zoom;
    } cases[] = {
        {"Actual Pixels keeps its key", Qt::Key_1, 1},
        {"the old Zoom In key does nothing", Qt::Key_Equal, 1},
        {"the new one zooms in", Qt::Key_K, 2},
        {"Fit Canvas has no key now", Qt::Key_0, 2},
        {"Zoom Out keeps its key", Qt::Key_Minus, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      QTest::keyClick(f.sheet, c.key, Qt::ControlModifier);
      EXPECT_EQ(f.sheet->zoom(), c.zoom);
    }
    EXPECT_TRUE(
        f.child<QToolButton>("exportZoomIn")->toolTip().startsWith("Zoom in (Ctrl+K), now"));
    // Without a key the tooltip leaves out the brackets altogether.
    EXPECT_EQ(f.child<QPushButton>("exportFit")->toolTip(), "Show the whole image");
  }
  shortcuts.setOverrides(before);
}

TEST(ExportAsSheetTest, TheFileMenuOffersTheExports) {
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  QMenu* file = nullptr;
  // Looked up by its title, so the test does not depend on where the menu stands in the bar.
  for (QAction* menu : window.menuBar()->actions())
    if (menu->text() == QStringLiteral("File"))
      file = menu->menu();
  ASSERT_TRUE(file);
  QStringList items;
  for (QAction* action : file->actions())
    if (action->text().startsWith("Export"))
      items.append(action->text());
  EXPECT_EQ(items,
            QStringList({"Export JPEG…", "Export PNG…", "Export As…", "Export Layer as PNG…"}));
}

// Whichever format the last export left chosen, the dialog opens in the same
// place over its window and the format buttons keep their size and place, so
// that a click aimed at "More" lands on it.
TEST(ExportAsSheetTest, TheFormatButtonsStayPutBetweenOpenings) {
  // The session, the settings and the window are shared by all the openings below, unlike with the
  // fixture, so anything a sheet leaves behind can influence the next one.
  QTemporaryDir dir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("user"));
  QSettings().clear();
  EditorSession session{std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat),
                        true};
  session.viewport().profileLocations = CMYKProfileLocations{{}, dir.filePath("cmyk"), {}, {}};
  ManualClock clock;
  QWidget window;
  window.setGeometry(100, 100, 1400, 900);
  window.show();
  // The sheet's top edge and the format buttons, in screen points.
  const auto placementOpenedWith = [&](ExportFormat format) {
    ExportSheetInput input = twoLayerProject();
    input.initialFormat = format;
    QPointer<ExportAsSheet> sheet = new ExportAsSheet(
        input, session, [](std::optional<ExportSheetResult>) {}, &window, &clock);
    sheet->open();
    // Lets the pending layout and placement events run, so that the positions read next are the
    // ones the user would see.
    QApplication::processEvents();
    EXPECT_EQ(sheet->format(), format);
    // Only the top left corner is kept, as a 1 × 1 rectangle, because the sheet's height rightly
    // changes with the rows of each format.
    QList<QRect> placement{QRect(sheet->geometry().topLeft(), QSize(1, 1))};
    for (const char* name : {"exportFormatJPEG", "exportFormatPNG", "exportMore"}) {
      const QWidget* button = sheet->findChild<QWidget*>(QLatin1String(name));
      // Size as well as position: the More button changes its text with the format, from "More" to
      // "Channel Pack" for example, and must not grow or push its neighbours.
      placement.append(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    }
    sheet->reject();
    // The sheet deletes itself after closing, which the QPointer shows. Waiting for that keeps two
    // sheets from standing over the window at once.
    waitUntil([&] { return sheet.isNull(); });
    return placement;
  };
  const QList<QRect> first = placementOpenedWith(ExportFormat::png);
  // PNG comes round again at the end, which shows that an opening after Channel Pack still matches
  // the very first one.
  for (const ExportFormat format :
       {ExportFormat::jpeg, ExportFormat::tiff, ExportFormat::pdf, ExportFormat::gif,
        ExportFormat::channelPack, ExportFormat::png}) {
    SCOPED_TRACE(rawValue(format).toStdString());
    EXPECT_EQ(placementOpenedWith(format), first) << "sheet, JPEG, PNG, More";
  }
}
