/*
 * Builds the row of buttons and menus under the layer list, paints their icons, and turns clicks
 * into calls on the session's controllers. The constructor makes the widgets, wires them and ends
 * with a first `refresh`. From then on data flows one way: a click changes the session, the
 * session's signals call `refresh`, and `refresh` reads the state again to set enabled states and
 * texts. The widget keeps no copy of the selection or document, so a new condition in `refresh`
 * also needs a connected signal that announces its changes.
 */
#include "ui/layers/LayersFooter.h"

#include "model/document/CanvasDocument.h"
#include "model/effects/LayerEffectKind.h"
#include "platform/Localization.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/LayerStackController.h"
#include "session/layers/MaskController.h"
#include "session/transform/TransformController.h"
#include "ui/layers/FooterMenu.h"
#include "ui/layers/LayerContextMenu.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace velmora {

/// Draws the footer symbol `name` into the 16-point square at the painter's
/// origin with the painter's pen.
static void drawFooterSymbol(QPainter& p, const QString& name) {
  if (name == QLatin1String("circle.lefthalf.filled")) {
    p.drawEllipse(QPointF(8, 8), 6, 6);
    QPainterPath left;
    left.moveTo(8, 2);
    // Starts at the top of the circle (90°) and sweeps 180° counter-clockwise, which is through
    // the left side to the bottom; closing the path adds the straight edge.
    left.arcTo(QRectF(2, 2, 12, 12), 90, 180);
    left.closeSubpath();
    p.fillPath(left, p.pen().color());
  } else if (name == QLatin1String("checker.circle")) {
    // A circle with a 4 × 4 checkerboard clipped to the circle inscribed in
    // a square of 0.62 of its size.
    p.drawEllipse(QPointF(8, 8), 6, 6);
    // 0.62 × 16 is 9.92, so the square runs from 3.04 to 12.96 on both axes and each cell below is
    // 2.48 wide.
    const double side = 0.62 * 16;
    const QRectF square(8 - side / 2, 8 - side / 2, side, side);
    QPainterPath clip;
    clip.addEllipse(square);
    // The clip must not outlast this symbol: the caller goes on to draw the chevron with the same
    // painter, outside this circle.
    p.save();
    p.setClipPath(clip);
    const double cell = side / 4;
    // Even rows fill columns 0 and 2, odd rows 1 and 3.
    for (int row = 0; row < 4; ++row)
      for (int column = row % 2; column < 4; column += 2)
        p.fillRect(QRectF(square.left() + column * cell, square.top() + row * cell, cell, cell),
                   p.pen().color());
    p.restore();
  } else if (name == QLatin1String("sparkles")) {
    const auto star = [&p](QPointF centre, double radius) {
      // The control points lie near the centre, 0.28 of the radius along each axis, so the four
      // curves between the tips bend inwards. For radius 5.5 the waist is 1.54.
      const double waist = radius * 0.28;
      QPainterPath path;
      path.moveTo(centre + QPointF(0, -radius));
      path.quadTo(centre + QPointF(waist, -waist), centre + QPointF(radius, 0));
      path.quadTo(centre + QPointF(waist, waist), centre + QPointF(0, radius));
      path.quadTo(centre + QPointF(-waist, waist), centre + QPointF(-radius, 0));
      path.quadTo(centre + QPointF(-waist, -waist), centre + QPointF(0, -radius));
      p.fillPath(path, p.pen().color());
    };
    star(QPointF(6.5, 9.5), 5.5);
    star(QPointF(12.5, 3.5), 2.8);
    star(QPointF(13, 12.5), 2);
  }
}

/// The icon of a footer menu: its symbol and a small bold chevron, in the
/// palette's text colour, and white at 50 % opacity when disabled.
static QIcon footerMenuIcon(const QString& name) {
  QIcon icon;
  for (const bool enabled : {true, false}) {
    // 48 × 32 pixels at ratio 2 are 24 × 16 points: the symbol takes the left 16 and the chevron
    // lies between 19 and 23.
    QPixmap pixmap(48, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour =
        enabled ? QApplication::palette().color(QPalette::ButtonText) : QColor(255, 255, 255, 128);
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    drawFooterSymbol(p, name);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(19, 7), QPointF(21, 9.2), QPointF(23, 7)}));
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    icon.addPixmap(pixmap, enabled ? QIcon::Normal : QIcon::Disabled);
  }
  return icon;
}

