/*
 * Edits hue, saturation and lightness for the master or a single colour range, or colourises. The
 * settings live in the session's open edit and not in the widgets: a control takes a copy from
 * settings(), changes it and gives it to writeSettings, which passes it to the controller and then
 * calls refresh. Signals from the session lead to the same refresh, so changes made elsewhere show
 * here too. While refresh fills the controls, refreshing_ keeps the picker and the check boxes
 * from writing back what they are being shown. OK and Cancel go to the controller, which ends the
 * edit.
 */
#include "ui/panels/HueSaturationSheet.h"

#include "model/document/CanvasDocument.h"
#include "platform/Localization.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/HueSaturationController.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/tools/ToolSettingsController.h"
#include "ui/chrome/BundledSymbol.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/dialogs/RebindableShortcut.h"
#include "ui/panels/SampleModeIcon.h"
#include "ui/panels/SpectrumEditor.h"
#include "ui/raw/CameraRawSlider.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// One sampling button. The title and help are stored untranslated, since the table is constant,
// and go through localized() when the button is built.
struct SampleRow {
  HueSampleMode mode;
  const char* name;
  const char* title;
  const char* help;
};

constexpr SampleRow sampleRows[] = {
    {HueSampleMode::replace, "hueSample", VELMORA_TR_NOOP("Sample"),
     VELMORA_TR_NOOP("Click the image to center this range on that color")},
    {HueSampleMode::add, "hueAdd", VELMORA_TR_NOOP("Add"),
     VELMORA_TR_NOOP("Click the image to widen this range to include that color")},
    {HueSampleMode::remove, "hueRemove", VELMORA_TR_NOOP("Remove"),
     VELMORA_TR_NOOP("Click the image to narrow this range to exclude that color")},
};

// The name starts the object names of a row's widgets: "hue" gives hueLabel, hueSlider, hueField
// and hueUnit. The unit is read as UTF-8 because of the degree sign.
struct RowText {
  const char* name;
  const char* title;
  const char* unit;
};

// Indexed by Row, so the entries must keep the order hueRow, saturationRow, lightnessRow.
constexpr RowText rowTexts[] = {{"hue", VELMORA_TR_NOOP("Hue"), "°"},
                                {"saturation", VELMORA_TR_NOOP("Saturation"), ""},
                                {"lightness", VELMORA_TR_NOOP("Lightness"), ""}};

/// A 24 × 20 icon: the pipette of a sampling mode, or the pointing hand.
QIcon symbolIcon(std::optional<HueSampleMode> mode, double ratio) {
  if (mode)
    return sampleModeIcon(*mode, ratio);
  // Sized in device pixels and rounded up, so a fractional ratio cuts nothing off: at 1.3 the
  // width of 31.2 becomes 32. With the ratio set on the pixmap, the drawing below still counts in
  // units of 24 by 20.
  QPixmap pixmap(QSize(int(std::ceil(24 * ratio)), int(std::ceil(20 * ratio))));
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink = QApplication::palette().color(QPalette::ButtonText);
  // A false result means that the symbol could not be painted; the raised hand then takes its
  // place.
  if (!paintBundledSymbol(painter, QStringLiteral("hand.point.up.left"), QRectF(3, 1, 18, 18), ink))
    paintBundledSymbol(painter, QStringLiteral("hand.raised"), QRectF(3, 1, 18, 18), ink);
  painter.end();
  return QIcon(pixmap);
}

/// The centre of a range on the hue circle: Reds 0, Yellows 60 … Magentas 300; Master 0.
double hueCentre(ColorRange range) {
  // The colour ranges count from 1, so the range with value 4 lies at 60 × 3 = 180. Master belongs
  // to no hue and is kept out of the formula.
  return range == ColorRange::master ? 0 : 60.0 * (int(range) - 1);
}

