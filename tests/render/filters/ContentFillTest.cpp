// Content-aware fill over a layer's selected pixels: what it fills, what it leaves, and when there
// is not enough image around the hole to take texture from.
#include "render/filters/ContentFill.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

using namespace velmora;

namespace {

constexpr int side = 96;

/// An opaque picture of stripes, `side` × `side`.
QImage stripes() {
  QImage image(side, side, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      image.setPixelColor(x, y, (x / 4 + y / 6) % 2 ? QColor(200, 40, 40) : QColor(30, 90, 160));
  return image;
}

/// A selection of `rect` (document pixels) fully covered.
SelectionClip rectClip(const QRect& rect) {
  QImage coverage(rect.size(), QImage::Format_Grayscale8);
  coverage.fill(255);
  return SelectionClip{rect, coverage};
}

ContentFill::Job jobOf(QImage image, std::optional<SelectionClip> selection) {
  ContentFill::Job job;
  job.image = PixelImage(std::move(image));
  job.selection = std::move(selection);
  job.seed = 7;
  return job;
}

bool throwsNoSource(const std::function<void()>& run) {
  try {
    run();
  } catch (const ContentFill::Failure& failure) {
    return failure.errorCase() == ContentFill::Failure::Case::noSource &&
           failure.message().startsWith("Not enough unselected, opaque image pixels");
  }
  return false;
}

} // namespace

// The hole takes opaque texture; every pixel outside it stays as it was,
// also when the layer lies shifted on the document.
TEST(ContentFillTest, FillsOnlyTheSelectedPixels) {
  const QImage image = stripes();
  for (const QPointF shift : {QPointF(0, 0), QPointF(12, -5)}) {
    SCOPED_TRACE(shift.x());
    const QRect hole(40, 40, 16, 16);
    ContentFill::Job job = jobOf(image, rectClip(hole.translated(shift.toPoint())));
    job.mapping = QTransform::fromTranslate(shift.x(), shift.y());
    const QImage filled = ContentFill::fill(job);
    ASSERT_EQ(filled.size(), image.size());
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        if (hole.contains(x, y))
          ASSERT_EQ(qAlpha(filled.pixel(x, y)), 255) << x << "," << y;
        else
          ASSERT_EQ(filled.pixel(x, y), image.pixel(x, y)) << x << "," << y;
      }
  }
}

// A selection whose coverage is empty selects nothing: the image comes back.
TEST(ContentFillTest, EmptyCoverageGivesTheImageBack) {
  const QImage image = stripes();
  for (const SelectionClip& clip :
       {SelectionClip{QRect(10, 10, 20, 20), std::nullopt}, SelectionClip{QRect(), QImage()}}) {
    const QImage filled = ContentFill::fill(jobOf(image, clip));
    EXPECT_EQ(filled.convertToFormat(image.format()), image);
  }
}

// Without enough fully opaque, unselected pixels around the hole for one
// 7 × 7 patch the fill says so: no selection, the whole layer selected, a
// hole ringed only by semi-transparent pixels, a 1-pixel opaque rim.
TEST(ContentFillTest, TooLittleSourceIsRefused) {
  struct Case {
    const char* name;
    std::function<ContentFill::Job()> make;
  } const cases[] = {
      {"no selection", [] { return jobOf(stripes(), std::nullopt); }},
      {"whole layer", [] { return jobOf(stripes(), rectClip(QRect(0, 0, side, side))); }},
      {"semi-transparent ring",
       [] {
         QImage image = stripes();
         QPainter painter(&image);
         painter.setCompositionMode(QPainter::CompositionMode_Source);
         painter.fillRect(image.rect(), QColor(200, 40, 40, 128));
         painter.end();
         return jobOf(image, rectClip(QRect(30, 30, 20, 20)));
       }},
      {"1-pixel rim",
       [] {
         // The image is the hole plus a one-pixel opaque border.
         QImage image(22, 22, QImage::Format_RGBA8888_Premultiplied);
         image.fill(QColor(30, 90, 160));
         return jobOf(image, rectClip(QRect(1, 1, 20, 20)));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(throwsNoSource([&] { ContentFill::fill(c.make()); }));
  }
}
