#include "render/text/TextRenderer.h"

#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/project/ProjectError.h"
#include "render/text/FontCatalog.h"
#include "render/text/StyledTextLayout.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace velmora;

namespace {

LayerTextStyle dejaVu(const QString& content, double size = 72) {
  LayerTextStyle style;
  style.content = content;
  style.fontName = QStringLiteral("DejaVuSans");
  style.fontSize = size;
  return style;
}

/// The share of pixels whose alpha differs by more than 48 of 255.
double alphaMismatch(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
  const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
  std::int64_t differing = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col)
      if (std::abs(qAlpha(x.pixel(col, row)) - qAlpha(y.pixel(col, row))) > 48)
        ++differing;
  return double(differing) / (double(x.width()) * x.height());
}

} // namespace

TEST(TextRendererTest, FontsAreLookedUpByPostScriptName) {
  EXPECT_TRUE(FontCatalog::isInstalled("DejaVuSans"));
  // Helvetica is only ever substituted, so it is not installed.
  EXPECT_FALSE(FontCatalog::isInstalled("Helvetica"));
  EXPECT_FALSE(FontCatalog::installedFont("Helvetica", 12));
  EXPECT_TRUE(FontCatalog::familyMemberNames("DejaVuSans").contains("DejaVuSans-Bold"));
  EXPECT_TRUE(FontCatalog::familyMemberNames("NoSuchFace").isEmpty());
  EXPECT_TRUE(FontCatalog::familyFaces("dejavu sans").contains("DejaVuSans-Oblique"));
  const QStringList names = FontCatalog::postScriptNames();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.count("DejaVuSans"), 1);
}

