/*
 * Turns edits of size, unit, resolution, aspect lock and resampling into one state, with the sides
 * kept in pixels, and a valid state into the options the dialog answers with. Typing, label
 * scrubbing and arrow stepping all go through enterSide or enterResolution; the check boxes and
 * lists change the state in their handlers or setters. Each change ends in showState, which
 * rewrites the widgets from the state. While it does so, showing_ is set, so the signals it raises
 * are not taken for input and a rounded display value does not flow back into the state.
 */
#include "ui/ImageSizeSheet.h"

#include "model/document/CanvasDocument.h"
#include "model/document/CanvasUnit.h"
#include "platform/Localization.h"
#include "ui/DecimalField.h"
#include "ui/chrome/ArrowStepper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

static constexpr double maxImageSide = 30000;
// Tighter than the side limit alone: a width of 30000 leaves room for a height of 6666.
static constexpr double maxPixels = 200'000'000;
static constexpr double maxResolution = 9600;

/// The unit titled `title`; pixels for a title that names none.
static CanvasUnit unitTitled(const QString& title) {
  return canvasUnitFromTitle(title).value_or(CanvasUnit::pixels);
}

// A title that names no unit counts as pixels, so it is not a print unit.
static bool isPrintUnit(const QString& title) {
  const CanvasUnit unit = unitTitled(title);
  return unit == CanvasUnit::inches || unit == CanvasUnit::centimeters;
}

// False for NaN and infinity as well, so callers can divide by an accepted value.
static bool isPositive(double value) {
  return std::isfinite(value) && value > 0;
}

/// Rounds halves away from zero.
static double roundedImageSide(double side) {
  return std::round(side);
}

