// The Color Mixer section of the develop panel: the HSL, Color and Point Color pages and the
// mixer's targeted adjustment.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "platform/Localization.h"
#include "render/cameraraw/CameraRawToneCurve.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "ui/chrome/BundledSymbol.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/chrome/SegmentedPicker.h"
#include "ui/panels/cameraraw/CameraRawSwatchButton.h"
#include "ui/panels/cameraraw/CameraRawSymbolButton.h"
#include "ui/panels/filter/FilterSliderRow.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

using Tab = CameraRawMixerTab;
using MixerPage = CameraRawMixerPage;

// Hands back a reference into the caller's mixer, so writes through it change that object and it
// must not outlive it. Hue leaves the switch and shares the final return, which also covers a
// value outside the three enumerators.
std::vector<double>& componentList(CameraRawMixerSettings& mixer, Tab component) {
  switch (component) {
  case Tab::saturation:
    return mixer.saturation;
  case Tab::luminance:
    return mixer.luminance;
  case Tab::hue:
    break;
  }
  return mixer.hue;
}

// componentList needs a mutable mixer, so this works on a local copy. The double is read out
// before the copy is destroyed. A negative family, or one past the end of the list, reads as 0:
// family 7 in a list of five entries gives 0.
double bandValue(const CameraRawSettings& settings, Tab component, int family) {
  CameraRawMixerSettings mixer = settings.mixer;
  const std::vector<double>& list = componentList(mixer, component);
  return family >= 0 && std::size_t(family) < list.size() ? list[std::size_t(family)] : 0;
}

// Pairs each component with the slider track of the same kind. The HSL rows and the Color page
// both take their tracks from here, so the two pages stay alike.
CameraRawSlider::Track bandTrack(Tab component) {
  switch (component) {
  case Tab::saturation:
    return CameraRawSlider::Track::saturation;
  case Tab::luminance:
    return CameraRawSlider::Track::luminance;
  case Tab::hue:
    break;
  }
  return CameraRawSlider::Track::hue;
}

/// "Hue of Reds." and its like, one phrase per component.
QString bandHelp(Tab component, const QString& family) {
  // Each case is a whole sentence with a slot for the family name, so a translation can put the
  // name wherever its grammar needs it.
  switch (component) {
  case Tab::saturation:
    return localized("Saturation of %1.").arg(family);
  case Tab::luminance:
    return localized("Luminance of %1.").arg(family);
  case Tab::hue:
    break;
  }
  return localized("Hue of %1.").arg(family);
}

// The family is used as an index without a check and must lie in 0 to 7, as the building loop
// ensures. Band hues are in degrees while fromHsvF wants 0 to 1, so 270 becomes 0.75. Saturation
// and value are fixed, which leaves hue as the only difference between swatches.
QColor familyColor(int family) {
  return QColor::fromHsvF(float(cameraRawMixerBandHues[std::size_t(family)] / 360), 0.8f, 0.9f);
}

// Turns a stored point into a swatch colour and tolerates odd numbers on the way. Hue is wrapped
// into one turn: 400 becomes 40, and -30 stays -30 after fmod and then becomes 330.
QColor pointColor(const CameraRawPointColor& p) {
  double hue = std::fmod(p.hue, 360.0);
  // Written as a negated test so that NaN enters the branch too. NaN is not below 0, so it ends as
  // 0; an infinite hue takes the same path because fmod turns it into NaN.
  if (!(hue >= 0))
    hue = hue < 0 ? hue + 360 : 0;
  // std::clamp passes NaN through, so finiteness is tested first. Infinity therefore gives 0, not
  // 1.
  const auto unit = [](double v) { return float(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0); };
  // Narrowing to float can round a hue such as 359.9999999 up to a full 1.0. The cap keeps the
  // argument at the top of the range fromHsvF accepts.
  return QColor::fromHsvF(std::min(float(hue / 360), 1.0f), unit(p.saturation), unit(p.luminance));
}

// Every row has its own layout, so nothing else aligns the columns: giving the labels of one page
// the same width makes their sliders start at the same x. The parent owns the label.
QLabel* fixedLabel(const QString& text, int width, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFixedWidth(width);
  return label;
}

