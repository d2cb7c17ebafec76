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
class ContentView : public QWidget {
  Q_OBJECT

public:
  static constexpr double narrowestLayersPanel = 261;
  static constexpr double widestLayersPanel = 372;

  /// `open` asks for files to open into this project.
  ContentView(EditorSession& session, std::function<void()> open, QWidget* parent = nullptr);

  EditorSession& session() const { return session_; }
  CanvasArea& canvasArea() const { return *canvasArea_; }
  LayersPanel& layersPanel() const { return *layersPanel_; }
  StatusStrip& statusStrip() const { return *statusStrip_; }

  /// The stored "layersPanelWidth": a number, or text that reads as one;
  /// anything else reads as absent (261).
  static double storedLayersPanelWidth(const QSettings& settings);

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
};

} // namespace velmora
