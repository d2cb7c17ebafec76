/*
 * Keeps a percentage field and the viewport's zoom in step. Typed text, arrow steps and drags on
 * the percent label meet in applyZoomText, which parses the field, calls setZoom and rewrites the
 * field from the resulting zoom. Zoom changes from elsewhere come back through viewportChanged and
 * are held off the field while it is being edited. displayedZoomText_ remembers the row's own
 * text, so only text that differs from it counts as input.
 */
#include "ui/options/NavigationToolHeader.h"

#include "platform/Localization.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "ui/chrome/ArrowStepper.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmora {

/// `text` read whole as a number in the C locale's syntax (a leading plus
/// allowed, an exponent allowed, no blanks); none otherwise.
static std::optional<double> parsedNumber(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  const char* first = bytes.constData();
  const char* last = first + bytes.size();
  // from_chars takes no leading plus, so one is skipped here. The check on the next character
  // keeps "+-5" from being read as -5.
  if (last - first > 1 && *first == '+' && first[1] != '-' && first[1] != '+')
    ++first;
  if (first == last)
    return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  // Stopping before the end means trailing characters, so "12x" gives none rather than 12.
  if (error != std::errc() || end != last)
    return std::nullopt;
  return value;
}

QString NavigationToolHeader::formattedZoom(double zoom) {
  // With two decimals always printed, the match cannot eat zeros of the whole part: "100.00" loses
  // ".00" and "12.50" loses only the last zero.
  static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
  QString text = QString::number(zoom * 100, 'f', 2);
  const QRegularExpressionMatch match = trailingZeros.match(text);
  if (match.hasMatch())
    text.truncate(match.capturedStart());
  return text;
}

std::optional<double> NavigationToolHeader::typedPercentage(const QString& text) {
  QString number = text.trimmed();
  number.remove(QLatin1Char('%'));
  const std::optional<double> value = parsedNumber(number);
  // from_chars also reads "inf" and "nan", hence the test for a finite value.
  if (!value || !std::isfinite(*value) || !(*value > 0))
    return std::nullopt;
  return value;
}

// More lenient than typedPercentage, since other characters are dropped first: "1,250 %" steps
// from 1250. Empty text or a second point falls back to `current`.
double NavigationToolHeader::steppingPercentage(const QString& text, double current) {
  QString kept;
  for (const QChar c : text)
    if (c.isNumber() || c == QLatin1Char('.'))
      kept.append(c);
  return parsedNumber(kept).value_or(current);
}

// The title label is looked up by object name among the children the base constructor made.
// zoomControls_ is declared before the field and the label, so it exists when they take it as
// parent.
NavigationToolHeader::NavigationToolHeader(EditorSession& session, QWidget* parent)
    : OptionRow(QString(), parent), session_(session),
      title_(findChild<QLabel*>(QStringLiteral("optionRowTitle"))),
      zoomControls_(new QWidget(this)), field_(new QLineEdit(zoomControls_)),
      percent_(new QLabel(QStringLiteral("%"), zoomControls_)) {
  setObjectName(QStringLiteral("navigationToolHeader"));
  static_cast<QHBoxLayout*>(layout())->setSpacing(12);

  auto* controls = new QHBoxLayout(zoomControls_);
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setSpacing(2);
  field_->setObjectName(QStringLiteral("zoomField"));
  // Sizes the field for a long value: 31.9999 formats as "3199.99".
  fitFieldToValues(*field_, {formattedZoom(highestPercent / 100 - 0.0001)}, 46);
  field_->setPlaceholderText(localized("Zoom"));
  field_->setAccessibleName(localized("Zoom percentage"));
  field_->setToolTip(localized("Zoom percentage (0.1–3200%). Press Return to apply."));
  percent_->setObjectName(QStringLiteral("zoomPercentLabel"));
  controls->addWidget(field_);
  controls->addWidget(percent_);
  addItem(zoomControls_);

  // Arrow steps start from the text in the field, even if not yet applied, while the scrub below
  // starts from the viewport's actual zoom.
  stepping_ = new ArrowStepping(
      *field_, 1, [this] { return typedZoomPercent(); },
      [this](double percent) { setZoomPercent(percent); });
  scrub_ = new NumericScrub(
      *percent_, [this] { return zoomPercent(); },
      [this](double percent) { setZoomPercent(percent); },
      NumericScrub::Settings{1, lowestPercent, highestPercent, std::nullopt});
  field_->installEventFilter(this);

  ViewportController& viewport = session_.viewport();
  shownZoom_ = viewport.viewport().zoom;
  connect(&viewport, &ViewportController::viewportChanged, this, [this] {
    const double zoom = session_.viewport().viewport().zoom;
    // The viewport can change without its zoom changing, and the field then needs no rewrite.
    if (zoom == shownZoom_)
      return;
    shownZoom_ = zoom;
    zoomDidChange();
  });
  connect(&session_.toolSettings(), &ToolSettingsController::toolChanged, this,
          &NavigationToolHeader::followTool);
  connect(&session_, &EditorSession::documentChanged, this, &NavigationToolHeader::refreshEnabled);
  connect(&session_.busyState(), &BusyStateController::showsBusyChanged, this,
          &NavigationToolHeader::refreshEnabled);
  // The signals report only later changes, so the first state is set by hand.
  followTool();
  refreshEnabled();
  refreshZoomText();
}