/// An icon of the bundled symbol `name` in `ink`.
QIcon symbolIcon(const QString& name, const QColor& ink) {
  // 32 device pixels at a ratio of 2 make a 16 by 16 logical icon, which is why the symbol is
  // painted into a 16 unit square. The ratio is set before the painter opens so that its
  // coordinates are already scaled.
  QPixmap pixmap(32, 32);
  pixmap.setDevicePixelRatio(2);
  // A new pixmap has undefined contents, so it must be cleared before painting on it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  paintBundledSymbol(painter, name, QRectF(0, 0, 16, 16), ink);
  return QIcon(pixmap);
}

// The pointer to member lets one loop build and refresh all the rows. Label and help are kept
// untranslated and go through localized() when the widgets are made.
struct PointRow {
  const char* label;
  const char* help;
  double CameraRawPointColor::*field;
  double lower;
  double upper;
  double reset;
};

// Order matters: a row's position is also its index in pointSliders_, and refreshMixerSection
// gives positions 0, 1 and 2 the hue, saturation and luminance tracks. A row inserted before those
// would shift the tracks. Shifts reset to 0, while the ranges start above 0, so their sliders
// cannot set a reach of nothing.
const PointRow pointRowTable[] = {
    {VELMORA_TR_NOOP("Hue Shift"),
     VELMORA_TR_NOOP("Shifts the picked color around the color wheel."),
     &CameraRawPointColor::hueShift, -100, 100, 0},
    {VELMORA_TR_NOOP("Saturation Shift"),
     VELMORA_TR_NOOP("Makes the picked color stronger or quieter."),
     &CameraRawPointColor::saturationShift, -100, 100, 0},
    {VELMORA_TR_NOOP("Luminance Shift"),
     VELMORA_TR_NOOP("Makes the picked color lighter or darker."),
     &CameraRawPointColor::luminanceShift, -100, 100, 0},
    {VELMORA_TR_NOOP("Hue Range"), VELMORA_TR_NOOP("How far in hue the adjustment reaches."),
     &CameraRawPointColor::hueRange, 5, 180, 30},
    {VELMORA_TR_NOOP("Saturation Range"),
     VELMORA_TR_NOOP("How far in saturation the adjustment reaches."),
     &CameraRawPointColor::saturationRange, 0.05, 1, 0.4},
    {VELMORA_TR_NOOP("Luminance Range"),
     VELMORA_TR_NOOP("How far in brightness the adjustment reaches."),
     &CameraRawPointColor::luminanceRange, 0.05, 1, 0.4},
};

} // namespace

// ---- Writes ----

void CameraRawControls::setBandValue(CameraRawMixerTab component, int family, double value) {
  // The HSL rows and the Color page both write through here. A family without an entry in the list
  // is ignored; the list is never grown.
  changeCameraRaw([component, family, value](CameraRawSettings& s) {
    std::vector<double>& list = componentList(s.mixer, component);
    if (family >= 0 && std::size_t(family) < list.size())
      list[std::size_t(family)] = value;
  });
}

// Applies a change to the selected point, if there is one. The index may equal the number of
// points, which is how the "+" swatch is represented: with three points, index 3 matches none and
// the change is dropped.
void CameraRawControls::updateSelectedPoint(
    const std::function<void(CameraRawPointColor&)>& change) {
  const FilterEdit* e = edit();
  const int index = e ? e->cameraRawPointIndex : 0;
  // Captures the index and the callback by reference, so the lambda has to run before this method
  // returns and must not be stored.
  changeCameraRaw([&](CameraRawSettings& s) {
    if (index >= 0 && std::size_t(index) < s.mixer.points.size())
      change(s.mixer.points[std::size_t(index)]);
  });
}

// std::exchange stores the new page and returns the old one, so the lambda yields true only if the
// page differs. Choosing the page already shown yields false. The three setters below use the same
// pattern.
void CameraRawControls::setMixerPage(CameraRawMixerPage page) {
  changeEditState([&](FilterEdit& e) { return std::exchange(e.cameraRawMixerPage, page) != page; });
}