// An alpha of 64 out of 255 lays about a quarter of the accent colour behind a lit button. refresh
// sets the style again each time, which also picks up a changed accent.
QString litStyle(bool lit, const QColor& accent) {
  return lit ? QStringLiteral("QToolButton { border: none; border-radius: 4px; "
                              "background: rgba(%1, %2, %3, 64); }")
                   .arg(accent.red())
                   .arg(accent.green())
                   .arg(accent.blue())
             : QStringLiteral("QToolButton { border: none; }");
}

} // namespace

HueSaturationSheet::HueSaturationSheet(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), range_(new QComboBox(this)),
      sampleDivider_(new QFrame(this)), target_(new QToolButton(this)),
      invert_(new QCheckBox(localized("Apply outside this range instead"), this)),
      colorize_(new QCheckBox(localized("Colorize"), this)),
      preview_(new QCheckBox(localized("Preview"), this)),
      reset_(new QPushButton(localized("Reset"), this)),
      selectionNote_(new QLabel(localized("Limited to the selection"), this)),
      cancel_(new QPushButton(localized("Cancel"), this)),
      ok_(new QPushButton(localized("OK"), this)) {
  setObjectName(QStringLiteral("hueSaturationSheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  // Range row.
  auto* rangeRow = new QHBoxLayout;
  rangeRow->setSpacing(12);
  range_->setObjectName(QStringLiteral("hueRangePicker"));
  range_->setAccessibleName(localized("Range"));
  range_->setFixedWidth(160);
  // The items follow the order of ColorRange, so an item's index is the enum value: the handler
  // below casts one way and refresh the other. They are added before the signal is connected
  // because the first item moves the index from -1 to 0, which would otherwise write settings
  // during construction.
  for (int i = 0; i < colorRangeCount; ++i)
    range_->addItem(localized(colorRangeTitle(ColorRange(i)).toUtf8().constData()));
  connect(range_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshing_ || index < 0 || index >= colorRangeCount)
      return;
    HueSaturationSettings changed = settings();
    changed.range = ColorRange(index);
    writeSettings(changed);
  });
  rangeRow->addWidget(range_);
  auto* modes = new QHBoxLayout;
  modes->setSpacing(6);
  for (const SampleRow& row : sampleRows) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(row.name));
    button->setAutoRaise(true);
    button->setFixedSize(24, 20);
    button->setIconSize(QSize(24, 20));
    button->setIcon(symbolIcon(row.mode, devicePixelRatioF()));
    button->setToolTip(localized(row.help));
    button->setAccessibleName(localized("%1 color").arg(localized(row.title)));
    // Sampling and targeting exclude each other, so targeting goes off first. A click on the mode
    // that is already on sets nullopt, so the three buttons act as a group in which none has to be
    // on.
    connect(button, &QToolButton::clicked, this, [this, mode = row.mode] {
      ToolSettingsController& tools = session_.toolSettings();
      if (tools.hueTargeting())
        tools.setHueTargeting(false);
      tools.setHueSampleMode(tools.hueSampleMode() == mode ? std::nullopt : std::optional(mode));
    });
    // Stored by mode, which is how refresh finds the button for each entry of sampleRows.
    samples_[std::size_t(row.mode)] = button;
    modes->addWidget(button);
  }
  sampleDivider_->setFrameShape(QFrame::VLine);
  sampleDivider_->setFixedHeight(16);
  modes->addWidget(sampleDivider_);
  target_->setObjectName(QStringLiteral("hueTarget"));
  target_->setAutoRaise(true);
  target_->setFixedSize(24, 20);
  target_->setIconSize(QSize(24, 20));
  target_->setIcon(symbolIcon(std::nullopt, devicePixelRatioF()));
  target_->setToolTip(localized("Targeted adjustment: drag on the image to change that color's "
                                "saturation, or its hue with Ctrl held"));
  target_->setAccessibleName(localized("Targeted adjustment"));
  // The counterpart of the sampling buttons: a sampling mode that is on ends before targeting is
  // switched over.
  connect(target_, &QToolButton::clicked, this, [this] {
    ToolSettingsController& tools = session_.toolSettings();
    if (tools.hueSampleMode())
      tools.setHueSampleMode(std::nullopt);
    tools.setHueTargeting(!tools.hueTargeting());
  });
  modes->addWidget(target_);
  rangeRow->addLayout(modes);
  rangeRow->addStretch(1);
  column->addLayout(rangeRow);

  // Slider rows.
  for (const Row row : {hueRow, saturationRow, lightnessRow}) {
    const RowText& text = rowTexts[row];
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    auto* label = new QLabel(localized(text.title), this);
    label->setObjectName(QStringLiteral("%1Label").arg(QLatin1StringView(text.name)));
    label->setFixedWidth(76);
    label->installEventFilter(this);
    // The scrub's own limits are wide: writeRow holds the value to the row's range.
    new NumericScrub(
        *label, [this, row] { return rowValue(row); },
        [this, row](double value) { writeRow(row, value); },
        NumericScrub::Settings{1, -360, 360, std::nullopt});
    labels_[row] = label;
    line->addWidget(label);
    auto* slider = new CameraRawSlider(this);
    slider->setObjectName(QStringLiteral("%1Slider").arg(QLatin1StringView(text.name)));
    slider->setToolTip(localized("%1. Double-click to reset.").arg(localized(text.title)));
    slider->onChange = [this, row](double value) { writeRow(row, value); };
    slider->onReset = [this, row] { writeRow(row, rowReset(row)); };
    sliders_[row] = slider;
    line->addWidget(slider, 1);
    auto* entry = new QHBoxLayout;
    entry->setSpacing(2);
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("%1Field").arg(QLatin1StringView(text.name)));
    field->setAccessibleName(localized(text.title));
    // Hue reads -180 … 180, or 0 … 360 while colourising.
    const QLocale locale;
    fitFieldToValues(*field, {locale.toString(-180), locale.toString(360)}, 48);
    field->setAlignment(Qt::AlignRight);
    // Enter sends returnPressed and then editingFinished, so applyField runs twice; the second run
    // reads the text that refresh has just rewritten. The commit waits for the event loop and so
    // comes after both.
    connect(field, &QLineEdit::returnPressed, this, [this, row] { applyField(row, true); });
    // Leaving the field ends the edit too and applies the value without committing. The test
    // passes over an end of editing that falls within refresh.
    connect(field, &QLineEdit::editingFinished, this, [this, row] {
      if (!refreshing_)
        applyField(row, false);
    });
    fields_[row] = field;
    entry->addWidget(field);
    auto* unit = new QLabel(QString::fromUtf8(text.unit), this);
    unit->setObjectName(QStringLiteral("%1Unit").arg(QLatin1StringView(text.name)));
    unit->setMinimumWidth(8);
    entry->addWidget(unit);
    line->addLayout(entry);
    column->addLayout(line);
  }

  // Given functions and not values, the spectrum reads the current settings when it needs them,
  // and its changes take the same path as those of the rows.
  spectrum_ =
      new SpectrumEditor([this] { return settings(); },
                         [this](const HueSaturationSettings& s) { writeSettings(s); }, 72, this);
  column->addWidget(spectrum_);
  invert_->setObjectName(QStringLiteral("hueInvertRange"));
  connect(invert_, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_)
      return;
    HueSaturationSettings changed = settings();
    changed.invertRange = on;
    writeSettings(changed);
  });
  column->addWidget(invert_);

  auto* options = new QHBoxLayout;
  options->setSpacing(18);
  colorize_->setObjectName(QStringLiteral("hueColorize"));
  // Either way the whole settings are replaced and not just the flag, so the values set before are
  // not kept for switching back.
  connect(colorize_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_)
      writeSettings(on ? HueSaturationSettings::colorizeDefault()
                       : HueSaturationSettings::neutral());
  });
  options->addWidget(colorize_);
  preview_->setObjectName(QStringLiteral("huePreview"));
  // The new state of the box is passed on directly. writeSettings would take it from preview(),
  // where the edit still holds the old one.
  connect(preview_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_)
      session_.hueSaturationEdits().update(settings(), on);
  });
  options->addWidget(preview_);
  reset_->setObjectName(QStringLiteral("hueReset"));
  connect(reset_, &QPushButton::clicked, this, [this] { writeSettings(resetSettings()); });
  options->addWidget(reset_);
  options->addStretch(1);
  column->addLayout(options);

  selectionNote_->setObjectName(QStringLiteral("hueSelectionNote"));
  selectionNote_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(selectionNote_);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  auto* buttons = new QHBoxLayout;
  cancel_->setObjectName(QStringLiteral("hueCancel"));
  ok_->setObjectName(QStringLiteral("hueOK"));
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  ok_->setDefault(true);
  buttons->addWidget(ok_);
  column->addLayout(buttons);
  // Only the controller is told; nothing here hides the sheet.
  connect(cancel_, &QPushButton::clicked, this, [this] { session_.hueSaturationEdits().cancel(); });
  // A field counts as modified only when the user has typed in it since refresh last filled it, so
  // untouched fields are not written again from their rounded text.
  connect(ok_, &QPushButton::clicked, this, [this] {
    // A value typed but not yet entered counts.
    for (const Row row : {hueRow, saturationRow, lightnessRow})
      if (fields_[row]->isModified())
        applyField(row, false);
    commit();
  });
  rebindableKeyboardShortcut(*cancel_, cancelChord());
  rebindableKeyboardShortcut(*ok_, confirmChord());
  setFixedWidth(460);

  // Settings, tool modes, the adjustment original and the document can all change outside this
  // sheet. Each signal leads to the same refresh, which reads everything anew, so the order in
  // which they arrive does not matter.
  HueSaturationController& controller = session.hueSaturationEdits();
  connect(&controller, &HueSaturationController::settingsChanged, this,
          &HueSaturationSheet::refresh);
  connect(&session.adjustmentEdits(), &AdjustmentEditController::hueSaturationChanged, this,
          &HueSaturationSheet::refresh);
  connect(&session.toolSettings(), &ToolSettingsController::hueSampleModeChanged, this,
          &HueSaturationSheet::refresh);
  connect(&session.toolSettings(), &ToolSettingsController::hueTargetingChanged, this,
          &HueSaturationSheet::refresh);
  connect(&session.adjustmentEdits(), &AdjustmentEditController::adjustmentOriginalChanged, this,
          &HueSaturationSheet::refresh);
  connect(&session, &EditorSession::documentChanged, this, &HueSaturationSheet::refresh);
  // Has to come last: it goes through samples_, sliders_, fields_ and spectrum_, which are filled
  // above.
  refresh();
}

