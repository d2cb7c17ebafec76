// NewTabDropSlot: the "New" capsule after the project tabs that takes drops for a new tab.
#pragma once

#include <QWidget>

namespace velmora {

/// Shown by the tab strip while a drag of layer rows, files or pictures is
/// under way. At rest a dashed 1-point border (4 on, 3 off) in the dimmed
/// colour over a faint fill; while a drop hovers (`setTargeted`, owned by
/// the strip, which routes the drops) a solid 2-point accent border over an
/// accent fill. Keeps its ideal size. Main thread only.
class NewTabDropSlot : public QWidget {
  Q_OBJECT

public:
  explicit NewTabDropSlot(QWidget* parent = nullptr);

  void setTargeted(bool targeted);
  bool isTargeted() const { return targeted_; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool targeted_ = false;
};

} // namespace velmora
