/*
 * Builds the gradient tool's option row and keeps it in step with the session. An edit copies the
 * session's gradient settings, changes one member and stores the whole set back; change signals
 * then run refresh(), which reads the row's state again. The flag refreshing_ separates the two
 * directions, so values placed by refresh() are not written back as if the user had chosen them.
 * Opacity is stored as a fraction and shown as a whole percentage, and its label, slider and field
 * all store through setOpacity().
 */
#include "ui/options/GradientControls.h"

#include "canvas/CanvasView.h"
#include "platform/Localization.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/GradientController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "ui/chrome/ArrowStepper.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/options/BrushControls.h"
#include "ui/options/OptionBarFrame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

/// The colour ramp of the current options over a checkerboard, in a
/// rounded frame, 56 × 18 points.
class GradientSwatch : public QWidget {
public:
  // Holds no colours of its own, so whoever changes them must call update(), as refresh() does.
  // The session must outlive the swatch.
  GradientSwatch(EditorSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    setFixedSize(56, 18);
    setAccessibleName(QString());
  }

protected:
  // Paints from back to front: white, checks, colour ramp, border. Transparency in the ramp lets
  // the checks show through.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    QPainterPath frame;
    frame.addRoundedRect(area, 3, 3);
    painter.setClipPath(frame);
    painter.fillRect(area, Qt::white);
    // Rounded up so that a partial cell still gets painted: 56 / 4 gives 14 columns, and 18 / 4 =
    // 4.5 gives 5 rows, the last cut off by the clip.
    const int columns = int(std::ceil(area.width() / 4));
    const int rows = int(std::ceil(area.height() / 4));
    QColor check(128, 128, 128);
    check.setAlphaF(0.45f);
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column)
        if ((row + column) % 2 == 0)
          painter.fillRect(QRectF(column * 4, row * 4, 4, 4), check);
    // Read at each paint rather than cached, so a repaint picks up the current colours.
    const std::array<QColor, 2> colors = session_.gradient().gradientColors(false);
    // In a right-to-left layout the ramp is mirrored, so its first colour still sits at the
    // leading edge.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    QLinearGradient ramp(rightToLeft ? area.topRight() : area.topLeft(),
                         rightToLeft ? area.topLeft() : area.topRight());
    ramp.setColorAt(0, colors[0]);
    ramp.setColorAt(1, colors[1]);
    painter.fillRect(area, ramp);
    painter.setClipping(false);
    QColor border(0, 0, 0);
    border.setAlphaF(0.5f);
    QPen pen(border, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the half-unit inset keeps the 1-wide border wholly
    // inside the widget instead of losing its outer half.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  }

private:
  EditorSession& session_;
};

} // namespace

// The finite test comes first because NaN fails every comparison and would otherwise end up as
// 0.01. Examples: 45 gives 0.45, 250 gives 1, and 0.5, 0 or -5 give 0.01.
double GradientControls::storedOpacity(double percent) {
  if (!std::isfinite(percent))
    return 1;
  if (percent >= 1)
    return std::min(percent, 100.0) / 100;
  return 0.01;
}