// Returns a copy, so a handler can change it before passing it on. With no edit open the neutral
// settings stand in, and the controls still have values to show.
HueSaturationSettings HueSaturationSheet::settings() const {
  const std::shared_ptr<HueSaturationEdit>& edit = session_.adjustmentEdits().hueSaturation();
  return edit ? edit->settings : HueSaturationSettings::neutral();
}

bool HueSaturationSheet::preview() const {
  const std::shared_ptr<HueSaturationEdit>& edit = session_.adjustmentEdits().hueSaturation();
  return edit ? edit->preview : true;
}

// The current preview choice goes along, so changing a value does not switch it. The refresh then
// reads back what the edit holds, so the controls show the stored values and not the ones asked
// for.
void HueSaturationSheet::writeSettings(const HueSaturationSettings& changed) {
  session_.hueSaturationEdits().update(changed, preview());
  refresh();
}

// A reset stays in its mode: while colourising it goes back to the colourising defaults, since the
// neutral settings are what switching Colorize off writes.
HueSaturationSettings HueSaturationSheet::resetSettings() const {
  return settings().colorize ? HueSaturationSettings::colorizeDefault()
                             : HueSaturationSettings::neutral();
}

// While colourising, hue and saturation are absolute and start at 0; otherwise they are offsets
// with 0 in the middle. Lightness runs from -100 to 100 in both cases.
std::pair<double, double> HueSaturationSheet::rowRange(Row row) const {
  const bool colorize = settings().colorize;
  switch (row) {
  case hueRow:
    return colorize ? std::pair(0.0, 360.0) : std::pair(-180.0, 180.0);
  case saturationRow:
    return colorize ? std::pair(0.0, 100.0) : std::pair(-100.0, 100.0);
  case lightnessRow:
    break;
  }
  return {-100.0, 100.0};
}

