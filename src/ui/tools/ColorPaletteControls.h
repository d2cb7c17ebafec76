// ColorPaletteControls: the foreground and background swatches at the foot of the tool rail, with
// swap and reset.
#pragma once

#include <QWidget>

#include <optional>

class QAbstractButton;
class QFrame;

namespace velmora {

class EditorSession;

/// The foreground swatch in front, the background swatch behind it offset
/// by `swatchOffset` right and down, a swap button right of the foreground
/// swatch ("Swap foreground and background (X)") and a default-colours
/// button below it ("Default colors (D)"). A swatch opens the colour picker
/// for its colour; while a mask is edited it opens a small popover with
/// "Black · Hide" and "White · Reveal" instead. Disabled while the project
/// is busy or a brush stroke runs. The control lays itself over `slot` (a
/// `swatchSize` + `swatchOffset` square) and reaches a little beyond it,
/// where the small buttons stand. Main thread only; the session must
/// outlive it.
class ColorPaletteControls : public QWidget {
  Q_OBJECT

public:
  static constexpr int swatchSize = 24;
  static constexpr int swatchOffset = 12;

  ColorPaletteControls(EditorSession& session, QWidget& slot);

  QAbstractButton& foregroundSwatch() const { return *foreground_; }
  QAbstractButton& backgroundSwatch() const { return *background_; }
  QAbstractButton& swapButton() const { return *swap_; }
  QAbstractButton& defaultsButton() const { return *defaults_; }
  /// The mask colour popover; null while none is shown.
  QFrame* maskColorChooser() const;
  /// Absent: no popover; false: it chooses the mask foreground; true: the background.
  const std::optional<bool>& choosingMaskBackground() const { return choosingMaskBackground_; }

  /// A click on a swatch: the popover with a mask selected, else the picker.
  void swatchClicked(bool background);
  /// "Black · Hide" (0) or "White · Reveal" (1) in the popover.
  void chooseMaskColor(int value);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// Lays the control over the slot, reaching past it for the small buttons.
  void place();
  void followSession();
  void showMaskChooser(bool background);
  void closeMaskChooser();

  EditorSession& session_;
  QWidget& slot_;
  QAbstractButton* foreground_;
  QAbstractButton* background_;
  QAbstractButton* swap_;
  QAbstractButton* defaults_;
  QFrame* chooser_ = nullptr;
  std::optional<bool> choosingMaskBackground_;
};

} // namespace velmora
