// The Calibration section of the develop panel: the process version with its note, the shadow tint
// and the hue and saturation of the three primaries.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "platform/Localization.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

namespace {

using S = CameraRawSettings;
using Version = CameraRawProcessVersion;

/// The process versions in the picker's order, each with its whole title.
struct ProcessVersionChoice {
  Version version;
  const char* title;
};
// The position in this table is also the picker's index. The handler in buildCalibrationSection
// turns an index into a version through the table, while refreshCalibrationSection uses the enum's
// integer value as the index, so both orders have to agree, starting from 0.
constexpr ProcessVersionChoice processVersionChoices[] = {
    {Version::version1, VELMORA_TR_NOOP("Version 1")},
    {Version::version2, VELMORA_TR_NOOP("Version 2")},
    {Version::version3, VELMORA_TR_NOOP("Version 3")},
    {Version::version4, VELMORA_TR_NOOP("Version 4")},
    {Version::version5, VELMORA_TR_NOOP("Version 5")},
    {Version::version6, VELMORA_TR_NOOP("Version 6")},
};

} // namespace

// Runs once, from the constructor. The picker and the note stay reachable through process_ and
// processNote_, which refreshCalibrationSection fills in later; the sliders are registered by
// addRow and refreshed with all other rows.
void CameraRawControls::buildCalibrationSection(QVBoxLayout& body) {
  QWidget* parent = body.parentWidget();
  const QString processHelp = localized("Chooses how strongly the calibration sliders below are "
                                        "applied. Version 6 is the current default.");
  auto* processRow = new QWidget(parent);
  processRow->setObjectName(QStringLiteral("processRow"));
  auto* line = new QHBoxLayout(processRow);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  auto* label = new QLabel(localized("Process"), processRow);
  // The same minimum width as the slider rows' labels, which lines the picker up with the sliders
  // below.
  label->setMinimumWidth(CameraRawSliderRow::minimumLabelWidth);
  label->setToolTip(processHelp);
  line->addWidget(label);
  process_ = new QComboBox(processRow);
  process_->setObjectName(QStringLiteral("process"));
  for (const ProcessVersionChoice& choice : processVersionChoices)
    process_->addItem(localized(choice.title));
  process_->setAccessibleName(localized("Process"));
  process_->setToolTip(processHelp);
  // QComboBox emits activated only when the user picks an item, so setCurrentIndex during a
  // refresh does not write the settings back.
  connect(process_, &QComboBox::activated, this, [this](int index) {
    // The index is checked before it reaches the table, since the combo box reports a plain int.
    if (refreshing_ || index < 0 || index >= int(std::size(processVersionChoices)))
      return;
    const Version chosen = processVersionChoices[index].version;
    changeCameraRaw([chosen](S& s) { s.calibration.process = chosen; });
  });
  line->addWidget(process_, 1);
  body.addWidget(processRow);

  // Stays without text until the first refresh puts the explanation of the current version in it.
  processNote_ = new QLabel(parent);
  processNote_->setObjectName(QStringLiteral("processNote"));
  processNote_->setWordWrap(true);
  QFont caption = processNote_->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  processNote_->setFont(caption);
  processNote_->setForegroundRole(QPalette::PlaceholderText);
  body.addWidget(processNote_);

  // Captures by reference, which is fine because it is used only within this call. The accessor it
  // receives returns a reference to one setting, so the same function serves for reading and for
  // writing.
  const auto add = [&](const char* key, const char* rowLabel, const char* help,
                       CameraRawField field) {
    // The calibration sliders share the range from -100 to 100 and the plain track; key, label,
    // help text and field are what differs.
    const CameraRawRowSpec spec{
        key, rowLabel, help, field, -100, 100, 1, 1, 0, std::nullopt, CameraRawSlider::Track::plain,
        0,   0};
    CameraRawSliderRow* r = addRow(body, spec);
    r->setLabelResets(false);
    // Routes the row through setPlain, which stores the value and leaves the clipping view and the
    // white-balance mode alone, unlike setSlider. The field is captured by value because the
    // writer outlives this call.
    r->setWriter([this, field](double value, bool) { setPlain(field, value); });
  };
  subheading(body, VELMORA_TR_NOOP("Shadows"));
  add("shadowTint", VELMORA_TR_NOOP("Tint"),
      VELMORA_TR_NOOP("Adds green or magenta to the darkest tones."),
      [](S& s) -> double& { return s.calibration.shadowTint; });
  subheading(body, VELMORA_TR_NOOP("Red Primary"));
  add("redHue", VELMORA_TR_NOOP("Hue"), VELMORA_TR_NOOP("Shifts how red is interpreted."),
      [](S& s) -> double& { return s.calibration.redHue; });
  add("redSaturation", VELMORA_TR_NOOP("Saturation"),
      VELMORA_TR_NOOP("Strengthens or weakens the red primary."),
      [](S& s) -> double& { return s.calibration.redSaturation; });
  subheading(body, VELMORA_TR_NOOP("Green Primary"));
  add("greenHue", VELMORA_TR_NOOP("Hue"), VELMORA_TR_NOOP("Shifts how green is interpreted."),
      [](S& s) -> double& { return s.calibration.greenHue; });
  add("greenSaturation", VELMORA_TR_NOOP("Saturation"),
      VELMORA_TR_NOOP("Strengthens or weakens the green primary."),
      [](S& s) -> double& { return s.calibration.greenSaturation; });
  subheading(body, VELMORA_TR_NOOP("Blue Primary"));
  add("blueHue", VELMORA_TR_NOOP("Hue"), VELMORA_TR_NOOP("Shifts how blue is interpreted."),
      [](S& s) -> double& { return s.calibration.blueHue; });
  add("blueSaturation", VELMORA_TR_NOOP("Saturation"),
      VELMORA_TR_NOOP("Strengthens or weakens the blue primary."),
      [](S& s) -> double& { return s.calibration.blueSaturation; });
}

// Called from refresh() while refreshing_ is set, and needs the widgets that
// buildCalibrationSection creates.
void CameraRawControls::refreshCalibrationSection(const CameraRawSettings& settings) {
  const int index = int(settings.calibration.process);
  if (process_->currentIndex() != index)
    process_->setCurrentIndex(index);
  const QString note = explanation(settings.calibration.process);
  // refresh() runs after each write, so the label and its tooltip are touched only when the note
  // really differs. Both are set together and stay in step.
  if (processNote_->text() != note) {
    processNote_->setText(note);
    processNote_->setToolTip(note);
  }
}

} // namespace velmora
