/*
 * Shows the controls of the open filter edit and sends each change back to the session as a
 * complete copy of the settings. The section builder for the edit's kind calls the row methods
 * here, which connect each control both ways: input leads to write, and the redraw signal brings
 * the stored value back. Session signals and writes meet in redrawNow, which rebuilds the section
 * if needed, refreshes the controls and refits the size. The redrawing_ flag is shared by all of
 * this, so that a value being shown is not taken for input.
 */
#include "ui/panels/filter/FilterSheet.h"

#include "model/document/CanvasDocument.h"
#include "platform/Localization.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/EditorSession.h"
#include "ui/chrome/SegmentedPicker.h"
#include "ui/panels/filter/FilterBottomBar.h"
#include "ui/panels/filter/FilterColorWell.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSliderRow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

// Widths of the whole dialog. The margins of 24 on each side leave 332 and 392 for the section.
constexpr int narrowWidth = 380;
constexpr int wideWidth = 440;

/// Keeps the keys an open pop-up menu answers itself (Return, Enter and
/// Escape) from also reaching the dialog's chords, which would apply or
/// cancel the filter as the menu closes.
class MenuKeysFirst : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    // Qt sends ShortcutOverride before it tries a key as a shortcut. Accepting it makes the key
    // arrive as an ordinary key press in the focused widget instead.
    if (event->type() == QEvent::ShortcutOverride) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        event->accept();
    }
    // The event is not swallowed; accepting it is enough, and all other events pass unchanged.
    return false;
  }
};

// Rounds to steps of 1/scale: 1.2345 with a scale of 100 becomes 123.45, then 123, then 1.23. The
// scale must not be zero.
double roundedBy(double value, double scale) {
  return std::round(value * scale) / scale;
}

} // namespace

// The session's signals are connected after the bottom bar has been created, because redrawNow
// calls the bar's refresh without testing the pointer. The final redrawNow fills in the parts that
// depend on the edit.
FilterSheet::FilterSheet(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), column_(new QVBoxLayout(this)),
      preview_(new QCheckBox(localized("Preview"), this)), previewError_(new QLabel(this)),
      selectionNote_(new QLabel(localized("Limited to the selection"), this)), bottomBar_(nullptr) {
  setObjectName(QStringLiteral("filterSheet"));
  column_->setContentsMargins(24, 24, 24, 24);
  column_->setSpacing(16);

  buildSection();

  preview_->setObjectName(QStringLiteral("filterPreview"));
  // toggled also fires when redrawNow sets the check mark, hence the test of the flag.
  connect(preview_, &QCheckBox::toggled, this, [this](bool on) {
    if (!redrawing_)
      setPreviewEnabled(on);
  });
  column_->addWidget(preview_);

  previewError_->setObjectName(QStringLiteral("filterPreviewError"));
  previewError_->setWordWrap(true);
  QPalette orange = previewError_->palette();
  orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
  previewError_->setPalette(orange);
  column_->addWidget(previewError_);

  selectionNote_->setObjectName(QStringLiteral("filterSelectionNote"));
  QFont callout = selectionNote_->font();
  callout.setPointSizeF(callout.pointSizeF() * 0.92);
  selectionNote_->setFont(callout);
  selectionNote_->setForegroundRole(QPalette::PlaceholderText);
  column_->addWidget(selectionNote_);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column_->addWidget(divider);

  bottomBar_ = new FilterBottomBar(*this, this);
  column_->addWidget(bottomBar_);

  AdjustmentEditController& adjustments = session.adjustmentEdits();
  // Several signals may arrive for one change. Each leads to a full refresh from the session's
  // state, so their order does not matter.
  connect(&adjustments, &AdjustmentEditController::filterEditChanged, this,
          &FilterSheet::redrawNow);
  connect(&adjustments, &AdjustmentEditController::adjustmentOriginalChanged, this,
          &FilterSheet::redrawNow);
  connect(&adjustments, &AdjustmentEditController::preparingDepthChanged, this,
          &FilterSheet::redrawNow);
  connect(&session, &EditorSession::documentChanged, this, &FilterSheet::redrawNow);
  ColorPickerController& picking = session.colorPicking();
  connect(&picking, &ColorPickerController::colorPickerChanged, this, &FilterSheet::followPicker);
  // The picker's colour when the dialog appears is where following starts.
  seenPickerColor_ = pickerColor();
  // A picker may already be open when the dialog appears, and its opening will not be announced
  // again.
  if (ColorPickerState* open = picking.colorPicker().get())
    hsbConnection_ =
        connect(open, &ColorPickerState::hsbChanged, this, &FilterSheet::pickerColorMoved);
  redrawNow();
}

