/*
 * Builds the form that sizes a new canvas and hands the result to the session. The texts of the
 * two fields are the only record of the size: whatever needs pixels parses them again with the
 * current unit and resolution. Edits, presets and the pills all end in reload(), which redraws
 * labels, message and button from that state. create() then passes the parsed sides, colour and
 * resolution to onCreate or, without one, to the session's import controller. The first time the
 * form is shown, a picture on the clipboard may replace the starting size.
 */
#include "ui/NewCanvasSheet.h"

#include "platform/Localization.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "ui/dialogs/RebindableShortcut.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageIOHandler>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

/// The sides a new canvas may have.
static constexpr int largestSide = 30000;

// The outer lists become the separated sections of the menu. Titles must stay unique and differ
// from the translated "Custom", because the menu finds the entry to check by its text; sizes must
// stay distinct too, because matchingPreset() returns the first that fits.
const std::vector<std::vector<CanvasPreset>>& CanvasPreset::groups() {
  static const std::vector<std::vector<CanvasPreset>> groups{
      {{QStringLiteral("4K"), 3840, 2160},
       {QStringLiteral("1440p"), 2560, 1440},
       {QStringLiteral("1080p"), 1920, 1080}},
      {{QStringLiteral("iPhone 18 Pro"), 1206, 2622},
       {QStringLiteral("iPhone 18 Pro Max"), 1320, 2868},
       {QStringLiteral("MacBook Pro 14\""), 3024, 1964},
       {QStringLiteral("MacBook Pro 16\""), 3456, 2234},
       {QStringLiteral("Studio Display"), 5120, 2880}},
      {{QStringLiteral("Instagram Square"), 1080, 1080},
       {QStringLiteral("Instagram Portrait"), 1080, 1350},
       {QStringLiteral("Instagram Story"), 1080, 1920},
       {QStringLiteral("YouTube Thumb"), 1080, 608}},
  };
  return groups;
}

const std::vector<CanvasPreset>& CanvasPreset::all() {
  // Joined once, on first use, in menu order.
  static const std::vector<CanvasPreset> all = [] {
    std::vector<CanvasPreset> joined;
    for (const auto& group : groups())
      joined.insert(joined.end(), group.begin(), group.end());
    return joined;
  }();
  return all;
}

/// Length units per inch; none for pixels.
static std::optional<double> unitsPerInch(NewCanvasUnit unit) {
  // No value means that the resolution plays no part, so callers test for it before converting.
  // With a value k, a length becomes pixels as resolution × length / k.
  switch (unit) {
  case NewCanvasUnit::pixels:
    return std::nullopt;
  case NewCanvasUnit::inches:
    return 1.0;
  case NewCanvasUnit::centimeters:
    return 2.54;
  case NewCanvasUnit::millimeters:
    return 25.4;
  }
  return std::nullopt;
}

QString NewCanvasSheet::abbreviation(NewCanvasUnit unit) {
  switch (unit) {
  case NewCanvasUnit::pixels:
    return localized("px");
  case NewCanvasUnit::inches:
    return localized("in");
  case NewCanvasUnit::centimeters:
    return localized("cm");
  case NewCanvasUnit::millimeters:
    return localized("mm");
  }
  return {};
}

// Returns the untranslated key, which reload() passes to localized() each time it fills the pill.
static const char* unitTitle(NewCanvasUnit unit) {
  switch (unit) {
  case NewCanvasUnit::pixels:
    return VELMORA_TR_NOOP("Pixels");
  case NewCanvasUnit::inches:
    return VELMORA_TR_NOOP("Inches");
  case NewCanvasUnit::centimeters:
    return VELMORA_TR_NOOP("Centimeters");
  case NewCanvasUnit::millimeters:
    return VELMORA_TR_NOOP("Millimeters");
  }
  return "";
}

static const char* backgroundTitle(NewCanvasBackground background) {
  switch (background) {
  case NewCanvasBackground::transparent:
    return VELMORA_TR_NOOP("Transparent canvas");
  case NewCanvasBackground::white:
    return VELMORA_TR_NOOP("White canvas");
  case NewCanvasBackground::black:
    return VELMORA_TR_NOOP("Black canvas");
  }
  return "";
}