// Changes which list the eight HSL rows show and edit. The rows are not rebuilt, because their
// callbacks look the component up at the moment of use.
void CameraRawControls::setMixerComponent(CameraRawMixerTab component) {
  changeEditState(
      [&](FilterEdit& e) { return std::exchange(e.cameraRawMixerTab, component) != component; });
}

// Stores the family as given. Code that reads it for the Color page sliders clamps it to 0 to 7
// first.
void CameraRawControls::setMixerFamily(int family) {
  changeEditState(
      [&](FilterEdit& e) { return std::exchange(e.cameraRawMixerSwatch, family) != family; });
}

// Accepts one past the last point as well as a real index; that extra value stands for the empty
// place behind "+".
void CameraRawControls::setPointIndex(int index) {
  changeEditState(
      [&](FilterEdit& e) { return std::exchange(e.cameraRawPointIndex, index) != index; });
}

// The flag flips only while an edit is open, but the viewport's brush revision goes up by one and
// the panel refreshes in either case. The refresh comes last so that it sees the new flag.
void CameraRawControls::togglePointColorSampling() {
  if (FilterEdit* e = edit()) {
    e->samplesPointColor = !e->samplesPointColor;
    emit session_.adjustmentEdits().filterEditChanged();
  }
  ViewportController& viewport = session_.viewport();
  viewport.setBrushRevision(viewport.brushRevision() + 1);
  refresh();
}

void CameraRawControls::toggleMixerTargeting() {
  if (FilterEdit* e = edit()) {
    // Curve targeting is cleared before the mixer flag flips, so the two modes are not both on
    // afterwards. It stays cleared when this call turns mixer targeting off.
    e->targetsCameraRawCurve = false;
    e->targetsCameraRawMixer = !e->targetsCameraRawMixer;
    emit session_.adjustmentEdits().filterEditChanged();
  }
  refresh();
}

// ---- Building ----

