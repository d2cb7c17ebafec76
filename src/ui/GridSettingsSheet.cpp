/*
 * Lets the user edit a layout grid and its look, with a preview along the way. The edited values
 * live in members, not in the widgets: a widget's signal updates a member, then showValues()
 * writes the members back to the widgets and the preview callback gets the result. While showing_
 * is set, the value signals caused by that writing are ignored, so the cycle does not feed itself.
 * Spacing and subdivisions may hold unusable numbers while the user types; the OK button is then
 * disabled and chosen() returns nothing.
 */
#include "ui/GridSettingsSheet.h"

#include "platform/Localization.h"
#include "session/tools/ToolPreferences.h"
#include "ui/DecimalField.h"
#include "ui/chrome/ArrowStepper.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/dialogs/UnitLabel.h"
#include "ui/tools/DialogColorSwatch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace velmora {

using Preset = GridAppearance::Preset;
using Style = GridAppearance::Style;

// The order here and in allStyles has to match the numeric enum values: the combo box handlers
// index these arrays by row, while showValues() casts the enum value to a row.
static constexpr std::array allPresets{
    Preset::lightGray, Preset::lightBlue, Preset::lightRed, Preset::green, Preset::mediumBlue,
    Preset::yellow,    Preset::magenta,   Preset::cyan,     Preset::black, Preset::custom};
static constexpr std::array allStyles{Style::lines, Style::dashedLines, Style::dots};
// The limits are also written as plain numbers in the scrub settings and, except for the largest
// spacing, in the explanation text, so they have to change together.
static constexpr int minSpacing = 2;
static constexpr int maxSpacing = 4096;
static constexpr int maxSubdivisions = 64;

PaletteColor GridSettingsSheet::presetColor(Preset preset, const PaletteColor& customColor) {
  switch (preset) {
  case Preset::lightGray:
    return {0.7, 0.7, 0.7};
  case Preset::lightBlue:
    return {0.29, 0.78, 1.0};
  case Preset::lightRed:
    return {1.0, 0.4, 0.4};
  case Preset::green:
    return {0.25, 0.8, 0.25};
  case Preset::mediumBlue:
    return {0.2, 0.4, 1.0};
  case Preset::yellow:
    return {1, 1, 0};
  case Preset::magenta:
    return {1, 0, 1};
  case Preset::cyan:
    return {0, 1, 1};
  case Preset::black:
    return {0, 0, 0};
  case Preset::custom:
    break;
  }
  return customColor;
}

