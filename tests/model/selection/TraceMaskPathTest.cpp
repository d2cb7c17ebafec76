// Byte masks to selection outlines: corners only, clockwise outsides, holes, refusals.
#include "model/selection/TraceMaskPath.h"
#include "model/selection/MagicWandFailure.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A mask drawn as rows of '#' (selected) and '.'.
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;

  // The width comes from the first row alone, so there must be at least one row and all must have
  // the same length. Otherwise the byte count would not equal width × height.
  explicit Mask(std::initializer_list<std::string> rows)
      : width(int(rows.begin()->size())), height(int(rows.size())) {
    for (const std::string& row : rows)
      for (const char c : row)
        bytes.push_back(c == '#' ? 255 : 0);
  }
};

} // namespace

TEST(TraceMaskPathTest, OutlinesFollowPixelEdgesWithCornersOnly) {
  struct Case {
    const char* name;
    Mask mask;
    std::vector<Loop> loops;
  };
  // Pixels that share only a corner give two loops, not one that passes through (1, 1) twice. The
  // ring's hole runs against its outside, which the winding rule needs to keep it empty.
  const Case cases[] = {
      {"one pixel: four corners clockwise", Mask{"...", ".#.", "..."}, {rectLoop(1, 1, 1, 1)}},
      {"full mask: one rectangle", Mask{"###", "###"}, {rectLoop(0, 0, 3, 2)}},
      {"straight run: its four corners", Mask{".....", ".###.", "....."}, {rectLoop(1, 1, 3, 1)}},
      {"ring: outside clockwise, hole the other way",
       Mask{"###", "#.#", "###"},
       {rectLoop(0, 0, 3, 3), reversedRectLoop(1, 1, 1, 1)}},
      {"corner touch: two squares", Mask{"#.", ".#"}, {rectLoop(0, 0, 1, 1), rectLoop(1, 1, 1, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QPainterPath> path =
        traceMaskPath(c.mask.bytes, c.mask.width, c.mask.height);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->fillRule(), Qt::WindingFill);
    EXPECT_EQ(loopsOf(*path), c.loops);
  }
  // Filling the ring leaves its hole empty.
  const Mask ring{"###", "#.#", "###"};
  // The samples are pixel centres: (1.5, 1.5) lies in the hole and (0.5, 1.5) in the left side of
  // the ring.
  const QPainterPath path = *traceMaskPath(ring.bytes, 3, 3);
  EXPECT_FALSE(path.contains(QPointF(1.5, 1.5)));
  EXPECT_TRUE(path.contains(QPointF(0.5, 1.5)));
}

TEST(TraceMaskPathTest, NothingForAnEmptyOrMisfitMask) {
  const Mask empty{"...", "..."};
  const Mask one{"#"};
  struct Case {
    const char* name;
    // A view of the bytes, not a copy, so the masks above must outlive the table.
    std::span<const std::uint8_t> bytes;
    int width;
    int height;
  };
  // The empty mask holds 6 bytes. 3 × 2 fits and is refused for having nothing selected, while 2 ×
  // 2 = 4 does not fit. These refusals return no path and don't throw.
  const Case cases[] = {
      {"all zeros", empty.bytes, 3, 2},
      {"zero width", empty.bytes, 0, 2},
      {"negative height", empty.bytes, 3, -2},
      {"length not width × height", empty.bytes, 2, 2},
      {"no bytes", {}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(traceMaskPath(c.bytes, c.width, c.height));
  }
  // A single selected pixel is enough for a path, so the smallest size is not itself a reason to
  // refuse.
  EXPECT_TRUE(traceMaskPath(one.bytes, 1, 1));
}

TEST(TraceMaskPathTest, ACheckerboardPastTheEdgeLimitIsTooDetailed) {
  // Every selected pixel of a checkerboard stands alone: 2 × side² edges,
  // past 8,000,000 from a side of 2001.
  constexpr int side = 2001;
  // 2001 × 2001 is 4,004,001 pixels, of which 2,002,001 are selected. With four edges each that
  // makes 8,008,004, just past the limit, while a side of 2000 gives exactly 8,000,000.
  std::vector<std::uint8_t> mask(std::size_t(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      mask[std::size_t(y) * side + std::size_t(x)] = (x + y) % 2 == 0 ? 255 : 0;
  try {
    (void)traceMaskPath(mask, side, side);
    FAIL() << "the outline was made";
  } catch (const MagicWandFailure& failure) {
    EXPECT_EQ(failure.errorCase(), MagicWandFailure::Case::tooDetailed);
    EXPECT_EQ(failure.message(), "That selection is too detailed to outline. Try a different "
                                 "Tolerance, or turn on Contiguous.");
  }
  // This failure is built directly, not provoked, so only its text is checked.
  EXPECT_EQ(MagicWandFailure::memory().message(),
            QString::fromUtf8("There isn’t enough memory to make that selection."));
}