FilterSheet::~FilterSheet() {
  // Ends the following before the members are destroyed; the QObject base would cut the connection
  // only afterwards.
  disconnect(hsbConnection_);
}

// The edit is borrowed from the session and is null while none is open. Methods here fetch it anew
// for each use instead of storing it.
const FilterEdit* FilterSheet::edit() const {
  return session_.adjustmentEdits().filterEdit().get();
}

std::optional<FilterKind> FilterSheet::kind() const {
  if (const FilterEdit* e = edit())
    return e->kind;
  return std::nullopt;
}

// Returns a copy, or default settings when there is no edit, so the controls can be built and read
// in either case.
FilterSettings FilterSheet::settings() const {
  if (const FilterEdit* e = edit())
    return e->settings;
  return FilterSettings{};
}

double FilterSheet::setting(DoubleField field) const {
  // The field accessor takes a mutable reference so that it can also be used for writing; here it
  // works on a local copy.
  FilterSettings s = settings();
  return field(s);
}

bool FilterSheet::setting(BoolField field) const {
  FilterSettings s = settings();
  return field(s);
}

bool FilterSheet::previewEnabled() const {
  const FilterEdit* e = edit();
  return e ? e->preview : true;
}

// The common end of the setters that change settings: each takes a copy, alters it and passes it
// here whole, and the current preview switch goes along unchanged. During a redraw the call to
// redrawNow returns at once.
void FilterSheet::write(const FilterSettings& changed) {
  session_.filters().refreshFilterPreview(changed, previewEnabled());
  // The stored value may be the clamped one, or unchanged: show it.
  redrawNow();
}

void FilterSheet::setSetting(DoubleField field, double value) {
  FilterSettings changed = settings();
  field(changed) = value;
  write(changed);
}

void FilterSheet::setSetting(BoolField field, bool value) {
  FilterSettings changed = settings();
  field(changed) = value;
  write(changed);
}

void FilterSheet::setRoundedSetting(DoubleField field, double value, double scale) {
  setSetting(field, roundedBy(value, scale));
}

// The logarithmic position is the natural logarithm of the value, so a radius of 5 sits at about
// 1.609. The value must be above zero.
double FilterSheet::sliderPosition(DoubleField field, bool logarithmic) const {
  const double value = setting(field);
  return logarithmic ? std::log(value) : value;
}

// The inverse of sliderPosition. Position 1.609 gives about 4.998, and a scale of 10 rounds that
// to 5.0, so the small loss of the round trip disappears.
void FilterSheet::setFromSlider(DoubleField field, double position, bool logarithmic,
                                double scale) {
  setRoundedSetting(field, logarithmic ? std::exp(position) : position, scale);
}

void FilterSheet::resetSetting(DoubleField field) {
  // The default is read from fresh settings through the same accessor, so no separate table of
  // defaults has to be kept in step.
  FilterSettings defaults;
  setSetting(field, field(defaults));
}

// For changes that setSetting does not cover, such as enums, text or several fields at once.
// However much the function changes, there is one write and one preview refresh.
void FilterSheet::changeSettings(const std::function<void(FilterSettings&)>& change) {
  FilterSettings changed = settings();
  change(changed);
  write(changed);
}

void FilterSheet::setBackgroundQuality(BackgroundQuality quality) {
  changeSettings([quality](FilterSettings& s) { s.backgroundQuality = quality; });
}

void FilterSheet::setCurves(const CurvesSettings& curves) {
  FilterSettings changed = settings();
  changed.curves = curves;
  write(changed);
}