void CameraRawControls::buildMixerSection(QVBoxLayout& body) {
  // The layout must already be installed on a widget, otherwise this is null and the pages would
  // be created without a parent.
  QWidget* parent = body.parentWidget();
  const QStringList& families = cameraRawMixerBandNames();

  // Segment order must match the numeric values of MixerPage: the clicked id is cast straight to
  // the enum, and refreshMixerSection looks the button up by the same number.
  mixerPage_ =
      new SegmentedPicker({localized("HSL"), localized("Color"), localized("Point Color")}, parent);
  mixerPage_->setObjectName(QStringLiteral("mixerPage"));
  mixerPage_->setAccessibleName(localized("Mixer"));
  mixerPage_->setToolTip(
      localized("HSL lists every color. Color edits one family. Point Color adjusts a color you "
                "pick."));
  // idClicked reports user clicks and not setChecked, so refreshing the picker does not write back
  // here. The clamp keeps the cast within the three pages.
  connect(&mixerPage_->group(), &QButtonGroup::idClicked, this,
          [this](int id) { setMixerPage(MixerPage(std::clamp(id, 0, 2))); });
  body.addWidget(mixerPage_);

  // HSL: the component, then one row per family.
  auto* hsl = new QWidget(parent);
  hsl->setObjectName(QStringLiteral("mixerHSL"));
  auto* hslColumn = new QVBoxLayout(hsl);
  hslColumn->setContentsMargins(0, 0, 0, 0);
  hslColumn->setSpacing(8);
  // The same contract as the page picker: hue, saturation and luminance must sit at the ids equal
  // to their Tab values.
  mixerTab_ =
      new SegmentedPicker({localized("Hue"), localized("Saturation"), localized("Luminance")}, hsl);
  mixerTab_->setObjectName(QStringLiteral("mixerComponent"));
  mixerTab_->setAccessibleName(localized("Component"));
  mixerTab_->setToolTip(
      localized("Hue shifts the color, Saturation its strength, and Luminance its brightness."));
  connect(&mixerTab_->group(), &QButtonGroup::idClicked, this,
          [this](int id) { setMixerComponent(Tab(std::clamp(id, 0, 2))); });
  hslColumn->addWidget(mixerTab_);
  // Read at each call instead of captured once: one set of rows serves all three components, and a
  // captured component would be out of date after the next tab click.
  const auto currentTab = [this] {
    const FilterEdit* e = edit();
    return e ? e->cameraRawMixerTab : Tab::hue;
  };
  for (int family = 0; family < 8; ++family) {
    auto* row = new QWidget(hsl);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    BandRow& band = bandRows_[std::size_t(family)];
    band.label = fixedLabel(families.value(family), 78, row);
    // Dragging the label, moving the slider and typing in the field all end in setBandValue with
    // the component current at that moment, so the three inputs cannot address different lists.
    new NumericScrub(
        *band.label,
        [this, family, currentTab] {
          return bandValue(settings().cameraRaw, currentTab(), family);
        },
        [this, family, currentTab](double v) { setBandValue(currentTab(), family, v); },
        NumericScrub::Settings{1, -100, 100, std::nullopt});
    line->addWidget(band.label);
    band.slider = new CameraRawSlider(row);
    band.slider->setRange(-100, 100);
    band.slider->onChange = [this, family, currentTab](double v) {
      setBandValue(currentTab(), family, v);
    };
    band.slider->onReset = [this, family, currentTab] { setBandValue(currentTab(), family, 0); };
    line->addWidget(band.slider, 1);
    band.field = new QLineEdit(row);
    // Sized for "-100", the longest text within the slider's range.
    fitFieldToValues(*band.field, {FilterSliderRow::formatted(-100, 0)}, 48);
    band.field->setPlaceholderText(families.value(family));
    // editingFinished also fires when the field merely loses focus. The modified flag, which
    // typing sets and setText clears, keeps an untouched field from writing its rounded text back
    // over the stored value.
    connect(band.field, &QLineEdit::editingFinished, this, [this, family, currentTab] {
      QLineEdit& field = *bandRows_[std::size_t(family)].field;
      if (!field.isModified())
        return;
      // Cleared before the write or the refresh, because refreshMixerSection leaves a focused,
      // modified field alone. With the flag still set, the field would keep the raw typed text.
      field.setModified(false);
      bool ok = false;
      // Parsed by the user's locale, so "12,5" is 12.5 where the comma is the decimal sign. Text
      // that is not a number writes nothing, and the refresh puts the stored value back.
      const double typed = QLocale().toDouble(field.text().trimmed(), &ok);
      if (ok)
        setBandValue(currentTab(), family, typed);
      else
        refresh();
    });
    line->addWidget(band.field);
    hslColumn->addWidget(row);
  }
  body.addWidget(hsl);
  // Filed under the enum value, since refreshMixerSection compares the array index with the
  // current page to decide what to show.
  mixerPages_[std::size_t(MixerPage::hsl)] = hsl;

  // Color: the family swatches and the chosen family's three sliders.
  auto* color = new QWidget(parent);
  color->setObjectName(QStringLiteral("mixerColor"));
  auto* colorColumn = new QVBoxLayout(color);
  colorColumn->setContentsMargins(0, 0, 0, 0);
  colorColumn->setSpacing(8);
  auto* swatches = new QHBoxLayout;
  for (int family = 0; family < 8; ++family) {
    auto* swatch = new CameraRawSwatchButton(18, color);
    swatch->setColor(familyColor(family));
    swatch->setToolTip(localized("Edit %1.").arg(families.value(family)));
    swatch->setAccessibleName(families.value(family));
    connect(swatch, &QAbstractButton::clicked, this, [this, family] { setMixerFamily(family); });
    familySwatches_[std::size_t(family)] = swatch;
    swatches->addWidget(swatch);
  }
  swatches->addStretch(1);
  colorColumn->addLayout(swatches);
  const struct {
    const char* label;
    const char* help;
    Tab component;
  } familyRows[] = {
      {VELMORA_TR_NOOP("Hue"),
       VELMORA_TR_NOOP("Shifts the selected color family around the wheel."), Tab::hue},
      {VELMORA_TR_NOOP("Saturation"),
       VELMORA_TR_NOOP("Makes the selected color family stronger or quieter."), Tab::saturation},
      {VELMORA_TR_NOOP("Luminance"),
       VELMORA_TR_NOOP("Makes the selected color family lighter or darker."), Tab::luminance},
  };
  // Looked up on every slider move, because the swatches change the family without rebuilding the
  // sliders. Clamping as refreshMixerSection does means that the family shown is the family
  // edited: a stored 9 counts as 7 in both.
  const auto chosenFamily = [this] {
    const FilterEdit* e = edit();
    return std::clamp(e ? e->cameraRawMixerSwatch : 0, 0, 7);
  };
  for (const auto& r : familyRows) {
    auto* line = new QHBoxLayout;
    QLabel* label = fixedLabel(localized(r.label), 88, color);
    label->setToolTip(localized(r.help));
    line->addWidget(label);
    auto* slider = new CameraRawSlider(color);
    slider->setRange(-100, 100);
    slider->setToolTip(localized(r.help));
    // Copied because familyRows is local to this method, while the callbacks live as long as the
    // slider.
    const Tab component = r.component;
    slider->onChange = [this, component, chosenFamily](double v) {
      setBandValue(component, chosenFamily(), v);
    };
    slider->onReset = [this, component, chosenFamily] {
      setBandValue(component, chosenFamily(), 0);
    };
    familySliders_[std::size_t(component)] = slider;
    line->addWidget(slider, 1);
    colorColumn->addLayout(line);
  }
  body.addWidget(color);
  mixerPages_[std::size_t(MixerPage::color)] = color;

  // Point Color: the eyedropper, the picked colours and "+", then the selected colour's rows.
  auto* point = new QWidget(parent);
  point->setObjectName(QStringLiteral("mixerPointColor"));
  auto* pointColumn = new QVBoxLayout(point);
  pointColumn->setContentsMargins(0, 0, 0, 0);
  pointColumn->setSpacing(8);
  auto* header = new QHBoxLayout;
  pointEyedropper_ = new CameraRawSymbolButton(
      QStringLiteral("eyedropper"), palette().color(QPalette::PlaceholderText), 16, point);
  pointEyedropper_->setObjectName(QStringLiteral("pointColorSelector"));
  pointEyedropper_->setToolTip(localized("Click the picture to save a color. Up to eight colors."));
  pointEyedropper_->setAccessibleName(localized("Point Color"));
  connect(pointEyedropper_, &QAbstractButton::clicked, this,
          &CameraRawControls::togglePointColorSampling);
  header->addWidget(pointEyedropper_);
  // All eight swatches are made once and start hidden. Refreshing only shows as many as there are
  // points, so no widgets are created or destroyed while the user works.
  for (int index = 0; index < 8; ++index) {
    auto* swatch = new CameraRawSwatchButton(16, point);
    swatch->setToolTip(localized("Select this picked color."));
    connect(swatch, &QAbstractButton::clicked, this, [this, index] { setPointIndex(index); });
    swatch->hide();
    pointSwatches_[std::size_t(index)] = swatch;
    header->addWidget(swatch);
  }
  addPoint_ = new CameraRawSwatchButton(16, point);
  addPoint_->setObjectName(QStringLiteral("addPointColor"));
  addPoint_->setToolTip(localized("Pick another color: the next click on the picture adds it."));
  addPoint_->setAccessibleName(localized("Add Color"));
  // Selects the place after the last point: with three points the index becomes 3. The count is
  // read at the click, as it changes after this section is built. No point is added here.
  connect(addPoint_, &QAbstractButton::clicked, this,
          [this] { setPointIndex(int(settings().cameraRaw.mixer.points.size())); });
  addPoint_->hide();
  header->addWidget(addPoint_);
  header->addStretch(1);
  pointColumn->addLayout(header);

  // A container of its own lets the six sliders and the checkbox vanish together when no real
  // point is selected.
  pointRows_ = new QWidget(point);
  pointRows_->setObjectName(QStringLiteral("pointColorRows"));
  auto* rowsColumn = new QVBoxLayout(pointRows_);
  rowsColumn->setContentsMargins(0, 0, 0, 0);
  rowsColumn->setSpacing(8);
  for (std::size_t i = 0; i < std::size(pointRowTable); ++i) {
    const PointRow& r = pointRowTable[i];
    auto* line = new QHBoxLayout;
    QLabel* label = fixedLabel(localized(r.label), 110, pointRows_);
    label->setToolTip(localized(r.help));
    line->addWidget(label);
    auto* slider = new CameraRawSlider(pointRows_);
    slider->setRange(r.lower, r.upper);
    slider->setToolTip(localized(r.help));
    const auto field = r.field;
    const double reset = r.reset;
    // The outer lambda runs on each move and wraps the new value in a small change for
    // updateSelectedPoint, which finds the point at that time. The slider is thus not bound to one
    // point.
    slider->onChange = [this, field](double v) {
      updateSelectedPoint([field, v](CameraRawPointColor& p) { p.*field = v; });
    };
    slider->onReset = [this, field, reset] {
      updateSelectedPoint([field, reset](CameraRawPointColor& p) { p.*field = reset; });
    };
    pointSliders_[i] = slider;
    line->addWidget(slider, 1);
    rowsColumn->addLayout(line);
  }
  visualize_ = new QCheckBox(localized("Visualize Range"), pointRows_);
  visualize_->setToolTip(
      localized("Dims the picture outside this color's range. It is not kept when you press OK."));
  connect(visualize_, &QCheckBox::clicked, this, [this](bool on) {
    if (!refreshing_)
      updateSelectedPoint([on](CameraRawPointColor& p) { p.visualize = on; });
  });
  rowsColumn->addWidget(visualize_);
  pointColumn->addWidget(pointRows_);
  body.addWidget(point);
  mixerPages_[std::size_t(MixerPage::point)] = point;

  // Added to the body and not to a page, so switching pages does not hide it.
  mixerTarget_ = new QPushButton(localized("Targeted Adjustment"), parent);
  mixerTarget_->setObjectName(QStringLiteral("mixerTargetedAdjustment"));
  mixerTarget_->setToolTip(localized("Drag a color in the picture. Nearby color families move "
                                     "together."));
  connect(mixerTarget_, &QPushButton::clicked, this, &CameraRawControls::toggleMixerTargeting);
  body.addWidget(mixerTarget_, 0, Qt::AlignLeft);
}

