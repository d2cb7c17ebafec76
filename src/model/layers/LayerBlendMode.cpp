/*
 * Keeps what is known about each blend mode in one constant table and answers queries from it:
 * title, basic compositing mode, filter name and whether the CPU path uses the filter. Lookups by
 * mode index the table directly with the enum value, while lookups by title search it. The
 * conversion to the kernel's enum bypasses the table and is a plain cast, backed by a compile-time
 * check that both enums number their modes alike. Adding a mode therefore touches the enums, their
 * counts, the table and the list of pairs.
 */
#include "model/layers/LayerBlendMode.h"

#include "platform/Localization.h"

#include <utility>

namespace velmora {

namespace {

struct BlendModeInfo {
  LayerBlendMode mode;
  const char* title;
  LayerBlendMode basic;
  const char* filter;
  bool cpuFilter;
};

using M = LayerBlendMode;

// title (stored, and shown through the translation tables), basic compositing mode, filter
// name, composited through the filter on the CPU.
constexpr std::array<BlendModeInfo, layerBlendModeCount> table{{
    {M::normal, VELMORA_TR_NOOP("Normal"), M::normal, "", false},
    {M::darken, VELMORA_TR_NOOP("Darken"), M::darken, "CIDarkenBlendMode", false},
    {M::multiply, VELMORA_TR_NOOP("Multiply"), M::multiply, "CIMultiplyBlendMode", false},
    {M::colorBurn, VELMORA_TR_NOOP("Color Burn"), M::colorBurn, "CIColorBurnBlendMode", true},
    {M::linearBurn, VELMORA_TR_NOOP("Linear Burn"), M::normal, "CILinearBurnBlendMode", true},
    {M::lighten, VELMORA_TR_NOOP("Lighten"), M::lighten, "CILightenBlendMode", false},
    {M::screen, VELMORA_TR_NOOP("Screen"), M::screen, "CIScreenBlendMode", false},
    {M::colorDodge, VELMORA_TR_NOOP("Color Dodge"), M::colorDodge, "CIColorDodgeBlendMode", true},
    {M::linearDodge, VELMORA_TR_NOOP("Linear Dodge (Add)"), M::normal, "CILinearDodgeBlendMode",
     true},
    {M::overlay, VELMORA_TR_NOOP("Overlay"), M::overlay, "CIOverlayBlendMode", false},
    {M::softLight, VELMORA_TR_NOOP("Soft Light"), M::softLight, "CISoftLightBlendMode", true},
    {M::hardLight, VELMORA_TR_NOOP("Hard Light"), M::hardLight, "CIHardLightBlendMode", false},
    {M::vividLight, VELMORA_TR_NOOP("Vivid Light"), M::normal, "CIVividLightBlendMode", true},
    {M::linearLight, VELMORA_TR_NOOP("Linear Light"), M::normal, "CILinearLightBlendMode", true},
    {M::pinLight, VELMORA_TR_NOOP("Pin Light"), M::normal, "CIPinLightBlendMode", true},
    {M::hardMix, VELMORA_TR_NOOP("Hard Mix"), M::normal, "CIHardMixBlendMode", true},
    {M::difference, VELMORA_TR_NOOP("Difference"), M::difference, "CIDifferenceBlendMode", false},
    {M::exclusion, VELMORA_TR_NOOP("Exclusion"), M::exclusion, "CIExclusionBlendMode", false},
    {M::subtract, VELMORA_TR_NOOP("Subtract"), M::normal, "CISubtractBlendMode", true},
    {M::divide, VELMORA_TR_NOOP("Divide"), M::normal, "CIDivideBlendMode", true},
    {M::hue, VELMORA_TR_NOOP("Hue"), M::hue, "CIHueBlendMode", false},
    {M::saturation, VELMORA_TR_NOOP("Saturation"), M::saturation, "CISaturationBlendMode", false},
    {M::color, VELMORA_TR_NOOP("Color"), M::color, "CIColorBlendMode", false},
    {M::luminosity, VELMORA_TR_NOOP("Luminosity"), M::luminosity, "CILuminosityBlendMode", false},
}};

// Rows must stand in enum order, because the value is used as the index and the row's own `mode`
// is not compared. kernelOrderAgrees() checks the enums, not this table.
const BlendModeInfo& info(LayerBlendMode mode) {
  return table[static_cast<size_t>(mode)];
}

} // namespace

// Filled from the table's rows on the first call, so the order is the table's. The array is
// static, so the returned reference stays valid.
const std::array<LayerBlendMode, layerBlendModeCount>& allLayerBlendModes() {
  static const auto modes = [] {
    std::array<LayerBlendMode, layerBlendModeCount> all{};
    for (size_t i = 0; i < table.size(); ++i)
      all[i] = table[i].mode;
    return all;
  }();
  return modes;
}

// Not localized: this is the text blendModeFromTitle() reads back, so changing a title in the
// table stops the old one from being recognized.
QString blendModeTitle(LayerBlendMode mode) {
  return QString::fromLatin1(info(mode).title);
}

// Needs the whole title in the same case: "Linear Dodge (Add)" is found, "Linear Dodge" is not.
std::optional<LayerBlendMode> blendModeFromTitle(const QString& title) {
  for (const BlendModeInfo& entry : table)
    if (title == QLatin1String(entry.title))
      return entry.mode;
  return std::nullopt;
}

// A result of normal does not prove that the mode is normal; hardMix gives it too.
// cpuCompositesWithFilter() tells the two apart.
LayerBlendMode cgBlendMode(LayerBlendMode mode) {
  return info(mode).basic;
}

// Points at a string literal, so it stays valid for the whole run and must not be freed.
const char* coreImageBlendFilterName(LayerBlendMode mode) {
  return info(mode).filter;
}

bool cpuCompositesWithFilter(LayerBlendMode mode) {
  return info(mode).cpuFilter;
}

// The kernel modes are listed in the same order, so the conversion is a cast.
constexpr bool kernelOrderAgrees() {
  constexpr std::pair<LayerBlendMode, BlendKernelMode> pairs[] = {
      {M::normal, BlendKernelMode::normal},
      {M::darken, BlendKernelMode::darken},
      {M::multiply, BlendKernelMode::multiply},
      {M::colorBurn, BlendKernelMode::colorBurn},
      {M::linearBurn, BlendKernelMode::linearBurn},
      {M::lighten, BlendKernelMode::lighten},
      {M::screen, BlendKernelMode::screen},
      {M::colorDodge, BlendKernelMode::colorDodge},
      {M::linearDodge, BlendKernelMode::linearDodge},
      {M::overlay, BlendKernelMode::overlay},
      {M::softLight, BlendKernelMode::softLight},
      {M::hardLight, BlendKernelMode::hardLight},
      {M::vividLight, BlendKernelMode::vividLight},
      {M::linearLight, BlendKernelMode::linearLight},
      {M::pinLight, BlendKernelMode::pinLight},
      {M::hardMix, BlendKernelMode::hardMix},
      {M::difference, BlendKernelMode::difference},
      {M::exclusion, BlendKernelMode::exclusion},
      {M::subtract, BlendKernelMode::subtract},
      {M::divide, BlendKernelMode::divide},
      {M::hue, BlendKernelMode::hue},
      {M::saturation, BlendKernelMode::saturation},
      {M::color, BlendKernelMode::color},
      {M::luminosity, BlendKernelMode::luminosity},
  };
  int index = 0;
  // The increment sits in the second test, which runs only after the first has passed, so both
  // enums are compared with the same index. For the fourth pair, colorBurn, both values must be 3.
  for (const auto& [layer, kernel] : pairs)
    if (int(layer) != index || int(kernel) != index++)
      return false;
  // Matching pairs alone would not reveal a mode missing from the end of the list, so its length
  // must also equal both mode counts.
  return index == layerBlendModeCount && index == blendKernelModeCount;
}
// Stops the build when the enums drift apart, before the cast below could pick a wrong kernel
// mode.
static_assert(kernelOrderAgrees(), "LayerBlendMode and BlendKernelMode list the modes alike");

BlendKernelMode blendKernelMode(LayerBlendMode mode) {
  return static_cast<BlendKernelMode>(mode);
}

} // namespace velmora
