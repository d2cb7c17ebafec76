// The Curve section of the develop panel: the parametric and point pages, the graph, presets,
// the region and refine rows and the curve's targeted adjustment.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "platform/Localization.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/chrome/SegmentedPicker.h"
#include "ui/panels/cameraraw/CameraRawCurveGraph.h"
#include "ui/panels/filter/FilterSliderRow.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

using C = CameraRawCurveSettings;
using Channel = CameraRawPointChannel;

// A named point list for the preset picker. The title is kept in English and passed through
// localized() when the picker is filled.
struct Preset {
  const char* title;
  Curve points;
};

// The order is the picker's order. Entry 0 has no points: it stands for a curve that matches no
// other entry and is never written.
const Preset presets[] = {
    {VELMORA_TR_NOOP("Custom"), {}},
    {VELMORA_TR_NOOP("Linear"), {{0, 0}, {1, 1}}},
    {VELMORA_TR_NOOP("Medium Contrast"), {{0, 0}, {0.25, 0.18}, {0.75, 0.82}, {1, 1}}},
    {VELMORA_TR_NOOP("Strong Contrast"), {{0, 0}, {0.25, 0.1}, {0.75, 0.9}, {1, 1}}},
};

// Compares exactly, so the smallest change to one point makes a preset curve show as Custom. The
// size check comes first because this form of std::equal reads as many elements of b as a has.
bool samePoints(const Curve& a, const Curve& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const CurvePoint& p, const CurvePoint& q) {
           return p.x == q.x && p.y == q.y;
         });
}

Curve& channelList(C& curve, Channel channel) {
  switch (channel) {
  case Channel::red:
    return curve.red;
  case Channel::green:
    return curve.green;
  case Channel::blue:
    return curve.blue;
  case Channel::rgb:
    break;
  }
  return curve.rgb;
}

struct RowEntry {
  const char* label;
  const char* help;
  double C::*member;
};

// The order fixes the indexes of curveRows_: 0 to 3 are the region rows and 4 is Refine
// Saturation, which refreshCurveSection picks out by that number.
const RowEntry rowTable[] = {
    {VELMORA_TR_NOOP("Highlights"), VELMORA_TR_NOOP("Lifts or lowers the brightest tones."),
     &C::highlights},
    {VELMORA_TR_NOOP("Lights"), VELMORA_TR_NOOP("Lifts or lowers the light tones."), &C::lights},
    {VELMORA_TR_NOOP("Darks"), VELMORA_TR_NOOP("Lifts or lowers the dark tones."), &C::darks},
    {VELMORA_TR_NOOP("Shadows"), VELMORA_TR_NOOP("Lifts or lowers the darkest tones."),
     &C::shadows},
    {VELMORA_TR_NOOP("Refine Saturation"),
     VELMORA_TR_NOOP("How much the curve also changes color strength. Zero keeps the usual "
                     "response; lower keeps it to brightness, higher adds more color."),
     &C::refineSaturation},
};

} // namespace

// ---- Writes ----

void CameraRawControls::setCurvePage(CameraRawCurvePage page) {
  // std::exchange stores the new page and returns the old one, so the result is true just when the
  // page differs, which is what changeEditState needs to decide whether to announce a change.
  changeEditState([&](FilterEdit& e) { return std::exchange(e.cameraRawCurvePage, page) != page; });
}

void CameraRawControls::setCurveChannel(CameraRawPointChannel channel) {
  changeEditState(
      [&](FilterEdit& e) { return std::exchange(e.cameraRawPointChannel, channel) != channel; });
}

void CameraRawControls::updateCurve(const std::function<void(CameraRawCurveSettings&)>& change) {
  changeCameraRaw([&](CameraRawSettings& s) { change(s.curve); });
}

// The channel is read at the moment of the write, so callers pass points alone and must have taken
// them from the channel shown now.
void CameraRawControls::storeChannelPoints(const Curve& points) {
  const FilterEdit* e = edit();
  const Channel channel = e ? e->cameraRawPointChannel : Channel::rgb;
  updateCurve([&](C& curve) { channelList(curve, channel) = points; });
}

// Keeps the three splits in order and 2 apart by limiting the moved one, never by pushing its
// neighbours. With splits 25, 50 and 75, moving index 1 to 10 gives 27 and moving it to 90 gives
// 73. The outer limits are not applied here: the graph passes values from 2 to 98.
void CameraRawControls::setSplit(int index, double value) {
  updateCurve([index, value](C& c) {
    if (index == 0)
      c.shadowSplit = std::min(value, c.darkSplit - 2);
    else if (index == 1)
      c.darkSplit = std::min(std::max(value, c.shadowSplit + 2), c.lightSplit - 2);
    else if (index == 2)
      c.lightSplit = std::max(value, c.darkSplit + 2);
  });
}