/// Spaces and tabs, but not line breaks.
static bool isHorizontalSpace(QChar c) {
  return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Trims, reads a decimal number, converts it to pixels and checks the range. In inches at 300,
// "8.5" gives 2550; in pixels, "8.5" is refused because it isn't whole.
std::optional<int> NewCanvasSheet::parsePixels(const QString& text, NewCanvasUnit unit,
                                               double resolution) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  // Trimmed by hand because QString::trimmed() would also remove line breaks, which have to
  // survive until the check below refuses them.
  while (begin < end && isHorizontalSpace(text[begin]))
    ++begin;
  while (end > begin && isHorizontalSpace(text[end - 1]))
    --end;
  QString number = text.mid(begin, end - begin);
  // A comma is always the decimal separator.
  number.replace(u',', u'.');
  // The number must be all there is: no line break before or after it.
  if (number.isEmpty() || number.front().isSpace() || number.back().isSpace())
    return std::nullopt;
  bool ok = false;
  // The C locale reads "." as the decimal point whatever the user's locale. As commas have become
  // points by now, "1,920" is read as 1.92: refused in pixels, but 138 pixels in inches at 72.
  const double value = QLocale::c().toDouble(number, &ok);
  // Qt also reads "inf" and "nan" as numbers, so a successful parse alone doesn't mean a usable
  // value.
  if (!ok || !std::isfinite(value) || value <= 0)
    return std::nullopt;
  double pixels = value;
  // Only print sizes are rounded: 21 cm at 300 is 2480.3 and becomes 2480. Typed pixels keep their
  // fraction, so that the whole-number test below can refuse them.
  if (const std::optional<double> k = unitsPerInch(unit))
    pixels = std::round(resolution * (value / *k));
  // The lower bound also catches tiny print sizes that round to 0, such as 0.001 inches at 72. The
  // range must be checked before the cast, since converting a double that doesn't fit an int is
  // undefined.
  if (pixels != std::trunc(pixels) || pixels < 1 || pixels > largestSide)
    return std::nullopt;
  return int(pixels);
}

// The reverse of parsePixels() for a field: 1920 pixels at 72 show as "26.67" inches, and reading
// that back gives 1920.24, rounded to 1920.
QString NewCanvasSheet::formatPixels(int pixels, NewCanvasUnit unit, double resolution) {
  const std::optional<double> k = unitsPerInch(unit);
  if (!k)
    return QString::number(pixels);
  QString shown = QString::number(pixels / resolution * *k, 'f', 2);
  // The two fixed decimals guarantee a point, where the loop stops at the latest. So "6.40"
  // becomes "6.4", and "10.00" becomes "10." and then "10" without losing the zero of the ten.
  while (shown.endsWith(u'0'))
    shown.chop(1);
  if (shown.endsWith(u'.'))
    shown.chop(1);
  return shown;
}

std::optional<QSize> NewCanvasSheet::clipboardImagePixelSize(const QMimeData* data) {
  if (!data)
    return std::nullopt;
  // PNG is tried first. A format that is absent, unreadable or out of range moves on to the next
  // instead of ending the search.
  for (const QString type : {QStringLiteral("image/png"), QStringLiteral("image/tiff")}) {
    if (!data->hasFormat(type))
      continue;
    // The buffer reads from this array and the reader from the buffer, so they must be declared in
    // this order to outlive one another. Cutting the six characters of "image/" off the type
    // leaves the format name the reader is given.
    QByteArray bytes = data->data(type);
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
      continue;
    // Only the header is read.
    QImageReader reader(&buffer, type.mid(6).toLatin1());
    QSize size = reader.size();
    if (!size.isValid())
      continue;
    // size() reports the stored sides, before any turn. The flag tested is a bit that the 270° and
    // the mirrored quarter turns contain as well, so a stored 4032 × 3024 becomes 3024 × 4032 for
    // all of them.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
      size.transpose();
    if (size.width() < 1 || size.width() > largestSide || size.height() < 1 ||
        size.height() > largestSide)
      continue;
    return size;
  }
  return std::nullopt;
}

