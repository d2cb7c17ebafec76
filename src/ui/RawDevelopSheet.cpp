/*
 * Drives the develop dialog around a single copy of the choices, `settings_`. A moved slider or
 * toggled box builds a changed copy and hands it to `setSettings`, which raises the revision,
 * writes the values back into the controls and restarts the debounce timer. When the timer fires,
 * `renderPreview` asks the source for a picture and takes it only if the revision still matches,
 * then `followImporting` passes the state to the preview area for painting. Answers leave through
 * `answer`, guarded by `answered_` so that one question gets one answer, and the sheet leaves the
 * screen through `closeAnswered`, guarded by `closed_`.
 */
#include "ui/RawDevelopSheet.h"

#include "io/raw/RawImporter.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "session/import/ImportController.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

/// Slider positions over a row's range: fine enough to read as continuous.
static constexpr int sliderSteps = 10000;

/// One slider row of the table below.
struct RawSliderSpec {
  const char* label;
  // Object name of the slider; the readout gets the same name with "Readout" appended.
  const char* name;
  // The member this row edits, so one piece of code reads and writes all rows as
  // `settings.*field`.
  float RawDevelopSettings::*field;
  float minimum;
  float maximum;
  int decimals;
  const char* unit;
};

// Rows appear in the dialog in this order. Each minimum must stay below its maximum, since
// `positionOf` divides by their difference.
static constexpr RawSliderSpec sliderSpecs[] = {
    {VELMORA_TR_NOOP("Exposure"), "exposure", &RawDevelopSettings::exposure, -3, 3, 2, " EV"},
    {VELMORA_TR_NOOP("Temperature"), "temperature", &RawDevelopSettings::temperature, 2000, 12000,
     0, " K"},
    {VELMORA_TR_NOOP("Tint"), "tint", &RawDevelopSettings::tint, -150, 150, 0, ""},
    {VELMORA_TR_NOOP("Boost"), "boost", &RawDevelopSettings::boost, 0, 1, 2, ""},
    {VELMORA_TR_NOOP("Noise Reduction"), "noiseReduction", &RawDevelopSettings::noiseReduction, 0,
     1, 2, ""},
};

// One built row. `spec` points into the static table and the widgets belong to their Qt parents,
// so a copy of this struct stays usable as long as the dialog's widgets do.
struct RawDevelopSheet::SliderRow {
  const RawSliderSpec* spec;
  QSlider* slider;
  QLabel* readout;
};

/// The slider position of `value` on the row's range, held within it.
static int positionOf(const RawSliderSpec& spec, float value) {
  // Computed in double to keep float rounding out of the position. Exposure 0 on -3 to 3 gives t =
  // 3 / 6 = 0.5, hence position 5000.
  const double t = (double(value) - spec.minimum) / (double(spec.maximum) - spec.minimum);
  return int(std::lround(std::clamp(t, 0.0, 1.0) * sliderSteps));
}

/// The value at `position`; the position of the reset value gives the reset
/// value itself, so a slider moved back to it is at its reset value again.
static float valueAt(const RawSliderSpec& spec, int position, float resetValue) {
  // Without this, rounding would lose the exact reset value: a temperature of 5213.4 sits at
  // position 3213, which computes back to 5213, so the settings would differ from their reset
  // values and the Reset button would stay enabled. It also returns a reset value outside the
  // range unchanged when the slider stands at that end.
  if (position == positionOf(spec, resetValue))
    return resetValue;
  return float(spec.minimum + (double(spec.maximum) - spec.minimum) * position / sliderSteps);
}

// ---- The preview area ----

