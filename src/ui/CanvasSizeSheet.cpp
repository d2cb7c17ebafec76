#include "ui/CanvasSizeSheet.h"

#include "model/CanvasDocument.h"
#include "model/CanvasUnit.h"
#include "platform/Localization.h"
#include "session/BrushSettings.h"
#include "session/EditorSession.h"
#include "session/ToolSettingsController.h"
#include "ui/DecimalField.h"
#include "ui/chrome/ArrowStepper.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

static constexpr int maxSide = 30000;

static const char* const anchorNames[] = {
    "Top left",     "Top center",  "Top right",     "Middle left",  "Center",
    "Middle right", "Bottom left", "Bottom center", "Bottom right",
};

const QStringList& CanvasSizeSheet::extensionChoices() {
  static const QStringList choices{"Transparent", "Foreground", "Background",
                                   "Black",       "White",      "Custom"};
  return choices;
}

/// Rounds halves away from zero.
static int roundedSide(double side) {
  return int(std::round(side));
}

static QString memoryText(qint64 bytes) {
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

static QString swatchStyle(const PaletteColor& color) {
  return QStringLiteral("background-color: %1;")
      .arg(QColor::fromRgbF(float(color.red), float(color.green), float(color.blue)).name());
}

CanvasSizeSheet::CanvasSizeSheet(const CanvasDocument& document, EditorSession& session,
                                 Finish finish, QWidget* parent)
    : SheetDialog(std::move(finish), parent) {
  setObjectName(QStringLiteral("canvasSizeSheet"));
  const BrushSettings& brush = session.toolSettings().brushSettings();
  foreground_ = PaletteColor{brush.red, brush.green, brush.blue};
  background_ = session.toolSettings().backgroundColor();
  draft_.originalWidth = document.width;
  draft_.originalHeight = document.height;
  draft_.resolution = document.resolution;
  draft_.width = document.width;
  draft_.height = document.height;

  QVBoxLayout* column = addTitledColumn(localized("Canvas Size"));
  column->addWidget(new QLabel(
      localized("Current: %1 × %2 pixels").arg(document.width).arg(document.height), this));
  auto* memory = new QLabel(memoryText(qint64(document.width) * document.height * 4) +
                                localized(" uncompressed RGBA canvas"),
                            this);
  memory->setEnabled(false);
  column->addWidget(memory);

  units_ = new QComboBox(this);
  units_->setObjectName(QStringLiteral("units"));
  for (const CanvasUnit unit : allCanvasUnits)
    units_->addItem(localized(canvasUnitTitle(unit).toUtf8().constData()));
  const auto sideField = [this](const char* name) {
    auto* field = new DecimalField(this);
    field->setObjectName(QString::fromLatin1(name));
    return field;
  };
  width_ = sideField("width");
  height_ = sideField("height");
  addFieldRows(column, {{"Units", units_}, {"Width", width_}, {"Height", height_}});
  relative_ = new QCheckBox(localized("Relative to current dimensions"), this);
  locked_ = new QCheckBox(localized("Lock original aspect ratio"), this);
  column->addWidget(relative_);
  column->addWidget(locked_);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("summary"));
  column->addWidget(summary_);

  auto* anchorRow = new QHBoxLayout;
  auto* anchorGrid = new QGridLayout;
  anchorGrid->setSpacing(3);
  anchors_ = new QButtonGroup(this);
  for (int index = 0; index < 9; ++index) {
    auto* button = new QToolButton(this);
    button->setCheckable(true);
    button->setFixedSize(25, 25);
    button->setToolTip(localized(anchorNames[index]));
    button->setAccessibleName(localized(anchorNames[index]));
    anchors_->addButton(button, index);
    anchorGrid->addWidget(button, index / 3, index % 3);
  }
  anchors_->button(4)->setChecked(true);
  auto* anchorColumn = new QVBoxLayout;
  anchorColumn->addWidget(new QLabel(localized("Anchor"), this));
  anchorColumn->addLayout(anchorGrid);
  anchorRow->addLayout(anchorColumn);
  auto* anchorText = new QVBoxLayout;
  anchorName_ = new QLabel(localized(anchorNames[4]), this);
  auto* anchorNote = new QLabel(localized("Keeps this point fixed. Artwork is not scaled; cropped "
                                          "content remains outside the canvas."),
                                this);
  anchorNote->setWordWrap(true);
  anchorText->addWidget(anchorName_);
  anchorText->addWidget(anchorNote);
  anchorText->addStretch();
  anchorRow->addLayout(anchorText, 1);
  column->addLayout(anchorRow);

  auto* extensionRow = new QHBoxLayout;
  extension_ = new QComboBox(this);
  extension_->setObjectName(QStringLiteral("extension"));
  for (const QString& choice : extensionChoices())
    extension_->addItem(localized(choice.toUtf8().constData()), choice);
  customSwatch_ = new QPushButton(localized("Extension color"), this);
  customSwatch_->setToolTip(localized("Color for the added canvas"));
  customSwatch_->setStyleSheet(swatchStyle(customColor_));
  customSwatch_->setVisible(false);
  extensionRow->addWidget(new QLabel(localized("Canvas extension"), this));
  extensionRow->addWidget(extension_, 1);
  extensionRow->addWidget(customSwatch_);
  column->addLayout(extensionRow);

  ok_ = addAnswerButtons(column, localized("OK"), QStringLiteral("ok"));

  connect(units_, &QComboBox::currentIndexChanged, this, [this](int index) {
    draft_.unit = allCanvasUnits[std::size_t(std::clamp(index, 0, 3))];
    showDraft();
  });
  const auto typed = [this](bool isWidth) {
    return [this, isWidth](double value) {
      if (!showing_)
        enterSide(value, isWidth);
    };
  };
  // The side labels scrub and the side fields step with the arrow keys, in
  // whole shown units.
  for (const bool isWidth : {true, false}) {
    QDoubleSpinBox* field = isWidth ? width_ : height_;
    const auto value = [this, isWidth] { return displayedValue(isWidth); };
    const auto enter = [this, isWidth](double side) { enterSide(side, isWidth); };
    auto* label = findChild<QLabel*>(field->objectName() + QStringLiteral("Label"));
    (isWidth ? widthScrub_ : heightScrub_) =
        new NumericScrub(*label, value, enter, sideScrub(isWidth));
    new ArrowStepping(*field, 1, value, enter);
  }
  connect(width_, &QDoubleSpinBox::valueChanged, this, typed(true));
  connect(height_, &QDoubleSpinBox::valueChanged, this, typed(false));
  connect(relative_, &QCheckBox::toggled, this, [this](bool on) {
    draft_.relative = on;
    showDraft();
  });
  connect(locked_, &QCheckBox::toggled, this, [this](bool on) {
    draft_.locked = on;
    // The width keeps its value and the height follows it.
    if (on)
      draft_.setDimension(displayedValue(true), true);
    showDraft();
  });
  connect(anchors_, &QButtonGroup::idClicked, this,
          [this](int index) { anchorName_->setText(localized(anchorNames[index])); });
  connect(extension_, &QComboBox::currentIndexChanged, this, [this] {
    customSwatch_->setVisible(extension_->currentData().toString() == QLatin1String("Custom"));
  });
  connect(customSwatch_, &QPushButton::clicked, this, [this] {
    const QColor initial = QColor::fromRgbF(float(customColor_.red), float(customColor_.green),
                                            float(customColor_.blue));
    const QColor picked = QColorDialog::getColor(initial, this, localized("Extension Color"));
    if (!picked.isValid())
      return;
    customColor_ = PaletteColor{picked.redF(), picked.greenF(), picked.blueF()};
    customSwatch_->setStyleSheet(swatchStyle(customColor_));
  });
  showDraft();
}

