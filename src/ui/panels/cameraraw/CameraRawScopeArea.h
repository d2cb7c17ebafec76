// CameraRawScopeArea: the develop panel's histogram or vectorscope, its clipping-warning switches
// and the colour under the pointer.
#pragma once

#include "model/cameraraw/CameraRawPanelState.h"

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QPainter;

namespace velmora {

class CameraRawControls;
class CameraRawSymbolButton;
struct FilterEdit;

/// The scope of the pending edit's last preview, 110 points high on a dark
/// rounded ground, in the edit's scope mode (chosen from its context menu:
/// "Histogram", "Vectorscope"); the shadow and highlight clipping-warning
/// switches at its left and right edges; under it the line "R r   G g   B b"
/// of the preview pixel under the pointer ("R —   G —   B —" without one).
/// It only draws what the edit holds. Main thread only.
class CameraRawScopeArea : public QWidget {
  Q_OBJECT

public:
  static constexpr int scopeHeight = 110;

  explicit CameraRawScopeArea(CameraRawControls& panel, QWidget* parent = nullptr);

  /// Reads the edit's scope, mode, switches and readout (none: empty).
  void refresh(const FilterEdit* edit);

  QWidget& surface() const { return *surface_; }
  CameraRawSymbolButton& shadowSwitch() const { return *shadows_; }
  CameraRawSymbolButton& highlightSwitch() const { return *highlights_; }
  QLabel& readout() const { return *readout_; }
  QAction& histogramItem() const { return *histogramItem_; }
  QAction& vectorscopeItem() const { return *vectorscopeItem_; }
  CameraRawScopeMode mode() const { return mode_; }
  const std::optional<CameraRawScope>& scope() const { return scope_; }

  // ---- Drawing, in a surface of `size` with its origin at the top left ----
  /// The red, green and blue outlines of the histogram, scaled to the
  /// largest display ceiling of the three channels and cut at the top edge;
  /// none when that ceiling is not above 0.
  static std::optional<std::array<QPainterPath, 3>> histogramPaths(const CameraRawScope& scope,
                                                                   QSizeF size);
  /// The square the 64 × 64 vectorscope grid fills: as high as the surface
  /// (no wider than it), centred, so the whole wheel shows.
  static QRectF vectorscopeSquare(QSizeF size);
  struct Cell {
    QRectF rect;
    double opacity = 0;
  };
  /// The vectorscope's filled cells: row 0 at the bottom, each cell grown by
  /// 0.2 to close the seams, white at 0.15 + 0.85 × its share of the largest.
  static std::vector<Cell> vectorscopeCells(const CameraRawScope& scope, QSizeF size);
  /// Draws the ground and the scope of `mode` (nothing more without a scope).
  static void paintScope(QPainter& painter, const std::optional<CameraRawScope>& scope,
                         CameraRawScopeMode mode, QSizeF size);
  static QString readoutText(const std::optional<std::array<int, 3>>& readout);

private:
  void showMode(CameraRawScopeMode mode);

  CameraRawControls& panel_;
  QWidget* surface_;
  CameraRawSymbolButton* shadows_;
  CameraRawSymbolButton* highlights_;
  QLabel* readout_;
  QAction* histogramItem_;
  QAction* vectorscopeItem_;
  CameraRawScopeMode mode_ = CameraRawScopeMode::histogram;
  std::optional<CameraRawScope> scope_;
};

} // namespace velmora