/// The dark rounded area, the last preview fitted into it, and over it the
/// importing panel or the small progress indicator.
class RawPreviewArea : public QWidget {
public:
  explicit RawPreviewArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("preview"));
    // A fixed size keeps the dialog from jumping when a preview of another shape arrives.
    setFixedSize(RawDevelopSheet::previewAreaSize);
    auto* centre = new QVBoxLayout(this);
    centre->setAlignment(Qt::AlignCenter);

    importing_ = new QFrame(this);
    importing_->setObjectName(QStringLiteral("importingPanel"));
    importing_->setAutoFillBackground(true);
    importing_->setStyleSheet(
        QStringLiteral("#importingPanel { background: palette(window); border-radius: 10px; }"));
    auto* panel = new QVBoxLayout(importing_);
    panel->setContentsMargins(16, 16, 16, 16);
    panel->setSpacing(8);
    auto* bar = new QProgressBar(importing_);
    // An equal minimum and maximum make Qt draw a busy bar without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    auto* text = new QLabel(localized("Importing…"), importing_);
    text->setAlignment(Qt::AlignCenter);
    text->setForegroundRole(QPalette::PlaceholderText);
    panel->addWidget(bar, 0, Qt::AlignCenter);
    panel->addWidget(text, 0, Qt::AlignCenter);
    centre->addWidget(importing_, 0, Qt::AlignCenter);

    working_ = new QProgressBar(this);
    working_->setObjectName(QStringLiteral("workingIndicator"));
    working_->setRange(0, 0);
    working_->setTextVisible(false);
    working_->setFixedSize(64, 6);
    centre->addWidget(working_, 0, Qt::AlignCenter);
  }

  // Takes the whole state at once and hides `QWidget::show()` by name; the area itself becomes
  // visible together with its parent.
  void show(const QImage& preview, bool importing, bool working) {
    preview_ = preview;
    importing_->setVisible(importing);
    // The importing panel takes precedence, so the two indicators are not shown together.
    working_->setVisible(!importing && working);
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    // Black at 35 percent: 0.35 * 255 = 89.25, rounded to an alpha of 89. It is painted before the
    // null check, so the area is visible before the first preview arrives.
    painter.fillPath(shape, QColor(0, 0, 0, int(std::lround(0.35 * 255))));
    if (preview_.isNull())
      return;
    // Shown only: a smooth scale for the eye, never kept.
    const QSizeF fitted = QSizeF(preview_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // Centres the fitted picture. An 800 x 533 preview in the 560 x 340 area becomes about 510 x
    // 340, leaving about 25 points on the left and right and none above or below.
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                        fitted);
    // Keeps the picture inside the rounded corners when it fills the area.
    painter.setClipPath(shape);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, preview_);
  }

private:
  QImage preview_;
  QFrame* importing_;
  QProgressBar* working_;
};

// ---- The sheet ----

RawDevelopSheet::RawDevelopSheet(ImportController& imports, QUrl url, RawDevelopSettings settings,
                                 QWidget* parent, PreviewSource source)
    : SheetDialogBase(parent), imports_(&imports), url_(std::move(url)),
      settings_(std::move(settings)), source_(std::move(source)), debounce_(new QTimer(this)) {
  setObjectName(QStringLiteral("rawDevelopSheet"));
  setWindowTitle(localized("Camera Raw"));
  // An empty source falls back to the shared queue, so `renderPreview` can call `source_` without
  // checking it.
  if (!source_)
    source_ = [](const QString& path, const RawDevelopSettings& chosen) {
      return RawImporter::Queue::shared().preview(path, chosen);
    };

  const QString name = QFileInfo(url_.toLocalFile()).fileName();
  QVBoxLayout* column = addTitledColumn(localized("Develop “%1”").arg(name));
  column->setSpacing(16);
  column->setContentsMargins(24, 24, 24, 24);
  // The dialog takes exactly the size its content asks for and cannot be resized by the user.
  column->setSizeConstraint(QLayout::SetFixedSize);

  area_ = new RawPreviewArea(this);
  column->addWidget(area_);

  controls_ = new QWidget(this);
  controls_->setObjectName(QStringLiteral("controls"));
  // The layout must exist before the three build calls below, because each of them fetches it
  // through `controls->layout()`.
  auto* controlsColumn = new QVBoxLayout(controls_);
  controlsColumn->setContentsMargins(0, 0, 0, 0);
  controlsColumn->setSpacing(16);
  buildSliderRows(controls_);
  buildToggleRow(controls_);
  buildButtonRow(controls_);
  column->addWidget(controls_);

  debounce_->setSingleShot(true);
  debounce_->setInterval(previewDelayMilliseconds);
  connect(debounce_, &QTimer::timeout, this, &RawDevelopSheet::renderPreview);
  connect(&imports, &ImportController::rawImportingChanged, this,
          &RawDevelopSheet::followImporting);
  // The session closes the question, and with it the sheet.
  connect(&imports, &ImportController::showsRawDevelopChanged, this, [this] {
    if (imports_ && !imports_->showsRawDevelop())
      closeAnswered();
  });

  // Needs the built rows, boxes and buttons, which it fills without a null check. It runs under
  // `showing_`, so filling them counts no revision and starts no timer.
  showSettings();
  followImporting();
  // The first pass is not delayed.
  renderPreview();
}

