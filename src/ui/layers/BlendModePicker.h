// BlendModePicker: the blend-mode pop-up of the layers panel, previewing the mode under the
// pointer on the canvas while its list is open.
#pragma once

#include "model/layers/LayerBlendMode.h"

#include <QComboBox>
#include <QPointer>
#include <QUuid>

#include <optional>

namespace velmora {

class EditorSession;

/// The 24 modes in six groups split by separators; each item carries the
/// mode's stored title. While the list is open the highlighted mode is shown
/// on the active layer through the session's blend preview, never in the
/// document; choosing commits it as one "Layer Blend Mode" step, and closing
/// without a choice brings the layer's own mode back. With the list closed,
/// the wheel and the arrow keys step through the modes the same way: each
/// step is previewed, and the run of steps commits as one step when it ends
/// (Return, the pointer or the focus leaving, a click or key elsewhere, the
/// window losing the focus, the list opening); Escape ends it without a
/// change. Otherwise the picker always shows the layer's own mode. Main
/// thread only.
class BlendModePicker : public QComboBox {
  Q_OBJECT

public:
  explicit BlendModePicker(EditorSession& session, QWidget* parent = nullptr);
  ~BlendModePicker() override;

  /// The mode of the item at `index`; nothing for a separator.
  std::optional<LayerBlendMode> modeAt(int index) const;
  /// The index of `mode`'s item.
  int indexOfMode(LayerBlendMode mode) const;
  bool isTracking() const { return tracking_; }
  /// A run of wheel or arrow-key steps is being previewed.
  bool isStepping() const { return stepping_; }

  /// Shows the active layer's own mode and follows the edit gate.
  void refresh();
  /// What the list does when an item is highlighted and when one is chosen.
  void highlight(int index);
  void choose(int index);

  void showPopup() override;
  void hidePopup() override;

protected:
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// Previews the mode `steps` items away from the one shown (separators
  /// skipped, no wrapping), starting a run when none is open.
  void step(int steps);
  /// Ends the run of steps: commits the previewed mode as one step or
  /// withdraws the preview.
  void endStepping(bool commit);

  EditorSession& session_;
  /// The session may go before the controls do (the window outlives a closed tab's session).
  QPointer<EditorSession> alive_;
  bool tracking_ = false;
  bool stepping_ = false;
  std::optional<QUuid> layerID_;
  std::optional<LayerBlendMode> highlightedMode_;
};

} // namespace velmora