// Builds the widgets first, then attaches scrubbing and stepping, then connects the signals. The
// closing showState fills everything in, so it has to stay after all of them.
ImageSizeSheet::ImageSizeSheet(const CanvasDocument& document, const ImageSizeSheetStart& start,
                               Finish finish, QWidget* parent)
    : SheetDialog(std::move(finish), parent), documentWidth_(document.width),
      documentHeight_(document.height), state_(start) {
  setObjectName(QStringLiteral("imageSizeSheet"));
  QVBoxLayout* column = addTitledColumn(localized("Image Size"), 430, 18);
  auto* current = new QLabel(
      localized("Current: %1 × %2 pixels").arg(document.width).arg(document.height), this);
  current->setObjectName(QStringLiteral("current"));
  useSecondaryColor(current);
  column->addWidget(current);

  const auto numberField = [this](const char* name, const char* title) {
    auto* field = new DecimalField(this);
    field->setObjectName(QString::fromLatin1(name));
    field->setAccessibleName(localized(title));
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return field;
  };
  units_ = new QComboBox(this);
  units_->setObjectName(QStringLiteral("units"));
  width_ = numberField("width", VELMORA_TR_NOOP("Width"));
  height_ = numberField("height", VELMORA_TR_NOOP("Height"));
  resolution_ = numberField("resolution", VELMORA_TR_NOOP("Resolution"));
  addFieldRows(column, {{VELMORA_TR_NOOP("Units"), units_},
                        {VELMORA_TR_NOOP("Width"), width_},
                        {VELMORA_TR_NOOP("Height"), height_}});
  // The row labels are looked up by the field's object name plus "Label", here and again where
  // scrubbing is attached. Renaming a field means changing these names too.
  for (const char* name : {"widthLabel", "heightLabel"})
    findChild<QLabel*>(QString::fromLatin1(name))->setFixedWidth(75);
  locked_ = new QCheckBox(localized("Lock aspect ratio"), this);
  locked_->setObjectName(QStringLiteral("locked"));
  column->addWidget(locked_);
  auto* resolutionRow = new QHBoxLayout;
  auto* resolutionLabel = new QLabel(localized("Resolution"), this);
  resolutionLabel->setObjectName(QStringLiteral("resolutionLabel"));
  resolutionLabel->setBuddy(resolution_);
  resolutionRow->addWidget(resolutionLabel);
  resolutionRow->addWidget(resolution_, 1);
  auto* perInch = new QLabel(localized("pixels/inch"), this);
  useSecondaryColor(perInch);
  resolutionRow->addWidget(perInch);
  column->addLayout(resolutionRow);
  resample_ = new QCheckBox(localized("Resample"), this);
  resample_->setObjectName(QStringLiteral("resample"));
  column->addWidget(resample_);
  sampling_ = new QComboBox(this);
  sampling_->setObjectName(QStringLiteral("sampling"));
  // Matched to allLayerSamplings by position, so both need the same order and length.
  const char* const samplingTitles[] = {VELMORA_TR_NOOP("Nearest"), VELMORA_TR_NOOP("Smooth"),
                                        VELMORA_TR_NOOP("High quality")};
  for (std::size_t i = 0; i < allLayerSamplings.size(); ++i)
    sampling_->addItem(localized(samplingTitles[i]));
  // A widget of its own, so that showState can hide the label and the list together.
  samplingRow_ = new QWidget(this);
  samplingRow_->setObjectName(QStringLiteral("samplingRow"));
  auto* samplingLayout = new QHBoxLayout(samplingRow_);
  samplingLayout->setContentsMargins(0, 0, 0, 0);
  auto* samplingLabel = new QLabel(localized("Sampling"), samplingRow_);
  samplingLabel->setBuddy(sampling_);
  sampling_->setParent(samplingRow_);
  samplingLayout->addWidget(samplingLabel);
  samplingLayout->addWidget(sampling_, 1);
  column->addWidget(samplingRow_);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("note"));
  note_->setWordWrap(true);
  useCalloutFont(note_);
  useSecondaryColor(note_);
  column->addWidget(note_);
  result_ = new QLabel(this);
  result_->setObjectName(QStringLiteral("result"));
  result_->setWordWrap(true);
  useCalloutFont(result_);
  column->addWidget(result_);

  resize_ = addAnswerButtons(column, localized("Resize"), QStringLiteral("resize"));

  // The labels scrub their values and the fields step with the arrow keys,
  // both through the same entry rules as typing.
  for (const bool isWidth : {true, false}) {
    QDoubleSpinBox* field = isWidth ? width_ : height_;
    // Reads the state, not the field, so a drag or step starts from the unrounded size.
    const auto value = [this, isWidth] {
      return shown(isWidth ? state_.width : state_.height, isWidth);
    };
    const auto enter = [this, isWidth](double side) { enterSide(side, isWidth); };
    auto* label = findChild<QLabel*>(field->objectName() + QStringLiteral("Label"));
    (isWidth ? widthLabel_ : heightLabel_) = label;
    (isWidth ? widthScrub_ : heightScrub_) =
        new NumericScrub(*label, value, enter, sideScrub(isWidth));
    new ArrowStepping(*field, 1, value, enter);
  }
  const auto resolution = [this] { return state_.resolution; };
  const auto takeResolution = [this](double value) { enterResolution(value); };
  new NumericScrub(*resolutionLabel, resolution, takeResolution, resolutionScrub());
  new ArrowStepping(*resolution_, 1, resolution, takeResolution);

  // showState clears and refills this list, which changes its index; without the check the handler
  // would call back into showState through setUnit.
  connect(units_, &QComboBox::currentIndexChanged, this, [this] {
    if (!showing_)
      setUnit(units_->currentData().toString());
  });
  connect(width_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    if (!showing_)
      enterSide(value, true);
  });
  connect(height_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    if (!showing_)
      enterSide(value, false);
  });
  connect(resolution_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    if (!showing_)
      enterResolution(value);
  });
  // Locking leaves the sides as they are: the proportion kept from then on is the one they have
  // now. The refresh is needed because the scrub ranges depend on the lock.
  connect(locked_, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_)
      return;
    state_.locked = on;
    showState();
  });
  connect(resample_, &QCheckBox::toggled, this, [this](bool on) {
    if (!showing_)
      setResample(on);
  });
  // An index of -1 means no selection and must not reach the array.
  connect(sampling_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_ || index < 0)
      return;
    state_.sampling = allLayerSamplings[std::size_t(index)];
    showState();
  });
  showState();
}

// Inches and centimetres convert to pixels through the resolution, so they need a positive one;
// the other units do not depend on it here.
bool ImageSizeSheet::unitIsUsable() const {
  return !isPrintUnit(state_.unit) || isPositive(state_.resolution);
}

double ImageSizeSheet::shown(double pixels, bool isWidth) const {
  const double own = isWidth ? documentWidth_ : documentHeight_;
  const double value = pixelsToCanvasUnit(pixels, unitTitled(state_.unit), own, state_.resolution);
  // A print size without a usable resolution shows as 0.
  return std::isfinite(value) ? value : 0;
}

