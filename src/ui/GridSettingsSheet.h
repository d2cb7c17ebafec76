// GridSettingsSheet: the grid dialog, which sets the layout grid's spacing, subdivisions and look.
#pragma once

#include "session/view/GridAppearance.h"
#include "session/view/LayoutGrid.h"
#include "ui/SheetDialog.h"

#include <utility>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace velmora {

class DialogColorSwatch;
class EditorSession;

/// Edits a spacing and subdivisions as typed and an appearance. Every change
/// of the appearance previews at once with the clamped grid; a change of the
/// spacing or subdivisions previews only while the typed values are valid
/// (2 … 4096 pixels, 1 … 64 subdivisions, no more than the pixels). OK
/// answers, only while valid, with the grid and the appearance.
class GridSettingsSheet : public SheetDialog<std::pair<LayoutGrid, GridAppearance>> {
  Q_OBJECT

public:
  using Preview = std::function<void(const LayoutGrid&, const GridAppearance&)>;

  GridSettingsSheet(EditorSession& session, Preview preview, Finish finish, const LayoutGrid& grid,
                    const GridAppearance& appearance, QWidget* parent = nullptr);

  /// The colour a preset stands for; `custom` stands for `customColor`.
  static PaletteColor presetColor(GridAppearance::Preset preset, const PaletteColor& customColor);

  bool isValid() const;
  /// The typed grid limited to its ranges.
  LayoutGrid clampedGrid() const;
  const GridAppearance& appearance() const { return appearance_; }
  /// A colour delivered by the swatch's picker.
  void takeSwatchColor(const PaletteColor& color);
  /// Spacing 64, subdivisions 8, light grey lines at 45 %; the custom colour stays.
  void restoreDefaults();

protected:
  std::optional<std::pair<LayoutGrid, GridAppearance>> chosen() const override;

private:
  /// Stores an opacity already limited to 1 … 100.
  void setOpacity(int percent);
  void appearanceChanged();
  void gridChanged();
  void showValues();

  Preview preview_;
  int spacing_;
  int subdivisions_;
  GridAppearance appearance_;
  std::optional<GridAppearance::Preset> pickedFrom_;
  bool showing_ = false;
  QComboBox* preset_;
  DialogColorSwatch* swatch_;
  QComboBox* style_;
  QSlider* opacitySlider_;
  QSpinBox* opacity_;
  QSpinBox* spacingField_;
  QSpinBox* subdivisionsField_;
  QLabel* explanation_;
  QPushButton* ok_;
};

} // namespace velmora