/// A small rounded button that shows a value and moves it on when clicked.
static QPushButton* cyclePill(QWidget* parent, const char* identifier) {
  auto* pill = new QPushButton(parent);
  pill->setObjectName(QString::fromLatin1(identifier));
  pill->setFlat(true);
  pill->setCursor(Qt::PointingHandCursor);
  // The colour is written into the style sheet as text, so a later palette change doesn't reach
  // the pill.
  const QColor secondary = parent->palette().color(QPalette::PlaceholderText);
  pill->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; border-radius: 9px;"
                                     " padding: 2px 6px; background: transparent; }"
                                     "QPushButton:hover { background: rgba(255, 255, 255, 28); }")
                          .arg(secondary.name()));
  return pill;
}

/// Three dots stacked, the preset menu's mark.
static QIcon moreIcon(const QColor& ink) {
  // 56 × 56 device pixels at a ratio of 2, so the painter below works in 28 × 28 units. The dots
  // are centred at x 21 and y 9, 14 and 19.
  QPixmap dots(QSize(28, 28) * 2);
  dots.setDevicePixelRatio(2);
  dots.fill(Qt::transparent);
  QPainter painter(&dots);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  for (int i = -1; i <= 1; ++i)
    painter.drawEllipse(QPointF(21, 14 + i * 5), 1.25, 1.25);
  return QIcon(dots);
}