void FilterSheet::setGradientMap(const GradientMapSettings& map) {
  FilterSettings changed = settings();
  changed.gradientMap = map;
  write(changed);
}

void FilterSheet::setPreviewEnabled(bool on) {
  // Calls the controller directly because write would pass on the old state of the switch. The
  // settings go along unchanged.
  session_.filters().refreshFilterPreview(settings(), on);
  redrawNow();
}

void FilterSheet::pickGradientMapColor(bool highlights) {
  session_.colorPicking().openGradientMapColorPicker(highlights);
}

void FilterSheet::commitTypedFields() {
  // Qt marks a line edit as modified when the user types and clears the mark on setText. Fields
  // that merely show a stored value are therefore skipped and not written back.
  for (FilterSliderRow* row : std::as_const(rows_))
    if (row->field().isModified())
      row->commitField();
}

// ---- Building ----

int FilterSheet::widthFor(std::optional<FilterKind> kind) {
  return kind == FilterKind::cameraRaw || kind == FilterKind::volumetricLight ? wideWidth
                                                                              : narrowWidth;
}

// Returns true if a new section was laid out. A rebuild happens when the kind changes, or when the
// section has registered a layout function and its key for the current settings differs from the
// one it was built with. Otherwise the existing controls stay, along with their focus and caret.
bool FilterSheet::buildSection() {
  const std::optional<FilterKind> shown = kind();
  if (builtFor_ == shown && (!layout_ || layout_(settings()) == builtLayout_))
    return false;
  builtFor_ = shown;
  // Everything recorded about the old section is cleared before the builder runs, since the
  // builder fills these again. The slider rows in rows_ belong to the section about to be deleted
  // and must not be reached through it.
  layout_ = nullptr;
  rows_.clear();
  labelColumn_.clear();
  conditions_.clear();
  labelWidth_ = minimumLabelWidth;
  // The scroll area is created once and kept across rebuilds; only its content is replaced. Index
  // 0 keeps it above the preview switch.
  if (!sectionScroll_) {
    // A section taller than the screen scrolls, so the bottom bar stays in reach.
    sectionScroll_ = new QScrollArea(this);
    sectionScroll_->setObjectName(QStringLiteral("filterSectionScroll"));
    sectionScroll_->setFrameShape(QFrame::NoFrame);
    sectionScroll_->setWidgetResizable(true);
    sectionScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_->insertWidget(0, sectionScroll_);
  }
  // takeWidget gives the old section back so that the scroll area does not delete it. Deletion is
  // put off with deleteLater because the rebuild may have been started by a control in that very
  // section, whose signal handler is still running.
  if (section_) {
    sectionScroll_->takeWidget();
    section_->hide();
    section_->deleteLater();
  }
  // Must exist before the builder runs, because the row methods use it as the parent of their
  // widgets and add to its layout.
  section_ = new QWidget;
  section_->setObjectName(QStringLiteral("filterSection"));
  sectionColumn_ = new QVBoxLayout(section_);
  sectionColumn_->setContentsMargins(0, 0, 0, 0);
  sectionColumn_->setSpacing(16);
  // The content is as wide as the dialog less its padding.
  const int width = widthFor(shown);
  section_->setFixedWidth(width - 48);
  sectionScroll_->setFixedWidth(width - 48);
  setFixedWidth(width);
  // The camera-raw panel fills a docked panel of any height, from the top;
  // every other section takes exactly the height it needs, up to the screen.
  const bool grows = shown == FilterKind::cameraRaw;
  // The policy is set both ways on each rebuild, so a dialog that changes from camera raw to
  // another kind does not keep on growing.
  setSizePolicy(QSizePolicy::Fixed, grows ? QSizePolicy::Expanding : QSizePolicy::Fixed);
  column_->setStretchFactor(sectionScroll_, grows ? 1 : 0);
  sectionScroll_->setVerticalScrollBarPolicy(grows ? Qt::ScrollBarAlwaysOff
                                                   : Qt::ScrollBarAsNeeded);
  // Setting up the controls is not the user's doing: nothing is written.
  const bool wasRedrawing = std::exchange(redrawing_, true);
  // The builder may call rebuildWhen, so the layout key can be computed only after it returns. The
  // conditions also need the finished rows.
  filterSectionBuilder(shown)(*this);
  builtLayout_ = layout_ ? layout_(settings()) : QString();
  applyConditions();
  // Restores the earlier value instead of clearing the flag, so a call made during a redraw would
  // not end the caller's protection.
  redrawing_ = wasRedrawing;
  sectionScroll_->setWidget(section_);
  // Comes after the conditions, because hidden rows do not count towards the label width, and
  // before the height is measured.
  refitLabelColumn();
  fitSectionHeight();
  return true;
}

