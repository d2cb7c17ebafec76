// LayerListAccessible: the layers list as assistive technology reads it, row by row and control
// by control.
#pragma once

#include <QAccessibleWidget>

namespace velmora {

class LayerTableView;

/// The layers list for assistive technology: a list whose children are its
/// rows, each a list item named after its layer, whose children are the
/// row's controls: the eye ("Hide …" or "Show …"), the image thumbnail
/// ("Select image: …" or "Select text: …"), the link ("Link mask: …" or
/// "Unlink mask: …") and mask thumbnail ("Select mask: …") when shown, the
/// depth tag, and one group per effect sub-row ("Drop Shadow effect")
/// holding the effect's eye. A control's description is its tooltip, and
/// its press action clicks it. Interfaces are made when asked for; one
/// whose row has left the list is no longer valid. Main thread only.
class LayerListAccessible : public QAccessibleWidget {
public:
  explicit LayerListAccessible(LayerTableView* list);

  /// The factory Qt asks for the interface of a layers list.
  static QAccessibleInterface* factory(const QString& className, QObject* object);

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

private:
  LayerTableView* list() const;
};

} // namespace velmora