GradientControls::GradientControls(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("gradientControls"));
  // The frame is a local that ends with the constructor, so a callback that runs later must not
  // capture it.
  const OptionBarFrame frame(*this, QStringLiteral("gradient"));
  frame.title().setText(localized("Gradient"));
  QWidget* items = &frame.items();
  QHBoxLayout* row = &frame.row();

  ToolSettingsController& tools = session_.toolSettings();
  // Edits a copy and stores it whole, so the members an edit does not touch keep their values.
  // Does nothing during refresh(), whose setters would otherwise come back here as edits.
  const auto change = [this, &tools](auto edit) {
    if (refreshing_)
      return;
    GradientSettings settings = tools.gradientSettings();
    edit(settings);
    tools.setGradientSettings(settings);
  };

  QButtonGroup* shapes = frame.addSegments(
      "gradientShape", {localized("Linear"), localized("Radial")},
      localized("Linear runs along the line; Radial spreads out from the start point"), refreshing_,
      [change](int i) {
        change([i](GradientSettings& s) {
          s.shape = i == 1 ? GradientSettings::Shape::radial : GradientSettings::Shape::linear;
        });
      });
  // Button ids follow the order of the labels above, which is also what the callback's index test
  // relies on.
  linear_ = shapes->button(0);
  radial_ = shapes->button(1);

  swatch_ = new GradientSwatch(session_, items);
  swatch_->setObjectName(QStringLiteral("gradientSwatch"));
  row->addWidget(swatch_);

  colors_ = new QComboBox(items);
  colors_->setObjectName(QStringLiteral("gradientColors"));
  colors_->setAccessibleName(localized("Colors"));
  colors_->addItems(
      {localized("Foreground to Background"), localized("Foreground to Transparent")});
  // QComboBox::activated fires for user choices only, not for setCurrentIndex() in refresh().
  // Index 0 must stay the background style, as refresh() maps it the same way.
  connect(colors_, &QComboBox::activated, this, [change](int index) {
    change([index](GradientSettings& s) {
      s.style = index == 0 ? GradientSettings::Style::foregroundToBackground
                           : GradientSettings::Style::foregroundToTransparent;
    });
  });
  row->addWidget(colors_);

  reverse_ = new QCheckBox(localized("Reverse"), items);
  reverse_->setObjectName(QStringLiteral("gradientReverse"));
  connect(reverse_, &QCheckBox::toggled, this,
          [change](bool on) { change([on](GradientSettings& s) { s.reversed = on; }); });
  row->addWidget(reverse_);

  opacityLabel_ = new QLabel(localized("Opacity"), items);
  opacityLabel_->setObjectName(QStringLiteral("gradientOpacityLabel"));
  row->addWidget(opacityLabel_);
  // The scrub works on the stored fraction itself, from 0.01 to 1, while the stepper further down
  // works in percent.
  new NumericScrub(
      *opacityLabel_, [&tools] { return tools.gradientSettings().opacity; },
      [this](double value) { setOpacity(value); }, {0.01, 0.01, 1, std::nullopt});
  slider_ = new QSlider(Qt::Horizontal, items);
  slider_->setObjectName(QStringLiteral("gradientOpacitySlider"));
  slider_->setFixedWidth(100);
  slider_->setRange(1, 100);
  // valueChanged also fires for setValue(), so the guard matters: an opacity of 0.375 shows as
  // position 38, and without the guard a mere refresh would store 0.38.
  connect(slider_, &QSlider::valueChanged, this, [this](int position) {
    if (!refreshing_)
      setOpacity(position / 100.0);
  });
  row->addWidget(slider_);
  auto* fieldBox = new QWidget(items);
  auto* fieldRow = new QHBoxLayout(fieldBox);
  fieldRow->setContentsMargins(0, 0, 0, 0);
  fieldRow->setSpacing(2);
  percent_ = new QLineEdit(fieldBox);
  percent_->setObjectName(QStringLiteral("gradientOpacityField"));
  percent_->setAccessibleName(localized("Opacity"));
  fitFieldToValues(*percent_, {QLocale().toString(100)}, 42);
  percent_->setToolTip(localized("Press 1–9 for 10–90%, 0 for 100%"));
  percent_->installEventFilter(this);
  fieldRow->addWidget(percent_);
  fieldRow->addWidget(new QLabel(QStringLiteral("%"), fieldBox));
  row->addWidget(fieldBox);
  // Converts to percent for stepping and back through storedOpacity(), so a value stepped down to
  // 0 is stored as 0.01.
  new ArrowStepping(
      *percent_, 1, [&tools] { return tools.gradientSettings().opacity * 100; },
      [this](double percent) { setOpacity(storedOpacity(percent)); });
  connect(percent_, &QLineEdit::editingFinished, this, &GradientControls::applyPercentField);

  frame.trailing().addStretch(0);
  mask_ = new QLabel(localized("Mask"), this);
  mask_->setObjectName(QStringLiteral("gradientMaskHint"));
  mask_->setForegroundRole(QPalette::PlaceholderText);
  frame.trailing().addWidget(mask_);
  cancel_ = new QPushButton(localized("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("gradientCancel"));
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { session_.gradient().cancelGradient(); });
  frame.trailing().addWidget(cancel_);
  apply_ = new QPushButton(localized("Apply"), this);
  apply_->setObjectName(QStringLiteral("gradientApply"));
  apply_->setAutoDefault(false);
  connect(apply_, &QPushButton::clicked, this,
          [this] { session_.gradient().commitGradientLater(); });
  frame.trailing().addWidget(apply_);
  // Watching these too lets Escape leave any of them for the canvas. Return is taken over only in
  // the percentage field, so the others still receive it.
  for (QWidget* widget : {static_cast<QWidget*>(colors_), static_cast<QWidget*>(reverse_),
                          static_cast<QWidget*>(slider_), static_cast<QWidget*>(linear_),
                          static_cast<QWidget*>(radial_), static_cast<QWidget*>(cancel_),
                          static_cast<QWidget*>(apply_)})
    widget->installEventFilter(this);

  // Rereads the whole row whatever changed, so one handler serves all of these signals.
  const auto refreshLater = [this] { refresh(); };
  connect(&tools, &ToolSettingsController::gradientSettingsChanged, this, refreshLater);
  connect(&tools, &ToolSettingsController::brushSettingsChanged, this, refreshLater);
  connect(&tools, &ToolSettingsController::maskPaintWhiteChanged, this, refreshLater);
  connect(&session_.gradient(), &GradientController::gradientEditChanged, this, refreshLater);
  connect(&session_.layerSelection(), &LayerSelectionController::isMaskSelectedChanged, this,
          refreshLater);
  connect(&session_.busyState(), &BusyStateController::showsBusyChanged, this, refreshLater);
  connect(&session_, &EditorSession::documentChanged, this, refreshLater);
  connect(&session_.viewport(), &ViewportController::brushRevisionChanged, this, refreshLater);
  refresh();
}

