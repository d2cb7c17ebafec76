#include "render/paint/StrokeTileMemory.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <vector>

using namespace velmora;

// Bitmaps and coverage planes carved side by side never share a byte, keep
// their pixels while others come and go (more than fill one plane), and
// sizes too large to carve still come out whole.
TEST(StrokeTileMemoryTest, PiecesKeepTheirOwnBytes) {
  struct Case {
    const char* name;
    StrokeTileMemory::Kind kind;
    QSize size;
    QImage::Format format;
  };
  const Case cases[] = {
      {"base tiles",
       StrokeTileMemory::Kind::base,
       {256, 256},
       QImage::Format_RGBA8888_Premultiplied},
      {"picture edge tiles",
       StrokeTileMemory::Kind::picture,
       {37, 201},
       QImage::Format_RGBA8888_Premultiplied},
      {"mask tiles", StrokeTileMemory::Kind::base, {255, 3}, QImage::Format_Grayscale8},
      {"too large to carve",
       StrokeTileMemory::Kind::picture,
       {1200, 1000},
       QImage::Format_RGBA8888_Premultiplied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QImage> kept;
    for (int i = 0; i < 40; ++i) {
      QImage bitmap = StrokeTileMemory::make(c.kind, c.size, c.format);
      ASSERT_EQ(bitmap.size(), c.size);
      ASSERT_EQ(bitmap.format(), c.format);
      bitmap.fill(i % 2 ? Qt::red : Qt::blue);
      if (i % 3 == 0)
        kept.push_back(bitmap); // the others go at once
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const QImage expected = [&] {
        QImage filled(c.size, c.format);
        filled.fill((i * 3) % 2 ? Qt::red : Qt::blue);
        return filled;
      }();
      EXPECT_EQ(kept[i], expected) << "bitmap " << i * 3;
    }
  }
  using Plane = std::vector<std::uint8_t, StrokeCoverageAllocator<std::uint8_t>>;
  std::vector<Plane> planes;
  for (std::size_t i = 0; i < 100; ++i)
    planes.emplace_back(i == 50 ? std::size_t(3) << 20 : std::size_t(65536), std::uint8_t(i));
  for (std::size_t i = 0; i < planes.size(); ++i)
    for (const std::uint8_t value : {planes[i].front(), planes[i].back()})
      ASSERT_EQ(value, std::uint8_t(i)) << "plane " << i;
}

// Once every piece carved from a plane is gone, the plane goes back to the
// pool, also while its pages are being mapped ahead of the pieces: the next
// piece then starts the same plane again instead of carving further into it.
TEST(StrokeTileMemoryTest, APlaneGoesBackOnceItsPiecesAreGone) {
  for (const StrokeTileMemory::Kind kind :
       {StrokeTileMemory::Kind::coverage, StrokeTileMemory::Kind::picture}) {
    SCOPED_TRACE(int(kind));
    void* first = StrokeTileMemory::allocate(kind, 4096);
    StrokeTileMemory::release(first);
    // The mapping of the plane's first pages holds it until it is done.
    StrokeTileMemory::waitForMapping();
    void* next = StrokeTileMemory::allocate(kind, 4096);
    StrokeTileMemory::release(next);
    EXPECT_EQ(next, first);
  }
}