double HueSaturationSheet::rowValue(Row row) const {
  const HueSaturationSettings s = settings();
  return row == hueRow ? s.hue() : row == saturationRow ? s.saturation() : s.lightness();
}

// Read from the master entry whichever range is selected. The test is needed because at() throws
// for a missing key; without an entry a default RangeAdjustment counts.
double HueSaturationSheet::rowReset(Row row) const {
  const HueSaturationSettings reset = resetSettings();
  const RangeAdjustment master = reset.adjustments.contains(ColorRange::master)
                                     ? reset.adjustments.at(ColorRange::master)
                                     : RangeAdjustment{};
  return row == hueRow ? master.hue : row == saturationRow ? master.saturation : master.lightness;
}

// Rounds first and then holds the value to the row's limits: a saturation of 140.6 becomes 141 and
// is stored as 100. A hue of 200 is stored as 180, not wrapped to -160, but stays 200 while
// colourising. Values that are not finite are dropped at the start, as NaN compares false with
// both limits and would pass the clamp.
void HueSaturationSheet::writeRow(Row row, double value) {
  if (!std::isfinite(value))
    return;
  const auto [low, high] = rowRange(row);
  const double stored = std::clamp(std::round(value), low, high);
  HueSaturationSettings changed = settings();
  switch (row) {
  case hueRow:
    changed.setHue(stored);
    break;
  case saturationRow:
    changed.setSaturation(stored);
    break;
  case lightnessRow:
    changed.setLightness(stored);
    break;
  }
  writeSettings(changed);
}

