// The Effects section of the develop panel: texture, clarity, dehaze, glow, vignette and grain.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "platform/Localization.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

namespace {

using S = CameraRawSettings;

/// A plain row of the section: whole numbers, no clipping view.
CameraRawRowSpec effectsRow(const char* key, const char* label, const char* help,
                            CameraRawField field, double lower, double resetValue) {
  // Filled by position, with the upper limit fixed at 100. A lower limit of -100 makes a two-way
  // row, as for Texture, and 0 a one-way row, as for Grain Amount. The reset value need not be an
  // end or the middle: Grain Size runs from 0 to 100 and resets to 25.
  return {
      key, label,     help, field, lower, 100, 1, 1, 0, std::nullopt, CameraRawSlider::Track::plain,
      0,   resetValue};
}

/// An indented column of rows.
QVBoxLayout& indented(QVBoxLayout& body, const char* name) {
  // The parent widget owns the group and the group owns its layout, so the returned reference
  // stays valid after this function ends.
  auto* group = new QWidget(body.parentWidget());
  group->setObjectName(QString::fromUtf8(name));
  auto* column = new QVBoxLayout(group);
  // Only the left margin is set, which shifts the rows 16 units to the right of those placed
  // directly in the body.
  column->setContentsMargins(16, 0, 0, 0);
  column->setSpacing(8);
  body.addWidget(group);
  return *column;
}

} // namespace

// The text has two uses: translated it is the visible heading, and untranslated it is the object
// name, which therefore stays the same in every language. Callers pass a literal marked with
// VELMORA_TR_NOOP because the translation happens here. The Detail and Geometry sections use this
// method too.
QLabel* CameraRawControls::subheading(QVBoxLayout& body, const char* text) {
  auto* label = new QLabel(localized(text), body.parentWidget());
  label->setObjectName(QString::fromUtf8(text));
  QFont font = label->font();
  // Scaled from the label's own font, so headings follow the application's font size: 10 points
  // become 9.5.
  font.setPointSizeF(font.pointSizeF() * 0.95);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  body.addWidget(label);
  return label;
}

// Builds a labelled combo box and returns it, so that the caller can keep it in a member. The key
// names the surrounding row, not the combo box itself. The position of a title in the list is the
// number handed to choose, so the order of the titles carries meaning.
QComboBox* CameraRawControls::stylePicker(QVBoxLayout& body, const char* key, QStringList titles,
                                          const char* help, std::function<void(int)> choose) {
  auto* row = new QWidget(body.parentWidget());
  row->setObjectName(QString::fromUtf8(key));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  auto* label = new QLabel(localized("Style"), row);
  // The same minimum width as the label of a slider row, so that the picker lines up with the
  // sliders around it.
  label->setMinimumWidth(CameraRawSliderRow::minimumLabelWidth);
  line->addWidget(label);
  auto* picker = new QComboBox(row);
  picker->addItems(titles);
  picker->setAccessibleName(localized("Style"));
  picker->setToolTip(localized(help));
  // The activated signal comes from a choice by the user and not from setCurrentIndex; the
  // refreshing_ check additionally drops anything that arrives during a refresh. The callback is
  // captured by copy because the connection outlives this call.
  connect(picker, &QComboBox::activated, this, [this, choose](int index) {
    if (!refreshing_)
      choose(index);
  });
  // The stretch factor gives the picker the width that the label leaves over.
  line->addWidget(picker, 1);
  body.addWidget(row);
  return picker;
}