// Limits the value to 0.01 to 1, but NaN passes through std::clamp unchanged. That is why typed
// and stepped values go through storedOpacity() first.
void GradientControls::setOpacity(double opacity) {
  ToolSettingsController& tools = session_.toolSettings();
  GradientSettings settings = tools.gradientSettings();
  settings.opacity = std::clamp(opacity, 0.01, 1.0);
  tools.setGradientSettings(settings);
}

// Text that does not parse leaves the setting alone. The field is then rewritten from the session
// either way, so "250" becomes 100 and "abc" returns to the old value.
void GradientControls::applyPercentField() {
  if (const std::optional<double> typed = BrushControls::parsedField(percent_->text()))
    setOpacity(storedOpacity(*typed));
  const double opacity = session_.toolSettings().gradientSettings().opacity;
  percent_->setText(QLocale().toString(int(std::lround(opacity * 100))));
}

// The request is a counter: raising it makes each request a new value, even when two follow one
// another.
void GradientControls::focusCanvas() {
  ViewportController& viewport = session_.viewport();
  viewport.setCanvasFocusRequest(viewport.canvasFocusRequest() + 1);
}

// Return stores the typed text before the focus moves. Returning true ends the event, so the
// watched widget never sees the key.
bool GradientControls::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool fieldReturn = watched == percent_ && (key == Qt::Key_Return || key == Qt::Key_Enter);
    if (fieldReturn || key == Qt::Key_Escape) {
      if (fieldReturn)
        applyPercentField();
      focusCanvas();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void GradientControls::refresh() {
  // Must be set before the first setter and cleared on the way out. An early return added in
  // between would leave the guarded controls ignoring the user.
  refreshing_ = true;
  const GradientSettings& settings = session_.toolSettings().gradientSettings();
  linear_->setChecked(settings.shape == GradientSettings::Shape::linear);
  radial_->setChecked(settings.shape == GradientSettings::Shape::radial);
  colors_->setCurrentIndex(settings.style == GradientSettings::Style::foregroundToBackground ? 0
                                                                                             : 1);
  reverse_->setChecked(settings.reversed);
  // A stored value that is not finite is shown as 100%, since rounding NaN to an integer has no
  // defined result.
  const double opacity = std::isfinite(settings.opacity) ? settings.opacity : 1;
  slider_->setValue(int(std::lround(std::clamp(opacity, 0.01, 1.0) * 100)));
  // Keeps a half-typed number from being replaced by an unrelated refresh. setText() clears the
  // modified flag, so once the text is applied the field follows the session again, even with
  // focus.
  if (!percent_->hasFocus() || !percent_->isModified())
    percent_->setText(QLocale().toString(int(std::lround(opacity * 100))));
  swatch_->update();
  mask_->setVisible(session_.layerSelection().isMaskSelected());
  const bool pending = session_.gradient().gradientEdit() != nullptr;
  cancel_->setVisible(pending);
  apply_->setVisible(pending);
  setEnabled(!session_.busyState().showsBusy() && session_.document().has_value());
  refreshing_ = false;
}

} // namespace velmora
