/*
 * Maps sampling modes to titles and back; the reverse lookup compares against the forward mapping,
 * so a changed title applies to both.
 */
#include "model/layers/LayerSampling.h"

namespace velmora {

QString layerSamplingTitle(LayerSampling sampling) {
  switch (sampling) {
  case LayerSampling::nearest:
    return QStringLiteral("Nearest");
  case LayerSampling::smooth:
    return QStringLiteral("Smooth");
  case LayerSampling::high:
    return QStringLiteral("High quality");
  }
  return {};
}

// The comparison is exact, including letter case.
std::optional<LayerSampling> layerSamplingFromTitle(const QString& title) {
  for (LayerSampling s : allLayerSamplings)
    if (layerSamplingTitle(s) == title)
      return s;
  return std::nullopt;
}

} // namespace velmora