// ---- Showing ----

void CameraRawControls::refreshMixerSection(const FilterEdit* edit,
                                            const CameraRawSettings& settings) {
  // Without an edit the section falls back to the HSL page, hue and the first family, and still
  // shows the values in settings.
  const MixerPage page = edit ? edit->cameraRawMixerPage : MixerPage::hsl;
  const Tab tab = edit ? edit->cameraRawMixerTab : Tab::hue;
  if (QAbstractButton* b = mixerPage_->group().button(int(page)))
    b->setChecked(true);
  if (QAbstractButton* b = mixerTab_->group().button(int(tab)))
    b->setChecked(true);
  // Visibility is set on each page in turn, which leaves only the current one showing.
  for (std::size_t i = 0; i < mixerPages_.size(); ++i)
    mixerPages_[i]->setVisible(i == std::size_t(page));

  const QStringList& families = cameraRawMixerBandNames();
  for (int family = 0; family < 8; ++family) {
    BandRow& band = bandRows_[std::size_t(family)];
    const double value = bandValue(settings, tab, family);
    band.slider->setTrack(bandTrack(tab), cameraRawMixerBandHues[std::size_t(family)]);
    band.slider->setValue(value);
    const QString help = bandHelp(tab, families.value(family));
    band.label->setToolTip(help);
    band.slider->setToolTip(help);
    band.field->setToolTip(help);
    // Text that the user is still typing is left alone. Both conditions count: a focused but
    // unchanged field is still updated, for instance while its slider moves.
    if (!(band.field->hasFocus() && band.field->isModified())) {
      const QString text = FilterSliderRow::formatted(value, 0);
      // setText moves the cursor and drops the selection, so it is skipped when the text already
      // matches.
      if (band.field->text() != text)
        band.field->setText(text);
      // setText clears the flag by itself; this line covers the case where the text matched and
      // setText was skipped.
      band.field->setModified(false);
    }
  }

  const int swatch = edit ? edit->cameraRawMixerSwatch : 0;
  // The sliders use the clamped family while the swatches compare with the raw one. A stored 9
  // shows family 7 in the sliders and marks no swatch.
  const int chosen = std::clamp(swatch, 0, 7);
  for (int family = 0; family < 8; ++family)
    familySwatches_[std::size_t(family)]->setSelected(family == swatch);
  for (Tab component : {Tab::hue, Tab::saturation, Tab::luminance}) {
    CameraRawSlider& slider = *familySliders_[std::size_t(component)];
    slider.setTrack(bandTrack(component), cameraRawMixerBandHues[std::size_t(chosen)]);
    slider.setValue(bandValue(settings, component, chosen));
  }

  const bool sampling = edit && edit->samplesPointColor;
  pointEyedropper_->setInk(sampling ? palette().color(QPalette::Highlight)
                                    : palette().color(QPalette::PlaceholderText));
  const std::vector<CameraRawPointColor>& points = settings.mixer.points;
  // Limited to the number of swatches, so surplus points are not shown and the index below stays
  // within both arrays.
  const int count = int(std::min<std::size_t>(points.size(), pointSwatches_.size()));
  const int index = edit ? edit->cameraRawPointIndex : 0;
  for (int i = 0; i < int(pointSwatches_.size()); ++i) {
    CameraRawSwatchButton& s = *pointSwatches_[std::size_t(i)];
    s.setVisible(i < count);
    if (i < count)
      s.setColor(pointColor(points[std::size_t(i)]));
    s.setSelected(i == index);
  }
  // "+" is offered from one to seven points. With none, the eyedropper alone starts the list; with
  // eight, the list is full.
  addPoint_->setVisible(count >= 1 && count < 8);
  addPoint_->setSelected(index == count && count < 8);
  // False for the "+" place, so with three points index 2 shows the rows and index 3 hides them.
  // It also guards the access to points below.
  const bool selected = index >= 0 && index < count;
  pointRows_->setVisible(selected);
  if (selected) {
    const CameraRawPointColor& p = points[std::size_t(index)];
    for (std::size_t i = 0; i < std::size(pointRowTable); ++i) {
      CameraRawSlider& slider = *pointSliders_[i];
      // Only the three shift rows get a track here, tinted with the point's own hue. The range
      // rows after them keep the track they have.
      if (i < 3)
        slider.setTrack(i == 0   ? CameraRawSlider::Track::hue
                        : i == 1 ? CameraRawSlider::Track::saturation
                                 : CameraRawSlider::Track::luminance,
                        p.hue);
      slider.setValue(p.*(pointRowTable[i].field));
    }
    visualize_->setChecked(p.visualize);
  }

  showTargeting(*mixerTarget_, edit && edit->targetsCameraRawMixer);
}

void CameraRawControls::showTargeting(QPushButton& button, bool on) {
  // Skips rebuilding the icon when the state is unchanged. The icon test is needed for the first
  // call: an unset property reads as false, so an off button would otherwise never get its icon.
  if (!button.icon().isNull() && button.property("targeting").toBool() == on)
    return;
  const QColor ink = on ? button.palette().color(QPalette::Highlight)
                        : button.palette().color(QPalette::PlaceholderText);
  button.setIcon(symbolIcon(QStringLiteral("scope"), ink));
  // Only ButtonText changes. The ink is taken from Highlight and PlaceholderText, so the next
  // switch still finds the original colours in this palette.
  QPalette buttonPalette = button.palette();
  buttonPalette.setColor(QPalette::ButtonText, ink);
  button.setPalette(buttonPalette);
  button.setProperty("targeting", on);
}

} // namespace velmora
