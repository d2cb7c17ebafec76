// The Detail section of the develop panel: sharpening, with the Alt-held mask view on Masking, and
// noise reduction, whose dependent pairs wait for their amount.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "platform/Localization.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

namespace {

using S = CameraRawSettings;

/// A whole-number detail row over 0 … `upper`.
CameraRawRowSpec detailRow(const char* key, const char* label, const char* help,
                           CameraRawField field, double upper, double resetValue) {
  // The braces fill CameraRawRowSpec by position, so the values must keep the order of its fields.
  // The lower limit is fixed at 0; callers choose the upper limit and the reset value, such as 0
  // to 150 resetting to 0 for Amount, or 0 to 100 resetting to 10 for Radius.
  return {
      key, label,     help, field, 0, upper, 1, 1, 0, std::nullopt, CameraRawSlider::Track::plain,
      0,   resetValue};
}

/// A column for the two rows that depend on an amount; drawn faded while off.
QVBoxLayout& dependentPair(QVBoxLayout& body, const char* name, QWidget*& group) {
  // The widget is handed back through the reference parameter, so that refreshDetailSection can
  // later reach it through the caller's member. The return value is the layout that receives the
  // rows.
  group = new QWidget(body.parentWidget());
  group->setObjectName(QString::fromUtf8(name));
  // The widget takes ownership of the effect. It draws the group and its children through one
  // opacity, so the rows need no fading of their own.
  group->setGraphicsEffect(new QGraphicsOpacityEffect(group));
  // Installing the layout on the group makes column.parentWidget() return the group, which is how
  // rows added to this column become its children.
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  body.addWidget(group);
  return *column;
}

// Disabling the group also disables the rows inside it. An amount of 0 gives a disabled group at
// 0.45 opacity; an amount of 1 gives an enabled one at full opacity.
void showDependent(QWidget& group, double amount) {
  const bool on = amount > 0;
  group.setEnabled(on);
  if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(group.graphicsEffect()))
    effect->setOpacity(on ? 1.0 : 0.45);
}

} // namespace

void CameraRawControls::buildDetailSection(QVBoxLayout& body) {
  // This helper lives only while the section is built, so it may capture by reference. The writer
  // it installs outlives the call and therefore captures copies.
  const auto add = [&](QVBoxLayout& column, const CameraRawRowSpec& spec, bool followsAlt) {
    auto* r = new CameraRawSliderRow(*this, spec, column.parentWidget());
    // Copied out because the spec is a temporary that is gone by the time the writer runs.
    const CameraRawField field = spec.field;
    r->setLabelResets(false);
    // The flag given to setDetail is true only when the row follows Alt and the change came from
    // the slider. For Amount it stays false even during a drag.
    r->setWriter([this, field, followsAlt](double value, bool sliderChange) {
      setDetail(field, followsAlt && sliderChange, value);
    });
    rows_.append(r);
    column.addWidget(r);
  };
  subheading(body, VELMORA_TR_NOOP("Sharpening"));
  add(body,
      detailRow(
          "sharpenAmount", VELMORA_TR_NOOP("Amount"),
          VELMORA_TR_NOOP("Controls how strong the sharpening is."),
          [](S& s) -> double& { return s.detail.sharpenAmount; }, 150, 0),
      false);
  add(body,
      detailRow(
          "sharpenRadius", VELMORA_TR_NOOP("Radius"),
          VELMORA_TR_NOOP("How far from each edge the sharpening reaches, in pixels."),
          [](S& s) -> double& { return s.detail.sharpenRadius; }, 100, 10),
      false);
  add(body,
      detailRow(
          "sharpenDetail", VELMORA_TR_NOOP("Detail"),
          VELMORA_TR_NOOP("Emphasizes fine texture over broader edges."),
          [](S& s) -> double& { return s.detail.sharpenDetail; }, 100, 25),
      false);
  // The one row that passes true for followsAlt.
  add(body,
      detailRow(
          "sharpenMasking", VELMORA_TR_NOOP("Masking"),
          VELMORA_TR_NOOP("Limits sharpening to stronger edges. Hold Alt to see the mask."),
          [](S& s) -> double& { return s.detail.sharpenMasking; }, 100, 0),
      true);

  subheading(body, VELMORA_TR_NOOP("Noise Reduction"));
  // The amount row goes into the body, not into the pair below it. Inside the group it would be
  // disabled at 0 and could not be raised again.
  add(body,
      detailRow(
          "noiseLuminance", VELMORA_TR_NOOP("Luminance"),
          VELMORA_TR_NOOP("Smooths grain and noise in brightness."),
          [](S& s) -> double& { return s.detail.noiseLuminance; }, 100, 0),
      false);
  QVBoxLayout& luminance = dependentPair(body, "luminanceNoisePair", luminancePair_);
  add(luminance,
      detailRow(
          "noiseLuminanceDetail", VELMORA_TR_NOOP("Luminance Detail"),
          VELMORA_TR_NOOP("Preserves fine texture while luminance noise is reduced."),
          [](S& s) -> double& { return s.detail.noiseLuminanceDetail; }, 100, 50),
      false);
  add(luminance,
      detailRow(
          "noiseLuminanceContrast", VELMORA_TR_NOOP("Luminance Contrast"),
          VELMORA_TR_NOOP("Keeps local contrast after luminance smoothing."),
          [](S& s) -> double& { return s.detail.noiseLuminanceContrast; }, 100, 0),
      false);
  add(body,
      detailRow(
          "noiseColor", VELMORA_TR_NOOP("Color"), VELMORA_TR_NOOP("Smooths colored speckles."),
          [](S& s) -> double& { return s.detail.noiseColor; }, 100, 0),
      false);
  // Same arrangement as for luminance: Color stays in the body, and its two dependents, both
  // resetting to 50, go into the group kept in colorPair_.
  QVBoxLayout& color = dependentPair(body, "colorNoisePair", colorPair_);
  add(color,
      detailRow(
          "noiseColorDetail", VELMORA_TR_NOOP("Color Detail"),
          VELMORA_TR_NOOP("Preserves colored edges while color noise is reduced."),
          [](S& s) -> double& { return s.detail.noiseColorDetail; }, 100, 50),
      false);
  add(color,
      detailRow(
          "noiseColorSmoothness", VELMORA_TR_NOOP("Color Smoothness"),
          VELMORA_TR_NOOP("Makes the color smoothing softer or tighter."),
          [](S& s) -> double& { return s.detail.noiseColorSmoothness; }, 100, 50),
      false);
}

// Needs buildDetailSection to have run, since both group pointers are dereferenced. The dependent
// values are left untouched, so a Color Detail of 70 is still 70 after Color goes to 0 and back.
void CameraRawControls::refreshDetailSection(const CameraRawSettings& settings) {
  showDependent(*luminancePair_, settings.detail.noiseLuminance);
  showDependent(*colorPair_, settings.detail.noiseColor);
}

} // namespace velmora