void FilterSheet::fitSectionHeight() {
  if (!sectionScroll_ || !section_)
    return;
  if (kind() == FilterKind::cameraRaw) {
    // Lifts the fixed height that an earlier section of another kind may have left on the scroll
    // area.
    sectionScroll_->setMinimumHeight(0);
    sectionScroll_->setMaximumHeight(QWIDGETSIZE_MAX);
    return;
  }
  // The panel's top stays where it is: the section may use the screen below
  // it, less the dialog's tail and the window frame.
  const int wanted = section_->sizeHint().height();
  // Without a screen the section simply gets the height it wants.
  int room = wanted;
  const QScreen* screen = window()->screen();
  if (screen) {
    const QRect available = screen->availableGeometry();
    const int top = std::max(window()->geometry().top(), available.top());
    // The tail is what the dialog needs besides the section, plus 48 for the margin at the
    // screen's edge.
    const int tail = sizeHint().height() - sectionScroll_->height() + 48;
    // With the screen ending at 1000, the top at 200 and a tail of 300, the room is 500. It never
    // falls below 160, so some controls stay visible even low on the screen.
    room = std::max(160, available.bottom() - top - tail);
  }
  // A scroll bar takes its width from the content's, so nothing is hidden under it.
  const bool scrolls = wanted > room;
  // With a scroll bar 14 wide the content gives up 20, so 332 becomes 312. When nothing scrolls
  // the full width is restored.
  const int bar = scrolls ? sectionScroll_->verticalScrollBar()->sizeHint().width() + 6 : 0;
  section_->setFixedWidth(sectionScroll_->minimumWidth() - bar);
  sectionScroll_->setFixedHeight(std::min(wanted, room));
}

// The row is recorded in rows_ so that commitTypedFields can find values typed but not yet
// entered.
FilterSliderRow* FilterSheet::sliderRow(const FilterRowSpec& spec) {
  auto* row = new FilterSliderRow(*this, spec, section_);
  rows_.append(row);
  sectionColumn_->addWidget(row);
  return row;
}

// The untranslated label becomes the object name, so it stays the same in every language, while
// the user sees the translation.
QCheckBox* FilterSheet::checkBox(const char* label, BoolField field, const char* help) {
  auto* box = new QCheckBox(localized(label), section_);
  box->setObjectName(QString::fromUtf8(label));
  if (help)
    box->setToolTip(localized(help));
  // toggled fires for setChecked as well as for clicks. Without the flag each redraw would write
  // the shown value back.
  connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
    if (!redrawing_)
      setSetting(field, on);
  });
  // The box is the context object, so this connection ends when the box is deleted with its
  // section.
  connect(this, &FilterSheet::redraw, box, [this, box, field] { box->setChecked(setting(field)); });
  box->setChecked(setting(field));
  sectionColumn_->addWidget(box);
  return box;
}

