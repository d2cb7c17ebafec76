// ToolOptionsBar: the bar above the canvas that shows the options of the active tool.
#pragma once

#include <QWidget>

namespace velmora {

class EditorSession;

/// The option bar slot of the editor: the active tool's option row, with a
/// separator line along its bottom edge. The rows of the tools take their
/// place in it as they are built.
class ToolOptionsBar : public QWidget {
  Q_OBJECT

public:
  static constexpr int barHeight = 38;

  explicit ToolOptionsBar(EditorSession& session, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  EditorSession& session_;
};

} // namespace velmora
