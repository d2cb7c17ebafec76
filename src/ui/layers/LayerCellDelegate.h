// LayerCellDelegate: paints the rows of the layers list and edits a layer's name in place.
#pragma once

#include <QStyledItemDelegate>

namespace velmora {

class NativeLayerListCoordinator;

/// Paints a row from its LayerCell (eye, disclosure, thumbnails with their
/// accent rings, link, name, size or clipping label, depth tag, effect
/// sub-rows) and its session marks. The name editor is a line edit over the
/// name; committing renames the layer through the session ("Rename Layer"),
/// Escape leaves the name as it was.
class LayerCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  explicit LayerCellDelegate(NativeLayerListCoordinator& coordinator, QObject* parent = nullptr);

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
