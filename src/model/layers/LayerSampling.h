// LayerSampling: how a bitmap is resampled when it is drawn.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace velmora {

/// Resampling quality when a bitmap is drawn; the raw value is the display title
/// and the stored form.
enum class LayerSampling { nearest, smooth, high };

inline constexpr std::array allLayerSamplings{LayerSampling::nearest, LayerSampling::smooth,
                                              LayerSampling::high};

QString layerSamplingTitle(LayerSampling sampling);
std::optional<LayerSampling> layerSamplingFromTitle(const QString& title);

} // namespace velmora