// The two functions are the row's whole link to the settings: one gives the option to show, the
// other stores a chosen one. Both are copied into connections and run later, so what they capture
// must live as long as the row.
SegmentedPicker* FilterSheet::pickerRow(const char* title,
                                        std::initializer_list<const char*> options,
                                        std::function<int()> chosen,
                                        std::function<void(int)> choose, const char* help) {
  auto* row = new QWidget(section_);
  row->setObjectName(QString::fromUtf8(title));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  auto* titleText = new QLabel(localized(title), row);
  titleText->setObjectName(QStringLiteral("pickerTitle"));
  line->addWidget(titleText);
  QStringList titles;
  for (const char* option : options)
    titles.append(localized(option));
  auto* picker = new SegmentedPicker(titles, row);
  picker->setAccessibleName(localized(title));
  if (help)
    picker->setToolTip(localized(help));
  line->addWidget(picker);
  line->addStretch(1);
  connect(&picker->group(), &QButtonGroup::idClicked, this, [this, choose](int id) {
    if (!redrawing_)
      choose(id);
  });
  const auto show = [picker, chosen] {
    // An option number without a button leaves the current selection as it is.
    if (QAbstractButton* button = picker->group().button(chosen()))
      button->setChecked(true);
  };
  connect(this, &FilterSheet::redraw, picker, show);
  show();
  sectionColumn_->addWidget(row);
  return picker;
}

// Works like pickerRow, but with a combo box in which dividers take up positions of their own.
// Option numbers and combo box indexes therefore differ, and the code translates between them
// through the item data.
QComboBox* FilterSheet::menuRow(const char* title, const QList<const char*>& options,
                                std::function<int()> chosen, std::function<void(int)> choose,
                                const char* help, const QList<int>& dividersBefore) {
  auto* row = new QWidget(section_);
  row->setObjectName(QString::fromUtf8(title));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  auto* titleText = new QLabel(localized(title), row);
  titleText->setObjectName(QStringLiteral("pickerTitle"));
  line->addWidget(titleText);
  auto* menu = new QComboBox(row);
  menu->setAccessibleName(localized(title));
  // Installed after the menu's own popup filter, so it sees the keys first.
  menu->view()->installEventFilter(new MenuKeysFirst(menu));
  menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (int i = 0; i < options.size(); ++i) {
    // Dividers before 2, 5 and 8 move option 2 to index 3, option 5 to index 7 and option 8 to
    // index 11. The number stored as item data stays the option's own.
    if (dividersBefore.contains(i))
      menu->insertSeparator(menu->count());
    menu->addItem(localized(options[i]), i);
  }
  if (help)
    menu->setToolTip(localized(help));
  line->addWidget(menu);
  line->addStretch(1);
  connect(menu, &QComboBox::activated, this, [this, menu, choose](int index) {
    // A divider carries no item data, so it can never be passed on as option 0.
    if (!redrawing_ && menu->itemData(index).isValid())
      choose(menu->itemData(index).toInt());
  });
  const auto show = [menu, chosen] {
    // Looks up the index by option number, because dividers shift the indexes. A number that is
    // not in the menu leaves the display unchanged.
    const int at = menu->findData(chosen());
    if (at >= 0)
      menu->setCurrentIndex(at);
  };
  connect(this, &FilterSheet::redraw, menu, show);
  show();
  sectionColumn_->addWidget(row);
  return menu;
}

// Finds the label by the object name pickerRow gave it, and only among the direct children of the
// row. The accessible name on the picker remains, so the control is still announced.
void FilterSheet::hidePickerTitle(SegmentedPicker& picker) {
  if (QWidget* row = picker.parentWidget())
    if (auto* titleText =
            row->findChild<QLabel*>(QStringLiteral("pickerTitle"), Qt::FindDirectChildrenOnly))
      titleText->hide();
}

SegmentedPicker* FilterSheet::pickerRow(const char* title, const char* whenFalse,
                                        const char* whenTrue, BoolField field, const char* help) {
  // Option 0 stands for false and option 1 for true, so the order of the two titles carries the
  // meaning.
  return pickerRow(
      title, {whenFalse, whenTrue}, [this, field] { return setting(field) ? 1 : 0; },
      [this, field](int option) { setSetting(field, option == 1); }, help);
}

// The well is not added to the column; the caller has to place it in a layout of its own. The
// colour function is called with fresh settings on each redraw.
FilterColorWell* FilterSheet::colorWell(const char* help,
                                        std::function<PaletteColor(const FilterSettings&)> color,
                                        std::function<void()> open) {
  auto* well = new FilterColorWell(localized(help), section_);
  connect(well, &QAbstractButton::clicked, this, [open = std::move(open)] { open(); });
  connect(this, &FilterSheet::redraw, well,
          [this, well, color] { well->setColor(color(settings())); });
  well->setColor(color(settings()));
  return well;
}

