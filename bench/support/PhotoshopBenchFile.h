// PhotoshopBenchFile: the 6000 × 4000, 20-layer PackBits Photoshop file the reader benchmarks read.
#pragma once

#include "support/PSDTestFile.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>

namespace velmora::bench {

constexpr int photoshopBenchWidth = 6000;
constexpr int photoshopBenchHeight = 4000;
constexpr int photoshopBenchLayers = 20;

/// Every layer covers the canvas: soft gradients and waves with grain in a
/// band of rows (which PackBits stores as literals), and a transparency
/// channel that is opaque inside an ellipse and fades out around it. PSD
/// (version 1) or PSB (version 2).
inline QByteArray photoshopBenchFile(int version) {
  const int w = photoshopBenchWidth;
  const int h = photoshopBenchHeight;
  testing::PSDTestFile file;
  file.version = version;
  file.width = std::uint32_t(w);
  file.height = std::uint32_t(h);
  file.resources = testing::psdResolutionResource(300);
  for (int layer = 0; layer < photoshopBenchLayers; ++layer) {
    testing::PSDTestLayer record;
    record.right = w;
    record.bottom = h;
    record.name = "Layer " + QByteArray::number(layer + 1);
    for (const int channel : {-1, 0, 1, 2}) {
      QByteArray plane(qsizetype(w) * h, '\0');
      for (int y = 0; y < h; ++y) {
        char* row = plane.data() + qsizetype(y) * w;
        const bool grainy = (y / 200 + layer) % 5 == 0;
        for (int x = 0; x < w; ++x) {
          int value = 0;
          if (channel < 0) {
            const double dx = (x - w / 2.0) / (w * (0.3 + 0.01 * layer));
            const double dy = (y - h / 2.0) / (h * 0.35);
            const double d = dx * dx + dy * dy;
            value = d < 1 ? 255 : std::max(0, int(255 - (d - 1) * 400));
          } else {
            value = (x / 24 + y / 40 + 37 * channel + 11 * layer) & 0xff;
            if (grainy) {
              std::uint32_t hash =
                  std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y + layer) * 0x85EBCA77u;
              hash ^= hash >> 15;
              value = (value + int(hash & 15)) & 0xff;
            }
          }
          row[x] = char(value);
        }
      }
      record.channels.push_back(testing::packBitsChannel(channel, plane, w, h, version == 2));
    }
    file.layers.push_back(std::move(record));
  }
  return file.bytes();
}

} // namespace velmora::bench