TEST(TextRendererTest, VelmoraAyMatchesItsReferenceImages) {
  struct Case {
    const char* file;
    std::optional<QSizeF> box;
  };
  // In 200 × 100 not even one 86.4-pixel line fits the 76 pixels inside the
  // inset, so nothing is drawn; 200 × 200 holds the two wrapped lines.
  const Case cases[] = {{"velmora-ay-auto.png", std::nullopt},
                        {"velmora-ay-200x100.png", QSizeF(200, 100)},
                        {"velmora-ay-200x200.png", QSizeF(200, 200)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LayerTextStyle style = dejaVu("Velmora Ay");
    style.boxSize = c.box;
    const QImage rendered = TextRenderer::render(style).image();
    EXPECT_EQ(rendered.format(), QImage::Format_RGBA8888_Premultiplied);
    const QString path = QStringLiteral(VELMORA_TEXT_REFERENCES "/") + c.file;
    if (qEnvironmentVariableIsSet("VELMORA_WRITE_TEXT_REFERENCES"))
      rendered.save(path);
    const QImage reference(path);
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(rendered.size(), reference.size());
    EXPECT_LT(alphaMismatch(rendered, reference), 0.005);
  }
}

TEST(TextRendererTest, AutomaticBoxGrowsTheMeasuredText) {
  LayerTextStyle style = dejaVu("Velmora Ay");
  const QSizeF measured = StyledTextLayout(style, 100'000).naturalSize();
  EXPECT_DOUBLE_EQ(measured.height(), 72 * 1.2);
  const QSizeF box = TextRenderer::autoBoxSize(style);
  EXPECT_EQ(box.width(), std::ceil(measured.width() + 24 + 7.2));
  EXPECT_EQ(box.height(), std::ceil(86.4 + 24));
  // A fixed leading sets the line height; two lines are twice as tall.
  style.leading = 200;
  style.content = "Velmora\nAy";
  EXPECT_EQ(TextRenderer::autoBoxSize(style).height(), 2 * 200 + 24);
  // Empty text still gets one line.
  style.content.clear();
  style.leading = 0;
  EXPECT_EQ(TextRenderer::autoBoxSize(style), QSizeF(std::ceil(24 + 7.2), std::ceil(86.4 + 24)));
}

TEST(TextRendererTest, ImageSizeLimitsAndErrors) {
  struct Case {
    const char* name;
    std::function<void(LayerTextStyle&)> edit;
    QSize size;          // expected image size, when it renders
    const char* failure; // "invalid", "tooLarge" or nullptr
  };
  const Case cases[] = {
      {"16 × 16 box", [](LayerTextStyle& s) { s.boxSize = QSizeF(16, 16); }, {16, 16}, nullptr},
      {"fractional box rounds up",
       [](LayerTextStyle& s) { s.boxSize = QSizeF(100.2, 50.5); },
       {101, 51},
       nullptr},
      {"rounded-up sides pass the pixel limit",
       [](LayerTextStyle& s) { s.boxSize = QSizeF(20000.4, 9999.8); },
       {},
       "tooLarge"},
      {"half a point is invalid", [](LayerTextStyle& s) { s.fontSize = 0.5; }, {}, "invalid"},
      {"one line wider than 30,000 pixels",
       [](LayerTextStyle& s) { s.content = QString(900, u'W'); },
       {},
       "tooLarge"},
      {"the same line wrapped in a fixed box",
       [](LayerTextStyle& s) {
         s.content = QString(900, u'W');
         s.boxSize = QSizeF(1000, 1000);
       },
       {1000, 1000},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTextStyle style = dejaVu("Ay");
    c.edit(style);
    if (!c.failure) {
      EXPECT_EQ(TextRenderer::render(style).image().size(), c.size);
      continue;
    }
    try {
      TextRenderer::render(style);
      ADD_FAILURE() << "rendered";
    } catch (const ProjectError& error) {
      EXPECT_EQ(error.errorCase(), std::string_view(c.failure) == "invalid"
                                       ? ProjectError::Case::invalid
                                       : ProjectError::Case::tooLarge);
    }
  }
}

TEST(TextRendererTest, RunsRecolourAndRefaceTheirUnits) {
  // A run naming a face that is not installed draws in the system font.
  LayerTextStyle missing = dejaVu("Ay Ay", 40);
  missing.fontName = "NoSuchFace";
  LayerTextStyle system = missing;
  missing.fontRuns = std::vector<LayerTextFontRun>{{3, 2, "AlsoMissing"}};
  EXPECT_EQ(TextRenderer::render(missing).image(), TextRenderer::render(system).image());

  // A red run over the second word: red pixels only on the right half.
  LayerTextStyle coloured = dejaVu("HH HH", 40);
  coloured.boxSize = QSizeF(400, 80);
  coloured.colorRuns = std::vector<LayerTextColorRun>{{3, 2, 1, 0, 0}};
  const QImage image =
      TextRenderer::render(coloured).image().convertToFormat(QImage::Format_RGBA8888);
  int redLeft = 0, redRight = 0, blackLeft = 0;
  const double split = StyledTextLayout(coloured, 376).caretRect(3).left() + 12;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) < 250)
        continue;
      const bool red = qRed(p) > 200 && qGreen(p) < 40;
      if (x >= split)
        redRight += red;
      else if (red)
        ++redLeft;
      else
        ++blackLeft;
    }
  EXPECT_EQ(redLeft, 0);
  EXPECT_GT(blackLeft, 100);
  EXPECT_GT(redRight, 100);
}

