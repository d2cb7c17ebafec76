/*
 * Checks two sides of LayerEffectsKernel: that render throws a KernelError with the invalidInput
 * case for bad sizes, areas and settings, and how far reach says the effects extend. The reach
 * test keeps adding to one settings object, so its expected values depend on the order of the
 * steps.
 */
#include "kernels/effects/LayerEffectsKernel.h"

#include "kernels/KernelError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace velmora;

TEST(LayerEffectsKernelTest, RefusesBadInputBeforeWritingAnything) {
  std::vector<std::uint8_t> pixels(8 * 8 * 4, 0);
  // The output starts at 7, so the check on out[0] after each refusal would show a first byte
  // written before the throw.
  std::vector<std::uint8_t> out(8 * 8 * 4, 7);
  const LayerEffectsKernel::Area whole{0, 0, 8, 8};
  struct Case {
    std::string name;
    int width;
    int height;
    LayerEffectsKernel::Area area;
    LayerEffectsPassSettings settings;
  };
  LayerEffectsPassSettings nan;
  nan.compose.flags[2] = 1;
  nan.shadowDx = std::numeric_limits<float>::quiet_NaN();
  LayerEffectsPassSettings negative;
  negative.glowSigma = -1;
  LayerEffectsPassSettings noReach;
  noReach.strokeReach = 0;
  // Areas are x, y, width, height: {4, 4, 5, 4} ends at column 4 + 5 = 9, one past the width of 8.
  const Case cases[] = {
      {"no pixels", 0, 8, {0, 0, 0, 8}, {}},      {"area beyond the image", 8, 8, {4, 4, 5, 4}, {}},
      {"negative area", 8, 8, {-1, 0, 2, 2}, {}}, {"not a number", 8, 8, whole, nan},
      {"negative blur", 8, 8, whole, negative},   {"stroke reach 0", 8, 8, whole, noReach},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      LayerEffectsKernel::render(pixels.data(), 32, c.width, c.height, c.settings, c.area,
                                 out.data(), 32);
      ADD_FAILURE() << "accepted";
    } catch (const KernelError& e) {
      EXPECT_EQ(e.errorCase(), KernelError::Case::invalidInput);
    }
    EXPECT_EQ(out[0], 7);
  }
}

TEST(LayerEffectsKernelTest, ReachCoversEveryTakingPartEffect) {
  LayerEffectsPassSettings s;
  EXPECT_EQ(LayerEffectsKernel::reach(s), 0);
  s.compose.flags[0] = 1;
  s.strokeReach = 3;
  EXPECT_EQ(LayerEffectsKernel::reach(s), 3);
  s.compose.flags[3] = 1; // inner shadow moved 5.5 and blurred with σ 1: 6 + 1 + 3
  s.innerDx = 5.5f;
  s.innerSigma = 1;
  EXPECT_EQ(LayerEffectsKernel::reach(s), 10);
  // The stroke and inner shadow stay on here, so 12 shows that reach takes the largest single
  // effect and does not add them up.
  s.compose.more[1] = 1; // outer glow, σ 4: 12
  s.glowSigma = 4;
  EXPECT_EQ(LayerEffectsKernel::reach(s), 12);
}
