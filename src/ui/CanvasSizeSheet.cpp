/*
 * Runs a canvas resize dialog around one draft that holds the new sides in pixels. Typing,
 * scrubbing, arrow keys, the unit picker and the two check boxes change that draft, and
 * showDraft() then writes it back to the fields, the summary and the OK button. The anchor and the
 * extension choice are kept apart from the draft and are joined with it only when chosen() builds
 * the answer. The constructor creates the widgets first, connects their signals next and shows the
 * state last, because the show methods use nearly all of those widgets.
 */
#include "ui/CanvasSizeSheet.h"

#include "model/document/CanvasDocument.h"
#include "model/document/CanvasUnit.h"
#include "model/tools/BrushSettings.h"
#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/tools/ToolSettingsController.h"
#include "ui/DecimalField.h"
#include "ui/chrome/ArrowStepper.h"
#include "ui/tools/DialogColorSwatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

// The label scrub range and the limit message use this number, while validity is decided by the
// draft's isValid(), so the two limits have to agree.
static constexpr int maxSide = 30000;

// The index is row × 3 + column, the same number as `anchor_` and the button grid: 5 is row 1,
// column 2, "Middle right". Reordering the names would mislabel the anchors. They stay English
// here and pass through localized() where they are shown.
const std::array<const char*, 9>& CanvasSizeSheet::anchorNames() {
  static const std::array<const char*, 9> names{
      VELMORA_TR_NOOP("Top left"),     VELMORA_TR_NOOP("Top center"),
      VELMORA_TR_NOOP("Top right"),    VELMORA_TR_NOOP("Middle left"),
      VELMORA_TR_NOOP("Center"),       VELMORA_TR_NOOP("Middle right"),
      VELMORA_TR_NOOP("Bottom left"),  VELMORA_TR_NOOP("Bottom center"),
      VELMORA_TR_NOOP("Bottom right"),
  };
  return names;
}

// These strings are also the keys that extensionFill() and the custom row compare against, so a
// renamed choice must be renamed there too. The first one is what the picker opens with, since
// QComboBox selects the first item added to it.
const QStringList& CanvasSizeSheet::extensionChoices() {
  static const QStringList choices{VELMORA_TR_NOOP("Transparent"), VELMORA_TR_NOOP("Foreground"),
                                   VELMORA_TR_NOOP("Background"),  VELMORA_TR_NOOP("Black"),
                                   VELMORA_TR_NOOP("White"),       VELMORA_TR_NOOP("Custom")};
  return choices;
}

/// Rounds halves away from zero.
static int roundedSide(double side) {
  return int(std::round(side));
}

