// SpectrumEditor: the hue band of the edited colour range, dragged on a strip of the hue circle.
#pragma once

#include "model/adjustments/HueSaturationSettings.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace velmora {

/// A strip of the hue circle, the four edges of the edited range's band as
/// markers under it (thin bars for the core, small blocks for the falloff
/// ends), a strip of each hue after the settings' hue shifts, and the four
/// edges in degrees. Dragging in the marker row moves the edge nearest the
/// press for the whole drag; a move that would make the band invalid leaves
/// it where it was, and the band is written back either way. Reads and
/// writes the settings through `read` and `write`. Main thread only.
class SpectrumEditor : public QWidget {
  Q_OBJECT

public:
  SpectrumEditor(std::function<HueSaturationSettings()> read,
                 std::function<void(const HueSaturationSettings&)> write, int slices,
                 QWidget* parent = nullptr);

  /// The first edge (falloffStart, rangeStart, rangeEnd, falloffEnd) whose
  /// angle lies nearest `hue`, measured without wrapping across 0/360.
  static HueBandEdge nearestHandle(const HueBand& band, double hue);
  /// A drag event at `x` in a marker row `width` points wide.
  void dragChanged(double x, double width);
  /// The drag ends.
  void dragEnded() { dragging_.reset(); }
  const std::optional<HueBandEdge>& dragging() const { return dragging_; }
  /// The readout of the edges, such as "315°   345°   15°   45°".
  static QString readout(const HueBand& band);

  QWidget& markerRow() const;
  QWidget& shiftedStrip() const;
  QLabel& readoutLabel() const { return *readout_; }

  /// Reads the settings again.
  void refresh();

private:
  class Strip;
  class Markers;

  std::function<HueSaturationSettings()> read_;
  std::function<void(const HueSaturationSettings&)> write_;
  int slices_;
  std::optional<HueBandEdge> dragging_;
  Strip* plain_;
  Markers* markers_;
  Strip* shifted_;
  QLabel* readout_;
};

} // namespace velmora
