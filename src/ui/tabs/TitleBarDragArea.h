// TitleBarDragArea: the free end of the tab strip, which drags the window like a title bar.
#pragma once

#include <QWidget>

namespace velmora {

/// Draws nothing; a press starts moving the window through the window
/// manager, as a press on the title bar does. Main thread only.
class TitleBarDragArea : public QWidget {
  Q_OBJECT

public:
  explicit TitleBarDragArea(QWidget* parent = nullptr);

protected:
  void mousePressEvent(QMouseEvent* event) override;
};

} // namespace velmora