// Sets the text in bold at 1.1 times the normal size, so 10 points become 11. Scaling the existing
// font keeps the proportion under any system font size.
QLabel* FilterSheet::heading(const char* text) {
  auto* label = new QLabel(localized(text), section_);
  label->setObjectName(QStringLiteral("heading"));
  QFont headline = label->font();
  headline.setBold(true);
  headline.setPointSizeF(headline.pointSizeF() * 1.1);
  label->setFont(headline);
  sectionColumn_->addWidget(label);
  return label;
}

QLabel* FilterSheet::caption(const char* text) {
  auto* label = new QLabel(localized(text), section_);
  label->setObjectName(QStringLiteral("caption"));
  label->setWordWrap(true);
  QFont callout = label->font();
  callout.setPointSizeF(callout.pointSizeF() * 0.92);
  label->setFont(callout);
  label->setForegroundRole(QPalette::PlaceholderText);
  sectionColumn_->addWidget(label);
  return label;
}

QLabel* FilterSheet::paragraph(const char* text, bool instruction) {
  auto* label = new QLabel(localized(text), section_);
  label->setObjectName(instruction ? QStringLiteral("instruction") : QStringLiteral("paragraph"));
  label->setWordWrap(true);
  if (instruction)
    label->setForegroundRole(QPalette::PlaceholderText);
  sectionColumn_->addWidget(label);
  return label;
}

// Meant to be called by a section builder. The function turns the settings into a key, and a
// different key on a later redraw causes a rebuild. buildSection clears the registration first, so
// it never carries over to the next section.
void FilterSheet::rebuildWhen(QString (*layout)(const FilterSettings&)) {
  layout_ = layout;
}

// The condition is a plain function pointer and cannot capture anything, so it depends on the
// settings it is given.
void FilterSheet::showWhen(QWidget& item, bool (*shown)(const FilterSettings&)) {
  conditions_.append({&item, shown});
}

// Returns whether any row was shown or hidden, which tells redrawNow that the label column must be
// measured again.
bool FilterSheet::applyConditions() {
  const FilterSettings now = settings();
  bool changed = false;
  for (const auto& [item, shown] : std::as_const(conditions_)) {
    if (!item)
      continue;
    const bool show = shown(now);
    // Asks for visibility relative to the section. isVisible would be false for all rows while the
    // dialog itself is hidden, and the comparison would be wrong.
    if (show == item->isVisibleTo(section_))
      continue;
    item->setVisible(show);
    changed = true;
  }
  return changed;
}

// Measures again at once, so labels may be added in any order and still end up equally wide.
void FilterSheet::addToLabelColumn(QLabel& label) {
  labelColumn_.append(&label);
  refitLabelColumn();
}

void FilterSheet::refitLabelColumn() {
  // Only the rows shown now take part.
  const auto counts = [this](const QPointer<QLabel>& label) {
    return label && label->isVisibleTo(section_);
  };
  // Starts from the minimum, so short labels do not narrow the column. A label 90 wide with a
  // margin of 2 asks for 90 + 4 + 1 = 95.
  int widest = minimumLabelWidth;
  for (const QPointer<QLabel>& label : std::as_const(labelColumn_))
    if (counts(label))
      widest = std::max(widest, label->fontMetrics().horizontalAdvance(label->text()) +
                                    2 * label->margin() + 1);
  labelWidth_ = widest;
  // Hidden labels get the width too, although they did not count in the measurement.
  for (const QPointer<QLabel>& label : std::as_const(labelColumn_))
    if (label)
      label->setFixedWidth(labelWidth_);
}

// ---- Redrawing ----

