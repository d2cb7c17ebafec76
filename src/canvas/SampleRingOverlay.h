// SampleRingOverlay: the ring around the pointer that shows a sampled colour against the colour
// before.
#pragma once

#include "model/tools/PaletteColor.h"

#include <QWidget>

namespace velmora {

/// A passive child of the canvas: the canvas places it (116 × 116 points
/// centred on the pointer), gives it its two colours and shows or hides it.
/// Its upper half shows `sampled`, the colour picked now, its lower half
/// `original`, the colour before the sampling began, each a band 16 points
/// wide framed by a grey band 24 wide. It never takes a click: presses and
/// drags pass through to the canvas. Made hidden, both colours black. Main
/// thread only.
class SampleRingOverlay : public QWidget {
  Q_OBJECT

public:
  explicit SampleRingOverlay(QWidget* parent = nullptr);

  const PaletteColor& original() const { return original_; }
  void setOriginal(const PaletteColor& color);
  const PaletteColor& sampled() const { return sampled_; }
  void setSampled(const PaletteColor& color);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  PaletteColor original_;
  PaletteColor sampled_;
};

} // namespace velmora
