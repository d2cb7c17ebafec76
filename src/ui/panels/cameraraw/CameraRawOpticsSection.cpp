// The Optics section of the develop panel: chromatic aberration, the lens profile, manual
// distortion, defringing with its hue ranges and eyedropper, and lens vignetting.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "platform/Localization.h"
#include "session/adjustments/FilterEdit.h"
#include "ui/panels/cameraraw/CameraRawSymbolButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

using S = CameraRawSettings;

/// An optics row: bipolar rows store slider values as given, the others whole numbers.
CameraRawRowSpec opticsRow(const char* key, const char* label, const char* help,
                           CameraRawField field, double lower, double upper, double resetValue) {
  // Values are positional, so their order must follow CameraRawRowSpec. The step is 1 for every
  // optics row. The eighth value depends on the lower limit: distortion starts at -100 and gets 0,
  // which leaves slider values as given, while the purple amount starts at 0 and gets 1, which
  // stores whole numbers.
  return {key,
          label,
          help,
          field,
          lower,
          upper,
          1,
          lower < 0 ? 0.0 : 1.0,
          0,
          std::nullopt,
          CameraRawSlider::Track::plain,
          0,
          resetValue};
}

// Shrinks the label relative to its own font: 10 points become 8.5 at the default scale and 7.5 at
// 0.75. This needs a font sized in points, since Qt reports -1 for one sized in pixels. Naming a
// palette role instead of a colour lets the text follow palette changes.
QLabel* caption(const QString& text, QWidget* parent, qreal scale = 0.85) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

} // namespace