/// The footer's own symbols, drawn in the palette's text colour.
static QIcon footerIcon(const QString& name) {
  // 16 × 16 points at ratio 2. The palette is read once while drawing, so the icon keeps that
  // colour until it is made again.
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
    // Set after the frame is drawn, so that the frame stays hollow and just the dot is filled.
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
  blank_ = footerButton(QStringLiteral("plus.square"), localized("New blank layer (Ctrl+Shift+N)"),
                        localized("New blank layer"), QStringLiteral("addBlankLayer"), this);
  folder_ =
      footerButton(QStringLiteral("folder.badge.plus"), localized("Group selected layers (Ctrl+G)"),
                   localized("New folder"), QStringLiteral("addFolder"), this);
  // The tooltip is left empty here since `refresh` sets it from the document's selection.
  mask_ = footerButton(QStringLiteral("rectangle.inset.filled"), QString(),
                       localized("Add layer mask"), QStringLiteral("addLayerMask"), this);
  // Both texts depend on what would be deleted; `refresh` fills them in.
  delete_ = footerButton(QStringLiteral("trash"), QString(), QString(),
                         QStringLiteral("deleteLayer"), this);
  row->addWidget(blank_);
  row->addWidget(folder_);
  const auto adjustmentItems =
      [this](std::initializer_list<std::pair<const char*, AdjustmentKind>> kinds) {
        QList<FooterMenu::Item> items;
        // The titles are marked for translation in the lists below and translated here, while the
        // menu is built. Each closure takes its own copy of `kind`, because it runs long after the
        // list passed in is gone.
        for (const auto& [title, kind] : kinds)
          items.append({localized(title), [this, kind = kind] {
                          session_.adjustmentEdits().addAdjustmentLayer(kind);
                        }});
        return items;
      };
  adjustments_ = new FooterMenu(
      adjustmentItems({{VELMORA_TR_NOOP("Curves"), AdjustmentKind::curves},
                       {VELMORA_TR_NOOP("Levels"), AdjustmentKind::levels},
                       {VELMORA_TR_NOOP("Hue/Saturation"), AdjustmentKind::hsv},
                       {VELMORA_TR_NOOP("Black & White"), AdjustmentKind::blackWhite},
                       {VELMORA_TR_NOOP("Color Balance"), AdjustmentKind::colorBalance},
                       {VELMORA_TR_NOOP("Exposure"), AdjustmentKind::exposure},
                       {VELMORA_TR_NOOP("Gradient Map"), AdjustmentKind::gradientMap},
                       {VELMORA_TR_NOOP("Grain"), AdjustmentKind::grain},
                       {VELMORA_TR_NOOP("Invert"), AdjustmentKind::invert}}),
      footerMenuIcon(QStringLiteral("circle.lefthalf.filled")), this);
  adjustments_->setToolTip(localized("New adjustment layer"));
  adjustments_->setAccessibleName(localized("New adjustment layer"));
  adjustments_->setObjectName(QStringLiteral("addAdjustmentLayer"));
  // Filter layers are made by the same `addAdjustmentLayer` call as the entries above; here the
  // two menus differ just in their kinds, icon and texts.
  filters_ = new FooterMenu(
      adjustmentItems({{VELMORA_TR_NOOP("Gaussian Blur"), AdjustmentKind::gaussianBlur},
                       {VELMORA_TR_NOOP("Motion Blur"), AdjustmentKind::motionBlur},
                       {VELMORA_TR_NOOP("Progressive Blur"), AdjustmentKind::progressiveBlur},
                       {VELMORA_TR_NOOP("Sharpen"), AdjustmentKind::sharpen},
                       {VELMORA_TR_NOOP("Reduce Noise"), AdjustmentKind::reduceNoise},
                       {VELMORA_TR_NOOP("Add Noise"), AdjustmentKind::addNoise},
                       {VELMORA_TR_NOOP("Vignette"), AdjustmentKind::vignette},
                       {VELMORA_TR_NOOP("Bloom / Glow"), AdjustmentKind::bloomGlow},
                       {VELMORA_TR_NOOP("RGB Split"), AdjustmentKind::rgbSplit},
                       {VELMORA_TR_NOOP("Lens Effects"), AdjustmentKind::lensEffects},
                       {VELMORA_TR_NOOP("Tonal Contrast"), AdjustmentKind::tonalContrast}}),
      footerMenuIcon(QStringLiteral("checker.circle")), this);
  filters_->setToolTip(localized("New filter layer"));
  filters_->setAccessibleName(localized("New filter layer"));
  filters_->setObjectName(QStringLiteral("addFilterLayer"));
  QList<FooterMenu::Item> effectItems;
  for (LayerEffectKind kind : allLayerEffectKinds)
    effectItems.append(
        {title(kind) + QStringLiteral("…"), [this, kind] { session_.effects().addEffect(kind); }});
  effects_ = new FooterMenu(effectItems, footerMenuIcon(QStringLiteral("sparkles")), this);
  effects_->setToolTip(localized("Add layer effect"));
  effects_->setAccessibleName(localized("Layer effects"));
  effects_->setObjectName(QStringLiteral("layerEffects"));

  // Layout order, not creation order, sets the places: the delete button was made fourth but comes
  // last, pushed to the right edge by the stretch.
  row->addWidget(mask_);
  row->addWidget(adjustments_);
  row->addWidget(filters_);
  row->addWidget(effects_);
  row->addStretch(1);
  row->addWidget(delete_);

  connect(blank_, &QToolButton::clicked, this,
          [this] { session_.layerCommands().addBlankLayer(); });
  connect(folder_, &QToolButton::clicked, this, [this] { session_.layerStack().groupLayers(); });
  // `clicked` carries no modifiers, so the Alt key is read from the application while the click is
  // handled.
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
  // The delete button's text names a selected effect first, so a change of effect selection needs
  // a refresh even when no layer changes.
  connect(&session_.effects(), &EffectsController::effectSelectionChanged, this,
          &LayersFooter::refresh);
  connect(&session_.transform(), &TransformController::transformEditChanged, this,
          &LayersFooter::refresh);
  refresh();
}

