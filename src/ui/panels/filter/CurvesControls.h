// CurvesControls: the curves filter's editor, a graph of one channel's curve whose points are
// added, dragged and removed.
#pragma once

#include "model/adjustments/CurvesSettings.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace velmora {

/// Edits a CurvesSettings value through a two-way binding the filter dialog
/// supplies: every change of a point writes the whole value through `set`.
/// A press on the graph grabs the nearest point within 14 curve units or
/// adds one (at most 32 a curve, 1 < x < 254, more than 1 unit from every
/// other point); a drag moves the grabbed point, interior points staying
/// 1 unit inside their neighbours and the end points only moving up and
/// down. The selected point shows its input and output and can be removed
/// unless it is an end point; "Reset curve" puts the neutral curve back.
/// Main thread only.
class CurvesControls : public QWidget {
  Q_OBJECT

public:
  struct Binding {
    std::function<CurvesSettings()> get;
    std::function<void(const CurvesSettings&)> set;
  };

  /// The most points a curve holds.
  static constexpr std::size_t maxPoints = 32;
  /// How near (in curve units) a press must be to grab a point.
  static constexpr double grabRadius = 14;

  explicit CurvesControls(Binding binding, QWidget* parent = nullptr);

  /// One change of a drag at `location` in a graph of `size`: grabs or adds
  /// a point when none is dragged, then moves the dragged one. Answers
  /// whether `curve` changed. `dragging` and `selected` are indices into it.
  static bool dragStep(Curve& curve, std::optional<std::size_t>& dragging,
                       std::optional<std::size_t>& selected, QPointF location, QSizeF size);

  QComboBox& channelPicker() const { return *channel_; }
  QWidget& graph() const { return *graph_; }
  QLabel& readout() const { return *readout_; }
  QPushButton& removeButton() const { return *remove_; }
  QPushButton& resetButton() const { return *reset_; }
  std::optional<std::size_t> selected() const { return selected_; }

private:
  class Graph;

  Curve currentCurve() const;
  void writeCurve(const Curve& curve);
  void drag(QPointF location);
  void endDrag() { dragging_.reset(); }
  void refresh();

  Binding binding_;
  QComboBox* channel_;
  QWidget* graph_;
  QLabel* readout_;
  QPushButton* remove_;
  QPushButton* reset_;
  std::optional<std::size_t> selected_;
  std::optional<std::size_t> dragging_;
};

} // namespace velmora
