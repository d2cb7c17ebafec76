// ContentView: the editor of one project, everything the window shows below its toolbar.
#pragma once

#include <QWidget>

#include <functional>

class QFrame;
class QSettings;

namespace velmora {

class CanvasArea;
class EditorSession;
class LayersPanel;
class StatusStrip;
class ToolOptionsBar;
class ToolRail;

/// The editor of one project tab, made afresh whenever another tab is
/// selected. Top to bottom: the option bar, the main row (tool rail, canvas
/// column, resize edge and layers panel) and the 30-point status strip. In
/// canvas-only mode only the canvas column shows. The layers panel is
/// "layersPanelWidth" points wide (default 261), shown clamped to 261…372.
/// The width of the status strip, which spans the editor, is kept as the
/// window width that the toolbar's tab strip is sized from.
class ContentView : public QWidget {
  Q_OBJECT

public:
  static constexpr double narrowestLayersPanel = 261;
  static constexpr double widestLayersPanel = 372;
  /// The window width before the status strip was first laid out.
  static constexpr double initialWindowWidth = 1180;

  /// `open` asks for files to open into this project.
  ContentView(EditorSession& session, std::function<void()> open, QWidget* parent = nullptr);

  EditorSession& session() const { return session_; }
  CanvasArea& canvasArea() const { return *canvasArea_; }
  LayersPanel& layersPanel() const { return *layersPanel_; }
  StatusStrip& statusStrip() const { return *statusStrip_; }
  ToolRail& toolRail() const { return *toolRail_; }
  /// The last width of the status strip, in points; unchanged in canvas-only
  /// mode, where the strip is hidden.
  double windowWidth() const { return windowWidth_; }

  /// The stored "layersPanelWidth": a number, or text that reads as one;
  /// anything else reads as absent (261).
  static double storedLayersPanelWidth(const QSettings& settings);

signals:
  void windowWidthChanged();

private:
  void applyCanvasOnly();
  void applyLayersPanelWidth();

  EditorSession& session_;
  ToolOptionsBar* optionBar_;
  ToolRail* toolRail_;
  QFrame* railSeparator_;
  CanvasArea* canvasArea_;
  QWidget* resizeEdge_;
  LayersPanel* layersPanel_;
  QFrame* statusSeparator_;
  StatusStrip* statusStrip_;
  double windowWidth_ = initialWindowWidth;
};

} // namespace velmora