void LayersFooter::refresh() {
  const LayerSelectionController& layers = session_.layerSelection();
  // `canEditLayers` gates every control here; the further conditions below only narrow it.
  const bool editing = session_.canEditLayers();
  const ImageLayer* active = layers.activeLayer();
  blank_->setEnabled(editing);
  folder_->setEnabled(editing);
  // Exactly one layer must be selected, and the active layer must not have a mask yet; with two
  // selected the button is off even though one may be active.
  mask_->setEnabled(editing && layers.selectedLayerIDs().size() == 1 && active && !active->mask);
  adjustments_->setEnabled(editing);
  filters_->setEnabled(editing);
  // The null test on `active` comes before the two member reads that depend on it; a group, or a
  // layer without an asset, turns the menu off.
  effects_->setEnabled(editing && active && !active->isGroup && active->asset);
  const bool hasSelection = session_.document() && session_.document()->selection.has_value();
  mask_->setToolTip(hasSelection
                        ? localized("Add layer mask revealing the selection (Alt-click to hide it)")
                        : localized("Add layer mask (Alt-click for a black mask)"));
  delete_->setEnabled(editing && active);
  QString deleteText;
  // Ordered from the narrowest target to the widest: a valid effect selection wins over a selected
  // mask, and that over the layers. The count is tested with `< 2`, so an empty selection reads
  // like a single layer.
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
  // The session call takes the opposite sense: true reveals, so an Alt-click (`hide` true) passes
  // false.
  session_.masks().maskFromSelection(!hide);
}

void LayersFooter::deleteActiveTarget() {
  // The choice between effect, mask and layers is not made here but behind the shared menu action.
  // The order of the texts in `refresh` must be kept in step with it.
  performLayerMenuAction(session_, LayerMenuAction::deleteLayer);
}

} // namespace velmora