GridSettingsSheet::GridSettingsSheet(EditorSession& session, Preview preview, Finish finish,
                                     const LayoutGrid& grid, const GridAppearance& appearance,
                                     QWidget* parent)
    : SheetDialog(std::move(finish), parent), preview_(std::move(preview)), spacing_(grid.spacing),
      subdivisions_(grid.subdivisions), appearance_(appearance) {
  setObjectName(QStringLiteral("gridSettingsSheet"));
  QVBoxLayout* column = addTitledColumn(localized("Grid"), 360, 18);

  // The object name is needed for the labels that scrub: findChild() looks them up by it further
  // down and the result is dereferenced.
  const auto label = [this](const char* text, const char* name = "") {
    auto* made = new QLabel(localized(text), this);
    made->setFixedWidth(110);
    made->setObjectName(QString::fromLatin1(name));
    return made;
  };
  const auto addRow = [&](QLabel* title, std::initializer_list<QWidget*> widgets,
                          bool stretchLast = false) {
    auto* row = new QHBoxLayout;
    row->addWidget(title, 0, Qt::AlignVCenter);
    for (QWidget* widget : widgets)
      row->addWidget(widget, 0, Qt::AlignVCenter);
    // Without stretchLast, an empty stretch takes up the spare width, so the widgets stay next to
    // their title.
    if (stretchLast)
      row->setStretch(row->count() - 1, 1);
    else
      row->addStretch(1);
    column->addLayout(row);
  };

  preset_ = new QComboBox(this);
  preset_->setObjectName(QStringLiteral("color"));
  preset_->setAccessibleName(localized("Color"));
  for (const Preset preset : allPresets)
    preset_->addItem(localized(gridPresetTitle(preset).toUtf8().constData()));
  swatch_ = new DialogColorSwatch(localized("Grid Color"), session, this);
  swatch_->setObjectName(QStringLiteral("gridColor"));
  swatch_->setToolTip(localized("Choose a custom grid color"));
  swatch_->colorChanged = [this](const PaletteColor& color) { takeSwatchColor(color); };
  addRow(label("Color"), {preset_, swatch_});

  style_ = new QComboBox(this);
  style_->setObjectName(QStringLiteral("style"));
  style_->setAccessibleName(localized("Style"));
  for (const Style style : allStyles)
    style_->addItem(localized(gridStyleName(style).toUtf8().constData()));
  addRow(label("Style"), {style_});

  opacitySlider_ = new QSlider(Qt::Horizontal, this);
  opacitySlider_->setObjectName(QStringLiteral("opacitySlider"));
  opacitySlider_->setRange(1, 100);
  opacity_ = new QSpinBox(this);
  opacity_->setObjectName(QStringLiteral("opacity"));
  opacity_->setAccessibleName(localized("Opacity"));
  // A number out of range is limited to 1 … 100 when it is stored.
  opacity_->setRange(-1'000'000, 1'000'000);
  // Without keyboard tracking the value arrives when editing ends, so typing 45 does not store 4
  // on the way.
  opacity_->setKeyboardTracking(false);
  opacity_->setFixedWidth(48);
  opacity_->setAlignment(Qt::AlignRight);
  opacity_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  auto* opacityRow = new QHBoxLayout;
  opacityRow->addWidget(label("Opacity", "opacityLabel"), 0, Qt::AlignVCenter);
  opacityRow->addWidget(opacitySlider_, 1, Qt::AlignVCenter);
  opacityRow->addWidget(withUnitLabel(opacity_, QStringLiteral("%"), this), 0, Qt::AlignVCenter);
  column->addLayout(opacityRow);

  addDivider(column);

  spacingField_ = new QSpinBox(this);
  spacingField_->setObjectName(QStringLiteral("spacing"));
  spacingField_->setAccessibleName(localized("Gridline every"));
  // The range is far wider than the valid one so that a wrong number stays in the field and is
  // explained, instead of being changed by the spin box.
  spacingField_->setRange(-1'000'000, 1'000'000);
  spacingField_->setGroupSeparatorShown(true);
  spacingField_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  subdivisionsField_ = new QSpinBox(this);
  subdivisionsField_->setObjectName(QStringLiteral("subdivisions"));
  subdivisionsField_->setAccessibleName(localized("Subdivisions"));
  subdivisionsField_->setRange(-1'000'000, 1'000'000);
  subdivisionsField_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  auto* pixels = new QLabel(localized("pixels"), this);
  useSecondaryColor(pixels);
  addRow(label("Gridline every", "spacingLabel"), {spacingField_, pixels});
  addRow(label("Subdivisions", "subdivisionsLabel"), {subdivisionsField_});

  explanation_ = new QLabel(this);
  explanation_->setObjectName(QStringLiteral("explanation"));
  explanation_->setWordWrap(true);
  useCalloutFont(explanation_);
  column->addWidget(explanation_);

  auto* defaults = new QPushButton(localized("Restore Defaults"), this);
  defaults->setObjectName(QStringLiteral("restoreDefaults"));
  // Keeps Enter from triggering this button when it has the focus.
  defaults->setAutoDefault(false);
  ok_ = addAnswerButtons(column, localized("OK"), QStringLiteral("ok"), defaults);

  connect(defaults, &QPushButton::clicked, this, &GridSettingsSheet::restoreDefaults);
  connect(preset_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_ || index < 0)
      return;
    appearance_.preset = allPresets[std::size_t(index)];
    // A preset chosen by hand makes the remembered one obsolete; choosing Custom keeps it, so the
    // swatch can still lead back to it.
    if (appearance_.preset != Preset::custom)
      pickedFrom_.reset();
    appearanceChanged();
  });
  connect(style_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_ || index < 0)
      return;
    appearance_.style = allStyles[std::size_t(index)];
    appearanceChanged();
  });
  connect(opacitySlider_, &QSlider::valueChanged, this, [this](int value) {
    if (!showing_)
      setOpacity(value);
  });
  connect(opacity_, &QSpinBox::valueChanged, this, [this](int value) {
    if (!showing_)
      setOpacity(std::clamp(value, 1, 100));
  });
  // Keyboard tracking is on here, so each keystroke counts: typing 128 passes through 1, which is
  // invalid, and 12, which is valid with up to 12 subdivisions.
  connect(spacingField_, &QSpinBox::valueChanged, this, [this](int value) {
    if (showing_)
      return;
    spacing_ = value;
    gridChanged();
  });
  connect(subdivisionsField_, &QSpinBox::valueChanged, this, [this](int value) {
    if (showing_)
      return;
    subdivisions_ = value;
    gridChanged();
  });
  // The three number labels scrub their values; the opacity field steps
  // with the arrow keys. Whole numbers reach the fields.
  struct Scrubbed {
    const char* label;
    QSpinBox* field;
    NumericScrub::Settings settings;
  };
  const Scrubbed scrubbed[] = {
      {"opacityLabel", opacity_, {0.5, 1, 100, std::nullopt}},
      {"spacingLabel", spacingField_, {1, 2, 4096, std::nullopt}},
      {"subdivisionsLabel", subdivisionsField_, {0.2, 1, 64, std::nullopt}},
  };
  for (const Scrubbed& each : scrubbed) {
    QSpinBox* field = each.field;
    // Scrubbing writes to the field, so its values take the same path through valueChanged as
    // typed ones.
    new NumericScrub(
        *findChild<QLabel*>(QString::fromLatin1(each.label)),
        [field] { return double(field->value()); },
        [field](double value) { field->setValue(roundedToInt(value)); }, each.settings);
  }
  new ArrowStepping(
      *opacity_, 1, [this] { return double(appearance_.opacity); },
      [this](double value) { setOpacity(std::clamp(roundedToInt(value), 1, 100)); });
  showValues();
}

