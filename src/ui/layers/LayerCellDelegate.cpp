/*
 * Draws the rows of the layers list and provides the line edit that renames a layer. The delegate
 * keeps no row state of its own: methods that need a row look it up in the coordinator by the
 * index's row number and give up when it is not valid. Painting combines the stored LayerCell with
 * marks worked out from the session at that moment, and takes the places of the parts from a
 * LayerCellLayout. In a rename, the typed text goes to the session's layer commands, not to the
 * item model.
 */
#include "ui/layers/LayerCellDelegate.h"

#include "session/core/EditorSession.h"
#include "session/layers/LayerCommandsController.h"
#include "ui/layers/LayerSymbols.h"
#include "ui/layers/NativeLayerListCoordinator.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

LayerCellDelegate::DimensionsLine LayerCellDelegate::dimensionsLine(const LayerCell& cell,
                                                                    const LayerCellMarks& marks,
                                                                    const LayerCellLayout& layout,
                                                                    const QFont& base) {
  DimensionsLine line;
  line.font = base;
  line.font.setPixelSize(10);
  const QFontMetrics small(line.font);
  double tagWidth = 0;
  if (cell.depthTagShown) {
    QFont tagFont = base;
    tagFont.setPixelSize(9);
    tagFont.setWeight(QFont::Medium);
    // The extra 10 leaves 5 on either side of the centred tag text. paint has to draw the tag in
    // this same 9-pixel medium font, or the text no longer fits the width measured here.
    tagWidth = QFontMetrics(tagFont).horizontalAdvance(cell.depthTag) + 10;
  }
  // The size text gives way to the tag.
  const double textRoom =
      std::max(0.0, layout.dimensions.width() - (tagWidth > 0 ? tagWidth + 5 : 0));
  // A clipping label takes the place of the size text.
  line.text = small.elidedText(marks.clippingLabel.value_or(cell.dimensions), Qt::ElideRight,
                               int(textRoom));
  if (cell.depthTagShown) {
    const double x = layout.dimensions.left() + small.horizontalAdvance(line.text) + 5;
    line.tag = QRectF(x, layout.dimensions.center().y() - 7, tagWidth, 14);
  }
  return line;
}

LayerCellDelegate::LayerCellDelegate(NativeLayerListCoordinator& coordinator, QObject* parent)
    : QStyledItemDelegate(parent), coordinator_(coordinator) {}

// The 2 added to the height is the gap between rows, which paint takes off again at the bottom: a
// layer with two effects is 52 + 48 = 100 high and hints 102. The width falls back to 252 while
// the option has none.
QSize LayerCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  if (!coordinator_.isValidRow(index.row()))
    return {};
  return QSize(option.rect.width() > 0 ? option.rect.width() : 252,
               coordinator_.cell(index.row()).height() + 2);
}

/// Draws `picture` centred in `frame` (its device pixel ratio kept), with a
/// rounded corner of 3 points; a dim frame while the picture is on its way.
static void drawThumbnail(QPainter& painter, const std::optional<QImage>& picture,
                          const QRectF& frame) {
  QPainterPath rounded;
  rounded.addRoundedRect(frame, 3, 3);
  painter.save();
  painter.setClipPath(rounded);
  // The picture is scaled to fill the frame whatever its own pixel size; a missing and a null
  // picture both get the grey fill.
  if (picture && !picture->isNull())
    painter.drawImage(frame, *picture);
  else
    painter.fillRect(frame, QColor(56, 56, 56));
  painter.restore();
}

static void drawRing(QPainter& painter, const QRectF& frame, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, 2));
  painter.setBrush(Qt::NoBrush);
  // A pen 2 wide straddles its path, so the path is drawn in by 1 to keep the whole ring inside
  // the frame.
  painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 3, 3);
  painter.restore();
}

void LayerCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const int row = index.row();
  if (!coordinator_.isValidRow(row))
    return;
  const LayerCell& cell = coordinator_.cell(row);
  const LayerCellMarks marks = layerCellMarks(cell, coordinator_.session());
  const QRectF rect = QRectF(option.rect).adjusted(0, 0, 0, -2);
  const LayerCellLayout layout(cell, rect);
  const QPalette& palette = option.palette;
  const QColor accent = palette.color(QPalette::Highlight);
  const QColor text = palette.color(QPalette::Text);
  QColor secondary = text;
  secondary.setAlphaF(0.55);

  painter->save();
  // Filled before the opacity is set, so the row of a hidden layer dims but its selection band
  // does not. The band covers only the layer's own 52 points, not the effect sub-rows.
  if (option.state & QStyle::State_Selected) {
    QColor band = accent;
    band.setAlphaF(0.32);
    painter->fillRect(QRectF(rect.left(), rect.top(), rect.width(), LayerCell::layerHeight), band);
  }
  painter->setOpacity(cell.alpha);

  const QColor eyeInk =
      cell.eyeEnabled ? secondary : palette.color(QPalette::Disabled, QPalette::Text);
  paintSymbol(*painter, cell.eyeOpen ? QStringLiteral("eye") : QStringLiteral("eye.slash"),
              layout.eye.adjusted(2, 8, -2, -8), eyeInk);
  if (cell.disclosureShown)
    paintSymbol(*painter, cell.disclosureSymbol, layout.disclosure.adjusted(2, 6, -2, -6),
                cell.disclosureEnabled ? secondary : eyeInk);

  drawThumbnail(*painter, coordinator_.thumbnailPicture(row), layout.thumbnail);
  if (marks.imageRing)
    drawRing(*painter, layout.thumbnail, accent);
  if (cell.hasMask) {
    drawThumbnail(*painter, coordinator_.maskThumbnailPicture(row), layout.maskThumbnail);
    if (marks.maskRing)
      drawRing(*painter, layout.maskThumbnail, marks.maskRingWhite ? Qt::white : accent);
    if (cell.disabledMaskMark) {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(QPen(QColor(255, 69, 58), 2.5));
      const QRectF m = layout.maskThumbnail;
      painter->drawLine(m.topRight(), m.bottomLeft());
      painter->restore();
    }
  }
  // An unlinked mask leaves this spot empty even though linkShown holds.
  if (cell.linkShown && cell.linked)
    paintSymbol(*painter, QStringLiteral("link"), layout.link.adjusted(-2, 2, 2, -2), secondary);

  QFont nameFont = option.font;
  nameFont.setPixelSize(13);
  painter->setFont(nameFont);
  painter->setPen(text);
  const QString name =
      QFontMetrics(nameFont).elidedText(cell.nameText, Qt::ElideRight, int(layout.name.width()));
  painter->drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter, name);

  const DimensionsLine line = dimensionsLine(cell, marks, layout, option.font);
  painter->setFont(line.font);
  painter->setPen(secondary);
  painter->drawText(layout.dimensions, Qt::AlignLeft | Qt::AlignVCenter, line.text);
  if (line.tag) {
    const QRectF tag = *line.tag;
    QFont tagFont = option.font;
    tagFont.setPixelSize(9);
    tagFont.setWeight(QFont::Medium);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = text;
    fill.setAlphaF(0.12);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(tag, 7, 7);
    painter->setFont(tagFont);
    painter->setPen(secondary);
    painter->drawText(tag, Qt::AlignCenter, cell.depthTag);
    painter->restore();
  }

  // Effect sub-rows and the hairline are drawn at full strength, even where cell.alpha dimmed the
  // layer row above them.
  painter->setOpacity(1);
  QFont effectFont = option.font;
  effectFont.setPixelSize(11);
  for (int i = 0; i < cell.effectRows.size(); ++i) {
    const LayerEffectRow& effect = cell.effectRows[i];
    const QRectF sub = layout.effectRows[i];
    // An empty highlightedEffect equals no kind, so without a selected effect no sub-row gets a
    // band.
    if (marks.highlightedEffect == effect.kind) {
      QColor band = accent;
      band.setAlphaF(0.3);
      painter->fillRect(sub, band);
    }
    paintSymbol(*painter, effect.enabled ? QStringLiteral("eye") : QStringLiteral("eye.slash"),
                layout.effectEyes[i].adjusted(3, 5, -3, -5),
                effect.eyeEnabled ? secondary : eyeInk);
    painter->setFont(effectFont);
    painter->setPen(effect.enabled ? text : secondary);
    // Leaves 8 free on both sides: with the eye ending at 40 and the sub-row at 240, the label
    // starts at 48, is 184 wide and ends at 232.
    const QRectF label(layout.effectEyes[i].right() + 8, sub.top(),
                       std::max(0.0, sub.right() - 8 - layout.effectEyes[i].right() - 8),
                       sub.height());
    painter->drawText(
        label, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(effectFont).elidedText(effect.title, Qt::ElideRight, int(label.width())));
  }

  // One device pixel of hairline at the bottom of the row.
  const double hairline = 1 / std::max(1.0, painter->device()->devicePixelRatioF());
  // At a device pixel ratio of 2 the strip is 0.5 high. It lies inside the row's own rect, above
  // the gap of 2.
  painter->fillRect(QRectF(rect.left(), rect.bottom() - hairline, rect.width(), hairline),
                    QColor(255, 255, 255, 15));
  painter->restore();
}

QWidget* LayerCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex&) const {
  auto* editor = new QLineEdit(parent);
  editor->setObjectName(QStringLiteral("layerNameEditor"));
  editor->setFrame(false);
  QFont font = editor->font();
  // The size paint uses for the name, so the text does not change size when editing starts.
  font.setPixelSize(13);
  editor->setFont(font);
  return editor;
}

void LayerCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* line = static_cast<QLineEdit*>(editor);
  // Qt can call this again while the editor is open, when the model reports changed data; text the
  // user has already altered must not be overwritten then. setText clears the modified flag, so
  // filling the editor does not block a later refresh.
  if (!coordinator_.isValidRow(index.row()) || line->isModified())
    return;
  line->setText(coordinator_.cell(index.row()).layerName);
  line->selectAll();
}

// The layer is named by its id, read from the row at the time of the commit, and the text is
// passed on as typed.
void LayerCellDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                     const QModelIndex& index) const {
  if (!coordinator_.isValidRow(index.row()))
    return;
  const QUuid layerID = coordinator_.rows()[index.row()].id;
  coordinator_.session().layerCommands().renameLayer(layerID,
                                                     static_cast<QLineEdit*>(editor)->text());
}

void LayerCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
  if (!coordinator_.isValidRow(index.row()))
    return;
  const LayerCellLayout layout(coordinator_.cell(index.row()), option.rect);
  // Grows the name's frame by 2 to the left, top and bottom, then rounds outward to whole pixels.
  editor->setGeometry(layout.name.adjusted(-2, -2, 0, 2).toAlignedRect());
}

} // namespace velmora