RawDevelopSheet::~RawDevelopSheet() {
  // Set before the question is completed: if that emits `showsRawDevelopChanged`, the connected
  // lambda still runs here, and `closeAnswered` then returns without calling `done` on a dialog
  // being destroyed.
  closed_ = true;
  // Gone without an answer while the question still waits: "Cancel".
  if (waitsForAnswer()) {
    answered_ = true;
    imports_->completeRawDevelop(std::nullopt, false);
  }
}

const ImportController* RawDevelopSheet::imports() const {
  return imports_.data();
}

void RawDevelopSheet::buildSliderRows(QWidget* controls) {
  auto* rows = new QVBoxLayout;
  rows->setSpacing(16);
  // Digits of equal width keep the readout steady while a slider moves.
  const QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  for (const RawSliderSpec& spec : sliderSpecs) {
    auto* row = new QWidget(controls);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* label = new QLabel(localized(spec.label), row);
    label->setFixedWidth(110);
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(QString::fromLatin1(spec.name));
    slider->setRange(0, sliderSteps);
    slider->setFixedWidth(300);
    auto* readout = new QLabel(row);
    readout->setObjectName(QString::fromLatin1(spec.name) + QStringLiteral("Readout"));
    readout->setFixedWidth(80);
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    readout->setFont(digits);
    readout->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(label, 0, Qt::AlignVCenter);
    line->addWidget(slider, 0, Qt::AlignVCenter);
    line->addWidget(readout, 0, Qt::AlignVCenter);
    line->addStretch();
    rows->addWidget(row);
    // Kept so that `showSettings` can disable label, slider and readout together when the camera
    // lacks support.
    if (spec.field == &RawDevelopSettings::noiseReduction)
      noiseRow_ = row;

    // The lambda below captures this by value; a reference into `sliders_` would dangle once the
    // vector grows.
    const SliderRow made{&spec, slider, readout};
    sliders_.push_back(made);
    connect(slider, &QSlider::valueChanged, this, [this, made](int position) {
      // The change came from `showSettings`, not from the user, and must not be written back.
      if (showing_)
        return;
      RawDevelopSettings changed = settings_;
      // Taken from the current settings at each move, since the as-shot values belong to the file
      // and not to the table.
      const float resetValue = resetValues(settings_).*(made.spec->field);
      changed.*(made.spec->field) = valueAt(*made.spec, position, resetValue);
      setSettings(changed);
    });
  }
  qobject_cast<QVBoxLayout*>(controls->layout())->addLayout(rows);
}

void RawDevelopSheet::buildToggleRow(QWidget* controls) {
  auto* row = new QHBoxLayout;
  // 120 is the label width of 110 plus the spacing of 10 in the slider rows, so the boxes line up
  // with the sliders.
  row->setContentsMargins(120, 0, 0, 0);
  row->setSpacing(20);
  lensCorrection_ = new QCheckBox(localized("Lens Correction"), controls);
  lensCorrection_->setObjectName(QStringLiteral("lensCorrection"));
  highlightRecovery_ = new QCheckBox(localized("Highlight Recovery"), controls);
  highlightRecovery_->setObjectName(QStringLiteral("highlightRecovery"));
  row->addWidget(lensCorrection_, 0, Qt::AlignVCenter);
  row->addWidget(highlightRecovery_, 0, Qt::AlignVCenter);
  row->addStretch();
  qobject_cast<QVBoxLayout*>(controls->layout())->addLayout(row);

  // Builds the handler for one flag. The returned lambda holds its own copies of `this` and
  // `field`, so it outlives this function.
  const auto toggle = [this](bool RawDevelopSettings::*field) {
    return [this, field](bool on) {
      if (showing_)
        return;
      RawDevelopSettings changed = settings_;
      changed.*field = on;
      setSettings(changed);
    };
  };
  connect(lensCorrection_, &QCheckBox::toggled, this, toggle(&RawDevelopSettings::lensCorrection));
  connect(highlightRecovery_, &QCheckBox::toggled, this,
          toggle(&RawDevelopSettings::highlightRecovery));
}