TEST(TextRendererTest, ReRenderingAChangedTextDrawsWhatAWholeRenderDraws) {
  LayerTextStyle base = dejaVu(QString(), 20);
  for (int i = 0; i < 12; ++i)
    base.content += QStringLiteral("velmora types text on the canvas ");
  base.content += QStringLiteral("\nA second paragraph, short.\nAnd a third one that runs on ");
  for (int i = 0; i < 10; ++i)
    base.content += QStringLiteral("and on ");
  base.boxSize = QSizeF(420, 320);
  const qsizetype middle = base.content.indexOf(QStringLiteral("canvas"), 150);
  using Change = std::function<void(LayerTextStyle&)>;
  struct Case {
    const char* name;
    Change setUp;  // the style typed in
    Change change; // the edit
  };
  const Change none = [](LayerTextStyle&) {};
  const Change insertInMiddle = [middle](LayerTextStyle& s) { s.content.insert(middle, u'x'); };
  const Case cases[] = {
      {"a letter typed in the middle", none, insertInMiddle},
      {"the first letter deleted", none, [](LayerTextStyle& s) { s.content.remove(0, 1); }},
      {"a line break typed", none,
       [middle](LayerTextStyle& s) { s.content.insert(middle, u'\n'); }},
      {"a paragraph's last word", none,
       [](LayerTextStyle& s) {
         s.content.insert(s.content.indexOf(QStringLiteral("\nA second")), QStringLiteral(" wide"));
       }},
      {"a word coloured", none,
       [middle](LayerTextStyle& s) {
         s.colorRuns = std::vector<LayerTextColorRun>{{middle, 6, 1, 0, 0}};
       }},
      {"a word in another face", none,
       [middle](LayerTextStyle& s) {
         s.fontRuns = std::vector<LayerTextFontRun>{{middle, 6, "DejaVuSerif-Bold"}};
       }},
      {"lines closer than their glyphs are tall", [](LayerTextStyle& s) { s.leading = 6; },
       insertInMiddle},
      {"centred lines", [](LayerTextStyle& s) { s.alignment = TextAlignment::center; },
       insertInMiddle},
      {"marks stacked high on the next line",
       [middle](LayerTextStyle& s) {
         s.content.insert(middle + 40, QStringLiteral("a\u0302\u0302\u0302\u0302\u0302\u0302"));
       },
       insertInMiddle},
      {"marks stacked low on the line before",
       [middle](LayerTextStyle& s) {
         s.content.insert(middle - 30, QStringLiteral("a\u0323\u0323\u0323\u0323\u0323\u0323"));
       },
       [middle](LayerTextStyle& s) { s.content.insert(middle + 6, u'x'); }},
      {"point text growing",
       [](LayerTextStyle& s) {
         s.boxSize.reset();
         s.content.truncate(40);
       },
       [](LayerTextStyle& s) { s.content += u'W'; }},
      {"the colour of all text", none, [](LayerTextStyle& s) { s.red = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTextStyle before = base;
    c.setUp(before);
    LayerTextStyle after = before;
    c.change(after);
    ASSERT_TRUE(after.isValid());
    const PixelImage previous = TextRenderer::render(before);
    const QImage whole = TextRenderer::render(after).image();
    const QImage incremental = TextRenderer::render(after, before, previous).image();
    EXPECT_EQ(incremental, whole);
    EXPECT_NE(incremental, previous.image()) << "the change shows";
  }

  // Text typed past the box's last line changes no pixel: the render stays.
  LayerTextStyle hidden = base;
  hidden.content += QStringLiteral("more and more words past the bottom of the box");
  const PixelImage previous = TextRenderer::render(base);
  EXPECT_EQ(TextRenderer::render(hidden, base, previous), previous);
  EXPECT_THROW(TextRenderer::render(dejaVu(QString(), 0), base, previous), ProjectError);
}

namespace {

/// What an edit's render changes of the one before.
enum class Reach { lastLine, someLines, nothing };

struct TypedEdit {
  const char* name;
  std::function<void(QString&)> edit;
  Reach reach;
};

/// Types `edits` one after another into `style`, each rendered from the
/// render before into `recycling`'s bitmaps: each equals a whole render,
/// tells the rows it drew (whole rows; few for the last line, none when it
/// changed nothing) and keeps the render before's pixels outside them.
/// Returns the last text and its render.
std::pair<LayerTextStyle, PixelImage> typeInto(const LayerTextStyle& style,
                                               const std::vector<TypedEdit>& edits,
                                               TextRenderer::Recycling& recycling) {
  PixelImage previous = TextRenderer::render(style);
  LayerTextStyle before = style;
  for (const TypedEdit& edit : edits) {
    SCOPED_TRACE(edit.name);
    LayerTextStyle after = before;
    edit.edit(after.content);
    QRect rows;
    // Only the last render is held: the one before it takes the new one.
    const PixelImage rendered = TextRenderer::render(after, before, previous, &rows, &recycling);
    EXPECT_EQ(rendered.image(), TextRenderer::render(after).image());
    EXPECT_EQ(rows.isEmpty(), edit.reach == Reach::nothing);
    if (!rows.isEmpty())
      EXPECT_EQ(rows.width(), rendered.width());
    if (edit.reach == Reach::lastLine)
      EXPECT_LT(rows.height(), rendered.height() / 2) << "the last line's rows";
    // The rows outside those told are the render before's.
    for (int y = 0; y < rendered.height(); ++y)
      if (y < rows.top() || y > rows.bottom())
        EXPECT_EQ(std::memcmp(rendered.image().constScanLine(y), previous.image().constScanLine(y),
                              std::size_t(rendered.width()) * 4),
                  0)
            << "row " << y;
    previous = rendered;
    before = after;
  }
  return {before, previous};
}

} // namespace

TEST(TextRendererTest, TypingIntoRecycledBitmapsDrawsWhatAWholeRenderDrawsAndTellsItsRows) {
  LayerTextStyle style = dejaVu(QString(), 40);
  for (int i = 0; i < 8; ++i)
    style.content += QStringLiteral("velmora types text on the canvas ");
  style.boxSize = QSizeF(900, 400);
  style.colorRuns = std::vector<LayerTextColorRun>{{40, 12, 0.2, 0.4, 0.9}};
  const qsizetype end = style.content.size();
  TextRenderer::Recycling recycling;
  auto [before, previous] = typeInto(
      style,
      {{"a letter typed on the last line", [end](QString& s) { s.insert(end - 4, u'x'); },
        Reach::lastLine},
       {"another", [end](QString& s) { s.insert(end - 4, u'y'); }, Reach::lastLine},
       {"both deleted", [end](QString& s) { s.remove(end - 4, 2); }, Reach::lastLine},
       {"a word typed in the first line", [](QString& s) { s.insert(8, "draws "); },
        Reach::someLines},
       {"a letter in the coloured words", [](QString& s) { s.insert(44, u'z'); }, Reach::someLines},
       {"the first line deleted", [](QString& s) { s.remove(0, 60); }, Reach::someLines}},
      recycling);
  EXPECT_GE(recycling.bitmaps.count(), 2) << "the renders took turns";

  // An unchanged text tells no rows; another box is rendered whole.
  QRect rows(1, 1, 1, 1);
  EXPECT_EQ(TextRenderer::render(before, before, previous, &rows, &recycling), previous);
  EXPECT_TRUE(rows.isEmpty());
  LayerTextStyle wider = before;
  wider.boxSize = QSizeF(1000, 400);
  const PixelImage whole = TextRenderer::render(wider, before, previous, &rows, &recycling);
  EXPECT_EQ(rows, QRect(0, 0, whole.width(), whole.height()));
}

// Glyphs above the raster engine's cached size are blended from kept masks:
// a bold run and a colour run among them, typed into.
TEST(TextRendererTest, TypingInLargeGlyphsDrawsWhatAWholeRenderDrawsAndTellsItsRows) {
  LayerTextStyle style = dejaVu(QString(), 96);
  for (int i = 0; i < 6; ++i)
    style.content += QStringLiteral("velmora types text on the canvas, Ay! ");
  style.boxSize = QSizeF(1500, 900);
  style.fontRuns = std::vector<LayerTextFontRun>{{40, 30, "DejaVuSans-Bold"}};
  style.colorRuns = std::vector<LayerTextColorRun>{{120, 8, 0.9, 0.1, 0.1}};
  const qsizetype end = style.content.size();
  TextRenderer::Recycling recycling;
  typeInto(style,
           {{"a letter typed in the first line", [](QString& s) { s.insert(5, u'x'); },
             Reach::someLines},
            {"deleted again", [](QString& s) { s.remove(5, 1); }, Reach::someLines},
            {"a word typed in the bold run", [](QString& s) { s.insert(50, "draws "); },
             Reach::someLines},
            {"a letter typed on the fourth line", [](QString& s) { s.insert(100, u'z'); },
             Reach::someLines},
            {"a letter typed past the box", [end](QString& s) { s.insert(end - 3, u'z'); },
             Reach::nothing}},
           recycling);
}

// A box of more than a band is drawn band by band, each band every line
// whose glyphs reach into it: together what one pass over the whole box
// draws, with glyphs of the raster engine's size and of kept masks, a
// colour run, marks stacked past their lines, and lines across the bands'
// edges. Its drawing can be stopped between two bands.
TEST(TextRendererTest, ALargeBoxIsDrawnInBandsThatCanBeStopped) {
  struct Case {
    const char* name;
    double fontSize;
    double leading;
  } cases[] = {{"glyphs the raster engine draws", 40, 0},
               {"glyphs blended from masks", 100, 0},
               {"lines closer than their glyphs are tall", 40, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTextStyle style = dejaVu(QString(), c.fontSize);
    style.leading = c.leading;
    for (int i = 0; i < 40; ++i)
      style.content += QStringLiteral("Velmora Ay! text a\u0302\u0302\u0302\u0302 in bands\n");
    style.colorRuns = std::vector<LayerTextColorRun>{{60, 20, 0.9, 0.1, 0.1}};
    // 14,000 × 900 pixels: bands of 285 rows, four of them.
    style.boxSize = QSizeF(14000, 900);
    const int bandRows = int(TextRenderer::bandPixels / 14000);
    std::vector<double> shares;
    QImage thumbnail;
    const QImage banded = TextRenderer::render(
                              style, [&](double share) { shares.push_back(share); }, &thumbnail)
                              .image();
    ASSERT_EQ(banded.size(), QSize(14000, 900));
    EXPECT_EQ(shares, (std::vector<double>{double(bandRows) / 900, 2.0 * bandRows / 900,
                                           3.0 * bandRows / 900, 1.0}));

    QImage whole(banded.size(), QImage::Format_RGBA8888_Premultiplied);
    whole.fill(Qt::transparent);
    whole.setDotsPerMeterX(2835);
    whole.setDotsPerMeterY(2835);
    const double inset = TextRenderer::inset;
    StyledTextLayout(style, 14000 - 2 * inset)
        .draw(whole, QPointF(inset, inset), 900 - 2 * inset, QColor(Qt::black));
    int differingRows = 0;
    for (int y = 0; y < whole.height(); ++y)
      differingRows +=
          std::memcmp(banded.constScanLine(y), whole.constScanLine(y), std::size_t(14000) * 4) != 0;
    EXPECT_EQ(differingRows, 0);
    EXPECT_EQ(thumbnail, makeThumbnail(whole));
  }

  // A stop heard after the first band ends the render there: the band's
  // pixels go with it.
  LayerTextStyle style = dejaVu(QStringLiteral("Velmora"), 40);
  style.boxSize = QSizeF(14000, 900);
  int heard = 0;
  EXPECT_THROW(TextRenderer::render(style,
                                    [&](double) {
                                      ++heard;
                                      throw std::runtime_error("stop");
                                    }),
               std::runtime_error);
  EXPECT_EQ(heard, 1);
}

TEST(TextRendererTest, LayerNames) {
  const struct {
    QString content, name;
  } cases[] = {
      {"  Hello\n\tworld  ", "Hello world"},
      {QString(50, u'x'), QString(40, u'x')},
      {" \n \n", "Text"},
      // A flag is one character of two scalars and four units.
      {QString(39, u'a') + QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7") + "b",
       QString(39, u'a') + QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.toStdString());
    EXPECT_EQ(TextRenderer::layerName(c.content), c.name);
  }
}
