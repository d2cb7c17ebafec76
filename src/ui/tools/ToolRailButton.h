// ToolRailButton: one square tool button of the tool rail.
#pragma once

#include "model/tools/NavigationTool.h"

#include <QAbstractButton>

namespace velmora {

class ToolSettingsController;

/// The icon a rail button shows for its tool: a bundled symbol by name, or
/// one of the drawn icons.
struct ToolRailIcon {
  enum class Drawn { none, polygonalLasso, objectSelection, cloneStamp, gradient };
  /// The symbol's name; empty for a drawn icon.
  QString symbol;
  Drawn drawn = Drawn::none;
  /// Drawn mirrored left to right (only the hand).
  bool mirrored = false;

  friend bool operator==(const ToolRailIcon&, const ToolRailIcon&) = default;

  /// The icon of `tool` for the tool modes of `tools` now: the ellipse
  /// marquee, the polygonal lasso, object selection and the eraser show
  /// their mode.
  static ToolRailIcon of(NavigationTool tool, const ToolSettingsController& tools);
};

/// A 36 × 36-point button without bezel: the tool's icon centred, over a
/// rounded square (radius 7) filled with white at 12 % and edged 1 point
/// inside with white at 14 % while its tool is the session's, clear
/// otherwise. The whole square takes the click. Its tooltip and accessible
/// name are the tool's title; it is checked (the accessible "selected"
/// state) exactly while its tool is current, and a click never changes that
/// by itself: the rail follows the session. Main thread only.
class ToolRailButton : public QAbstractButton {
  Q_OBJECT

public:
  static constexpr int side = 36;

  ToolRailButton(NavigationTool tool, QWidget* parent = nullptr);

  NavigationTool tool() const { return tool_; }
  const ToolRailIcon& icon() const { return icon_; }
  /// Shows `icon`, marked as the current tool or not.
  void showIcon(const ToolRailIcon& icon, bool current);

  QSize sizeHint() const override { return {side, side}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}
  bool hitButton(const QPoint& position) const override;

private:
  NavigationTool tool_;
  ToolRailIcon icon_;
};

} // namespace velmora