// The traditional format divides by 1024 but keeps the short unit names: 1920 × 1080 × 4 = 8294400
// bytes reads as 7.9 MB in an English locale.
QString CanvasSizeSheet::memoryText(qint64 bytes) {
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

/// A filled or hollow dot in `color`, the mark of a chosen or open anchor.
static QIcon anchorDot(bool filled, const QColor& color) {
  constexpr int side = 14;
  // The pixmap has 28 × 28 device pixels, and its ratio of 2 lets the painter work in 14 × 14
  // units, so the dot stays sharp on dense screens.
  constexpr qreal scale = 2;
  QPixmap pixmap(int(side * scale), int(side * scale));
  pixmap.setDevicePixelRatio(scale);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The 1.5 inset leaves room for the pen, which reaches 0.75 beyond the ellipse on each side and
  // would otherwise be cut off at the edge.
  const QRectF dot(1.5, 1.5, side - 3, side - 3);
  painter.setPen(QPen(color, 1.5));
  painter.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
  painter.drawEllipse(dot);
  return QIcon(pixmap);
}

CanvasSizeSheet::CanvasSizeSheet(const CanvasDocument& document, EditorSession& session,
                                 Finish finish, QWidget* parent)
    : SheetDialog(std::move(finish), parent) {
  setObjectName(QStringLiteral("canvasSizeSheet"));
  const BrushSettings& brush = session.toolSettings().brushSettings();
  // Both colours are copied when the sheet opens, so "Foreground" and "Background" keep meaning
  // the colours of that moment.
  foreground_ = PaletteColor{brush.red, brush.green, brush.blue};
  background_ = session.toolSettings().backgroundColor();
  // The original sides stay as set here. Relative values and the locked proportion are measured
  // from them, while `width` and `height` move with the input.
  draft_.originalWidth = document.width;
  draft_.originalHeight = document.height;
  draft_.resolution = document.resolution;
  draft_.width = document.width;
  draft_.height = document.height;

  QVBoxLayout* column = addTitledColumn(localized("Canvas Size"), 450, 16);
  auto* current = new QLabel(
      localized("Current: %1 × %2 pixels").arg(document.width).arg(document.height), this);
  current->setObjectName(QStringLiteral("current"));
  column->addWidget(current);
  // Four bytes per pixel. The product is widened to 64 bits before it is multiplied, since 30000 ×
  // 30000 × 4 is 3.6 billion, more than a 32-bit int holds.
  auto* memory = new QLabel(memoryText(qint64(document.width) * document.height * 4) +
                                localized(" uncompressed RGBA canvas"),
                            this);
  memory->setObjectName(QStringLiteral("currentMemory"));
  useCalloutFont(memory);
  useSecondaryColor(memory);
  column->addWidget(memory);
  addDivider(column);

  units_ = new QComboBox(this);
  units_->setObjectName(QStringLiteral("units"));
  // Items are added in the order of `allCanvasUnits`, because the handler below turns the picker's
  // index straight back into a unit.
  for (const CanvasUnit unit : allCanvasUnits)
    units_->addItem(localized(canvasUnitTitle(unit).toUtf8().constData()));
  const auto sideField = [this](const char* name) {
    auto* field = new DecimalField(this);
    field->setObjectName(QString::fromLatin1(name));
    field->setAccessibleName(localized(name[0] == 'w' ? "Width" : "Height"));
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return field;
  };
  width_ = sideField("width");
  height_ = sideField("height");
  addFieldRows(column, {{VELMORA_TR_NOOP("Units"), units_},
                        {VELMORA_TR_NOOP("Width"), width_},
                        {VELMORA_TR_NOOP("Height"), height_}});
  // The labels are looked up by the field's object name plus "Label", so addFieldRows() must have
  // run before this and before the scrubs are attached.
  for (const char* name : {"widthLabel", "heightLabel"})
    findChild<QLabel*>(QString::fromLatin1(name))->setFixedWidth(60);
  relative_ = new QCheckBox(localized("Relative to current dimensions"), this);
  relative_->setObjectName(QStringLiteral("relative"));
  locked_ = new QCheckBox(localized("Lock original aspect ratio"), this);
  locked_->setObjectName(QStringLiteral("locked"));
  column->addWidget(relative_);
  column->addWidget(locked_);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("summary"));
  summary_->setWordWrap(true);
  useCalloutFont(summary_);
  column->addWidget(summary_);

  column->addWidget(buildAnchorSection());

  extension_ = new QComboBox(this);
  extension_->setObjectName(QStringLiteral("extension"));
  // The visible text is translated and the English name travels as item data, so later comparisons
  // work in every language.
  for (const QString& choice : extensionChoices())
    extension_->addItem(localized(choice.toUtf8().constData()), choice);
  auto* extensionRow = new QHBoxLayout;
  auto* extensionLabel = new QLabel(localized("Canvas extension"), this);
  extensionLabel->setBuddy(extension_);
  extensionRow->addWidget(extensionLabel);
  extensionRow->addWidget(extension_, 1);
  column->addLayout(extensionRow);

  customRow_ = new QWidget(this);
  customRow_->setObjectName(QStringLiteral("customRow"));
  auto* customLayout = new QHBoxLayout(customRow_);
  customLayout->setContentsMargins(0, 0, 0, 0);
  customLayout->setSpacing(8);
  customLayout->addWidget(new QLabel(localized("Extension color"), customRow_));
  customSwatch_ = new DialogColorSwatch(localized("Extension Color"), session, customRow_);
  customSwatch_->setObjectName(QStringLiteral("extensionColor"));
  customSwatch_->setToolTip(localized("Color for the added canvas"));
  customSwatch_->setColor(customColor_);
  // The colour is stored for extensionFill() and set back on the swatch. It survives a switch to
  // another extension, which only hides the row.
  customSwatch_->colorChanged = [this](const PaletteColor& color) {
    customColor_ = color;
    customSwatch_->setColor(color);
  };
  customLayout->addWidget(customSwatch_);
  customLayout->addStretch();
  customRow_->setVisible(false);
  column->addWidget(customRow_);

  ok_ = addAnswerButtons(column, localized("OK"), QStringLiteral("ok"));

  // Connected after the picker is filled, so adding the first item does not trigger it. A new unit
  // changes only how the sides are shown; the pixel sizes in the draft stay.
  connect(units_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // QComboBox reports -1 when nothing is selected; the clamp turns that into the first unit
    // instead of an index outside the array.
    draft_.unit = allCanvasUnits[std::size_t(std::clamp(index, 0, 3))];
    showDraft();
  });
  // Builds the valueChanged handler for one side. It ignores changes made while showDraft() fills
  // the fields, so only the user's input reaches the draft.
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
    // Scrubbing and stepping start from the draft's own value, not from the field, which rounds to
    // its number of decimals.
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
    // The lock must be on before setDimension() runs, so that the other side follows. With an
    // original of 800 × 600 and a draft of 1000 × 600, locking gives 1000 × 750. Unlocking leaves
    // both sides as they are.
    draft_.locked = on;
    // The width keeps its value and the height follows it.
    if (on)
      draft_.setDimension(displayedValue(true), true);
    showDraft();
  });
  connect(extension_, &QComboBox::currentIndexChanged, this, [this] {
    customRow_->setVisible(extension_->currentData().toString() == QLatin1String("Custom"));
  });
  showDraft();
  showAnchor();
}

