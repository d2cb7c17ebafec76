// LayerCellDelegate: paints the rows of the layers list and edits a layer's name in place.
#pragma once

#include <QFont>
#include <QRectF>
#include <QStyledItemDelegate>

#include <optional>

namespace velmora {

class NativeLayerListCoordinator;
struct LayerCell;
struct LayerCellLayout;
struct LayerCellMarks;

/// Paints a row from its LayerCell (eye, disclosure, thumbnails with their
/// accent rings, link, name, size or clipping label, depth tag, effect
/// sub-rows) and its session marks. The name editor is a line edit over the
/// name; committing renames the layer through the session ("Rename Layer"),
/// Escape leaves the name as it was.
class LayerCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  explicit LayerCellDelegate(NativeLayerListCoordinator& coordinator, QObject* parent = nullptr);

  /// The size or clipping line under a row's name as drawn with `base`, the
  /// view's font: its font, its text cut to the room the depth tag leaves,
  /// and the tag's place when one shows.
  struct DimensionsLine {
    QFont font;
    QString text;
    std::optional<QRectF> tag;
  };
  static DimensionsLine dimensionsLine(const LayerCell& cell, const LayerCellMarks& marks,
                                       const LayerCellLayout& layout, const QFont& base);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

private:
  NativeLayerListCoordinator& coordinator_;
};

} // namespace velmora