// Judges the sides as rounded, the way chosen() hands them out: 30000.4 passes as 30000, while
// 30000.5 becomes 30001 and fails.
bool ImageSizeSheet::isValid() const {
  const ImageSizeSheetStart& s = state_;
  // Has to come before the range tests: NaN compares false with both bounds and would slip through
  // them.
  if (!std::isfinite(s.width) || !std::isfinite(s.height) || !std::isfinite(s.resolution))
    return false;
  if (s.resolution < 1 || s.resolution > maxResolution)
    return false;
  const double w = roundedImageSide(s.width), h = roundedImageSide(s.height);
  if (w < 1 || w > maxImageSide || h < 1 || h > maxImageSide)
    return false;
  // With Resample off the pixels stay the document's, so a large document can still get a new
  // resolution.
  return !s.resample || w * h <= maxPixels;
}

// With Resample on, converts the value to pixels and stores it; with it off, leaves the pixels
// alone and passes the matching resolution to enterResolution.
void ImageSizeSheet::enterSide(double value, bool isWidth) {
  // The value is dropped, and the refresh puts the last accepted size back into the field.
  if (!isPositive(value) || !unitIsUsable()) {
    showState();
    return;
  }
  double& side = isWidth ? state_.width : state_.height;
  double& other = isWidth ? state_.height : state_.width;
  if (state_.resample) {
    const double own = isWidth ? documentWidth_ : documentHeight_;
    const double pixels =
        canvasUnitToPixels(value, unitTitled(state_.unit), own, state_.resolution);
    // Uses the old side, so it must run before the side is overwritten. At 4000 × 3000, a typed
    // width of 2000 pixels gives a height of 2000 × 3000 / 4000 = 1500. An old side of 0 has no
    // proportion to keep.
    if (state_.locked && side != 0)
      other = pixels * other / side;
    side = pixels;
    showState();
    return;
  }
  // Only the print size changes: the pixels stay and the resolution follows.
  const double factor = unitTitled(state_.unit) == CanvasUnit::centimeters ? 2.54 : 1;
  // 3000 pixels at 10 inches give 300 pixels/inch; at 25.4 centimetres, 3000 / 25.4 × 2.54 gives
  // 300 too.
  enterResolution(side / value * factor);
}

// Stores even an unusable value, which isValid then rejects, but scales and remembers only
// positive ones.
void ImageSizeSheet::enterResolution(double value) {
  state_.resolution = value;
  if (isPositive(value)) {
    // Keeps the print size: 3000 pixels at 300 pixels/inch are 10 inches, so a change to 150 makes
    // them 1500. Scaling starts from lastResolution because state_.resolution already holds the
    // new value, and may have held 0 in between.
    if (state_.resample && isPrintUnit(state_.unit) && isPositive(state_.lastResolution)) {
      state_.width = state_.width * value / state_.lastResolution;
      state_.height = state_.height * value / state_.lastResolution;
    }
    state_.lastResolution = value;
  }
  showState();
}

// Turning it off discards any entered pixel size, locks the proportion and moves to a print unit,
// since showState then offers only those. Turning it on again does not bring the earlier choices
// back.
void ImageSizeSheet::setResample(bool on) {
  state_.resample = on;
  if (!on) {
    state_.width = documentWidth_;
    state_.height = documentHeight_;
    state_.locked = true;
    if (!isPrintUnit(state_.unit))
      state_.unit = canvasUnitTitle(CanvasUnit::inches);
  }
  showState();
}

// A unit that is not in the state's list is ignored, and the refresh selects the current one
// again.
void ImageSizeSheet::setUnit(const QString& unit) {
  if (state_.units.contains(unit))
    state_.unit = unit;
  showState();
}