// Fills `anchorButtons_` and `anchorName_`, which showAnchor() uses without a null check, so it
// has to run first. The buttons are not checkable; the icon that showAnchor() draws is what marks
// the chosen one.
QWidget* CanvasSizeSheet::buildAnchorSection() {
  auto* section = new QWidget(this);
  section->setObjectName(QStringLiteral("anchorSection"));
  auto* row = new QHBoxLayout(section);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);
  row->setAlignment(Qt::AlignTop);

  auto* left = new QVBoxLayout;
  left->setSpacing(8);
  left->addWidget(new QLabel(localized("Anchor"), section));
  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  for (int index = 0; index < 9; ++index) {
    auto* button = new QToolButton(section);
    button->setObjectName(QStringLiteral("anchor%1").arg(index));
    button->setFixedSize(25, 25);
    button->setAutoRaise(true);
    button->setIconSize(QSize(14, 14));
    const QString name = localized(anchorNames()[std::size_t(index)]);
    button->setToolTip(name);
    button->setAccessibleName(name);
    connect(button, &QToolButton::clicked, this, [this, index] { setAnchor(index); });
    anchorButtons_[std::size_t(index)] = button;
    grid->addWidget(button, index / 3, index % 3);
  }
  left->addLayout(grid);
  left->addStretch();
  row->addLayout(left);

  auto* right = new QVBoxLayout;
  right->setSpacing(8);
  right->addSpacing(28);
  anchorName_ = new QLabel(section);
  anchorName_->setObjectName(QStringLiteral("anchorName"));
  useCalloutFont(anchorName_);
  useHeadlineFont(anchorName_);
  auto* note = new QLabel(localized("Keeps this point fixed. Artwork is not scaled; cropped "
                                    "content remains outside the canvas."),
                          section);
  note->setObjectName(QStringLiteral("anchorNote"));
  note->setWordWrap(true);
  useCalloutFont(note);
  useSecondaryColor(note);
  right->addWidget(anchorName_);
  right->addWidget(note);
  right->addStretch();
  row->addLayout(right, 1);
  return section;
}

// A number outside 0 … 8 is ignored and the previous anchor stays, which keeps `anchor_` a valid
// index into the names and buttons.
void CanvasSizeSheet::setAnchor(int anchor) {
  if (anchor < 0 || anchor > 8)
    return;
  anchor_ = anchor;
  showAnchor();
}

// Redraws all nine dots, so the previously chosen one turns hollow again without having to be
// remembered.
void CanvasSizeSheet::showAnchor() {
  const QColor accent = palette().color(QPalette::Highlight);
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  for (int index = 0; index < 9; ++index) {
    QToolButton* button = anchorButtons_[std::size_t(index)];
    const bool selected = index == anchor_;
    button->setIcon(anchorDot(selected, selected ? accent : secondary));
    button->setAccessibleDescription(selected ? localized("Selected") : QString());
  }
  anchorName_->setText(localized(anchorNames()[std::size_t(anchor_)]));
}