void CameraRawControls::buildEffectsSection(QVBoxLayout& body) {
  // The settings on this page sit directly in CameraRawSettings, so an instance of cameraRawField
  // for the member serves as the accessor. Nested values, such as those under detail or geometry,
  // use small lambdas instead.
  addRow(body, effectsRow("texture", VELMORA_TR_NOOP("Texture"),
                          VELMORA_TR_NOOP("Adds or softens small detail."),
                          &cameraRawField<&S::texture>, -100, 0));
  addRow(body, effectsRow("clarity", VELMORA_TR_NOOP("Clarity"),
                          VELMORA_TR_NOOP("Adds or softens contrast along broader shapes."),
                          &cameraRawField<&S::clarity>, -100, 0));
  addRow(body, effectsRow("dehaze", VELMORA_TR_NOOP("Dehaze"),
                          VELMORA_TR_NOOP("Clears haze when raised, and adds haze when lowered."),
                          &cameraRawField<&S::dehaze>, -100, 0));

  // The heading and the first slider share the text Glow, but the slider's key is the lowercase
  // glow, so the two identifiers differ.
  subheading(body, VELMORA_TR_NOOP("Glow"));
  addRow(body, effectsRow("glow", VELMORA_TR_NOOP("Glow"),
                          VELMORA_TR_NOOP("Spreads a glow from the bright areas."),
                          &cameraRawField<&S::glow>, 0, 0));
  // The titles must stand in the order of the CameraRawGlowStyle values, because the index is cast
  // straight to the enum. Choosing Bloom, the second title, stores CameraRawGlowStyle(1).
  // Inserting or reordering a title without the enum would store a different style from the one
  // shown.
  glowStyle_ = stylePicker(
      body, "glowStyle", {localized("Diffusion"), localized("Bloom"), localized("Halation")},
      VELMORA_TR_NOOP("Diffusion is soft and wide, Bloom is tighter, and Halation is a red "
                      "fringe."),
      [this](int index) {
        // The index is captured by value. No refreshing_ check is needed here, since stylePicker
        // makes it before calling.
        changeCameraRaw([index](S& s) { s.glowStyle = CameraRawGlowStyle(index); });
      });
  // The three dependent rows are set apart by indentation alone. Unlike the noise reduction pairs
  // they are not disabled while the amount is 0, which is why their help texts mention it.
  QVBoxLayout& glow = indented(body, "glowGroup");
  addRow(glow, effectsRow("glowRange", VELMORA_TR_NOOP("Range"),
                          VELMORA_TR_NOOP("Chooses how bright an area must be to glow. Has no "
                                          "effect until Glow is raised."),
                          &cameraRawField<&S::glowRange>, -100, 0));
  addRow(glow, effectsRow("glowSpread", VELMORA_TR_NOOP("Spread"),
                          VELMORA_TR_NOOP("Sets how far the glow reaches. Has no effect until "
                                          "Glow is raised."),
                          &cameraRawField<&S::glowSpread>, -100, 0));
  addRow(glow, effectsRow("glowWarmth", VELMORA_TR_NOOP("Warmth"),
                          VELMORA_TR_NOOP("Shifts the glow from cool to warm. Halation stays "
                                          "red. Has no effect until Glow is raised."),
                          &cameraRawField<&S::glowWarmth>, -100, 0));

  subheading(body, VELMORA_TR_NOOP("Vignette"));
  addRow(body, effectsRow("vignetteAmount", VELMORA_TR_NOOP("Amount"),
                          VELMORA_TR_NOOP("Darkens or lightens the edges. The center does not "
                                          "change."),
                          &cameraRawField<&S::vignetteAmount>, -100, 0));
  // Follows the same rule as the glow picker: the order of the titles must match
  // CameraRawVignetteStyle, so Paint Overlay, at index 2, stores CameraRawVignetteStyle(2).
  vignetteStyle_ = stylePicker(
      body, "vignetteStyle",
      {localized("Highlight Priority"), localized("Color Priority"), localized("Paint Overlay")},
      VELMORA_TR_NOOP("Highlight Priority protects bright edges. Color Priority also reduces "
                      "color. Paint Overlay covers the edges evenly."),
      [this](int index) {
        changeCameraRaw([index](S& s) { s.vignetteStyle = CameraRawVignetteStyle(index); });
      });
  QVBoxLayout& vignette = indented(body, "vignetteGroup");
  // Midpoint and Feather run from 0 to 100 and reset to 50, while Roundness below is two-way and
  // resets to 0.
  addRow(vignette,
         effectsRow("vignetteMidpoint", VELMORA_TR_NOOP("Midpoint"),
                    VELMORA_TR_NOOP("Sets where the vignette begins, from the center outward."),
                    &cameraRawField<&S::vignetteMidpoint>, 0, 50));
  addRow(vignette, effectsRow("vignetteRoundness", VELMORA_TR_NOOP("Roundness"),
                              VELMORA_TR_NOOP("Makes the vignette rounder or more square."),
                              &cameraRawField<&S::vignetteRoundness>, -100, 0));
  addRow(vignette, effectsRow("vignetteFeather", VELMORA_TR_NOOP("Feather"),
                              VELMORA_TR_NOOP("Softens the edge of the vignette."),
                              &cameraRawField<&S::vignetteFeather>, 0, 50));
  // This row stays in place and enabled under any style; the help text tells the user which style
  // makes use of it.
  addRow(vignette, effectsRow("vignetteHighlights", VELMORA_TR_NOOP("Highlights"),
                              VELMORA_TR_NOOP("Protects bright pixels while a dark vignette is "
                                              "applied. Used by Highlight Priority."),
                              &cameraRawField<&S::vignetteHighlights>, 0, 0));

  subheading(body, VELMORA_TR_NOOP("Grain"));
  // The grain rows go straight into the body without an indented group. Size and Roughness reset
  // to 25 and 50 although Amount resets to 0, so raising Amount alone starts from those values.
  addRow(body, effectsRow("grainAmount", VELMORA_TR_NOOP("Amount"),
                          VELMORA_TR_NOOP("Adds film grain, strongest in the middle tones."),
                          &cameraRawField<&S::grainAmount>, 0, 0));
  addRow(body, effectsRow("grainSize", VELMORA_TR_NOOP("Size"),
                          VELMORA_TR_NOOP("Makes the grain coarser or finer."),
                          &cameraRawField<&S::grainSize>, 0, 25));
  addRow(body, effectsRow("grainRoughness", VELMORA_TR_NOOP("Roughness"),
                          VELMORA_TR_NOOP("Makes the grain smoother or more uneven."),
                          &cameraRawField<&S::grainRoughness>, 0, 50));
}

} // namespace velmora
