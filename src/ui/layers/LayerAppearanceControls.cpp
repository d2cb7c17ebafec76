/*
 * Builds the blend and opacity rows and keeps them in step with the session. The scrub and the
 * arrow keys go through applyPercentage(), typed text through commitPercentage(), and both check
 * that layerID_ is still the active layer before they write. The slider and the scrub open an
 * opacity edit when a drag starts and close it when it ends, and the destructor closes one left
 * open. In the other direction session signals call refresh(), which spares a slider being dragged
 * and a field being typed in.
 */
#include "ui/layers/LayerAppearanceControls.h"

#include "model/document/CanvasDocument.h"
#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/view/ViewportController.h"
#include "ui/chrome/ArrowStepper.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/layers/BlendModePicker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace velmora {

/// Slider steps per unit of opacity.
static constexpr int sliderScale = 1000;

static QLabel* captionLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(11);
  label->setFont(font);
  return label;
}

LayerAppearanceControls::LayerAppearanceControls(EditorSession& session,
                                                 std::optional<QUuid> layerID, QWidget* parent)
    : QWidget(parent), session_(session), alive_(&session), layerID_(std::move(layerID)) {
  setObjectName(QStringLiteral("layerAppearance"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);

  blendRow_ = new QWidget(this);
  auto* blend = new QHBoxLayout(blendRow_);
  blend->setContentsMargins(0, 0, 0, 0);
  blend->addWidget(captionLabel(localized("Blend"), blendRow_));
  picker_ = new BlendModePicker(session_, blendRow_);
  blend->addWidget(picker_, 1);
  column->addWidget(blendRow_);

  auto* opacity = new QHBoxLayout;
  opacity->setSpacing(6);
  opacityLabel_ = captionLabel(localized("Opacity"), this);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("opacitySlider"));
  slider_->setRange(0, sliderScale);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("opacityField"));
  fitFieldToValues(*field_, {QString::number(100)}, 44);
  field_->setPlaceholderText(localized("Opacity percent"));
  field_->setAccessibleName(localized("Opacity percent"));
  field_->setText(QStringLiteral("100"));
  opacity->addWidget(opacityLabel_);
  opacity->addWidget(slider_, 1);
  auto* percent = new QHBoxLayout;
  percent->setSpacing(2);
  percent->addWidget(field_);
  percent->addWidget(captionLabel(QStringLiteral("%"), this));
  opacity->addLayout(percent);
  column->addLayout(opacity);

  OpacityBlendController& blendControls = session_.opacityBlend();
  // Scrubbing starts from the exact opacity, the arrow keys from the rounded one: at 33.4 percent
  // they read 33.4 and 33.
  scrub_ = new NumericScrub(
      *opacityLabel_,
      [this] {
        const ImageLayer* active = session_.layerSelection().activeLayer();
        return active ? active->opacity * 100 : 100.0;
      },
      [this](double value) { applyPercentage(value); }, NumericScrub::Settings{1, 0, 100, {}});
  scrub_->onStart = [&blendControls] { blendControls.beginOpacityEdit(); };
  scrub_->onEnd = [&blendControls] { blendControls.endOpacityEdit(); };
  stepping_ = new ArrowStepping(
      *field_, 1, [this] { return roundedPercent(); },
      [this](double value) { applyPercentage(value); });

  connect(slider_, &QSlider::sliderPressed, &blendControls,
          &OpacityBlendController::beginOpacityEdit);
  connect(slider_, &QSlider::sliderReleased, &blendControls,
          &OpacityBlendController::endOpacityEdit);
  // Refreshes set the value with the slider's signals blocked: every value
  // that arrives here is the user's.
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    // The slider works in thousandths: 333 sets an opacity of 0.333.
    session_.opacityBlend().setActiveLayerOpacity(double(value) / sliderScale);
  });
  field_->installEventFilter(this);

  connect(&session_, &EditorSession::documentChanged, this, &LayerAppearanceControls::refresh);
  connect(&session_, &EditorSession::guardsChanged, this, &LayerAppearanceControls::refresh);
  connect(&session_.layerSelection(), &LayerSelectionController::selectedLayerIDsChanged, this,
          &LayerAppearanceControls::refresh);
  refresh();
  refreshPercentage();
}

