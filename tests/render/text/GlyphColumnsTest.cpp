#include "render/text/GlyphColumns.h"

#include "render/text/FontCatalog.h"
#include "render/text/TextRenderer.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <thread>
#include <vector>

using namespace velmora;

namespace {

LayerTextStyle styled(const QString& face, double size, int repeats) {
  LayerTextStyle style;
  style.fontName = face;
  style.fontSize = size;
  for (int i = 0; i < repeats; ++i)
    style.content += QStringLiteral("velmora types text on the canvas, Ay! ");
  style.boxSize = QSizeF(1500, 900);
  return style;
}

/// A one-line layout of `text` in DejaVu Sans at `size` pixels and its runs.
struct Line {
  QImage device{1, 1, QImage::Format_RGBA8888_Premultiplied};
  std::unique_ptr<QTextLayout> layout;
  std::vector<GlyphColumnRun> runs;

  Line(const QString& text, double size, bool underlined) {
    device.setDotsPerMeterX(2835);
    device.setDotsPerMeterY(2835);
    QFont font = FontCatalog::font("DejaVuSans", size);
    font.setUnderline(underlined);
    layout = std::make_unique<QTextLayout>(text, font, &device);
    layout->beginLayout();
    layout->createLine().setLineWidth(5000);
    layout->endLayout();
    for (const QGlyphRun& run : layout->glyphRuns())
      runs.push_back({run, run.boundingRect().left() - 8, run.boundingRect().right() + 40});
  }
};

} // namespace

TEST(GlyphColumnsTest, GlyphsAreDrawnWhereTheRasterEngineDrawsThem) {
  struct Case {
    double size;
    bool underlined;
  };
  // Small glyphs and huge ones are the raster engine's; those between are
  // blended from masks; an underlined run is the raster engine's.
  for (const Case c : {Case{20, false}, Case{64, false}, Case{65, false}, Case{96, false},
                       Case{300, false}, Case{600, false}, Case{96, true}}) {
    SCOPED_TRACE(testing::Message() << c.size << (c.underlined ? " underlined" : ""));
    const Line line(QStringLiteral("Ay velmora types, fi"), c.size, c.underlined);
    ASSERT_FALSE(line.runs.empty());
    const QPointF origin(4.3, 0.6);
    const QSize size(int(c.size) * 14, int(c.size * 1.4));
    const auto draw = [&] {
      QImage bitmap(size, QImage::Format_RGBA8888_Premultiplied);
      bitmap.fill(0);
      drawGlyphColumns(bitmap, origin, QColor(20, 90, 200), line.runs, bitmap.rect());
      return bitmap;
    };
    const QImage drawn = draw();
    EXPECT_EQ(draw(), drawn) << "drawn again from the kept masks";
    QImage direct(size, QImage::Format_RGBA8888_Premultiplied);
    direct.fill(0);
    {
      QPainter painter(&direct);
      painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
      painter.setPen(QColor(20, 90, 200));
      for (const GlyphColumnRun& run : line.runs)
        painter.drawGlyphRun(origin, run.run);
    }
    // A mask is placed to the quarter pixel, so only edge pixels may differ,
    // few of them by more than a fifth, none by more than half.
    std::int64_t inked = 0, differing = 0, far = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const int a = qAlpha(drawn.pixel(x, y)), b = qAlpha(direct.pixel(x, y));
        inked += a > 0;
        differing += std::abs(a - b) > 48;
        far += std::abs(a - b) > 140;
        if (a == 255)
          ASSERT_EQ(drawn.pixel(x, y), qRgb(20, 90, 200));
      }
    EXPECT_GT(inked, size.width() * size.height() / 50);
    EXPECT_LT(differing, inked / 50);
    EXPECT_EQ(far, 0);
  }
}

TEST(GlyphColumnsTest, TextsRenderedOnSeveralThreadsAtOnceDrawWhatEachDrawsAlone) {
  // Every thread lays out and draws its texts while the others draw theirs;
  // each keeps masks of its own.
  const std::vector<LayerTextStyle> styles = {
      styled("DejaVuSans", 96, 8), styled("DejaVuSans", 20, 30), styled("DejaVuSans-Bold", 96, 8),
      styled("DejaVuSans", 96, 9)};
  std::vector<QImage> expected;
  for (const LayerTextStyle& style : styles)
    std::thread([&] { expected.push_back(TextRenderer::render(style).image()); }).join();
  std::vector<int> mismatches(styles.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < styles.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        if (TextRenderer::render(styles[t]).image() != expected[t])
          ++mismatches[t];
    });
  for (std::thread& thread : threads)
    thread.join();
  for (std::size_t t = 0; t < styles.size(); ++t)
    EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}
