/*
 * Keeps a row of labels in step with an editor session. The constructor builds the widgets and
 * connects the session's signals, nearly all of them to reload(), which reads the whole state
 * afresh instead of being told what changed. What has to be remembered between calls is
 * awaitingPicture_: importingChanged() sets it when an import ends before the canvas can show its
 * picture, and eventFilter() clears it on a later paint of that canvas, once the picture is ready.
 */
#include "ui/StatusStrip.h"

#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "platform/Localization.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/selection/SelectionEditController.h"
#include "session/selection/SelectionPixelSize.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "ui/chrome/ElidedLabel.h"
#include "ui/chrome/ToolHint.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QWindow>

#include <cmath>

namespace velmora {

StatusStrip::StatusStrip(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), ready_(new QLabel(this)), zoom_(new QLabel(this)),
      size_(new QLabel(this)), selection_(new QLabel(this)), colorSpace_(new QLabel(this)),
      busy_(new QProgressBar(this)), right_(new ElidedLabel(this)) {
  setObjectName(QStringLiteral("statusStrip"));
  setFixedHeight(stripHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(18, 0, 18, 0);
  layout->setSpacing(16);
  // 11 points of the system font, in the dimmed style.
  QFont font = this->font();
  font.setPixelSize(11);
  for (QLabel* label : {ready_, zoom_, size_, selection_, colorSpace_, right_}) {
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
  }
  for (QLabel* label : {ready_, zoom_, size_, selection_, colorSpace_})
    layout->addWidget(label);
  layout->addStretch(1);
  layout->addWidget(busy_);
  // The hint gives way to the document's state on a narrow window.
  layout->addWidget(right_, 0, Qt::AlignRight | Qt::AlignVCenter);
  right_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ready_->setText(localized("Ready when you are"));
  zoom_->setObjectName(QStringLiteral("zoomStatus"));
  // The fixed width keeps the labels behind it from shifting as the zoom text grows and shrinks.
  zoom_->setFixedWidth(62);
  size_->setObjectName(QStringLiteral("canvasDimensions"));
  selection_->setObjectName(QStringLiteral("selectionDimensions"));
  colorSpace_->setText(localized("sRGB · Transparent"));
  // A small indeterminate indicator.
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  busy_->setFixedSize(48, 8);
  right_->setObjectName(QStringLiteral("toolHint"));
  right_->setTextInteractionFlags(Qt::NoTextInteraction);

  connect(&session_, &EditorSession::documentChanged, this, &StatusStrip::reload);
  connect(&session_.viewport(), &ViewportController::viewportChanged, this, &StatusStrip::reload);
  connect(&session_.busyState(), &BusyStateController::showsBusyChanged, this,
          &StatusStrip::reload);
  connect(&session_.imports(), &ImportController::isImportingChanged, this,
          &StatusStrip::importingChanged);
  // A dialog coming or going moves the focus between windows.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, &StatusStrip::reload);
  connect(&session_.selectionEdits(), &SelectionEditController::lassoDraftChanged, this,
          &StatusStrip::reload);
  ToolSettingsController* tools = &session_.toolSettings();
  // One loop can connect them all because the listed signals share one signature; a signal with
  // other parameters would not fit the list and needs a connect of its own.
  for (auto changed :
       {&ToolSettingsController::toolChanged, &ToolSettingsController::marqueeKindChanged,
        &ToolSettingsController::lassoKindChanged, &ToolSettingsController::wandModeChanged,
        &ToolSettingsController::brushModeChanged, &ToolSettingsController::blurModeChanged,
        &ToolSettingsController::shapeKindChanged})
    connect(tools, changed, this, &StatusStrip::reload);
  reload();
}

// Rounds to tenths of a per cent first, then drops a zero fraction: 0.3333 becomes 333.3, rounds
// to 333 and shows as 33.3, while 0.99996 becomes 999.96, rounds to 1000 and shows as 100, not
// 100.0.
QString StatusStrip::zoomText(double zoom) {
  const double percent = std::round(zoom * 1000) / 10;
  const QLocale locale;
  const bool whole = percent == std::trunc(percent);
  return locale.toString(percent, 'f', whole ? 0 : 1) + locale.percent();
}

QString StatusStrip::sizeText(int width, int height) {
  return localized("%1 × %2 px").arg(width).arg(height);
}

QString StatusStrip::zoomLabelText() const {
  return zoom_->text();
}

QString StatusStrip::sizeLabelText() const {
  return size_->text();
}

QStringList StatusStrip::leftTexts() const {
  QStringList texts;
  // isHidden() tells whether reload() hid the label, while isVisible() would also be false for all
  // of them until the window is on screen.
  for (const QLabel* label : {ready_, zoom_, size_, selection_, colorSpace_})
    if (!label->isHidden())
      texts.append(label->text());
  return texts;
}

QString StatusStrip::rightText() const {
  return right_->text();
}

bool StatusStrip::showsBusyIndicator() const {
  return !busy_->isHidden();
}

void StatusStrip::followPicture(CanvasView& canvas) {
  // canvas_ is a QPointer and turns null when its canvas is destroyed, so the filter is only taken
  // off a canvas that still exists.
  if (canvas_)
    canvas_->removeEventFilter(this);
  canvas_ = &canvas;
  canvas.installEventFilter(this);
}

// Handles the start of an import as well: isImporting() then makes the flag false, so a wait left
// over from an earlier import ends there.
void StatusStrip::importingChanged() {
  // A big picture takes a while to be drawn once it is read: the import's
  // progress stays until the canvas shows it.
  awaitingPicture_ = !session_.imports().isImporting() && canvas_ && session_.document() &&
                     !canvas_->isPictureReady();
  reload();
}

bool StatusStrip::eventFilter(QObject* watched, QEvent* event) {
  // The type first: the canvas sends other events while it is destroyed,
  // when it is no canvas any more.
  if (event->type() == QEvent::Paint && awaitingPicture_ && watched == canvas_ &&
      canvas_->isPictureReady()) {
    // Cleared before the reload is queued, so that further paints do not queue more of them.
    awaitingPicture_ = false;
    // Not while the canvas paints.
    QMetaObject::invokeMethod(this, &StatusStrip::reload, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

void StatusStrip::changeEvent(QEvent* event) {
  // The zoom follows the user's locale.
  if (event->type() == QEvent::LocaleChange)
    reload();
  QWidget::changeEvent(event);
}

void StatusStrip::reload() {
  const std::optional<CanvasDocument>& document = session_.document();
  ready_->setHidden(document.has_value());
  for (QLabel* label : {zoom_, size_, colorSpace_})
    label->setHidden(!document);
  // Hidden up front, so that the label stays away both without a document and when no selection
  // size comes back below.
  selection_->hide();
  if (document) {
    zoom_->setText(zoomText(session_.viewport().viewport().zoom));
    size_->setText(sizeText(document->width, document->height));
    if (const std::optional<QSize> selected =
            selectionPixelSize(document, session_.selectionEdits().lassoDraft(),
                               session_.toolSettings().tool() == NavigationTool::marquee)) {
      selection_->setText(
          localized("Selection %1 × %2 px").arg(selected->width()).arg(selected->height()));
      selection_->show();
    }
  }
  // Busy and importing take precedence over the hint while they last. A
  // dialog waiting for the user's answer holds the project without any work
  // going on: that is no time to say "Working…".
  const bool working = session_.busyState().showsBusy() && !QApplication::activeModalWidget();
  // Without a document there is no picture to wait for; a flag left set would keep the import text
  // and the indicator up.
  if (!session_.document())
    awaitingPicture_ = false;
  const bool importing = session_.imports().isImporting() || awaitingPicture_;
  // Work wins over importing when both go on. With a modal dialog open working is false, so a
  // running import then shows as importing rather than as the tool hint.
  if (working)
    right_->setText(localized("Working…"));
  else if (importing)
    right_->setText(localized("Importing images…"));
  else
    right_->setText(toolHint(session_.toolSettings()));
  busy_->setHidden(!working && !importing);
}

} // namespace velmora
