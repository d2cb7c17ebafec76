// Combining two selection outlines of 10,000 vertices each, as the selection
// commands do: a grid boolean followed by the normalisation.
#include "model/selection/NormalizedSelectionPath.h"
#include "model/selection/SelectionRegion.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace velmora;

namespace {

/// A closed star-like outline of `vertices` points around (cx, cy) whose
/// radius alternates, so that every edge of one crosses edges of the other.
QPainterPath jaggedOutline(double cx, double cy, double radius, int vertices) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (int i = 0; i < vertices; ++i) {
    const double angle = 2 * M_PI * i / vertices;
    const double r = radius * (i % 2 ? 0.97 : 1.0);
    const QPointF p(cx + r * std::cos(angle), cy + r * std::sin(angle));
    if (i == 0)
      path.moveTo(p);
    else
      path.lineTo(p);
  }
  path.closeSubpath();
  return path;
}

template <QPainterPath (*Op)(const QPainterPath&, const QPainterPath&)>
void combine(benchmark::State& state) {
  const QPainterPath a = jaggedOutline(1000, 1000, 800, 10000);
  const QPainterPath b = jaggedOutline(1400, 1100, 800, 10000);
  for (auto _ : state) {
    QPainterPath result = normalizedSelectionPath(Op(a, b));
    benchmark::DoNotOptimize(result);
  }
}

/// The clean-up alone, of the union's result.
void normalizeOnly(benchmark::State& state) {
  const QPainterPath united = uniteSelectionPaths(jaggedOutline(1000, 1000, 800, 10000),
                                                  jaggedOutline(1400, 1100, 800, 10000));
  for (auto _ : state) {
    QPainterPath result = normalizedSelectionPath(united);
    benchmark::DoNotOptimize(result);
  }
}

} // namespace

BENCHMARK(normalizeOnly)->Name("SelectionCombine/normaliseOnly")->Unit(benchmark::kMillisecond);
BENCHMARK(combine<uniteSelectionPaths>)
    ->Name("SelectionCombine/add")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(combine<subtractSelectionPaths>)
    ->Name("SelectionCombine/subtract")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(combine<intersectSelectionPaths>)
    ->Name("SelectionCombine/intersect")
    ->Unit(benchmark::kMillisecond);