// In relative mode the difference from the original is converted: 1000 from an original of 800
// shows as 200 pixels, and 600 shows as -200.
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
  // The range shrinks so that the other side, following in proportion, also stays within the
  // limits. For 800 × 600 the width runs from 1.33 to 30000 and the height from 1 to 22500, where
  // the width reaches 30000. The test on `other` avoids dividing by zero.
  if (draft_.locked && other > 0) {
    lower = std::max(original / other, 1.0);
    upper = std::min(original * maxSide / other, double(maxSide));
  }
  // Limits are shifted like the shown value: with an original of 800, a relative width in pixels
  // runs from -799 to 29200.
  const auto shown = [&](double pixels) {
    return pixelsToCanvasUnit(draft_.relative ? pixels - original : pixels, draft_.unit, original,
                              draft_.resolution);
  };
  // The step is a length, not a position, so the original is not subtracted from it even in
  // relative mode.
  const double pixelStep = pixelsToCanvasUnit(1, draft_.unit, original, draft_.resolution);
  return {pixelStep, shown(lower), shown(upper), 1.0};
}

// The common way in for typing, scrubbing and arrow keys. The value is not checked here;
// showDraft() reports a draft that is out of range.
void CanvasSizeSheet::enterSide(double value, bool isWidth) {
  draft_.setDimension(value, isWidth);
  showDraft();
}

// Uses the same rounding as chosen(), so the announced size is the one that OK answers with.
QString CanvasSizeSheet::summaryText() const {
  if (!draft_.isValid())
    return localized("Final dimensions must be 1–%1 pixels per side.")
        .arg(QLocale().toString(maxSide));
  const int w = roundedSide(draft_.width), h = roundedSide(draft_.height);
  return localized("New: %1 × %2 pixels · %3 uncompressed")
      .arg(w)
      .arg(h)
      .arg(memoryText(qint64(w) * h * 4));
}

// Has to follow every change to the draft, since nothing else refreshes the fields, the summary
// and OK.
void CanvasSizeSheet::showDraft() {
  // Both ranges depend on the unit, the relative mode and the lock, so they are renewed together.
  // The pointers are null until the constructor attaches the scrubs.
  if (widthScrub_ && heightScrub_) {
    widthScrub_->setSettings(sideScrub(true));
    heightScrub_->setSettings(sideScrub(false));
  }
  // setValue() emits valueChanged at once. Without the flag the field's rounded value would be
  // entered as new input, and under the lock it could move the other side too.
  showing_ = true;
  width_->setValue(displayedValue(true));
  height_->setValue(displayedValue(false));
  showing_ = false;
  const bool valid = draft_.isValid();
  ok_->setEnabled(valid);
  summary_->setText(summaryText());
  showAsWarning(summary_, !valid);
}

// No value means transparent, which differs from black. Components run from 0 to 1, and a choice
// that matches none of the names above the last line uses the custom colour.
std::optional<CanvasExtensionColor> CanvasSizeSheet::extensionFill() const {
  const QString choice = extension_->currentData().toString();
  const auto fillOf = [](const PaletteColor& c) {
    return CanvasExtensionColor{c.red, c.green, c.blue};
  };
  if (choice == QLatin1String("Transparent"))
    return std::nullopt;
  if (choice == QLatin1String("Black"))
    return CanvasExtensionColor{0, 0, 0};
  if (choice == QLatin1String("White"))
    return CanvasExtensionColor{1, 1, 1};
  if (choice == QLatin1String("Foreground"))
    return fillOf(foreground_);
  if (choice == QLatin1String("Background"))
    return fillOf(background_);
  return fillOf(customColor_);
}

// Tests validity itself instead of relying on the disabled button. Sides converted from other
// units may be fractional, so 1000.5 is answered as 1001.
std::optional<CanvasSizeOptions> CanvasSizeSheet::chosen() const {
  if (!draft_.isValid())
    return std::nullopt;
  CanvasSizeOptions options;
  options.width = roundedSide(draft_.width);
  options.height = roundedSide(draft_.height);
  options.anchor = anchor_;
  options.fill = extensionFill();
  return options;
}

} // namespace velmora
