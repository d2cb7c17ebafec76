#include "ui/layers/LayersFooter.h"

#include "model/CanvasDocument.h"
#include "platform/Localization.h"
#include "session/EditorSession.h"
#include "session/EffectsController.h"
#include "session/LayerCommandsController.h"
#include "session/LayerSelectionController.h"
#include "session/LayerStackController.h"
#include "session/MaskController.h"
#include "session/TransformController.h"
#include "ui/layers/LayerContextMenu.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace velmora {

/// The footer's own symbols, drawn in the palette's text colour.
static QIcon footerIcon(const QString& name) {
  QPixmap pixmap(32, 32);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QApplication::palette().color(QPalette::ButtonText), 1.4, Qt::SolidLine,
                Qt::RoundCap, Qt::RoundJoin));
  if (name == QLatin1String("plus.square")) {
    p.drawRoundedRect(QRectF(2, 2, 12, 12), 2.5, 2.5);
    p.drawLine(QPointF(8, 5), QPointF(8, 11));
    p.drawLine(QPointF(5, 8), QPointF(11, 8));
  } else if (name == QLatin1String("folder.badge.plus")) {
    p.drawPolygon(QPolygonF({QPointF(1.5, 4), QPointF(5.5, 4), QPointF(7, 5.5), QPointF(12, 5.5),
                             QPointF(12, 13), QPointF(1.5, 13)}));
    p.drawLine(QPointF(13, 1), QPointF(13, 5));
    p.drawLine(QPointF(11, 3), QPointF(15, 3));
  } else if (name == QLatin1String("rectangle.inset.filled")) {
    p.drawRoundedRect(QRectF(1.5, 3, 13, 10), 2, 2);
    p.setBrush(p.pen().color());
    p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
  } else if (name == QLatin1String("trash")) {
    p.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
    p.drawLine(QPointF(6, 4), QPointF(6.5, 2));
    p.drawLine(QPointF(6.5, 2), QPointF(9.5, 2));
    p.drawLine(QPointF(9.5, 2), QPointF(10, 4));
    p.drawPolyline(QPolygonF({QPointF(4, 4), QPointF(4.8, 14), QPointF(11.2, 14), QPointF(12, 4)}));
  }
  return QIcon(pixmap);
}

static QToolButton* footerButton(const QString& symbol, const QString& tooltip,
                                 const QString& accessibility, const QString& identifier,
                                 QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIcon(footerIcon(symbol));
  button->setIconSize(QSize(16, 16));
  button->setToolTip(tooltip);
  button->setAccessibleName(accessibility);
  if (!identifier.isEmpty())
    button->setObjectName(identifier);
  return button;
}

LayersFooter::LayersFooter(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("layersFooter"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(0);
  blank_ = footerButton(QStringLiteral("plus.square"), localized("New blank layer (⇧⌘N)"),
                        localized("New blank layer"), QStringLiteral("addBlankLayer"), this);
  folder_ =
      footerButton(QStringLiteral("folder.badge.plus"), localized("Group selected layers (⌘G)"),
                   localized("New folder"), QStringLiteral("addFolder"), this);
  mask_ = footerButton(QStringLiteral("rectangle.inset.filled"), QString(),
                       localized("Add layer mask"), QStringLiteral("addLayerMask"), this);
  delete_ = footerButton(QStringLiteral("trash"), QString(), QString(),
                         QStringLiteral("deleteLayer"), this);
  row->addWidget(blank_);
  row->addWidget(folder_);
  row->addWidget(mask_);
  row->addStretch(1);
  row->addWidget(delete_);

  connect(blank_, &QToolButton::clicked, this,
          [this] { session_.layerCommands().addBlankLayer(); });
  connect(folder_, &QToolButton::clicked, this, [this] { session_.layerStack().groupLayers(); });
  connect(mask_, &QToolButton::clicked, this,
          [this] { addMask(QApplication::keyboardModifiers().testFlag(Qt::AltModifier)); });
  connect(delete_, &QToolButton::clicked, this, &LayersFooter::deleteActiveTarget);

  LayerSelectionController& layers = session_.layerSelection();
  for (auto signal : {&LayerSelectionController::activeLayerIDChanged,
                      &LayerSelectionController::selectedLayerIDsChanged,
                      &LayerSelectionController::isMaskSelectedChanged})
    connect(&layers, signal, this, &LayersFooter::refresh);
  connect(&session_, &EditorSession::documentChanged, this, &LayersFooter::refresh);
  connect(&session_, &EditorSession::guardsChanged, this, &LayersFooter::refresh);
  connect(&session_.effects(), &EffectsController::effectSelectionChanged, this,
          &LayersFooter::refresh);
  connect(&session_.transform(), &TransformController::transformEditChanged, this,
          &LayersFooter::refresh);
  refresh();
}

void LayersFooter::refresh() {
  const LayerSelectionController& layers = session_.layerSelection();
  const bool editing = session_.canEditLayers();
  const ImageLayer* active = layers.activeLayer();
  blank_->setEnabled(editing);
  folder_->setEnabled(editing);
  mask_->setEnabled(editing && layers.selectedLayerIDs().size() == 1 && active && !active->mask);
  const bool hasSelection = session_.document() && session_.document()->selection.has_value();
  mask_->setToolTip(
      hasSelection ? localized("Add layer mask revealing the selection (Option-click to hide it)")
                   : localized("Add layer mask (Option-click for a black mask)"));
  delete_->setEnabled(editing && active);
  QString deleteText;
  if (session_.effects().validEffectSelection())
    deleteText = localized("Delete selected effect");
  else if (layers.isMaskSelected())
    deleteText = localized("Delete layer mask");
  else if (layers.selectedLayerIDs().size() < 2)
    deleteText = localized("Delete selected layer");
  else
    deleteText = localized("Delete selected layers");
  delete_->setToolTip(deleteText);
  delete_->setAccessibleName(deleteText);
}

void LayersFooter::addMask(bool hide) {
  session_.masks().maskFromSelection(!hide);
}

void LayersFooter::deleteActiveTarget() {
  performLayerMenuAction(session_, LayerMenuAction::deleteLayer);
}

} // namespace velmora
