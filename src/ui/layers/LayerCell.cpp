/*
 * Works out what one row of the layer list shows and where its parts lie. configureLayerCell()
 * reduces a layer and the session's state to a LayerCell of texts, sizes and flags;
 * layerCellMarks() works out the selection marks separately; LayerCellLayout places the parts in a
 * rectangle from left to right, and partAt() maps a point back to a part. The layout and the hit
 * test must be given the same cell, because the layout holds the rectangles and the cell says
 * which parts are shown.
 */
#include "ui/layers/LayerCell.h"
#include "model/layers/EditableText.h"

#include "model/document/CanvasDocument.h"
#include "model/layers/ImageLayer.h"
#include "platform/Localization.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/transform/TransformController.h"

#include <QLocale>

#include <cmath>

namespace velmora {

/// The arrow and space before a clipped layer's name.
static const QString clippedPrefix = QStringLiteral("\u21B3 ");

static bool deepIsFloat(const ImageLayer& layer) {
  return layer.asset && layer.asset->deep &&
         layer.asset->deep->format() == QImage::Format_RGBA16FPx4_Premultiplied;
}

// An animation wins over the depth of the asset. Otherwise text, adjustment and folder layers get
// no tag, whatever their asset holds.
std::optional<QString> depthTag(const ImageLayer& layer) {
  if (layer.gifAnimation)
    return QStringLiteral("GIF");
  if (layer.asset && layer.asset->deep && !editableText(layer) && !layer.adjustment &&
      !layer.isGroup)
    return deepIsFloat(layer) ? QStringLiteral("HDR") : localized("16-Bit");
  return std::nullopt;
}

/// Whether a placement turned by `degrees` stands on its side: a quarter
/// turn either way, or three.
static bool turnedOnItsSide(double degrees) {
  // Both -90 and 270 leave a remainder of 90 and count as on their side; 180 leaves 0 and 45
  // leaves 45, which do not. The tolerance absorbs floating-point error.
  return std::abs(std::fmod(std::abs(degrees), 180.0) - 90.0) < 1e-9;
}

QString layerSizeText(const ImageLayer& layer) {
  const double w = layer.transform.size.width();
  const double h = layer.transform.size.height();
  // The sides as the canvas shows them: a layer on its side shows its
  // height across.
  const bool onItsSide = turnedOnItsSide(layer.transform.rotation);
  // A 400 × 300 layer turned by 90 degrees reads "300 × 400 px"; at 45 degrees it keeps its own
  // order.
  QString text = QStringLiteral("%1 × %2 px")
                     .arg(QString::number(std::llround(onItsSide ? h : w)),
                          QString::number(std::llround(onItsSide ? w : h)));
  const int pixelWidth = layer.asset ? layer.asset->image.width() : 0;
  if (pixelWidth > 0) {
    // Compares the unturned width with the image's, so rotation has no effect: 500 across from
    // 1000 pixels is 50.
    const double percent = w / pixelWidth * 100;
    // Hides a scale that would round to 100 at one decimal: 100.04 is left out, 100.06 reads
    // 100.1%.
    if (std::abs(percent - 100) >= 0.05) {
      const double tenths = std::round(percent * 10) / 10;
      const QLocale locale;
      // A whole number is written without a decimal, so 50 stays "50" while 33.333 becomes "33.3"
      // with the locale's decimal sign.
      const QString number = tenths == std::round(tenths) ? locale.toString(std::llround(tenths))
                                                          : locale.toString(tenths, 'f', 1);
      text += QStringLiteral(" · ") + number + QStringLiteral("%");
    }
  }
  return text;
}

static QString withName(const char* english, const QString& name) {
  return localized(english).arg(name);
}

/// The clipping label and tooltip for a layer clipped to `sourceName`.
static QString clippedLabel(const QString& sourceName) {
  return withName(VELMORA_TR_NOOP("Clipped to %1"), sourceName);
}
static QString clippedTooltip(const QString& sourceName) {
  return withName(VELMORA_TR_NOOP("Clipping mask based on %1. Alt-click the bottom of its row to "
                                  "release."),
                  sourceName);
}

static bool effectEyeEnabled(const EditorSession& session) {
  return !session.transform().transformEdit() && session.canBeginEdit();
}

LayerCell configureLayerCell(const ImageLayer& layer, bool editingEnabled,
                             const EditorSession& session, int depth, bool visible) {
  const std::optional<CanvasDocument>& document = session.document();
  // Without a document a 1 × 1 canvas keeps the aspect ratio below defined.
  const QSizeF canvas = document ? QSizeF(document->width, document->height) : QSizeF(1, 1);
  const bool clipped = layer.maskSourceID.has_value();
  const bool editable = editableText(layer) != nullptr;
  const bool adjustment = layer.adjustment.has_value();
  const bool folder = layer.isGroup;
  const bool filtering = session.layerSelection().isFilteringLayers();

  LayerCell cell;
  cell.layerID = layer.id;
  // Nesting adds 24 a level up to the eighth, clipping one level more: depth 2 and clipped gives
  // 72, depth 10 unclipped 192.
  cell.indent = std::min(depth, 8) * 24 + (clipped ? 24 : 0);

  if (layer.effects) {
    const bool eyeEnabled = effectEyeEnabled(session);
    for (LayerEffectKind kind : layer.effects->kinds()) {
      LayerEffectRow row;
      row.kind = kind;
      row.enabled = layer.effects->isEnabled(kind);
      row.title = title(kind);
      row.eyeAccessibility = withName(
          row.enabled ? VELMORA_TR_NOOP("Hide %1") : VELMORA_TR_NOOP("Show %1"), row.title);
      row.tooltip = withName(VELMORA_TR_NOOP("Click to select; double-click to edit; Alt-drag "
                                             "to copy %1"),
                             row.title.toLower());
      row.eyeEnabled = eyeEnabled;
      cell.effectRows.append(row);
    }
  }

  cell.disclosureShown = folder;
  cell.disclosureEnabled = editingEnabled && !filtering;
  // While the list is filtered the folder shows as open, whatever its collapsed state, and the
  // line above keeps its disclosure disabled.
  cell.disclosureSymbol =
      !filtering && session.layerSelection().collapsedGroupIDs().contains(layer.id)
          ? QStringLiteral("chevron.right")
          : QStringLiteral("chevron.down");

  // Layers with pixels take the canvas's shape, not their own; the others get a fixed square.
  cell.thumbnailSize = adjustment || folder || editable
                           ? QSize(36, 36)
                           : aspectFitSize(canvas.width(), canvas.height(), 36);
  // Gathers pixels, placement, canvas size and the text flag, so a change in one of them yields a
  // different key. 0 stands for a layer without an asset.
  cell.thumbnailKey = ThumbnailKey{layer.asset ? layer.asset->thumbnail.serial() : 0,
                                   layer.transform, canvas, editable};
  if (folder && !adjustment)
    cell.thumbnailContent = ThumbnailContent::folder;
  else if (adjustment) {
    cell.thumbnailContent = ThumbnailContent::adjustment;
    cell.adjustmentKind = layer.adjustment->kind;
  } else if (editable)
    cell.thumbnailContent = ThumbnailContent::editableText;

  cell.maskThumbnailSize = aspectFitSize(canvas.width(), canvas.height(), 30);
  if (layer.mask)
    cell.maskThumbnailKey =
        ThumbnailKey{layer.mask->asset.thumbnail.serial(),
                     layer.mask->placement.value_or(layer.transform), canvas, false};
  cell.hasMask = layer.mask.has_value();
  cell.maskWidth = cell.hasMask ? 30 : 0;
  cell.disabledMaskMark = layer.mask && !layer.mask->isEnabled;

  cell.thumbnailsEnabled = !session.busyState().showsBusy() && !session.imports().isImporting();

  cell.linkShown = cell.hasMask && !adjustment && !folder;
  cell.linked = !layer.mask || layer.mask->isLinked;
  cell.maskGap = cell.linkShown ? 13 : 5;
  cell.linkTooltip = cell.linked
                         ? localized("Unlink layer and mask to move or transform them separately")
                         : localized("Link layer and mask so they move together");
  cell.linkAccessibility =
      withName(cell.linked ? VELMORA_TR_NOOP("Unlink mask: %1") : VELMORA_TR_NOOP("Link mask: %1"),
               layer.name);

  cell.thumbnailTooltip =
      editable ? localized("Editable text layer") : localized("Select image pixels");
  cell.thumbnailAccessibility =
      withName(editable ? VELMORA_TR_NOOP("Select text: %1") : VELMORA_TR_NOOP("Select image: %1"),
               layer.name);
  cell.maskTooltip = localized(
      "Select layer mask; Alt-click to view it alone; Shift-click to enable/disable; Ctrl-click "
      "to select its black areas (Ctrl-Shift adds, Ctrl-Alt subtracts)");
  cell.maskAccessibility = withName(VELMORA_TR_NOOP("Select mask: %1"), layer.name);

  cell.layerName = layer.name;
  cell.nameText = clipped ? clippedPrefix + layer.name : layer.name;

  if (editable)
    cell.dimensions = localized("Text · Double-click to edit");
  else if (adjustment)
    cell.dimensions = localized("Adjustment · Double-click to edit");
  else if (folder)
    cell.dimensions = localized("Folder");
  else
    cell.dimensions = layerSizeText(layer);

  cell.depthTag = depthTag(layer).value_or(QString());
  // A tooltip is set even for a layer without a tag; depthTagShown tells whether there is one to
  // show.
  if (layer.gifAnimation)
    cell.depthTagTooltip = localized("Animated GIF: select it to show its frames under the canvas");
  else if (deepIsFloat(layer))
    cell.depthTagTooltip = localized("HDR layer: keeps light brighter than white, shown as white");
  else
    cell.depthTagTooltip = localized("16-bit layer: keeps 16 bits a channel");
  cell.depthTagShown = !cell.depthTag.isEmpty() && !clipped;

  if (clipped) {
    // The source is held by ID only and may no longer be in the document, in which case a
    // placeholder name is used.
    const ImageLayer* source = document ? document->layer(*layer.maskSourceID) : nullptr;
    const QString sourceName = source ? source->name : localized("Missing source");
    cell.dimensions = clippedLabel(sourceName);
    cell.dimensionsTooltip = clippedTooltip(sourceName);
  }

  cell.eyeOpen = layer.isVisible;
  cell.eyeAccessibility = withName(
      layer.isVisible ? VELMORA_TR_NOOP("Hide %1") : VELMORA_TR_NOOP("Show %1"), layer.name);
  cell.eyeEnabled = editingEnabled;
  // The eye shows the layer's own flag while the dimming follows the caller's value, so a row with
  // an open eye can still be faint.
  cell.alpha = visible ? 1.0 : 0.35;
  return cell;
}

LayerCellMarks layerCellMarks(const LayerCell& cell, const EditorSession& session) {
  LayerCellMarks marks;
  const LayerSelectionController& layers = session.layerSelection();
  const std::optional<LayerEffectSelection> effect = session.effects().validEffectSelection();
  if (effect && effect->layerID == cell.layerID)
    marks.highlightedEffect = effect->kind;
  const std::optional<CanvasDocument>& document = session.document();
  // Looked up anew, since the cell carries just the ID; the layer may be gone, and then only the
  // marks that do not need it are set.
  const ImageLayer* layer = document ? document->layer(cell.layerID) : nullptr;
  if (layer && layer->maskSourceID) {
    if (const ImageLayer* source = document->layer(*layer->maskSourceID)) {
      marks.clippingLabel = clippedLabel(source->name);
      marks.clippingTooltip = clippedTooltip(source->name);
    }
  }
  // Rings need exactly one selected layer; with two selected no row has one.
  const bool singleTarget =
      layers.activeLayerID() == cell.layerID && layers.selectedLayerIDs().size() == 1;
  marks.imageRing = singleTarget && !layers.isMaskSelected();
  marks.maskRing = singleTarget && layers.isMaskSelected();
  marks.maskRingWhite =
      singleTarget && layers.viewsMaskAlone() && layers.isMaskSelected() && layer && layer->mask;
  return marks;
}

// Each part starts from the one before it, so a changed indent or gap shifts what follows. With
// the row at 0, an indent of 24, a gap of 13 and a mask, the eye spans 8 to 28, the disclosure 52
// to 68, the thumbnail slot 66 to 102, the mask slot 115 to 145, and the name starts at 150.
LayerCellLayout::LayerCellLayout(const LayerCell& cell, const QRectF& rect) : row(rect) {
  const double left = rect.left();
  const double top = rect.top();
  const double centreY = top + LayerCell::layerHeight / 2.0;
  eye = QRectF(left + 8, centreY - 16, 20, 32);
  disclosure = QRectF(eye.right() + cell.indent, centreY - 12, 16, 24);
  const double slotLeft = disclosure.right() - 2;
  const QSizeF thumb = cell.thumbnailSize;
  // Centred in a slot 36 wide, so narrow thumbnails do not move the name.
  thumbnail = QRectF(slotLeft + 18 - thumb.width() / 2, centreY - thumb.height() / 2, thumb.width(),
                     thumb.height());
  const double maskLeft = slotLeft + 36 + cell.maskGap;
  // Nine wide in the gap of 13, with 2 left free on each side.
  link = QRectF(maskLeft - 6.5 - 4.5, centreY - 10, 9, 20);
  const QSizeF mask = cell.maskThumbnailSize;
  maskThumbnail = QRectF(maskLeft + cell.maskWidth / 2 - mask.width() / 2,
                         centreY - mask.height() / 2, mask.width(), mask.height());
  const double nameLeft = maskLeft + cell.maskWidth + 5;
  name = QRectF(nameLeft, top + 9, std::max(0.0, rect.right() - 8 - nameLeft), 17);
  dimensions = QRectF(nameLeft, name.bottom() + 3, name.width(), 13);
  for (int i = 0; i < cell.effectRows.size(); ++i) {
    const QRectF sub(left, top + LayerCell::layerHeight + i * LayerCell::effectHeight, rect.width(),
                     LayerCell::effectHeight);
    effectRows.append(sub);
    effectEyes.append(QRectF(left + cell.indent + 38, sub.center().y() - 11, 20, 22));
  }
}

// Rectangles exist for hidden parts as well, so the disclosure, link and mask are also checked
// against the cell's flags. effectIndex may be null and is written only when an effect row is hit.
LayerCellPart LayerCellLayout::partAt(const LayerCell& cell, const QPointF& point,
                                      int* effectIndex) const {
  for (int i = 0; i < effectRows.size(); ++i) {
    if (!effectRows[i].contains(point))
      continue;
    if (effectIndex)
      *effectIndex = i;
    return effectEyes[i].contains(point) ? LayerCellPart::effectEye : LayerCellPart::effectRow;
  }
  if (eye.contains(point))
    return LayerCellPart::eye;
  if (cell.disclosureShown && disclosure.contains(point))
    return LayerCellPart::disclosure;
  if (thumbnail.contains(point))
    return LayerCellPart::thumbnail;
  if (cell.linkShown && link.contains(point))
    return LayerCellPart::link;
  if (cell.hasMask && maskThumbnail.contains(point))
    return LayerCellPart::maskThumbnail;
  if (name.contains(point))
    return LayerCellPart::name;
  // Covers the gaps and the dimensions line, which has no part of its own.
  return row.contains(point) ? LayerCellPart::body : LayerCellPart::none;
}

} // namespace velmora
