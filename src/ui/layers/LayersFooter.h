// LayersFooter: the bar under the layers list that adds layers, folders and masks and deletes
// the selected item.
#pragma once

#include <QWidget>

class QToolButton;

namespace velmora {

class EditorSession;
class FooterMenu;

/// From left to right: new blank layer, new folder (groups the selection),
/// add layer mask (white; Alt-click black; from the selection when there is
/// one), the menus that add an adjustment layer, a filter layer and a layer
/// effect (this one for a layer with pixels only), then, at the right, delete (the selected effect,
/// else the mask when it is the edit target, else the selected layers). Each button runs one
/// session command and follows its gate. Main thread only.
class LayersFooter : public QWidget {
  Q_OBJECT

public:
  explicit LayersFooter(EditorSession& session, QWidget* parent = nullptr);

  QToolButton& blankLayerButton() const { return *blank_; }
  QToolButton& folderButton() const { return *folder_; }
  QToolButton& maskButton() const { return *mask_; }
  FooterMenu& adjustmentMenu() const { return *adjustments_; }
  FooterMenu& filterMenu() const { return *filters_; }
  FooterMenu& effectsMenu() const { return *effects_; }
  QToolButton& deleteButton() const { return *delete_; }

  /// Follows the session: enabled states and the texts that depend on it.
  void refresh();
  /// The add-mask button's click: a revealing mask, or a hiding one with `hide`.
  void addMask(bool hide);
  /// The delete button's click.
  void deleteActiveTarget();

private:
  EditorSession& session_;
  QToolButton* blank_;
  QToolButton* folder_;
  QToolButton* mask_;
  FooterMenu* adjustments_;
  FooterMenu* filters_;
  FooterMenu* effects_;
  QToolButton* delete_;
};

} // namespace velmora