void RawDevelopSheet::buildButtonRow(QWidget* controls) {
  auto* row = new QHBoxLayout;
  reset_ = new QPushButton(localized("Reset"), controls);
  reset_->setObjectName(QStringLiteral("reset"));
  // Keeps a focused Reset button from taking Return, which belongs to the default button,
  // "Import". The same goes for the two buttons below.
  reset_->setAutoDefault(false);
  auto* cancel = new QPushButton(localized("Cancel"), controls);
  cancel->setObjectName(QStringLiteral("cancel"));
  cancel->setAutoDefault(false);
  auto* cameraRaw = new QPushButton(localized("Camera Raw…"), controls);
  cameraRaw->setObjectName(QStringLiteral("cameraRaw"));
  cameraRaw->setToolTip(localized("Import, then open the Camera Raw Filter"));
  cameraRaw->setAutoDefault(false);
  auto* import = new QPushButton(localized("Import"), controls);
  import->setObjectName(QStringLiteral("import"));
  import->setDefault(true);
  row->addWidget(reset_);
  row->addStretch();
  row->addWidget(cancel);
  row->addWidget(cameraRaw);
  row->addWidget(import);
  qobject_cast<QVBoxLayout*>(controls->layout())->addLayout(row);

  connect(reset_, &QPushButton::clicked, this, [this] { setSettings(resetValues(settings_)); });
  connect(cancel, &QPushButton::clicked, this, [this] { answer(std::nullopt, false); });
  connect(cameraRaw, &QPushButton::clicked, this, [this] { answer(settings_, true); });
  connect(import, &QPushButton::clicked, this, [this] { answer(settings_, false); });
}

// Starts from a full copy, so the as-shot values and support flags carry over. Applying it twice
// therefore gives the same result as once, which lets `showSettings` compare against it.
RawDevelopSettings RawDevelopSheet::resetValues(const RawDevelopSettings& settings) {
  RawDevelopSettings reset = settings;
  reset.exposure = 0;
  reset.temperature = settings.asShotTemperature;
  reset.tint = settings.asShotTint;
  reset.boost = 1;
  reset.noiseReduction = settings.asShotNoiseReduction;
  reset.lensCorrection = settings.asShotLensCorrection;
  reset.highlightRecovery = settings.asShotHighlightRecovery;
  return reset;
}

// With 2 decimals and " EV", 1.5 reads "1.50 EV"; with 0 decimals and " K", 5213.4 reads "5213 K".
QString RawDevelopSheet::readout(double value, int decimals, const QString& unit) {
  return QString::asprintf("%.*f", decimals, value) + unit;
}

void RawDevelopSheet::setSettings(const RawDevelopSettings& settings) {
  // Equal settings stop here, so they neither make a running preview pass stale nor restart the
  // timer.
  if (settings == settings_)
    return;
  settings_ = settings;
  // Makes passes already rendering stale at once, before the new one is even scheduled.
  ++revision_;
  showSettings();
  schedulePreview();
}

void RawDevelopSheet::showSettings() {
  // `setValue` and `setChecked` emit their change signals, which would otherwise feed rounded
  // values back. An exposure of 0.3337 sits at position 5556, which reads back as 0.3336 and would
  // count as another change.
  showing_ = true;
  for (const SliderRow& row : sliders_) {
    const float value = settings_.*(row.spec->field);
    row.slider->setValue(positionOf(*row.spec, value));
    // Shows the stored value rather than the one the slider position stands for.
    row.readout->setText(readout(value, row.spec->decimals, QString::fromUtf8(row.spec->unit)));
  }
  // Support decides whether a control can be used, not what it shows: an unsupported choice keeps
  // its value on display.
  noiseRow_->setEnabled(settings_.supportsNoiseReduction);
  noiseRow_->setToolTip(settings_.supportsNoiseReduction
                            ? localized("Smooths grain, at the cost of fine detail")
                            : localized("Not available for this camera"));
  lensCorrection_->setChecked(settings_.lensCorrection);
  lensCorrection_->setEnabled(settings_.supportsLensCorrection);
  lensCorrection_->setToolTip(settings_.supportsLensCorrection
                                  ? localized("Removes the lens's distortion and vignetting")
                                  : localized("This file has no lens profile"));
  highlightRecovery_->setChecked(settings_.highlightRecovery);
  highlightRecovery_->setEnabled(settings_.supportsHighlightRecovery);
  highlightRecovery_->setToolTip(
      settings_.supportsHighlightRecovery
          ? localized("Brings back detail in bright areas the camera partly clipped")
          : localized("Not available for this camera"));
  reset_->setEnabled(settings_ != resetValues(settings_));
  showing_ = false;
}

