/*
 * Builds the develop panel's sections and carries changes between its widgets and the session's
 * current camera raw edit. A setter copies the edit's settings, changes the copy and passes it to
 * write(), which hands it to the filter controller and then calls refresh() to show what was
 * actually stored. State such as clipping views and sampling flags is changed directly in the edit
 * and announced through filterEditChanged, which is connected to refresh() too. While the panel is
 * visible it also filters the application's events, so that the temporary Alt views end when the
 * key is released.
 */
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "platform/Localization.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "ui/panels/cameraraw/CameraRawScopeArea.h"
#include "ui/panels/cameraraw/CameraRawSectionView.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Counts the event filters installed by all panels together, not just one; installMonitor and
// removeMonitor keep it in step.
int monitors = 0;

/// Whether `field` is the setting at `member` (compared by address, so two
/// fields whose code happens to be shared are still told apart).
bool isField(CameraRawField field, double CameraRawSettings::*member) {
  // Both sides refer into the same probe, so the addresses are equal exactly when the accessor
  // returns this member.
  CameraRawSettings probe;
  return &field(probe) == &(probe.*member);
}

bool nonZero(double value) {
  // Spelled this way, NaN counts as non-zero and negative zero as zero.
  return !(value == 0);
}

template <typename... Values> bool anyNonZero(Values... values) {
  return (nonZero(values) || ...);
}

} // namespace

// ---- Sections ----

const char* CameraRawControls::title(Section section) {
  // There is no default case, so compilers that warn about unhandled enumerators can point here
  // when a section is added. The titles are returned untranslated.
  switch (section) {
  case Section::light:
    return VELMORA_TR_NOOP("Light");
  case Section::color:
    return VELMORA_TR_NOOP("Color");
  case Section::colorGrading:
    return VELMORA_TR_NOOP("Color Grading");
  case Section::effects:
    return VELMORA_TR_NOOP("Effects");
  case Section::curve:
    return VELMORA_TR_NOOP("Curve");
  case Section::colorMixer:
    return VELMORA_TR_NOOP("Color Mixer");
  case Section::detail:
    return VELMORA_TR_NOOP("Detail");
  case Section::optics:
    return VELMORA_TR_NOOP("Optics");
  case Section::geometry:
    return VELMORA_TR_NOOP("Geometry");
  case Section::calibration:
    return VELMORA_TR_NOOP("Calibration");
  }
  return "";
}

// Sections and groups are separate enums with some different names, such as colorMixer and mixer,
// so they are matched one by one and not by casting.
CameraRawGroup CameraRawControls::group(Section section) {
  switch (section) {
  case Section::light:
    return CameraRawGroup::light;
  case Section::color:
    return CameraRawGroup::color;
  case Section::colorGrading:
    return CameraRawGroup::grading;
  case Section::effects:
    return CameraRawGroup::effects;
  case Section::curve:
    return CameraRawGroup::curve;
  case Section::colorMixer:
    return CameraRawGroup::mixer;
  case Section::detail:
    return CameraRawGroup::detail;
  case Section::optics:
    return CameraRawGroup::optics;
  case Section::geometry:
    return CameraRawGroup::geometry;
  case Section::calibration:
    return CameraRawGroup::calibration;
  }
  return CameraRawGroup::light;
}

// Compares with the untranslated titles, so a localized title is found only where the two happen
// to be the same. Case matters, and unknown text gives nullopt.
std::optional<CameraRawControls::Section> CameraRawControls::sectionTitled(const QString& text) {
  for (Section section : sections)
    if (text == QLatin1String(title(section)))
      return section;
  return std::nullopt;
}

// For most groups only the amounts count, not the options that shape them: a different
// vignetteStyle with all effect amounts at 0 leaves the effects group unadjusted.
bool CameraRawControls::isAdjusted(CameraRawGroup group, const CameraRawSettings& s) {
  switch (group) {
  case CameraRawGroup::light:
    return anyNonZero(s.exposure, s.contrast, s.highlights, s.shadows, s.whites, s.blacks);
  case CameraRawGroup::color:
    return anyNonZero(s.temperature, s.tint, s.vibrance, s.saturation);
  case CameraRawGroup::effects:
    return anyNonZero(s.texture, s.clarity, s.dehaze, s.glow, s.vignetteAmount, s.grainAmount);
  case CameraRawGroup::curve:
    return s.curve.isAdjusted();
  case CameraRawGroup::mixer:
    return s.mixer.isAdjusted();
  case CameraRawGroup::grading:
    return s.grading.isAdjusted();
  case CameraRawGroup::detail:
    return anyNonZero(s.detail.sharpenAmount, s.detail.noiseLuminance, s.detail.noiseColor);
  case CameraRawGroup::optics:
    // The two switches count by themselves, even when all four amounts are 0.
    return s.optics.removeChromaticAberration || s.optics.enableLensProfile ||
           anyNonZero(s.optics.distortion, s.optics.purpleAmount, s.optics.greenAmount,
                      s.optics.vignetteAmount);
  case CameraRawGroup::geometry:
    return s.geometry.isAdjusted();
  case CameraRawGroup::calibration:
    return s.calibration.isAdjusted();
  }
  return false;
}

