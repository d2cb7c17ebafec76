/*
 * Answers questions about a blend mode from one constant table with a row per mode: its title, its
 * basic compositing mode, its filter name and whether the CPU composites through that filter. The
 * accessors pick a row by the mode's numeric value, while the title lookup searches the rows and
 * the mode list copies them out in order.
 */
#include "model/LayerBlendMode.h"

namespace velmora {

namespace {

struct BlendModeInfo {
  LayerBlendMode mode;
  const char* title;
  // Modes other than normal that have no basic counterpart hold `normal` here, and each of those
  // rows also sets `cpuFilter`; Linear Burn is one.
  LayerBlendMode basic;
  const char* filter;
  bool cpuFilter;
};

using M = LayerBlendMode;

// title, basic compositing mode, filter name, composited through the filter on the CPU.
constexpr std::array<BlendModeInfo, layerBlendModeCount> table{{
    {M::normal, "Normal", M::normal, "", false},
    {M::darken, "Darken", M::darken, "CIDarkenBlendMode", false},
    {M::multiply, "Multiply", M::multiply, "CIMultiplyBlendMode", false},
    {M::colorBurn, "Color Burn", M::colorBurn, "CIColorBurnBlendMode", true},
    {M::linearBurn, "Linear Burn", M::normal, "CILinearBurnBlendMode", true},
    {M::lighten, "Lighten", M::lighten, "CILightenBlendMode", false},
    {M::screen, "Screen", M::screen, "CIScreenBlendMode", false},
    {M::colorDodge, "Color Dodge", M::colorDodge, "CIColorDodgeBlendMode", true},
    {M::linearDodge, "Linear Dodge (Add)", M::normal, "CILinearDodgeBlendMode", true},
    {M::overlay, "Overlay", M::overlay, "CIOverlayBlendMode", false},
    {M::softLight, "Soft Light", M::softLight, "CISoftLightBlendMode", true},
    {M::hardLight, "Hard Light", M::hardLight, "CIHardLightBlendMode", false},
    {M::vividLight, "Vivid Light", M::normal, "CIVividLightBlendMode", true},
    {M::linearLight, "Linear Light", M::normal, "CILinearLightBlendMode", true},
    {M::pinLight, "Pin Light", M::normal, "CIPinLightBlendMode", true},
    {M::hardMix, "Hard Mix", M::normal, "CIHardMixBlendMode", true},
    {M::difference, "Difference", M::difference, "CIDifferenceBlendMode", false},
    {M::exclusion, "Exclusion", M::exclusion, "CIExclusionBlendMode", false},
    {M::subtract, "Subtract", M::normal, "CISubtractBlendMode", true},
    {M::divide, "Divide", M::normal, "CIDivideBlendMode", true},
    {M::hue, "Hue", M::hue, "CIHueBlendMode", false},
    {M::saturation, "Saturation", M::saturation, "CISaturationBlendMode", false},
    {M::color, "Color", M::color, "CIColorBlendMode", false},
    {M::luminosity, "Luminosity", M::luminosity, "CILuminosityBlendMode", false},
}};

// The enumerator's value is the row index, so the rows must stand in the declaration order of
// LayerBlendMode. Two swapped rows would give each mode the other's title and filter.
const BlendModeInfo& info(LayerBlendMode mode) {
  return table[static_cast<size_t>(mode)];
}

} // namespace

const std::array<LayerBlendMode, layerBlendModeCount>& allLayerBlendModes() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const auto modes = [] {
    std::array<LayerBlendMode, layerBlendModeCount> all{};
    for (size_t i = 0; i < table.size(); ++i)
      all[i] = table[i].mode;
    return all;
  }();
  return modes;
}

QString blendModeTitle(LayerBlendMode mode) {
  return QString::fromLatin1(info(mode).title);
}

// The match is exact, including case: "Linear Dodge (Add)" is found, "linear dodge" gives nothing.
std::optional<LayerBlendMode> blendModeFromTitle(const QString& title) {
  for (const BlendModeInfo& entry : table)
    if (title == QLatin1String(entry.title))
      return entry.mode;
  return std::nullopt;
}

LayerBlendMode cgBlendMode(LayerBlendMode mode) {
  return info(mode).basic;
}

const char* coreImageBlendFilterName(LayerBlendMode mode) {
  return info(mode).filter;
}

bool cpuCompositesWithFilter(LayerBlendMode mode) {
  return info(mode).cpuFilter;
}

} // namespace velmora
