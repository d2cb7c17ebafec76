// GradientMapControls: the gradient map filter's editor: its gradient, two colour wells and
// Reverse.
#pragma once

#include "model/adjustments/GradientMapSettings.h"

#include <QWidget>

#include <functional>

class QCheckBox;

namespace velmora {

class FilterColorWell;

/// Edits a GradientMapSettings value through a two-way binding the filter
/// dialog supplies. The bar shows the gradient from the shadows colour to
/// the highlights colour, the other way round when reversed; the wells
/// always show their own colour and open the colour picker through `pick`
/// (true: highlights); "Reverse" writes the whole value back. It keeps no
/// value: `refresh` reads the binding again. Main thread only.
class GradientMapControls : public QWidget {
  Q_OBJECT

public:
  struct Binding {
    std::function<GradientMapSettings()> get;
    std::function<void(const GradientMapSettings&)> set;
  };

  GradientMapControls(Binding binding, std::function<void(bool highlights)> pick,
                      QWidget* parent = nullptr);

  /// The colours at the bar's left and right ends, in that order.
  static std::pair<PaletteColor, PaletteColor> barEnds(const GradientMapSettings& settings);

  QWidget& bar() const { return *bar_; }
  FilterColorWell& shadowsWell() const { return *shadows_; }
  FilterColorWell& highlightsWell() const { return *highlights_; }
  QCheckBox& reverseToggle() const { return *reverse_; }

  void refresh();

private:
  class Bar;

  Binding binding_;
  std::function<void(bool)> pick_;
  QWidget* bar_;
  FilterColorWell* shadows_;
  FilterColorWell* highlights_;
  QCheckBox* reverse_;
  bool refreshing_ = false;
};

} // namespace velmora
