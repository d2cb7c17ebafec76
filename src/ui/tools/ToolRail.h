// ToolRail: the vertical rail of tools at the left of the editor.
#pragma once

#include <QWidget>

namespace velmora {

class EditorSession;

/// The tool rail of a session, laid out at its own width. It holds the rail's
/// frame; the tools take their places in it as they are built.
class ToolRail : public QWidget {
  Q_OBJECT

public:
  static constexpr int railWidth = 44;

  explicit ToolRail(EditorSession& session, QWidget* parent = nullptr);

private:
  EditorSession& session_;
};

} // namespace velmora
