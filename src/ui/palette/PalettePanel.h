// PalettePanel: the floating, title-less panel the command palette shows in.
#pragma once

#include <QWidget>

#include <functional>

namespace velmora {

/// A frameless floating tool window that can take the keyboard focus and
/// reports each time it stops being the active window. Main thread only.
class PalettePanel : public QWidget {
  Q_OBJECT

public:
  explicit PalettePanel(QWidget* parent = nullptr);
  ~PalettePanel() override;

  /// Called each time the panel stops being the active window.
  std::function<void()> onResignKey;

protected:
  bool event(QEvent* event) override;
};

} // namespace velmora