// The session is kept by reference and must outlive the form. The fields get their texts before
// their signals are connected, so nothing runs reload() until the end of the constructor, when all
// it touches is in place.
NewCanvasSheet::NewCanvasSheet(EditorSession& session, std::function<void()> import,
                               QWidget* parent)
    : QWidget(parent), session_(session), width_(new QLineEdit(QStringLiteral("1920"), this)),
      height_(new QLineEdit(QStringLiteral("1080"), this)), widthUnit_(new QLabel(this)),
      heightUnit_(new QLabel(this)), presets_(new QToolButton(this)),
      backgroundPill_(cyclePill(this, "canvasBackground")),
      unitPill_(cyclePill(this, "canvasUnit")),
      resolutionPill_(cyclePill(this, "canvasResolution")), message_(new QLabel(this)),
      create_(new QPushButton(localized("Create canvas"), this)) {
  setObjectName(QStringLiteral("newCanvasSheet"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  setMaximumWidth(500);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(24);

  // The title with the preset menu at its end.
  auto* titleRow = new QHBoxLayout;
  auto* title = new QLabel(localized("New canvas"), this);
  QFont titleFont = title->font();
  titleFont.setPixelSize(22);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  titleRow->addWidget(title);
  titleRow->addStretch(1);
  presets_->setObjectName(QStringLiteral("presetSizes"));
  presets_->setIcon(moreIcon(palette().color(QPalette::WindowText)));
  presets_->setIconSize(QSize(28, 28));
  presets_->setAutoRaise(true);
  presets_->setPopupMode(QToolButton::InstantPopup);
  presets_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  presets_->setToolTip(localized("Preset sizes for screens and common formats"));
  presets_->setAccessibleName(localized("Preset sizes"));
  // QToolButton::setMenu() doesn't take ownership, so the menu needs the button as its parent to
  // be deleted with it.
  auto* menu = new QMenu(presets_);
  // An action group is exclusive by default, so checking one entry unchecks the previous one.
  auto* choices = new QActionGroup(menu);
  // "Custom" has no handler: choosing it leaves the typed size as it is.
  QAction* custom = menu->addAction(localized("Custom"));
  custom->setCheckable(true);
  choices->addAction(custom);
  for (const auto& group : CanvasPreset::groups()) {
    menu->addSeparator();
    for (const CanvasPreset& preset : group) {
      QAction* action = menu->addAction(preset.title);
      action->setCheckable(true);
      choices->addAction(action);
      connect(action, &QAction::triggered, this,
              [this, preset] { applySize(preset.width, preset.height); });
    }
  }
  // The check mark is worked out afresh at each opening, since typing may have changed the size
  // after the last choice. Separators aren't checkable and are passed over.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    const std::optional<CanvasPreset> matching = matchingPreset();
    for (QAction* action : menu->actions())
      if (action->isCheckable())
        action->setChecked(matching ? action->text() == matching->title
                                    : action->text() == localized("Custom"));
  });
  presets_->setMenu(menu);
  titleRow->addWidget(presets_);
  column->addLayout(titleRow);

  // The two sides.
  const auto sideColumn = [this](const char* label, QLineEdit* field, QLabel* unitLabel,
                                 const char* identifier) {
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("sideBox"));
    // The object name in the selector matters: QLabel is itself a QFrame, so a plain QFrame rule
    // would also paint the unit label inside the box.
    box->setStyleSheet(QStringLiteral("QFrame#sideBox { background: rgba(255, 255, 255, 16);"
                                      " border-radius: 7px; }"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(6);
    field->setParent(box);
    field->setObjectName(QString::fromLatin1(identifier));
    field->setFrame(false);
    field->setPlaceholderText(localized(label));
    field->setAccessibleName(localized(label));
    field->setStyleSheet(QStringLiteral("background: transparent;"));
    unitLabel->setParent(box);
    unitLabel->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(field, 1);
    row->addWidget(unitLabel);
    auto* sideColumn = new QVBoxLayout;
    sideColumn->setSpacing(8);
    auto* caption = new QLabel(localized(label), this);
    QFont captionFont = caption->font();
    captionFont.setWeight(QFont::Medium);
    caption->setFont(captionFont);
    sideColumn->addWidget(caption);
    sideColumn->addWidget(box);
    return sideColumn;
  };
  auto* sizeRow = new QHBoxLayout;
  sizeRow->setSpacing(16);
  sizeRow->addLayout(sideColumn(VELMORA_TR_NOOP("Width"), width_, widthUnit_, "widthInput"));
  auto* times = new QLabel(QStringLiteral("×"), this);
  times->setForegroundRole(QPalette::PlaceholderText);
  // The top margin lowers the sign towards the boxes, which sit below their captions.
  times->setContentsMargins(0, 20, 0, 0);
  sizeRow->addWidget(times);
  sizeRow->addLayout(sideColumn(VELMORA_TR_NOOP("Height"), height_, heightUnit_, "heightInput"));
  column->addLayout(sizeRow);

  // Background, unit and resolution, each switched by a click.
  auto* pills = new QHBoxLayout;
  pills->setSpacing(4);
  const auto dot = [this] {
    auto* made = new QLabel(localized("·"), this);
    made->setForegroundRole(QPalette::PlaceholderText);
    return made;
  };
  backgroundPill_->setToolTip(
      localized("Start see-through, or with a white or black Background layer. Click to switch."));
  unitPill_->setToolTip(
      localized("Units: pixels, inches, centimeters or millimeters. Click to switch."));
  pills->addWidget(backgroundPill_);
  pills->addWidget(dot());
  pills->addWidget(unitPill_);
  pills->addWidget(dot());
  pills->addWidget(resolutionPill_);
  pills->addStretch(1);
  column->addLayout(pills);

  message_->setObjectName(QStringLiteral("validationMessage"));
  message_->setStyleSheet(QStringLiteral("color: orange;"));
  message_->setWordWrap(true);
  column->addWidget(message_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  auto* openProject = new QPushButton(localized("Open project"), this);
  openProject->setObjectName(QStringLiteral("openProject"));
  auto* importButton = new QPushButton(localized("Import"), this);
  importButton->setObjectName(QStringLiteral("import"));
  create_->setObjectName(QStringLiteral("createCanvas"));
  create_->setDefault(true);
  const QColor accent = palette().color(QPalette::Highlight);
  create_->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                     " border-radius: 6px; padding: 5px 14px; }"
                     "QPushButton:disabled { background: %2; color: %3; }")
          .arg(accent.name(), palette().color(QPalette::Button).name(),
               palette().color(QPalette::Disabled, QPalette::ButtonText).name()));
  buttons->addWidget(openProject);
  buttons->addWidget(importButton);
  buttons->addStretch(1);
  buttons->addWidget(create_);
  column->addLayout(buttons);

  // textChanged also fires for setText(), so sizes set by code refresh the form just as typing
  // does, but not when the text stays the same.
  connect(width_, &QLineEdit::textChanged, this, &NewCanvasSheet::reload);
  connect(height_, &QLineEdit::textChanged, this, &NewCanvasSheet::reload);
  // Return (or the chord the user gave "Apply current canvas operation")
  // makes the canvas while both sides are valid and the form is enabled.
  rebindableKeyboardShortcut(*create_, confirmChord(), nullptr, this);
  rebindableKeyboardAction(*this, cancelChord(), [this] { dismiss(); });
  connect(backgroundPill_, &QPushButton::clicked, this, &NewCanvasSheet::cycleBackground);
  connect(unitPill_, &QPushButton::clicked, this, &NewCanvasSheet::cycleUnit);
  connect(resolutionPill_, &QPushButton::clicked, this, &NewCanvasSheet::cycleResolution);
  // onOpen is looked up at the click, so it can be set or replaced after construction.
  connect(openProject, &QPushButton::clicked, this, [this] {
    if (onOpen)
      onOpen();
  });
  connect(importButton, &QPushButton::clicked, this, [import = std::move(import)] {
    if (import)
      import();
  });
  connect(create_, &QPushButton::clicked, this, &NewCanvasSheet::create);
  // Disabled while the project imports or is busy.
  const auto follow = [this] {
    // This switches the whole form. The create button keeps the state reload() gave it, so
    // enabling the form again doesn't enable the button for an invalid size.
    setEnabled(!session_.imports().isImporting() && !session_.busyState().showsBusy());
  };
  connect(&session_.imports(), &ImportController::isImportingChanged, this, follow);
  connect(&session_.busyState(), &BusyStateController::showsBusyChanged, this, follow);
  // The signals report only changes, so the state at construction has to be applied once by hand.
  follow();
  reload();
}

