// LayerBlendMode: the 24 ways a layer is composited onto what lies beneath.
#pragma once

#include "kernels/blend/BlendModeKernels.h"

#include <QString>

#include <array>
#include <optional>

namespace velmora {

/// The blend modes in their listing order, which is also the order the
/// next/previous blend-mode commands step through. The title is the stored form.
enum class LayerBlendMode {
  normal,
  darken,
  multiply,
  colorBurn,
  linearBurn,
  lighten,
  screen,
  colorDodge,
  linearDodge,
  overlay,
  softLight,
  hardLight,
  vividLight,
  linearLight,
  pinLight,
  hardMix,
  difference,
  exclusion,
  subtract,
  divide,
  hue,
  saturation,
  color,
  luminosity,
};

inline constexpr int layerBlendModeCount = 24;

/// Every mode in listing order.
const std::array<LayerBlendMode, layerBlendModeCount>& allLayerBlendModes();

/// The display title, which is also the stored form and is never translated
/// when stored ("Normal", "Linear Dodge (Add)", …).
QString blendModeTitle(LayerBlendMode mode);
/// Accepts exactly the 24 titles.
std::optional<LayerBlendMode> blendModeFromTitle(const QString& title);

/// The basic compositing mode that a plain painter path draws this mode with:
/// the mode itself for the sixteen that the basic path supports, `normal` for
/// the eight it has none for (linear burn and dodge, vivid, linear and pin
/// light, hard mix, subtract, divide). Used when the filter route cannot run.
LayerBlendMode cgBlendMode(LayerBlendMode mode);

/// Name of the compositing filter that blends this mode on the filter route;
/// empty for `normal`, which is plain source-over.
const char* coreImageBlendFilterName(LayerBlendMode mode);

/// Whether the CPU compositor blends this mode through its filter route (the
/// eleven modes with no basic compositing mode, plus colour burn, colour dodge
/// and soft light) rather than through `cgBlendMode`.
bool cpuCompositesWithFilter(LayerBlendMode mode);

/// The pixel kernel that blends a layer in this mode.
BlendKernelMode blendKernelMode(LayerBlendMode mode);

} // namespace velmora
