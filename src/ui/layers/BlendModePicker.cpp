#include "ui/layers/BlendModePicker.h"

#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/view/ViewportController.h"

#include <QTimer>

namespace velmora {

BlendModePicker::BlendModePicker(EditorSession& session, QWidget* parent)
    : QComboBox(parent), session_(session), alive_(&session) {
  setObjectName(QStringLiteral("blendModePicker"));
  setAccessibleName(localized("Blend mode"));
  setMinimumWidth(60);
  // The first mode of each group after the first.
  const auto startsGroup = [](LayerBlendMode mode) {
    return mode == LayerBlendMode::darken || mode == LayerBlendMode::lighten ||
           mode == LayerBlendMode::overlay || mode == LayerBlendMode::difference ||
           mode == LayerBlendMode::hue;
  };
  for (LayerBlendMode mode : allLayerBlendModes()) {
    if (startsGroup(mode))
      insertSeparator(count());
    const QString stored = blendModeTitle(mode);
    addItem(localized(stored.toUtf8().constData()), stored);
  }
  connect(this, &QComboBox::highlighted, this, &BlendModePicker::highlight);
  connect(this, &QComboBox::activated, this, &BlendModePicker::choose);
  refresh();
}

BlendModePicker::~BlendModePicker() {
  if (tracking_ && alive_)
    session_.opacityBlend().setBlendPreview(std::nullopt);
}

std::optional<LayerBlendMode> BlendModePicker::modeAt(int index) const {
  const QVariant stored = itemData(index);
  if (stored.typeId() != QMetaType::QString)
    return std::nullopt;
  return blendModeFromTitle(stored.toString());
}

int BlendModePicker::indexOfMode(LayerBlendMode mode) const {
  return findData(blendModeTitle(mode));
}

void BlendModePicker::refresh() {
  setEnabled(session_.opacityBlend().canEditBlendMode());
  if (tracking_)
    return;
  const ImageLayer* active = session_.layerSelection().activeLayer();
  setCurrentIndex(indexOfMode(active ? active->blendMode : LayerBlendMode::normal));
}

void BlendModePicker::showPopup() {
  tracking_ = true;
  layerID_ = session_.layerSelection().activeLayerID();
  highlightedMode_.reset();
  QComboBox::showPopup();
}

void BlendModePicker::hidePopup() {
  QComboBox::hidePopup();
  tracking_ = false;
  // A choice is committed within this turn; the preview is withdrawn after
  // it, unless the list opened again meanwhile.
  QTimer::singleShot(0, this, [this] {
    if (tracking_ || !alive_)
      return;
    session_.opacityBlend().setBlendPreview(std::nullopt);
    session_.viewport().requestCanvasPreview();
  });
}

void BlendModePicker::highlight(int index) {
  const std::optional<LayerBlendMode> mode = modeAt(index);
  if (!mode)
    return;
  highlightedMode_ = mode;
  session_.opacityBlend().previewBlendMode(mode, layerID_);
}

void BlendModePicker::choose(int index) {
  if (session_.layerSelection().activeLayerID() != layerID_)
    return;
  const std::optional<LayerBlendMode> mode = highlightedMode_ ? highlightedMode_ : modeAt(index);
  if (!mode)
    return;
  session_.opacityBlend().setBlendMode(*mode);
  setCurrentIndex(indexOfMode(*mode));
  highlightedMode_.reset();
  session_.viewport().requestCanvasPreview();
}

} // namespace velmora