QString NewCanvasSheet::widthText() const {
  return width_->text();
}

QString NewCanvasSheet::heightText() const {
  return height_->text();
}

// Each changed field runs reload() on its own. Going from 1920 × 1080 to 1080 × 1350, the first
// call sees 1080 × 1080 and the second settles the result.
void NewCanvasSheet::setTexts(const QString& width, const QString& height) {
  width_->setText(width);
  height_->setText(height);
}

bool NewCanvasSheet::isValid() const {
  return parsePixels(width_->text(), unit_, resolution_) &&
         parsePixels(height_->text(), unit_, resolution_);
}

// The range isn't checked here; a size outside it ends up in the fields and is reported by
// validationMessage(). At 300 in inches, 3840 × 2160 shows as 12.8 × 7.2.
void NewCanvasSheet::applySize(int width, int height) {
  setTexts(formatPixels(width, unit_, resolution_), formatPixels(height, unit_, resolution_));
}

void NewCanvasSheet::changeUnit(NewCanvasUnit unit) {
  // Both sides must be read before unit_ changes. Afterwards "1920" would count as 1920 inches,
  // far over the limit, and the size would be lost.
  const std::optional<int> width = parsePixels(width_->text(), unit_, resolution_);
  const std::optional<int> height = parsePixels(height_->text(), unit_, resolution_);
  unit_ = unit;
  if (width && height)
    applySize(*width, *height);
  // If either side is invalid, both texts stay as typed and no textChanged fires, so the labels
  // and the message need this call.
  reload();
}

void NewCanvasSheet::cycleUnit() {
  // Relies on the enum having four values numbered from 0; after millimeters comes pixels again.
  // cycleBackground() does the same with three.
  changeUnit(NewCanvasUnit((int(unit_) + 1) % 4));
}

void NewCanvasSheet::cycleBackground() {
  background_ = NewCanvasBackground((int(background_) + 1) % 3);
  reload();
}

// At 72, 8.5 × 11 inches make 612 × 792 pixels, and at 300 they make 2550 × 3300. A valid size can
// become invalid this way: 150 inches are 10800 pixels at 72 but 45000 at 300.
void NewCanvasSheet::cycleResolution() {
  // The typed numbers stay: in a print unit they now stand for another size.
  resolution_ = resolution_ == 300 ? 72 : 300;
  reload();
}

// Compares pixels, not texts, so 26.67 × 15 inches at 72 still match 1080p. Orientation counts:
// 1080 × 1920 is Instagram Story instead.
std::optional<CanvasPreset> NewCanvasSheet::matchingPreset() const {
  const std::optional<int> width = parsePixels(width_->text(), unit_, resolution_);
  const std::optional<int> height = parsePixels(height_->text(), unit_, resolution_);
  if (!width || !height)
    return std::nullopt;
  for (const CanvasPreset& preset : CanvasPreset::all())
    if (preset.width == *width && preset.height == *height)
      return preset;
  return std::nullopt;
}