void CameraRawControls::toggleCurveTargeting() {
  if (FilterEdit* e = edit()) {
    // Both flags live in the edit, and the mixer's is cleared first so that a drag on the picture
    // has a single target. They are set directly, without a settings write, so the change signal
    // has to be emitted by hand.
    e->targetsCameraRawMixer = false;
    e->targetsCameraRawCurve = !e->targetsCameraRawCurve;
    emit session_.adjustmentEdits().filterEditChanged();
  }
  refresh();
}

// ---- Building ----

void CameraRawControls::buildCurveSection(QVBoxLayout& body) {
  // Builds the widgets once. refreshCurveSection uses them without null checks, so this must have
  // run before the first refresh; from then on it just shows, hides and updates them.
  QWidget* parent = body.parentWidget();
  curvePage_ = new SegmentedPicker({localized("Parametric"), localized("Point")}, parent);
  curvePage_->setObjectName(QStringLiteral("curvePage"));
  curvePage_->setAccessibleName(localized("Curve"));
  curvePage_->setToolTip(
      localized("Parametric lifts tonal regions. Point places anchors on the curve."));
  // idClicked comes from a click and not from setChecked, so the refresh can check the right
  // button without writing the page back.
  connect(&curvePage_->group(), &QButtonGroup::idClicked, this, [this](int id) {
    setCurvePage(id == 1 ? CameraRawCurvePage::point : CameraRawCurvePage::parametric);
  });
  body.addWidget(curvePage_, 0, Qt::AlignLeft);

  curveChannel_ = new SegmentedPicker(
      {localized("RGB"), localized("Red"), localized("Green"), localized("Blue")}, parent);
  curveChannel_->setObjectName(QStringLiteral("curveChannel"));
  curveChannel_->setAccessibleName(localized("Channel"));
  curveChannel_->setToolTip(
      localized("RGB changes brightness. Red, green, and blue also shift the color."));
  // The button id is cast straight to the channel, and refreshCurveSection casts the channel back
  // to an id, so the order of these titles must match the enum's values.
  connect(&curveChannel_->group(), &QButtonGroup::idClicked, this,
          [this](int id) { setCurveChannel(Channel(std::clamp(id, 0, 3))); });
  body.addWidget(curveChannel_, 0, Qt::AlignLeft);

  curveGraph_ = new CameraRawCurveGraph(*this, parent);
  curveGraph_->setObjectName(QStringLiteral("curveGraph"));
  body.addWidget(curveGraph_);

  curveReadout_ = new QLabel(parent);
  curveReadout_->setObjectName(QStringLiteral("curveReadout"));
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(font().pointSizeF() * 0.85);
  curveReadout_->setFont(mono);
  curveReadout_->setForegroundRole(QPalette::PlaceholderText);
  curveReadout_->setToolTip(localized("Input and output of the selected curve point."));
  body.addWidget(curveReadout_);

  auto* presetRow = new QWidget(parent);
  presetRow->setObjectName(QStringLiteral("curvePresetRow"));
  auto* presetLine = new QHBoxLayout(presetRow);
  presetLine->setContentsMargins(0, 0, 0, 0);
  presetLine->addWidget(new QLabel(localized("Preset"), presetRow));
  curvePreset_ = new QComboBox(presetRow);
  curvePreset_->setObjectName(QStringLiteral("curvePreset"));
  curvePreset_->setToolTip(
      localized("Replaces this curve with a straight line or a contrast curve."));
  for (const Preset& preset : presets)
    curvePreset_->addItem(localized(preset.title));
  // activated is sent for a choice by the user, not for setCurrentIndex, so showing the matching
  // preset in a refresh does not store it again. Index 0, Custom, leaves the curve as it is.
  connect(curvePreset_, &QComboBox::activated, this, [this](int index) {
    if (refreshing_ || index <= 0 || index >= int(std::size(presets)))
      return;
    storeChannelPoints(presets[index].points);
  });
  presetLine->addWidget(curvePreset_, 1);
  body.addWidget(presetRow);

  for (std::size_t i = 0; i < std::size(rowTable); ++i) {
    const RowEntry& entry = rowTable[i];
    CurveRow& r = curveRows_[i];
    r.member = entry.member;
    r.box = new QWidget(parent);
    auto* line = new QHBoxLayout(r.box);
    line->setContentsMargins(0, 0, 0, 0);
    const QString help = localized(entry.help);
    const auto member = entry.member;
    // One writer shared by the label scrub, the slider and the text field. It changes a single
    // member of a fresh copy of the settings and applies no range itself, so a typed 500 goes on
    // as 500 and is left to the filter controller to clamp.
    const auto set = [this, member](double v) {
      updateCurve([member, v](C& c) { c.*member = v; });
    };
    r.label = new QLabel(localized(entry.label), r.box);
    r.label->setFixedWidth(88);
    r.label->setToolTip(help);
    // The getter reads the pending settings each time it is called; a value captured here would go
    // stale after the first change.
    new NumericScrub(
        *r.label, [this, member] { return settings().cameraRaw.curve.*member; }, set,
        NumericScrub::Settings{1, -100, 100, std::nullopt});
    line->addWidget(r.label);
    r.slider = new CameraRawSlider(r.box);
    r.slider->setRange(-100, 100);
    r.slider->setToolTip(help);
    r.slider->setAccessibleName(help);
    r.slider->onChange = set;
    r.slider->onReset = [set] { set(0); };
    line->addWidget(r.slider, 1);
    r.field = new QLineEdit(r.box);
    // Sized for -100, the longest text in the range of -100 to 100.
    fitFieldToValues(*r.field, {FilterSliderRow::formatted(-100, 0)}, 48);
    r.field->setToolTip(help);
    r.field->setAccessibleName(localized(entry.label));
    connect(r.field, &QLineEdit::editingFinished, this, [this, i, set] {
      QLineEdit& field = *curveRows_[i].field;
      // editingFinished also fires when the focus merely leaves the field, so an untouched field
      // must not write its rounded text over the stored value.
      if (!field.isModified())
        return;
      // Cleared before the write, because the refresh leaves a focused, modified field alone and
      // would otherwise not replace the typed text with the stored value.
      field.setModified(false);
      bool ok = false;
      // Parsed by the default locale, so a decimal comma works where that locale uses one. Text
      // that is not a number is dropped, and the refresh puts the current value back.
      const double typed = QLocale().toDouble(field.text().trimmed(), &ok);
      if (ok)
        set(typed);
      else
        refresh();
    });
    line->addWidget(r.field);
    body.addWidget(r.box);
  }

  curveTarget_ = new QPushButton(localized("Targeted Adjustment"), parent);
  curveTarget_->setObjectName(QStringLiteral("curveTargetedAdjustment"));
  curveTarget_->setToolTip(
      localized("Drag on the picture to move the curve for the tone under the pointer."));
  connect(curveTarget_, &QPushButton::clicked, this, &CameraRawControls::toggleCurveTargeting);
  body.addWidget(curveTarget_, 0, Qt::AlignLeft);
}

