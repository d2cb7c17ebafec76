/*
 * Turns distributions into text and back, and works out how far boxes must shift along one axis to
 * be evenly spaced. A single switch feeds the raw value, the localized title and, through the raw
 * value, the parser, so the three agree. Offsets are worked out in order of centres but returned
 * in the order of the input.
 */
#include "model/layers/LayerDistribution.h"

#include "platform/Localization.h"

#include <algorithm>
#include <numeric>

namespace velmora {

static const char* rawText(LayerDistribution distribution) {
  switch (distribution) {
  case LayerDistribution::horizontalCenters:
    return VELMORA_TR_NOOP("Horizontal Centers");
  case LayerDistribution::verticalCenters:
    return VELMORA_TR_NOOP("Vertical Centers");
  case LayerDistribution::horizontalSpacing:
    return VELMORA_TR_NOOP("Horizontal Spacing");
  case LayerDistribution::verticalSpacing:
    return VELMORA_TR_NOOP("Vertical Spacing");
  }
  return "";
}

QString layerDistributionRawValue(LayerDistribution distribution) {
  return QString::fromUtf8(rawText(distribution));
}

QString layerDistributionTitle(LayerDistribution distribution) {
  return localized(rawText(distribution));
}

std::optional<LayerDistribution> layerDistributionFromRawValue(const QString& rawValue) {
  for (LayerDistribution distribution : allLayerDistributions)
    if (layerDistributionRawValue(distribution) == rawValue)
      return distribution;
  return std::nullopt;
}

QList<QPointF> distributionOffsets(const QList<QRectF>& boxes, LayerDistribution distribution) {
  const qsizetype n = boxes.size();
  QList<QPointF> offsets(n);
  // With one or two boxes nothing lies between the ends; returning here also keeps order.front()
  // off an empty list and n - 1 above zero.
  if (n < 3)
    return offsets;

  const bool alongX = distribution == LayerDistribution::horizontalCenters ||
                      distribution == LayerDistribution::horizontalSpacing;
  const auto minOf = [&](qsizetype i) { return alongX ? boxes[i].x() : boxes[i].y(); };
  const auto sizeOf = [&](qsizetype i) { return alongX ? boxes[i].width() : boxes[i].height(); };
  const auto centreOf = [&](qsizetype i) { return minOf(i) + sizeOf(i) * 0.5; };
  const auto setOffset = [&](qsizetype i, double d) {
    offsets[i] = alongX ? QPointF(d, 0) : QPointF(0, d);
  };

  QList<qsizetype> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices rather than boxes, so each offset can be written back at its box's input
  // position.
  std::stable_sort(order.begin(), order.end(),
                   [&](qsizetype a, qsizetype b) { return centreOf(a) < centreOf(b); });
  const qsizetype first = order.front(), last = order.back();

  const bool centres = distribution == LayerDistribution::horizontalCenters ||
                       distribution == LayerDistribution::verticalCenters;
  if (centres) {
    const double from = centreOf(first), to = centreOf(last);
    for (qsizetype k = 0; k < n; ++k) {
      // Centres 0, 10 and 100 get targets 0, 50 and 100, so only the middle box moves, by 40.
      const double target = from + (to - from) * double(k) / double(n - 1);
      setOffset(order[k], target - centreOf(order[k]));
    }
    return offsets;
  }

  double sizes = 0;
  for (qsizetype i = 0; i < n; ++i)
    sizes += sizeOf(i);
  // Boxes at 0, 15 and 90 with widths 10, 20 and 10 span 100, leaving a gap of 30: the middle one
  // moves by 25 to 40 and the last stays at 90. The gap is negative when the sizes exceed the
  // span, and the boxes then overlap evenly.
  const double gap = (minOf(last) + sizeOf(last) - minOf(first) - sizes) / double(n - 1);
  double position = minOf(first);
  for (const qsizetype i : order) {
    setOffset(i, position - minOf(i));
    position += sizeOf(i) + gap;
  }
  return offsets;
}

} // namespace velmora