QString NewCanvasSheet::resolutionHelp() const {
  QString help = localized("Resolution: 72 for screens, 300 for print. Click to switch.");
  const std::optional<int> width = parsePixels(width_->text(), unit_, resolution_);
  const std::optional<int> height = parsePixels(height_->text(), unit_, resolution_);
  // In pixels the fields already show the result, so it is added only for print units, as in "300
  // DPI: 2550 × 3300 pixels".
  if (unit_ != NewCanvasUnit::pixels && width && height)
    help +=
        localized(" · %1 DPI: %2 × %3 pixels").arg(qint64(resolution_)).arg(*width).arg(*height);
  return help;
}

QString NewCanvasSheet::validationMessage() const {
  if (isValid())
    return {};
  // The limit is written in the user's locale, with its digit grouping, unlike the numbers in the
  // fields.
  const QString limit = QLocale().toString(largestSide);
  return unit_ == NewCanvasUnit::pixels
             ? localized("Enter whole numbers from 1 to %1 pixels.").arg(limit)
             : localized("Enter a size up to %1 pixels at this DPI.").arg(limit);
}

void NewCanvasSheet::create() {
  // Parsed again here, because create() is public and can be called while the button is disabled;
  // an invalid size then does nothing.
  const std::optional<int> width = parsePixels(width_->text(), unit_, resolution_);
  const std::optional<int> height = parsePixels(height_->text(), unit_, resolution_);
  if (!width || !height)
    return;
  // Stays empty for a transparent canvas, which is how the receiver tells it from a white or black
  // one.
  std::optional<QColor> color;
  if (background_ == NewCanvasBackground::white)
    color = QColor::fromRgbF(1, 1, 1, 1);
  else if (background_ == NewCanvasBackground::black)
    color = QColor::fromRgbF(0, 0, 0, 1);
  // A set onCreate takes over completely, and the session isn't asked as well.
  if (onCreate) {
    onCreate(*width, *height, color, resolution_);
    return;
  }
  session_.imports().newCanvas(*width, *height, true, color, resolution_);
}

void NewCanvasSheet::dismiss() {
  if (onDismiss)
    onDismiss();
}

// Brings everything but the two fields in line with the state. Leaving the fields alone matters:
// they call this on each change, so writing to them here could start it again.
void NewCanvasSheet::reload() {
  widthUnit_->setText(abbreviation(unit_));
  heightUnit_->setText(abbreviation(unit_));
  backgroundPill_->setText(localized(backgroundTitle(background_)));
  unitPill_->setText(localized(unitTitle(unit_)));
  resolutionPill_->setText(QString::number(qint64(resolution_)) + QStringLiteral(" DPI"));
  resolutionPill_->setToolTip(resolutionHelp());
  const QString message = validationMessage();
  message_->setText(message);
  message_->setVisible(!message.isEmpty());
  // The same message drives the warning and the button, so the two can't disagree.
  create_->setEnabled(message.isEmpty());
}

void NewCanvasSheet::suggestInitialSize() {
  if (!suggestedClipboardSize_) {
    // Set before looking, so an empty clipboard uses up the one attempt too, and a later show
    // never overwrites what the user typed.
    suggestedClipboardSize_ = true;
    // The session's request to skip is cleared as it is used. It costs this form its only attempt,
    // but a later form on the same session may look again.
    if (session_.skipsInitialClipboardCanvasSize())
      session_.setSkipsInitialClipboardCanvasSize(false);
    else if (const std::optional<QSize> size =
                 clipboardImagePixelSize(QApplication::clipboard()->mimeData()))
      applySize(size->width(), size->height());
  }
  width_->setFocus(Qt::OtherFocusReason);
}

void NewCanvasSheet::showEvent(QShowEvent* event) {
  // Qt sends this on each show, not just the first. The clipboard is guarded by its flag, while
  // the width field gets the focus every time.
  QWidget::showEvent(event);
  suggestInitialSize();
}

} // namespace velmora