// ---- Answers ----

bool RawDevelopSheet::waitsForAnswer() const {
  // The order matters: `imports_` clears itself when the controller is destroyed, and
  // `rawDevelop()` is checked before its URL is read. The URL comparison keeps this sheet from
  // answering a question about another file.
  return !answered_ && imports_ && imports_->rawContinuation && imports_->rawDevelop() &&
         imports_->rawDevelop()->url == url_;
}

void RawDevelopSheet::answer(std::optional<RawDevelopSettings> settings, bool opensCameraRaw) {
  // While importing, an answer has already been given, and once `imports_` is null there is nobody
  // to give it to.
  if (answered_ || !imports_ || imports_->rawImporting())
    return;
  // Set before the call, so that signals arriving during it cannot lead to a second answer.
  answered_ = true;
  // A cancel closes the question, and with it this sheet; a settings answer
  // keeps the sheet, locked, until the import has ended.
  imports_->completeRawDevelop(std::move(settings), opensCameraRaw);
  // `imports_` is tested again because the call above may have ended the controller. If the sheet
  // was already closed by a signal during the call, `closeAnswered` does nothing further.
  if (!imports_ || !imports_->showsRawDevelop())
    closeAnswered();
}

// Qt routes Escape and the window's close button here, so both give the same answer as the
// "Cancel" button.
void RawDevelopSheet::reject() {
  if (imports_ && imports_->rawImporting())
    return;
  if (!answered_) {
    answer(std::nullopt, false);
    return;
  }
  closeAnswered();
}

void RawDevelopSheet::closeAnswered() {
  answered_ = true;
  // Reached from several paths, some nested within one another; only the first may call `done`.
  if (closed_)
    return;
  closed_ = true;
  debounce_->stop();
  // Calls the base directly, because `reject` is overridden to answer the question. The result
  // code is Rejected even after an import, so callers cannot learn the answer from it.
  QDialog::done(Rejected);
}

// Pushes the current state to the widgets and is safe to repeat. Disabling `controls_` locks
// sliders, boxes and all four buttons in one step.
void RawDevelopSheet::followImporting() {
  const bool importing = imports_ && imports_->rawImporting();
  controls_->setEnabled(!importing);
  area_->show(preview_, importing, working_);
}

// ---- Preview ----

void RawDevelopSheet::schedulePreview() {
  // Each change restarts the quiet time; the pass renders only after it.
  debounce_->start();
}

void RawDevelopSheet::renderPreview() {
  // Remembered by the callback. If this pass starts at revision 3 and a slider moves meanwhile,
  // `revision_` is 4 on return and the picture is dropped.
  const std::int64_t pass = revision_;
  setWorking(true);
  whenFinished(this, source_(url_.toLocalFile(), settings_),
               [this, pass](const QFuture<QImage>& rendered) {
                 QImage image;
                 try {
                   // A cancelled or empty future has no result to read. `result()` can also
                   // rethrow what the render threw, hence the try block.
                   if (!rendered.isCanceled() && rendered.resultCount() > 0)
                     image = rendered.result();
                 } catch (...) {
                   // No picture: the previous preview stays.
                 }
                 if (pass == revision_ && !image.isNull())
                   preview_ = std::move(image);
                 setWorking(false);
               });
}

// Updates the area before emitting, so listeners see the sheet in its new state. `preview_` must
// be assigned before this call to be part of that.
void RawDevelopSheet::setWorking(bool working) {
  working_ = working;
  followImporting();
  emit previewStateChanged();
}

} // namespace velmora