void GridSettingsSheet::setOpacity(int percent) {
  // With opacity at 100, typing 250 arrives here as 100 again: nothing has changed to preview, but
  // the field has to be set back from 250.
  if (percent == appearance_.opacity) {
    // The field may show a number that was limited away.
    showValues();
    return;
  }
  appearance_.opacity = percent;
  appearanceChanged();
}

bool GridSettingsSheet::isValid() const {
  // The last condition leaves at least one pixel per subdivision: spacing 4 with 8 subdivisions
  // fails although both numbers are within their own limits.
  return spacing_ >= minSpacing && spacing_ <= maxSpacing && subdivisions_ >= 1 &&
         subdivisions_ <= maxSubdivisions && subdivisions_ <= spacing_;
}

LayoutGrid GridSettingsSheet::clampedGrid() const {
  LayoutGrid grid;
  // Spacing is limited first because it caps the subdivisions: 1 and 8 become spacing 2, then 2
  // subdivisions.
  grid.spacing = std::clamp(spacing_, minSpacing, maxSpacing);
  grid.subdivisions = std::min(std::clamp(subdivisions_, 1, maxSubdivisions), grid.spacing);
  return grid;
}

void GridSettingsSheet::takeSwatchColor(const PaletteColor& color) {
  if (color == presetColor(appearance_.preset, appearance_.customColor))
    return;
  // Going back to the preset's own color selects the preset again. For example, leaving green for
  // another color remembers green; if the swatch then reports green's color, the preset returns to
  // green, while customColor keeps the color picked in between.
  if (pickedFrom_ && *pickedFrom_ != Preset::custom &&
      color == presetColor(*pickedFrom_, appearance_.customColor)) {
    appearance_.preset = *pickedFrom_;
    pickedFrom_.reset();
    appearanceChanged();
    return;
  }
  if (appearance_.preset != Preset::custom)
    pickedFrom_ = appearance_.preset;
  appearance_.customColor = color;
  appearance_.preset = Preset::custom;
  appearanceChanged();
}

void GridSettingsSheet::restoreDefaults() {
  // A gridline every 64 pixels with 8 subdivisions gives steps of 8 pixels. The custom color is
  // left alone, so choosing Custom later still offers it.
  spacing_ = 64;
  subdivisions_ = 8;
  pickedFrom_.reset();
  appearance_.preset = Preset::lightGray;
  appearance_.style = Style::lines;
  appearance_.opacity = 45;
  appearanceChanged();
}

void GridSettingsSheet::appearanceChanged() {
  showValues();
  // Previews even when the typed grid is invalid, since a new color or style should show at once;
  // clampedGrid() supplies usable numbers, such as spacing 2 for a typed 1.
  if (preview_)
    preview_(clampedGrid(), appearance_);
}

void GridSettingsSheet::gridChanged() {
  showValues();
  // An invalid grid is not previewed, so the last preview stays while the user is still typing.
  if (isValid() && preview_)
    preview_(clampedGrid(), appearance_);
}

void GridSettingsSheet::showValues() {
  // Setting the widgets below emits their change signals; the flag makes the handlers return
  // before they store a value or call back into this method.
  showing_ = true;
  preset_->setCurrentIndex(int(appearance_.preset));
  swatch_->setColor(presetColor(appearance_.preset, appearance_.customColor));
  style_->setCurrentIndex(int(appearance_.style));
  opacitySlider_->setValue(appearance_.opacity);
  opacity_->setValue(appearance_.opacity);
  spacingField_->setValue(spacing_);
  subdivisionsField_->setValue(subdivisions_);
  showing_ = false;
  const bool valid = isValid();
  ok_->setEnabled(valid);
  showAsWarning(explanation_, !valid);
  if (valid) {
    const LayoutGrid grid = clampedGrid();
    // At most two fraction digits are shown: 64 / 8 gives 8, 10 / 4 gives 2.5 and 100 / 3 gives
    // 33.33, with the locale's decimal mark.
    explanation_->setText(
        localized("A subdivision every %1 pixels.")
            .arg(DecimalField::text(double(grid.spacing) / grid.subdivisions, QLocale(), 2)));
  } else {
    explanation_->setText(localized("Use gridlines every 2–%1 pixels and 1–64 subdivisions, no "
                                    "more than the pixels between gridlines.")
                              .arg(QLocale().toString(maxSpacing)));
  }
}

std::optional<std::pair<LayoutGrid, GridAppearance>> GridSettingsSheet::chosen() const {
  if (!isValid())
    return std::nullopt;
  // For a valid grid the clamping changes nothing; it only packs the two numbers into a
  // LayoutGrid.
  return std::pair(clampedGrid(), appearance_);
}

} // namespace velmora