void FilterSheet::redrawNow() {
  // Setting controls and refreshing the session can lead back here through signals; the pass
  // already running is enough.
  if (redrawing_)
    return;
  // A section laid out anew asks for its own size, whatever the old one had.
  const QSize before = sizeHint();
  const bool rebuilt = buildSection();
  // Set only after buildSection, which handles the flag itself. From here until it is cleared,
  // handlers that test it ignore the changes made to their controls.
  redrawing_ = true;
  emit redraw();
  // Rows that appeared or vanished can change the widest label.
  if (applyConditions())
    refitLabelColumn();
  const FilterEdit* e = edit();
  preview_->setChecked(previewEnabled());
  const bool failed = e && e->previewError;
  previewError_->setText(failed ? *e->previewError : QString());
  previewError_->setVisible(failed);
  const std::optional<CanvasDocument>& document = session_.document();
  // The note is left out while an existing adjustment is being edited again, even if the document
  // has a selection.
  selectionNote_->setVisible(!session_.adjustmentEdits().adjustmentOriginal() && document &&
                             document->selection.has_value());
  bottomBar_->refresh();
  // While the edit is being applied the whole dialog is disabled, including the bottom bar.
  setEnabled(!(e && e->committing));
  redrawing_ = false;
  // The height is fitted after texts and visibility are final, and before the size is compared
  // with the one from the start.
  fitSectionHeight();
  if (rebuilt || sizeHint() != before)
    refitPanel();
}

void FilterSheet::refitPanel() {
  // Waits for the next turn of the event loop, so that pending layout changes are settled before
  // anything is measured. With the sheet as context, the call is dropped if the sheet is deleted
  // first.
  QTimer::singleShot(0, this, [this] {
    adjustSize();
    // The floating panel holds a fixed size: it takes the one its layout now asks for.
    QWidget* panel = window();
    // Nothing to resize if the sheet is its own window, if the panel has no layout to ask, or for
    // camera raw, which takes the height it is given.
    if (panel == this || !panel->layout() || kind() == FilterKind::cameraRaw)
      return;
    const QSize wanted = panel->layout()->sizeHint();
    if (wanted == panel->size())
      return;
    const bool shown = panel->isVisible();
    const QRect frame = panel->frameGeometry();
    // The height of the window frame. With a frame from 100 to 600, a frame height of 30 and a
    // wanted height of 300, the new top is 600 - 330 = 270. QRect's bottom is one less than top
    // plus height, hence the + 1 below.
    const int decoration = frame.height() - panel->height();
    panel->setFixedSize(wanted);
    if (!shown)
      return;
    // The foot of the dialog, where OK and Cancel are, stays under the
    // pointer: the panel grows and shrinks at its top, kept on its screen.
    int top = frame.bottom() + 1 - (wanted.height() + decoration);
    // If the panel is too tall to keep its foot in place, the top edge of the screen wins and the
    // panel extends further down.
    if (const QScreen* screen = panel->screen())
      top = std::max(top, screen->availableGeometry().top());
    panel->move(frame.left(), top);
  });
}

// ---- The colour picker ----

std::optional<PaletteColor> FilterSheet::pickerColor() const {
  const std::shared_ptr<ColorPickerState>& picker = session_.colorPicking().colorPicker();
  // An empty result means that no picker is open, which differs from any colour in the comparison.
  if (!picker)
    return std::nullopt;
  return picker->pickedColor();
}

// Each picker has a state object of its own, so the connection moves to the new one. Disconnecting
// an empty connection does nothing.
void FilterSheet::followPicker() {
  disconnect(hsbConnection_);
  if (ColorPickerState* open = session_.colorPicking().colorPicker().get())
    hsbConnection_ =
        connect(open, &ColorPickerState::hsbChanged, this, &FilterSheet::pickerColorMoved);
  // Opening or closing a picker can change the colour seen without hsbChanged being emitted, so it
  // is checked here as well.
  pickerColorMoved();
}

void FilterSheet::pickerColorMoved() {
  const std::optional<PaletteColor> now = pickerColor();
  if (now == seenPickerColor_)
    return;
  // Stored before the colour is applied: if applying it leads back here, the comparison above
  // finds no change and ends the round.
  seenPickerColor_ = now;
  const std::shared_ptr<ColorPickerState>& picker = session_.colorPicking().colorPicker();
  // Only a picker on one of the filter's colours writes into the settings.
  if (picker && picker->target.isFilterColor())
    session_.colorPicking().applyPickerColorToFilter();
}

} // namespace velmora