// Widgets appear in the order of the calls below, so the sequence is the layout. Those whose state
// depends on the settings or the edit are kept in members for refreshOpticsSection; slider rows go
// into rows_ instead.
void CameraRawControls::buildOpticsSection(QVBoxLayout& body) {
  QWidget* parent = body.parentWidget();
  // Builds a slider row that writes through setPlain, ignores the writer's second argument and
  // does not reset from its label. The column must already belong to a widget, which becomes the
  // row's parent; that is how the profile rows land inside profileEntries_ and get hidden with it.
  const auto add = [&](QVBoxLayout& column, const CameraRawRowSpec& spec) {
    auto* r = new CameraRawSliderRow(*this, spec, column.parentWidget());
    // Copied out because the spec is usually a temporary that is gone once the call ends, while
    // the writer stays with the row.
    const CameraRawField field = spec.field;
    r->setLabelResets(false);
    r->setWriter([this, field](double value, bool) { setPlain(field, value); });
    rows_.append(r);
    column.addWidget(r);
  };
  // Makes a checkbox tied to one boolean of the optics settings through a pointer to member. The
  // key becomes the object name and is not translated; text and help are.
  const auto toggle = [&](const char* key, const char* text, const char* help,
                          bool CameraRawOpticsSettings::*member) {
    auto* box = new QCheckBox(localized(text), parent);
    box->setObjectName(QString::fromUtf8(key));
    box->setToolTip(localized(help));
    // Captures the member pointer by value, since the helper's arguments are gone when a click
    // arrives. The clicked signal comes from the user and not from setChecked, and the refreshing_
    // test blocks writes during a refresh as well.
    connect(box, &QCheckBox::clicked, this, [this, member](bool on) {
      if (!refreshing_)
        changeCameraRaw([member, on](S& s) { s.optics.*member = on; });
    });
    body.addWidget(box);
    return box;
  };

  chromaticAberration_ =
      toggle("removeChromaticAberration", VELMORA_TR_NOOP("Remove Chromatic Aberration"),
             VELMORA_TR_NOOP("Pulls red and blue fringes apart toward the center to reduce color "
                             "edging."),
             &CameraRawOpticsSettings::removeChromaticAberration);
  lensProfile_ = toggle(
      "enableLensProfile", VELMORA_TR_NOOP("Enable Lens Profile Corrections"),
      VELMORA_TR_NOOP("Applies generic profile strength when camera metadata is not available."),
      &CameraRawOpticsSettings::enableLensProfile);

  // Holds the note and both profile sliders, so one setVisible call shows or hides them with the
  // checkbox.
  profileEntries_ = new QWidget(parent);
  profileEntries_->setObjectName(QStringLiteral("lensProfileEntries"));
  auto* profile = new QVBoxLayout(profileEntries_);
  profile->setContentsMargins(0, 0, 0, 0);
  profile->setSpacing(8);
  QLabel* note = caption(localized("No lens metadata on this layer. Profile sliders set generic "
                                   "correction strength."),
                         profileEntries_);
  note->setObjectName(QStringLiteral("lensProfileNote"));
  note->setWordWrap(true);
  profile->addWidget(note);
  // The profile rows reset to 100, the full correction, whereas the manual amounts reset to 0.
  // Each accessor returns a reference, so one function serves both reading and writing.
  add(*profile, opticsRow(
                    "profileDistortion", VELMORA_TR_NOOP("Distortion"),
                    VELMORA_TR_NOOP("How much of the profile distortion correction is "
                                    "applied."),
                    [](S& s) -> double& { return s.optics.profileDistortion; }, 0, 100, 100));
  add(*profile, opticsRow(
                    "profileVignetting", VELMORA_TR_NOOP("Vignetting"),
                    VELMORA_TR_NOOP("How much of the profile vignetting correction is "
                                    "applied."),
                    [](S& s) -> double& { return s.optics.profileVignetting; }, 0, 100, 100));
  body.addWidget(profileEntries_);

  subheading(body, VELMORA_TR_NOOP("Manual"));
  add(body, opticsRow(
                "distortion", VELMORA_TR_NOOP("Distortion"),
                VELMORA_TR_NOOP("Straightens barrel or pincushion bending."),
                [](S& s) -> double& { return s.optics.distortion; }, -100, 100, 0));

  // The defringe row: a plain label and the eyedropper.
  const QString defringeHelp = localized("Click a purple or green fringe to set its hue range.");
  auto* defringeRow = new QWidget(parent);
  defringeRow->setObjectName(QStringLiteral("defringeRow"));
  auto* line = new QHBoxLayout(defringeRow);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  auto* defringeLabel = new QLabel(localized("Defringe"), defringeRow);
  // Uses the label width of the slider rows, so the eyedropper starts in line with their sliders.
  defringeLabel->setMinimumWidth(CameraRawSliderRow::minimumLabelWidth);
  defringeLabel->setToolTip(defringeHelp);
  line->addWidget(defringeLabel);
  defringe_ = new CameraRawSymbolButton(
      QStringLiteral("eyedropper"), palette().color(QPalette::PlaceholderText), 16, defringeRow);
  defringe_->setObjectName(QStringLiteral("defringeSelector"));
  defringe_->setToolTip(defringeHelp);
  defringe_->setAccessibleName(localized("Defringe"));
  connect(defringe_, &QAbstractButton::clicked, this, &CameraRawControls::toggleDefringe);
  line->addWidget(defringe_);
  line->addStretch(1);
  body.addWidget(defringeRow);
  defringeHint_ = caption(
      localized("Click the fringe on the layer. Click the eyedropper again to stop."), parent);
  defringeHint_->setObjectName(QStringLiteral("defringeHint"));
  defringeHint_->setWordWrap(true);
  // Hidden at first; refreshOpticsSection shows it while defringe sampling is on.
  defringeHint_->hide();
  body.addWidget(defringeHint_);

  // A hue range: Low and High sliders over 0 … 360 degrees, lined up with the slider column.
  const auto hueRange = [&](int index, const char* key, const char* title, const char* help,
                            CameraRawField low, double lowReset, CameraRawField high,
                            double highReset) {
    auto* range = new QWidget(parent);
    range->setObjectName(QString::fromUtf8(key));
    auto* column = new QVBoxLayout(range);
    column->setContentsMargins(CameraRawSliderRow::minimumLabelWidth + 10, 0, 0, 0);
    column->setSpacing(4);
    QLabel* heading = caption(localized(title), range);
    heading->setToolTip(localized(help));
    column->addWidget(heading);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(8);
    // Builds one end of the range. It captures the surrounding locals by reference, which holds
    // because it is called only within this helper; the slider callbacks it creates copy what they
    // need.
    const auto end = [&](const char* text, const char* endHelp, CameraRawField field, double reset,
                         int slot) {
      QLabel* label = caption(localized(text), range, 0.75);
      label->setToolTip(localized(endHelp));
      pair->addWidget(label);
      auto* slider = new CameraRawSlider(range);
      // Named from the untranslated text, so the names are "low" and "high" in every language.
      // Both hue ranges use them, so a lookup has to start from the purpleHue or greenHue widget.
      slider->setObjectName(QString::fromUtf8(text).toLower());
      slider->setRange(0, 360);
      slider->setTrack(CameraRawSlider::Track::plain, 0);
      slider->setToolTip(localized(endHelp));
      slider->setAccessibleName(localized(endHelp));
      // Dragging stores whole degrees: 271.6 becomes 272. A reset writes its value unrounded, and
      // the values passed in are whole already.
      slider->onChange = [this, field](double v) { setPlain(field, std::round(v)); };
      slider->onReset = [this, field, reset] { setPlain(field, reset); };
      pair->addWidget(slider, 1);
      // Keeps the slider with its accessor for refreshing, since these sliders are not in rows_.
      // The slot is twice the range index, plus one for the high end: purple fills 0 and 1, green
      // fills 2 and 3. A third range would need index 2 and slots 4 and 5.
      hueSliders_[std::size_t(slot)] = {slider, field};
    };
    end(VELMORA_TR_NOOP("Low"), VELMORA_TR_NOOP("Start of the hue range, in degrees."), low,
        lowReset, index * 2);
    end(VELMORA_TR_NOOP("High"), VELMORA_TR_NOOP("End of the hue range, in degrees."), high,
        highReset, index * 2 + 1);
    column->addLayout(pair);
    body.addWidget(range);
  };

  add(body, opticsRow(
                "purpleAmount", VELMORA_TR_NOOP("Purple Amount"),
                VELMORA_TR_NOOP("Weakens purple fringes inside the purple hue range."),
                [](S& s) -> double& { return s.optics.purpleAmount; }, 0, 100, 0));
  // Index 0 claims the first two slots, and each range must have its own index or it would
  // overwrite another's sliders. Resetting the two ends gives 270 to 310 degrees.
  hueRange(
      0, "purpleHue", VELMORA_TR_NOOP("Purple Hue"),
      VELMORA_TR_NOOP("Hue range where purple defringe runs."),
      [](S& s) -> double& { return s.optics.purpleHueLow; }, 270,
      [](S& s) -> double& { return s.optics.purpleHueHigh; }, 310);
  add(body, opticsRow(
                "greenAmount", VELMORA_TR_NOOP("Green Amount"),
                VELMORA_TR_NOOP("Weakens green fringes inside the green hue range."),
                [](S& s) -> double& { return s.optics.greenAmount; }, 0, 100, 0));
  // Resets to 60 to 120 degrees. Each end resets on its own, so restoring the whole range takes
  // both sliders.
  hueRange(
      1, "greenHue", VELMORA_TR_NOOP("Green Hue"),
      VELMORA_TR_NOOP("Hue range where green defringe runs."),
      [](S& s) -> double& { return s.optics.greenHueLow; }, 60,
      [](S& s) -> double& { return s.optics.greenHueHigh; }, 120);
  add(body, opticsRow(
                "opticsVignetteAmount", VELMORA_TR_NOOP("Vignetting"),
                VELMORA_TR_NOOP("Brightens or darkens the corners to counter lens falloff."),
                [](S& s) -> double& { return s.optics.vignetteAmount; }, -100, 100, 0));
  // Runs from 0 to 100 and resets to 50, the middle of its travel, unlike the signed amount above,
  // which is neutral at 0.
  add(body, opticsRow(
                "opticsVignetteMidpoint", VELMORA_TR_NOOP("Midpoint"),
                VELMORA_TR_NOOP("Moves the vignette correction inward or outward."),
                [](S& s) -> double& { return s.optics.vignetteMidpoint; }, 0, 100, 50));
}

// Covers the checkboxes, the eyedropper with its hint, and the hue sliders. The slider rows
// collected in rows_ are not touched here.
void CameraRawControls::refreshOpticsSection(const FilterEdit* edit,
                                             const CameraRawSettings& settings) {
  chromaticAberration_->setChecked(settings.optics.removeChromaticAberration);
  lensProfile_->setChecked(settings.optics.enableLensProfile);
  // Only visibility changes, so the profile amounts keep their values while the profile is off and
  // reappear with it.
  profileEntries_->setVisible(settings.optics.enableLensProfile);
  // Without an edit this is false, which greys the eyedropper and hides the hint.
  const bool armed = edit && edit->samplesDefringe;
  defringe_->setInk(armed ? palette().color(QPalette::Highlight)
                          : palette().color(QPalette::PlaceholderText));
  defringeHint_->setVisible(armed);
  // The accessors take a mutable reference, because they also serve writing, and so cannot be
  // called on the const settings. They read from this copy, which is then discarded.
  CameraRawSettings readable = settings;
  for (const HueSlider& hue : hueSliders_)
    hue.slider->setValue(hue.field(readable));
}

} // namespace velmora