void NavigationToolHeader::followTool() {
  const NavigationTool tool = session_.toolSettings().tool();
  title_->setText(tool == NavigationTool::hand ? localized("Pan") : localized("Zoom"));
  zoomControls_->setVisible(tool == NavigationTool::zoom);
}

void NavigationToolHeader::refreshEnabled() {
  field_->setEnabled(session_.document().has_value() && !session_.busyState().showsBusy());
}

double NavigationToolHeader::zoomPercent() const {
  return session_.viewport().viewport().zoom * 100;
}

double NavigationToolHeader::typedZoomPercent() const {
  return steppingPercentage(field_->text(), zoomPercent());
}

void NavigationToolHeader::refreshZoomText() {
  const QString text = formattedZoom(session_.viewport().viewport().zoom);
  field_->setText(text);
  displayedZoomText_ = text;
}

void NavigationToolHeader::applyZoomText() {
  const QString typed = field_->text();
  // Untouched text must not be applied, as it is rounded: a zoom of 0.33333 shows "33.33" and
  // would become 0.3333.
  if (typed != displayedZoomText_) {
    const std::optional<double> percent = typedPercentage(typed);
    if (percent && !session_.busyState().isProjectBusy())
      session_.viewport().setZoom(*percent / 100);
  }
  // Runs in every case, so rejected text, or text entered while the project is busy, gives way to
  // the current zoom.
  refreshZoomText();
}

void NavigationToolHeader::setZoomPercent(double percent) {
  const double limited = std::clamp(percent, lowestPercent, highestPercent);
  field_->setText(QString::number(limited, 'g', 6));
  applyZoomText();
}

void NavigationToolHeader::zoomDidChange() {
  if (!editingZoom_)
    refreshZoomText();
}

void NavigationToolHeader::setEditingZoom(bool editing) {
  if (editing == editingZoom_)
    return;
  // Cleared before applying. endZoomEditing relies on the early return above: the focus loss it
  // causes calls this again and must not apply twice.
  editingZoom_ = editing;
  if (!editing)
    applyZoomText();
}

void NavigationToolHeader::endZoomEditing() {
  setEditingZoom(false);
  field_->clearFocus();
  ViewportController& viewport = session_.viewport();
  // The request is a counter, so raising it makes each request differ from the last.
  viewport.setCanvasFocusRequest(viewport.canvasFocusRequest() + 1);
}

bool NavigationToolHeader::eventFilter(QObject* watched, QEvent* event) {
  if (watched != field_)
    return OptionRow::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::FocusIn:
    setEditingZoom(true);
    break;
  case QEvent::FocusOut: {
    // A menu or another window taking the keyboard for a moment is no
    // leaving of the field.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
      setEditingZoom(false);
    break;
  }
  case QEvent::KeyPress: {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      endZoomEditing();
      // Consumes the key, so the line edit does not handle it as well.
      return true;
    }
    break;
  }
  default:
    break;
  }
  return false;
}

} // namespace velmora