// ---- Showing ----

void CameraRawControls::refreshCurveSection(const FilterEdit* edit,
                                            const CameraRawSettings& settings) {
  const bool point = edit && edit->cameraRawCurvePage == CameraRawCurvePage::point;
  const Channel channel = edit ? edit->cameraRawPointChannel : Channel::rgb;
  if (QAbstractButton* b = curvePage_->group().button(point ? 1 : 0))
    b->setChecked(true);
  if (QAbstractButton* b = curveChannel_->group().button(int(channel)))
    b->setChecked(true);
  // A selected index means nothing in another channel's list. This has to come before the readout
  // below asks for the selected point, or it would show the new channel's point at the old index.
  // The first refresh has no earlier channel and clears nothing.
  if (shownCurveChannel_ && *shownCurveChannel_ != channel)
    curveGraph_->clearSelection();
  shownCurveChannel_ = channel;
  curveChannel_->setVisible(point);
  curveGraph_->setToolTip(
      point ? localized("Drag a point. Click to add one. Double-click a point to remove it.")
            : localized("Drag up or down to lift or lower those tones. Drag a divider along the "
                        "bottom to change which tones each region covers."));
  curveGraph_->update();

  const std::optional<CurvePoint> selected = point ? curveGraph_->selectedPoint() : std::nullopt;
  curveReadout_->setVisible(selected.has_value());
  // Points are stored from 0 to 1 and shown from 0 to 255: the point 0.25, 0.18 reads In 64, Out
  // 46.
  if (selected)
    curveReadout_->setText(localized("In %1   Out %2")
                               .arg(std::llround(selected->x * 255))
                               .arg(std::llround(selected->y * 255)));
  // Hides the whole preset row, label included, by way of the picker's parent.
  curvePreset_->parentWidget()->setVisible(point);
  C curve = settings.curve;
  // The preset is not stored anywhere but found again from the points at each refresh, so a curve
  // drawn by hand that equals a preset shows its name. No match leaves 0, Custom.
  int preset = 0;
  for (int i = 1; i < int(std::size(presets)) && preset == 0; ++i)
    if (samePoints(channelList(curve, channel), presets[i].points))
      preset = i;
  if (curvePreset_->currentIndex() != preset)
    curvePreset_->setCurrentIndex(preset);

  for (std::size_t i = 0; i < curveRows_.size(); ++i) {
    CurveRow& r = curveRows_[i];
    const bool refine = i == 4;
    // The region rows belong to the parametric page; the refine row appears on the point page and
    // just for RGB.
    r.box->setVisible(refine ? point && channel == Channel::rgb : !point);
    const double value = settings.curve.*(r.member);
    r.slider->setValue(value);
    // Text being typed survives a refresh caused by something else, such as another control's
    // write.
    if (!(r.field->hasFocus() && r.field->isModified())) {
      const QString text = FilterSliderRow::formatted(value, 0);
      // setText moves the cursor to the end and drops the selection, so it is skipped when the
      // text is already right.
      if (r.field->text() != text)
        r.field->setText(text);
      r.field->setModified(false);
    }
  }
  // With no edit open the button is drawn as off.
  showTargeting(*curveTarget_, edit && edit->targetsCameraRawCurve);
}

} // namespace velmora