LayerAppearanceControls::~LayerAppearanceControls() {
  // An edit still open in the session would otherwise outlive the slider or scrub that was to
  // close it.
  if (alive_)
    session_.opacityBlend().endOpacityEdit();
}

bool LayerAppearanceControls::isOwnLayerActive() const {
  return session_.layerSelection().activeLayerID() == layerID_;
}

double LayerAppearanceControls::roundedPercent() const {
  const ImageLayer* active = session_.layerSelection().activeLayer();
  return active ? double(std::lround(active->opacity * 100)) : 100.0;
}

void LayerAppearanceControls::applyPercentage(double percent) {
  if (!isOwnLayerActive())
    return;
  // Clamping would let NaN through, as its comparisons with both limits are false, so it is caught
  // first. 150 becomes 100 and is passed on as 1.0.
  const double limited = std::isnan(percent) ? 0 : std::clamp(percent, 0.0, 100.0);
  session_.opacityBlend().setActiveLayerOpacity(limited / 100);
  refreshPercentage();
}

std::optional<double> LayerAppearanceControls::parsePercentage(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  const char* first = bytes.constData();
  const char* last = first + bytes.size();
  // A leading plus is accepted, as the standard conversion does.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
    ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  // Demanding that the parse ends at the last character refuses "50%" and "50 ". "inf" and "nan"
  // do parse and are caught by isfinite(), while "1e2" gives 100.
  if (error != std::errc() || end != last || first == last || !std::isfinite(value))
    return std::nullopt;
  return value;
}

void LayerAppearanceControls::commitPercentage() {
  if (!isOwnLayerActive())
    return;
  if (const std::optional<double> value = parsePercentage(field_->text()))
    session_.opacityBlend().setActiveLayerOpacity(*value / 100);
  // Also runs when the text was refused, which puts the layer's actual percentage back in place of
  // it.
  refreshPercentage();
}

void LayerAppearanceControls::refreshPercentage() {
  field_->setText(QString::number(qint64(roundedPercent())));
}

void LayerAppearanceControls::leaveField() {
  // Applied now, whether or not the field held the focus it gives up.
  commitPercentage();
  field_->clearFocus();
  ViewportController& viewport = session_.viewport();
  // The request is a counter, so raising it makes each request differ from the one before, even
  // when nothing else changed.
  viewport.setCanvasFocusRequest(viewport.canvasFocusRequest() + 1);
}

bool LayerAppearanceControls::eventFilter(QObject* watched, QEvent* event) {
  if (watched != field_)
    return false;
  if (event->type() == QEvent::FocusOut) {
    commitPercentage();
    // The line edit still has to see its own focus loss.
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Escape applies the text too; it does not restore the earlier value. Returning true keeps the
    // key from the line edit.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      leaveField();
      return true;
    }
  }
  return false;
}

void LayerAppearanceControls::refresh() {
  OpacityBlendController& controls = session_.opacityBlend();
  // Qt keeps the children of a disabled widget disabled, so the blend row can be used only when
  // the opacity can be edited as well.
  setEnabled(controls.canEditOpacity());
  blendRow_->setEnabled(controls.canEditBlendMode());
  picker_->refresh();
  const ImageLayer* active = session_.layerSelection().activeLayer();
  if (!slider_->isSliderDown()) {
    // Without the blocker setValue() would emit valueChanged and write the slider's rounding back:
    // an opacity of 0.3336 would become 0.334.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(int(std::lround((active ? active->opacity : 1.0) * sliderScale)));
  }
  if (!field_->hasFocus())
    refreshPercentage();
}

} // namespace velmora