// ---- The panel ----

CameraRawControls::CameraRawControls(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), scope_(new CameraRawScopeArea(*this, this)),
      scroll_(new QScrollArea(this)) {
  setObjectName(QStringLiteral("cameraRawControls"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(scope_);

  scroll_->setObjectName(QStringLiteral("sections"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* list = new QWidget(scroll_);
  auto* stack = new QVBoxLayout(list);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(12);
  // Set while the sections are built, so that handlers which check refreshing_ ignore signals
  // raised by filling the widgets. The old value is put back afterwards, not simply false, so that
  // nested use works.
  const bool wasRefreshing = std::exchange(refreshing_, true);
  for (Section section : sections) {
    auto* view = new CameraRawSectionView(*this, section, true, list);
    // Stored by enum value, so every section's value has to be a valid index into sectionViews_.
    sectionViews_[std::size_t(section)] = view;
    stack->addWidget(view);
    if (section == Section::light)
      buildLightSection(view->body());
    else if (section == Section::color)
      buildColorSection(view->body());
    else if (section == Section::effects)
      buildEffectsSection(view->body());
    else if (section == Section::detail)
      buildDetailSection(view->body());
    else if (section == Section::colorGrading)
      buildGradingSection(view->body());
    else if (section == Section::curve)
      buildCurveSection(view->body());
    else if (section == Section::colorMixer)
      buildMixerSection(view->body());
    else if (section == Section::optics)
      buildOpticsSection(view->body());
    else if (section == Section::geometry)
      buildGeometrySection(view->body());
    else if (section == Section::calibration)
      buildCalibrationSection(view->body());
  }
  refreshing_ = wasRefreshing;
  stack->addStretch(1);
  scroll_->setWidget(list);
  column->addWidget(scroll_, 1);

  connect(&session.adjustmentEdits(), &AdjustmentEditController::filterEditChanged, this,
          &CameraRawControls::refresh);
  // Has to follow the loop above, because refresh() uses widgets such as glowStyle_ that the
  // section builders create. It also picks up an edit that was open before the panel existed.
  refresh();
}

// Covers a panel destroyed while still visible: once the base class destructor runs, this class's
// hideEvent is no longer reached, and the count of monitors would stay too high.
CameraRawControls::~CameraRawControls() {
  removeMonitor();
}

// Gives null both when no filter is being edited and when the edit is of another kind. The pointer
// is borrowed from the session, so callers here fetch it again instead of keeping it.
FilterEdit* CameraRawControls::edit() const {
  FilterEdit* e = session_.adjustmentEdits().filterEdit().get();
  return e && e->kind == FilterKind::cameraRaw ? e : nullptr;
}

// Returns a copy, which callers may change freely before passing it to write(). Without an edit it
// holds the defaults.
FilterSettings CameraRawControls::settings() const {
  if (const FilterEdit* e = edit())
    return e->settings;
  return FilterSettings{};
}

double CameraRawControls::sliderValue(CameraRawField field) const {
  if (FilterEdit* e = edit())
    return field(e->settings.cameraRaw);
  CameraRawSettings defaults;
  return field(defaults);
}

bool CameraRawControls::previewFlag() const {
  const FilterEdit* e = edit();
  return e ? e->preview : true;
}

void CameraRawControls::write(const FilterSettings& changed) {
  session_.filters().refreshFilterPreview(changed, previewFlag());
  // The stored value may be the clamped one, or unchanged: show it.
  refresh();
}

// The clipping view is set in the edit before write(), so the preview made by this change already
// uses it. A change made without Alt clears the view again.
void CameraRawControls::setSlider(CameraRawField field, std::optional<CameraRawClipping> clipping,
                                  double value) {
  // heldModifiers is a callable that may be empty; in that case Alt counts as not held.
  const bool alt = heldModifiers && heldModifiers().testFlag(Qt::AltModifier);
  if (FilterEdit* e = edit())
    e->cameraRawClipping = alt ? clipping : std::nullopt;
  FilterSettings changed = settings();
  field(changed.cameraRaw) = value;
  // Setting either value by hand leaves Auto, since the numbers are then no longer the automatic
  // ones.
  if (isField(field, &CameraRawSettings::temperature) || isField(field, &CameraRawSettings::tint))
    changed.cameraRaw.whiteBalance = CameraRawWhiteBalance::custom;
  write(changed);
}

void CameraRawControls::resetSlider(CameraRawField field, double value) {
  // setSlider would clear the clipping view without a signal, so it is cleared and announced here
  // first.
  if (FilterEdit* e = edit(); e && e->cameraRawClipping) {
    e->cameraRawClipping.reset();
    emit session_.adjustmentEdits().filterEditChanged();
  }
  setSlider(field, std::nullopt, value);
}

void CameraRawControls::setDetail(CameraRawField field, bool followsOption, double value) {
  // The mask state is set first, so the preview of this write already shows it.
  if (FilterEdit* e = edit()) {
    const bool mask = followsOption && heldModifiers && heldModifiers().testFlag(Qt::AltModifier);
    // The signal goes out only when the mask state changes, not on every step of a drag.
    if (e->cameraRawSharpenMask != mask) {
      e->cameraRawSharpenMask = mask;
      emit session_.adjustmentEdits().filterEditChanged();
    }
  }
  setPlain(field, value);
}

// Stores one value with no side effects on the clipping view, the sharpening mask or the
// white-balance mode.
void CameraRawControls::setPlain(CameraRawField field, double value) {
  FilterSettings changed = settings();
  field(changed.cameraRaw) = value;
  write(changed);
}

void CameraRawControls::changeCameraRaw(const std::function<void(CameraRawSettings&)>& change) {
  FilterSettings changed = settings();
  change(changed.cameraRaw);
  write(changed);
}

// Works as a toggle: it asks the edit for the group's present visibility and sets the opposite.
// Without an edit nothing happens.
void CameraRawControls::showsSection(CameraRawGroup group) {
  FilterEdit* e = edit();
  if (!e)
    return;
  session_.filters().setShowsCameraRawGroup(group, !e->showsCameraRawGroup(group));
  refresh();
}

void CameraRawControls::resetGroup(CameraRawGroup group) {
  session_.filters().resetCameraRawGroup(group);
  refresh();
}

void CameraRawControls::setWhiteBalance(CameraRawWhiteBalance mode) {
  if (mode == CameraRawWhiteBalance::automatic) {
    // Sets Auto at once; the estimate arrives later, for this edit only.
    session_.filters().autoWhiteBalance();
    refresh();
    return;
  }
  // Choosing Custom changes only the mode, so temperature and tint keep the values they had.
  changeCameraRaw([](CameraRawSettings& s) { s.whiteBalance = CameraRawWhiteBalance::custom; });
}

void CameraRawControls::toggleWhiteBalanceSampling() {
  if (FilterEdit* e = edit()) {
    e->samplesWhiteBalance = !e->samplesWhiteBalance;
    emit session_.adjustmentEdits().filterEditChanged();
  }
  ViewportController& viewport = session_.viewport();
  // The revision goes up whichever way the flag was turned, and even without an edit, so the
  // viewport gets a new number on each toggle.
  viewport.setBrushRevision(viewport.brushRevision() + 1);
  refresh();
}

void CameraRawControls::toggleDefringe() {
  if (FilterEdit* e = edit()) {
    e->samplesDefringe = !e->samplesDefringe;
    emit session_.adjustmentEdits().filterEditChanged();
  }
  ViewportController& viewport = session_.viewport();
  viewport.setBrushRevision(viewport.brushRevision() + 1);
  refresh();
}

void CameraRawControls::toggleClippingWarning(CameraRawClipping which) {
  FilterEdit* e = edit();
  if (!e)
    return;
  bool& flag =
      which == CameraRawClipping::shadows ? e->showsShadowClipping : e->showsHighlightClipping;
  flag = !flag;
  emit session_.adjustmentEdits().filterEditChanged();
  // The settings are unchanged; sending them again makes the filter controller refresh the preview
  // with the new warning flag.
  write(settings());
}

void CameraRawControls::setScopeMode(CameraRawScopeMode mode) {
  FilterEdit* e = edit();
  // With no edit or the same mode there is nothing to store, but the refresh puts the controls
  // back to the stored mode. On a real change the signal below brings the refresh.
  if (!e || e->cameraRawScopeMode == mode) {
    refresh();
    return;
  }
  e->cameraRawScopeMode = mode;
  emit session_.adjustmentEdits().filterEditChanged();
}

// Which sections are open is kept in the panel and not in the edit, so it carries over from one
// edit to the next.
void CameraRawControls::setExpanded(Section section, bool expanded) {
  if (expanded)
    expanded_.insert(section);
  else
    expanded_.erase(section);
  refresh();
}

CameraRawSliderRow* CameraRawControls::row(const QString& key) const {
  for (CameraRawSliderRow* r : rows_)
    if (r->objectName() == key)
      return r;
  return nullptr;
}

// The row belongs to the section's parent widget; rows_ only refers to it, for refresh() and for
// lookups by row().
CameraRawSliderRow* CameraRawControls::addRow(QVBoxLayout& body, const CameraRawRowSpec& spec) {
  auto* r = new CameraRawSliderRow(*this, spec, body.parentWidget());
  rows_.append(r);
  body.addWidget(r);
  return r;
}

// The callback returns whether it changed anything, and only then is the signal sent. The refresh
// runs either way, which resets a control whose change was not accepted.
void CameraRawControls::changeEditState(const std::function<bool(FilterEdit&)>& change) {
  FilterEdit* e = edit();
  if (e && change(*e))
    emit session_.adjustmentEdits().filterEditChanged();
  refresh();
}

void CameraRawControls::refresh() {
  const FilterEdit* e = edit();
  static const CameraRawSettings defaults;
  // Refers straight into the edit, or to the static defaults, without copying.
  const CameraRawSettings& s = e ? e->settings.cameraRaw : defaults;
  scope_->refresh(e);
  for (CameraRawSectionView* view : sectionViews_)
    view->refresh(e, s);
  // The field accessors take a non-const reference, so the values are read from a copy and not
  // from the edit itself.
  CameraRawSettings readable = s;
  for (CameraRawSliderRow* r : std::as_const(rows_))
    r->show(r->spec().field(readable));
  // From here on combo boxes and other controls are set by code; the flag lets their handlers tell
  // this from a user's change. Restoring the earlier value keeps an outer refresh protected.
  const bool wasRefreshing = std::exchange(refreshing_, true);
  refreshColorSection(e, s);
  // The style pickers use the enum value as their index, so their items have to follow the enum's
  // order.
  glowStyle_->setCurrentIndex(int(s.glowStyle));
  vignetteStyle_->setCurrentIndex(int(s.vignetteStyle));
  refreshDetailSection(s);
  refreshGradingSection(e, s);
  refreshCurveSection(e, s);
  refreshMixerSection(e, s);
  refreshOpticsSection(e, s);
  refreshGeometrySection(e, s);
  refreshCalibrationSection(s);
  refreshing_ = wasRefreshing;
}

// ---- Alt ----

int CameraRawControls::installedMonitors() {
  return monitors;
}

// A filter on qApp sees the events of every object on the main thread, so Alt is noticed wherever
// the focus is. An earlier filter is removed first, which keeps the count at one per panel.
void CameraRawControls::installMonitor() {
  if (monitoring_)
    removeMonitor();
  qApp->installEventFilter(this);
  monitoring_ = true;
  ++monitors;
}

// May be called repeatedly: a panel that is hidden and then destroyed lowers the count once.
void CameraRawControls::removeMonitor() {
  if (!monitoring_)
    return;
  qApp->removeEventFilter(this);
  monitoring_ = false;
  --monitors;
}

void CameraRawControls::showEvent(QShowEvent* event) {
  installMonitor();
  refresh();
  QWidget::showEvent(event);
}

void CameraRawControls::hideEvent(QHideEvent* event) {
  removeMonitor();
  QWidget::hideEvent(event);
}

// Only watches: the result of the base class is returned, so events go on to their receivers. The
// same key press may pass through more than once, for different objects, which optionReleased
// tolerates.
bool CameraRawControls::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease: {
    // A modifier key went down or up: unless Alt is still held, the views end.
    const auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    const bool modifierKey = k == Qt::Key_Alt || k == Qt::Key_AltGr || k == Qt::Key_Shift ||
                             k == Qt::Key_Control || k == Qt::Key_Meta;
    // Releasing Alt ends the views whatever modifiers the event reports. For the other modifier
    // keys the reported state decides: releasing Shift with Alt still down changes nothing, while
    // pressing Shift without Alt ends the views.
    const bool altReleased = k == Qt::Key_Alt && event->type() == QEvent::KeyRelease;
    if (altReleased ||
        (modifierKey && k != Qt::Key_Alt && !key->modifiers().testFlag(Qt::AltModifier)))
      optionReleased();
    break;
  }
  // Once another application is active, the release of Alt may not be delivered here, so leaving
  // counts as a release.
  case QEvent::ApplicationDeactivate:
    optionReleased();
    break;
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}

void CameraRawControls::optionReleased() {
  FilterEdit* e = edit();
  // Returns early when no view is active, so ordinary modifier presses and repeated events cause
  // no signal and no new preview.
  if (!e || (!e->cameraRawClipping && !e->cameraRawSharpenMask))
    return;
  // Both flags are cleared before the signal and the write, so listeners and the preview see the
  // views already ended.
  e->cameraRawClipping.reset();
  e->cameraRawSharpenMask = false;
  emit session_.adjustmentEdits().filterEditChanged();
  // The same settings again: the preview drops the view at once.
  write(settings());
}

} // namespace velmora
