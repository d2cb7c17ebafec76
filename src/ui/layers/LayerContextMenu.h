// LayerContextMenu: the menu of layer commands a right-click on a row of the layers list opens.
#pragma once

#include <QList>
#include <QString>
#include <QUuid>

class QMenu;
class QWidget;

namespace velmora {

class EditorSession;
class NativeLayerListCoordinator;

/// The commands of the row menu, top to bottom.
enum class LayerMenuAction {
  duplicateLayer,
  renameLayer,
  deleteLayer,
  toggleClippingMask,
  groupSelectedLayers,
  ungroupLayers,
  moveOutOfFolder,
  mergeLayers,
  convertToSixteenBit,
  convertToEightBit,
  addWhiteMask,
  addBlackMask,
  toggleMask,
  deleteMask,
  toggleMaskLink,
  toggleVisibility,
  exportLayers,
};

/// The layers a duplicate copies: the selected layers and the active layer,
/// in document order (pasting brings folders' members along).
QList<QUuid> layersToDuplicate(const EditorSession& session);

/// Whether `action` may run now, by the session's state.
bool isLayerMenuActionEnabled(const EditorSession& session, LayerMenuAction action);

/// Carries out `action` through the session's commands (each its own undo step).
void performLayerMenuAction(EditorSession& session, LayerMenuAction action);

/// The Delete key, on the canvas and in the layers table: the selected
/// layer-effect row, else the selected pixels when the document has a
/// selection (empty or not: Clear Selection Pixels, which refuses an empty
/// one silently), else the selected mask or layers.
void deleteSelectedItem(EditorSession& session);

/// The menu of `row` (built anew on every call; its items' titles, presence
/// and enabled states fixed now), or null for a row outside the list. With
/// nothing selected, the row's layer is activated first. Each action carries
/// its LayerMenuAction as its data and its object name is the action's name.
QMenu* makeLayerContextMenu(NativeLayerListCoordinator& coordinator, int row,
                            QWidget* parent = nullptr);

} // namespace velmora