double CanvasSizeSheet::displayedValue(bool isWidth) const {
  const double original = isWidth ? draft_.originalWidth : draft_.originalHeight;
  const double side = isWidth ? draft_.width : draft_.height;
  return pixelsToCanvasUnit(draft_.relative ? side - original : side, draft_.unit, original,
                            draft_.resolution);
}

NumericScrub::Settings CanvasSizeSheet::sideScrub(bool isWidth) const {
  const double original = isWidth ? draft_.originalWidth : draft_.originalHeight;
  const double other = isWidth ? draft_.originalHeight : draft_.originalWidth;
  double lower = 1;
  double upper = maxSide;
  if (draft_.locked && other > 0) {
    lower = std::max(original / other, 1.0);
    upper = std::min(original * maxSide / other, double(maxSide));
  }
  const auto shown = [&](double pixels) {
    return pixelsToCanvasUnit(draft_.relative ? pixels - original : pixels, draft_.unit, original,
                              draft_.resolution);
  };
  const double pixelStep = pixelsToCanvasUnit(1, draft_.unit, original, draft_.resolution);
  return {pixelStep, shown(lower), shown(upper), 1.0};
}

void CanvasSizeSheet::enterSide(double value, bool isWidth) {
  draft_.setDimension(value, isWidth);
  showDraft();
}

void CanvasSizeSheet::showDraft() {
  if (widthScrub_ && heightScrub_) {
    widthScrub_->setSettings(sideScrub(true));
    heightScrub_->setSettings(sideScrub(false));
  }
  showing_ = true;
  width_->setValue(displayedValue(true));
  height_->setValue(displayedValue(false));
  showing_ = false;
  const bool valid = draft_.isValid();
  ok_->setEnabled(valid);
  if (valid) {
    const int w = roundedSide(draft_.width), h = roundedSide(draft_.height);
    summary_->setStyleSheet(QString());
    summary_->setText(localized("New: %1 × %2 pixels · %3 uncompressed")
                          .arg(w)
                          .arg(h)
                          .arg(memoryText(qint64(w) * h * 4)));
  } else {
    summary_->setStyleSheet(QStringLiteral("color: orange;"));
    summary_->setText(localized("Final dimensions must be 1–%1 pixels per side.")
                          .arg(QLocale().toString(maxSide)));
  }
}

std::optional<CanvasSizeOptions> CanvasSizeSheet::chosen() const {
  if (!draft_.isValid())
    return std::nullopt;
  CanvasSizeOptions options;
  options.width = roundedSide(draft_.width);
  options.height = roundedSide(draft_.height);
  options.anchor = std::max(anchors_->checkedId(), 0);
  const QString choice = extension_->currentData().toString();
  const auto fillOf = [](const PaletteColor& c) {
    return CanvasExtensionColor{c.red, c.green, c.blue};
  };
  if (choice == QLatin1String("Foreground"))
    options.fill = fillOf(foreground_);
  else if (choice == QLatin1String("Background"))
    options.fill = fillOf(background_);
  else if (choice == QLatin1String("Black"))
    options.fill = CanvasExtensionColor{0, 0, 0};
  else if (choice == QLatin1String("White"))
    options.fill = CanvasExtensionColor{1, 1, 1};
  else if (choice == QLatin1String("Custom"))
    options.fill = fillOf(customColor_);
  return options;
}

} // namespace velmora