void HueSaturationSheet::applyField(Row row, bool andCommit) {
  QLineEdit* field = fields_[row];
  bool ok = false;
  const double typed = QLocale().toDouble(field->text().trimmed(), &ok);
  // Has to be cleared before refresh runs, here or through writeRow, because refresh leaves a
  // focused field alone while it is modified. Text that is not a number is then replaced by the
  // stored value.
  field->setModified(false);
  if (ok)
    writeRow(row, typed);
  refresh();
  if (andCommit)
    commit();
}

// Deferred, so the key or button handler has returned before the commit starts. The controller is
// both the timer's context and the captured object, so the call does not need the sheet to exist
// any longer.
void HueSaturationSheet::commit() {
  // The commit renders on a worker; the panel closes when the edit ends.
  QTimer::singleShot(0, &session_.hueSaturationEdits(),
                     [controller = &session_.hueSaturationEdits()] { controller->commit(); });
}

// Catches double-clicks on the row labels, on which the constructor installed this filter.
// Returning true keeps the event from the label; everything else goes on as usual.
bool HueSaturationSheet::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick)
    for (const Row row : {hueRow, saturationRow, lightnessRow})
      if (watched == labels_[row]) {
        writeRow(row, rowReset(row));
        return true;
      }
  return QWidget::eventFilter(watched, event);
}