// The ranges depend on the other side, the lock, the unit and the resolution, so showState fetches
// them anew after each change.
NumericScrub::Settings ImageSizeSheet::sideScrub(bool isWidth) const {
  if (!unitIsUsable())
    return {0, 0, 0, 1.0};
  const CanvasUnit unit = unitTitled(state_.unit);
  const double t = isWidth ? state_.width : state_.height;
  const double u = isWidth ? state_.height : state_.width;
  if (!state_.resample) {
    // The print sizes of the resolutions 9600 down to 1.
    const double k = unit == CanvasUnit::centimeters ? 2.54 : 1;
    // A larger print means a lower resolution, so 9600 gives the lower end: 3000 pixels range from
    // 0.3125 to 3000 inches.
    return {unit == CanvasUnit::centimeters ? 0.0254 : 0.01, t * k / maxResolution, t * k, 1.0};
  }
  double lower = 1;
  double upper = maxImageSide;
  if (isPositive(u)) {
    if (state_.locked) {
      // The other side stays within 1 … 30000 and the area within the
      // limit at the current proportion.
      lower = std::max(t / u, 1.0);
      // At 4000 × 2000 locked, the width runs from 2, where the height is 1, to 20000, where the
      // area is 20000 × 10000 = 200,000,000. The outer max keeps the range from turning over when
      // the current proportion leaves no room.
      upper = std::max(
          lower, std::min({std::sqrt(t * maxPixels / u), t * maxImageSide / u, maxImageSide}));
    } else {
      // The other side stays fixed: a height of 10000 allows a width of 20000, a height of 2000
      // the full 30000.
      upper = std::max(1.0, std::min(maxPixels / u, maxImageSide));
    }
  }
  return {shown(1, isWidth), shown(lower, isWidth), shown(upper, isWidth), 1.0};
}

NumericScrub::Settings ImageSizeSheet::resolutionScrub() {
  return {1, 1, maxResolution, 1.0};
}

// Brings the scrub ranges, widgets, texts and the Resize button in line with the state. It changes
// no state but showing_.
void ImageSizeSheet::showState() {
  if (widthScrub_ && heightScrub_) {
    widthScrub_->setSettings(sideScrub(true));
    heightScrub_->setSettings(sideScrub(false));
    // The labels stop scrubbing while the unit cannot be used; the fields
    // stay editable.
    widthLabel_->setEnabled(unitIsUsable());
    heightLabel_->setEnabled(unitIsUsable());
  }
  // Must be set before the first widget changes and cleared after the last, as the setters below
  // emit the signals the constructor connected.
  showing_ = true;
  units_->clear();
  for (const QString& unit : state_.units)
    if (state_.resample || isPrintUnit(unit))
      units_->addItem(localized(unit.toUtf8().constData()), unit);
  // A unit missing from the filtered list falls back to the first entry in the display only;
  // state_.unit stays.
  units_->setCurrentIndex(std::max(units_->findData(state_.unit), 0));
  width_->setValue(shown(state_.width, true));
  height_->setValue(shown(state_.height, false));
  resolution_->setValue(state_.resolution);
  locked_->setChecked(state_.locked);
  locked_->setEnabled(state_.resample);
  resample_->setChecked(state_.resample);
  // Takes the enum value as the row, so the values must match the positions in allLayerSamplings.
  sampling_->setCurrentIndex(int(state_.sampling));
  samplingRow_->setVisible(state_.resample);
  note_->setText(state_.resample ? localized("Resizes layer pixels and applies existing "
                                             "transforms. Undo restores the originals.")
                                 : localized("Only print dimensions and resolution change. "
                                             "Pixels stay unchanged."));
  showing_ = false;
  const bool valid = isValid();
  resize_->setEnabled(valid);
  showAsWarning(result_, !valid);
  if (valid) {
    result_->setText(localized("Result: %1 × %2 pixels")
                         .arg(qint64(roundedImageSide(state_.width)))
                         .arg(qint64(roundedImageSide(state_.height))));
  } else {
    // The 200 megapixels and the 9,600 are written out here and have to be changed along with
    // maxPixels and maxResolution.
    result_->setText(
        localized("Use 1–%1 pixels per side, up to %2 megapixels, and 1–9,600 pixels/inch.")
            .arg(QLocale().toString(int(maxImageSide)))
            .arg(200));
  }
}

// The validity check also bounds both sides to 1 … 30000, so the casts to int cannot overflow.
std::optional<ImageSizeOptions> ImageSizeSheet::chosen() const {
  if (!isValid())
    return std::nullopt;
  ImageSizeOptions options;
  options.width = int(roundedImageSide(state_.width));
  options.height = int(roundedImageSide(state_.height));
  options.resolution = state_.resolution;
  options.sampling = state_.sampling;
  return options;
}

} // namespace velmora