void HueSaturationSheet::refresh() {
  // Setting the combo box and the check boxes sends the same signals as a user's click. Without
  // the flag, showing the settings would write them back, and filling the Colorize box would
  // replace them with defaults.
  refreshing_ = true;
  const HueSaturationSettings s = settings();
  const bool colorize = s.colorize;
  // True with one colour range chosen, which is when the sampling buttons, the spectrum and the
  // invert box are shown. The targeting button also stays for master and goes away only while
  // colourising.
  const bool ranged = s.range != ColorRange::master && !colorize;
  const bool open = session_.adjustmentEdits().hueSaturation() != nullptr;
  const bool committing = session_.hueSaturationEdits().isCommitting();
  range_->setCurrentIndex(int(s.range));
  range_->setEnabled(!colorize);
  const QColor accent = palette().color(QPalette::Highlight);
  const ToolSettingsController& tools = session_.toolSettings();
  for (const SampleRow& row : sampleRows) {
    QToolButton* button = samples_[std::size_t(row.mode)];
    const bool lit = tools.hueSampleMode() == row.mode;
    button->setVisible(ranged);
    button->setProperty("lit", lit);
    button->setStyleSheet(litStyle(lit, accent));
  }
  sampleDivider_->setVisible(ranged);
  target_->setVisible(!colorize);
  target_->setProperty("lit", tools.hueTargeting());
  target_->setStyleSheet(litStyle(tools.hueTargeting(), accent));

  for (const Row row : {hueRow, saturationRow, lightnessRow}) {
    const auto [low, high] = rowRange(row);
    CameraRawSlider* slider = sliders_[row];
    // The limits go in before the value because they change with the mode: a colourising hue of
    // 300 lies outside the -180 to 180 that the slider had before.
    slider->setRange(low, high);
    slider->setValue(rowValue(row));
    QLineEdit* field = fields_[row];
    // A field the user is typing in keeps its text, since a refresh can come from elsewhere in the
    // middle of an entry. A focused field without changes is still updated.
    if (!field->hasFocus() || !field->isModified()) {
      field->setText(QLocale().toString(rowValue(row), 'f', 0));
      field->setModified(false);
    }
  }
  // The hue track is centred on 180, the middle of 0 to 360, while colourising, and otherwise on
  // the range's own hue, where an offset of 0 leaves it.
  sliders_[hueRow]->setTrack(CameraRawSlider::Track::spectrum, colorize ? 180 : hueCentre(s.range));
  // The saturation track follows the colour being changed: the chosen hue while colourising, the
  // range's centre for a single range, and no one hue for master.
  if (colorize)
    sliders_[saturationRow]->setTrack(CameraRawSlider::Track::saturation, s.hue());
  else if (s.range == ColorRange::master)
    sliders_[saturationRow]->setTrack(CameraRawSlider::Track::chroma);
  else
    sliders_[saturationRow]->setTrack(CameraRawSlider::Track::saturation, hueCentre(s.range));
  sliders_[lightnessRow]->setTrack(CameraRawSlider::Track::opposing, 0, Qt::black, Qt::white);

  // True whenever the spectrum is about to appear or disappear, so it covers shrinking as well:
  // hidden and wanted, or shown and not wanted. isHidden() tells the sheet's own choice, while
  // isVisible() would also be false when just the window is hidden.
  const bool grows = spectrum_->isHidden() == ranged;
  spectrum_->setVisible(ranged);
  spectrum_->refresh();
  invert_->setVisible(ranged);
  invert_->setChecked(s.invertRange);
  colorize_->setChecked(colorize);
  preview_->setChecked(preview());
  const std::optional<CanvasDocument>& document = session_.document();
  // The note needs a document with a selection and no adjustment original. The document is tested
  // before its selection is read, as it may be absent.
  selectionNote_->setVisible(!session_.adjustmentEdits().adjustmentOriginal() && document &&
                             document->selection.has_value());
  // OK needs an open edit and goes off during a commit, so a second click cannot start another
  // one.
  ok_->setEnabled(open && !committing);
  for (QWidget* control : std::initializer_list<QWidget*>{range_, colorize_, preview_, reset_})
    control->setEnabled(control->isEnabled() && !committing);
  refreshing_ = false;
  // The panel fits the rows shown: the spectrum and the invert toggle come and go.
  if (grows)
    QTimer::singleShot(0, this, [this] {
      // Runs from the event loop, after this refresh has finished, and not at all if the sheet is
      // gone by then, because the sheet is the timer's context. The sheet takes its new size
      // before the window around it is measured.
      adjustSize();
      // The floating panel holds a fixed size: it takes the one its layout now asks for.
      if (QWidget* panel = window(); panel != this && panel->layout())
        panel->setFixedSize(panel->layout()->sizeHint());
    });
}

} // namespace velmora
