/*
 * Builds the context menu of a layer row, decides which of its commands may run, and runs them.
 * Everything turns on LayerMenuAction: makeLayerContextMenu makes an item for an action,
 * isLayerMenuActionEnabled sets its enabled state once, and triggering it calls
 * performLayerMenuAction, which hands over to the session's controllers. The commands work on the
 * session's active and selected layers, not on the row that was clicked. The Delete key enters
 * through deleteSelectedItem, which tries narrower targets first and ends in the same delete
 * command as the menu.
 */
#include "ui/layers/LayerContextMenu.h"

#include "model/document/CanvasDocument.h"
#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/LayerStackController.h"
#include "session/layers/MaskController.h"
#include "session/layers/MergeController.h"
#include "session/paint/PixelCommitController.h"
#include "session/paint/PixelFillController.h"
#include "session/transform/TransformController.h"
#include "ui/layers/NativeLayerListCoordinator.h"

#include <QMenu>

namespace velmora {

namespace {

/// No transform is open and an edit may begin.
bool isFree(const EditorSession& session) {
  return !session.transform().transformEdit() && session.canBeginEdit();
}

const ImageLayer* activeLayer(const EditorSession& session) {
  return session.layerSelection().activeLayer();
}

// False both for an active layer without a mask and when no layer is active, so a negated result
// does not prove that there is a layer.
bool activeHasMask(const EditorSession& session) {
  const ImageLayer* active = activeLayer(session);
  return active && active->mask;
}

// The names become the items' object names. The switch has no default, so compilers that warn
// about unhandled enum values point here when an action is added.
const char* actionName(LayerMenuAction action) {
  switch (action) {
  case LayerMenuAction::duplicateLayer:
    return "duplicateLayerAction";
  case LayerMenuAction::renameLayer:
    return "renameLayerAction";
  case LayerMenuAction::deleteLayer:
    return "deleteLayerAction";
  case LayerMenuAction::toggleClippingMask:
    return "toggleClippingMaskAction";
  case LayerMenuAction::groupSelectedLayers:
    return "groupSelectedLayersAction";
  case LayerMenuAction::ungroupLayers:
    return "ungroupLayersAction";
  case LayerMenuAction::moveOutOfFolder:
    return "moveOutOfFolderAction";
  case LayerMenuAction::mergeLayers:
    return "mergeLayersAction";
  case LayerMenuAction::convertToSixteenBit:
    return "convertToSixteenBitAction";
  case LayerMenuAction::convertToEightBit:
    return "convertToEightBitAction";
  case LayerMenuAction::addWhiteMask:
    return "addWhiteMaskAction";
  case LayerMenuAction::addBlackMask:
    return "addBlackMaskAction";
  case LayerMenuAction::toggleMask:
    return "toggleMaskAction";
  case LayerMenuAction::deleteMask:
    return "deleteMaskAction";
  case LayerMenuAction::toggleMaskLink:
    return "toggleMaskLinkAction";
  case LayerMenuAction::toggleVisibility:
    return "toggleVisibilityAction";
  case LayerMenuAction::exportLayers:
    return "exportLayersAction";
  }
  return "";
}

} // namespace

// Walks the document's layers rather than the selection, which gives document order and lists a
// layer once even when it is both selected and active. With layers A, B, C, a selection of C and A
// and B active, the result is A, B, C. Without a document it is empty.
QList<QUuid> layersToDuplicate(const EditorSession& session) {
  const LayerSelectionController& layers = session.layerSelection();
  QList<QUuid> ids;
  if (!session.document())
    return ids;
  for (const ImageLayer& layer : session.document()->layers)
    if (layers.selectedLayerIDs().contains(layer.id) || layers.activeLayerID() == layer.id)
      ids.append(layer.id);
  return ids;
}

// Some answers are put together here from the free state and the active layer; for clipping,
// ungrouping, merging and bit depth the controller that does the work is asked instead. The active
// layer may be null, so each case that reads its fields tests it first.
bool isLayerMenuActionEnabled(const EditorSession& session, LayerMenuAction action) {
  const bool free = isFree(session);
  const ImageLayer* active = activeLayer(session);
  const LayerSelectionController& layers = session.layerSelection();
  switch (action) {
  case LayerMenuAction::duplicateLayer:
  case LayerMenuAction::deleteLayer:
  case LayerMenuAction::toggleVisibility:
    return free && active;
  // A name belongs to one layer, so exactly one must be selected; an active layer alone is not
  // enough.
  case LayerMenuAction::renameLayer:
    return free && active && layers.selectedLayerIDs().size() == 1;
  case LayerMenuAction::toggleClippingMask:
    return session.masks().canToggleClippingMask();
  // Works from the selection and does not need an active layer. A document with 9999 layers can
  // still get a group, one with 10000 cannot.
  case LayerMenuAction::groupSelectedLayers:
    return free && session.document() && session.document()->layers.size() < 10000 &&
           !layers.selectedLayerIDs().isEmpty();
  case LayerMenuAction::ungroupLayers:
    return session.layerStack().canUngroupLayers();
  case LayerMenuAction::moveOutOfFolder:
    return free && active && active->parentID;
  case LayerMenuAction::mergeLayers:
    return session.merge().mergePlan().has_value();
  case LayerMenuAction::convertToSixteenBit:
    return session.pixelCommit().canConvertToSixteenBit();
  case LayerMenuAction::convertToEightBit:
    return session.pixelCommit().canConvertToEightBit();
  case LayerMenuAction::addWhiteMask:
  case LayerMenuAction::addBlackMask:
    return session.masks().canEditLayerMask() && !activeHasMask(session);
  case LayerMenuAction::toggleMask:
  case LayerMenuAction::deleteMask:
    return session.masks().canEditLayerMask() && activeHasMask(session);
  // Having a mask is not enough here: folders and adjustment layers are ruled out too.
  case LayerMenuAction::toggleMaskLink:
    return free && active && active->mask && !active->isGroup && !active->adjustment;
  // Asks for an idle session instead of the free state the editing commands need, and for an
  // export hook to have been set.
  case LayerMenuAction::exportLayers:
    return session.isIdle() && active && bool(session.imports().exportsLayers);
  }
  return true;
}

void deleteSelectedItem(EditorSession& session) {
  // The order decides what the key hits: a selected effect comes before the pixel selection, and
  // that before masks and layers. Moving the layer step up would delete layers while the user
  // means the selected pixels.
  if (session.effects().validEffectSelection()) {
    session.effects().removeEffect();
    return;
  }
  const std::optional<CanvasDocument>& document = session.document();
  // While something is selected, Delete clears the selected pixels and
  // never deletes layers.
  if (document && document->selection) {
    session.pixelFills().clearSelectedPixels();
    return;
  }
  performLayerMenuAction(session, LayerMenuAction::deleteLayer);
}

// Does not ask isLayerMenuActionEnabled. The menu relies on its disabled items, but
// deleteSelectedItem calls straight in, so cases that need a free session or an active layer test
// for it themselves.
void performLayerMenuAction(EditorSession& session, LayerMenuAction action) {
  LayerSelectionController& layers = session.layerSelection();
  MaskController& masks = session.masks();
  const std::optional<QUuid> activeID = layers.activeLayerID();
  switch (action) {
  case LayerMenuAction::duplicateLayer:
    session.layerCommands().pasteLayers(layersToDuplicate(session), localized("Duplicate Layer"));
    return;
  // Only marks the layer as being renamed. The new name reaches the session later, when the name
  // editor commits through LayerCellDelegate::setModelData.
  case LayerMenuAction::renameLayer:
    if (isFree(session) && activeID)
      layers.setRenamingLayerID(activeID);
    return;
  // Goes from the narrowest target to the widest: the selected effect, then the active layer's
  // mask if the mask is selected, then the selected layers. Unlike deleteSelectedItem it ignores a
  // pixel selection, so the menu item removes the layer where the Delete key would clear pixels.
  case LayerMenuAction::deleteLayer: {
    if (session.effects().validEffectSelection()) {
      session.effects().removeEffect();
      return;
    }
    if (layers.isMaskSelected() && activeHasMask(session)) {
      masks.deleteLayerMask();
      return;
    }
    if (!session.transform().transformEdit() && session.canBeginEdit())
      session.layerCommands().deleteSelectedLayers();
    return;
  }
  case LayerMenuAction::toggleClippingMask:
    masks.setClipping();
    return;
  case LayerMenuAction::groupSelectedLayers:
    session.layerStack().groupLayers();
    return;
  case LayerMenuAction::ungroupLayers:
    session.layerStack().ungroupLayers();
    return;
  case LayerMenuAction::moveOutOfFolder:
    session.layerStack().moveOutOfFolder();
    return;
  case LayerMenuAction::mergeLayers:
    session.merge().mergeLayers();
    return;
  case LayerMenuAction::convertToSixteenBit:
  case LayerMenuAction::convertToEightBit:
    // One call serves both directions; true asks for 16 bits, false for 8.
    session.pixelCommit().convertBitDepth(action == LayerMenuAction::convertToSixteenBit);
    return;
  case LayerMenuAction::addWhiteMask:
  case LayerMenuAction::addBlackMask:
    if (!activeID)
      return;
    // maskFromSelection receives only the choice of white or black and no layer, so the active
    // layer is named in this call first.
    masks.setMaskSelected(*activeID, false);
    masks.maskFromSelection(action == LayerMenuAction::addWhiteMask);
    return;
  case LayerMenuAction::toggleMask:
  case LayerMenuAction::deleteMask:
    if (!activeID)
      return;
    masks.setMaskSelected(*activeID, false);
    if (action == LayerMenuAction::toggleMask)
      masks.toggleMaskEnabled();
    else
      masks.deleteLayerMask();
    return;
  case LayerMenuAction::toggleMaskLink:
    if (activeID)
      masks.toggleMaskLink(*activeID);
    return;
  case LayerMenuAction::toggleVisibility:
    session.layerCommands().toggleSelectedLayersVisibility();
    return;
  case LayerMenuAction::exportLayers:
    // The hook may be unset, in which case the command does nothing.
    if (session.imports().exportsLayers)
      session.imports().exportsLayers();
    return;
  }
}

QMenu* makeLayerContextMenu(NativeLayerListCoordinator& coordinator, int row, QWidget* parent) {
  if (!coordinator.isValidRow(row))
    return nullptr;
  EditorSession& session = coordinator.session();
  LayerSelectionController& layers = session.layerSelection();
  // A copy, not a reference: activating the layer below may change the coordinator's rows, and
  // clicked is read again further down.
  const ImageLayer clicked = coordinator.rows()[row];
  // An existing selection is left alone, even if the clicked row is not part of it; the menu then
  // acts on that selection.
  if (layers.selectedLayerIDs().isEmpty())
    layers.activateLayer(clicked.id);

  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("layerContextMenu"));
  // Makes one item and fixes its enabled state at this moment. The connection uses the menu as its
  // context, so it ends with the menu. The session is captured by reference and must outlive the
  // menu; the action is captured by value because the parameter is gone once add returns.
  const auto add = [&](QMenu& into, const QString& title, LayerMenuAction action) {
    QAction* item = into.addAction(title);
    item->setObjectName(QString::fromLatin1(actionName(action)));
    item->setData(int(action));
    item->setEnabled(isLayerMenuActionEnabled(session, action));
    QObject::connect(item, &QAction::triggered, menu,
                     [&session, action] { performLayerMenuAction(session, action); });
    return item;
  };
  // Read after the activation above, so that the titles and states describe the layer that has
  // just become active.
  const ImageLayer* active = layers.activeLayer();
  const int selected = int(layers.selectedLayerIDs().size());

  add(*menu, localized("Duplicate Layer"), LayerMenuAction::duplicateLayer);
  add(*menu, localized("Rename…"), LayerMenuAction::renameLayer);
  // Mirrors the order of the delete command: a selected mask decides the title before the number
  // of layers does. Otherwise one selected layer gives "Delete Layer" and three give "Delete
  // Selected Layers".
  const QString deleteTitle = layers.isMaskSelected() && active && active->mask
                                  ? localized("Delete Mask")
                              : selected < 2 ? localized("Delete Layer")
                                             : localized("Delete Selected Layers");
  add(*menu, deleteTitle, LayerMenuAction::deleteLayer);
  menu->addSeparator();
  add(*menu, session.masks().clippingCommandTitle(), LayerMenuAction::toggleClippingMask);
  add(*menu, localized("Group Selected Layers"), LayerMenuAction::groupSelectedLayers);
  // The clicked row decides whether this item is present, while the session's state decides
  // whether it is enabled.
  if (clicked.isGroup)
    add(*menu, localized("Ungroup Layers"), LayerMenuAction::ungroupLayers);
  add(*menu, localized("Move Out of Folder"), LayerMenuAction::moveOutOfFolder);
  add(*menu, session.merge().mergeCommandTitle(), LayerMenuAction::mergeLayers);
  const bool toSixteen = session.pixelCommit().canConvertToSixteenBit();
  const bool toEight = session.pixelCommit().canConvertToEightBit();
  // At least one conversion is listed. If both are possible, both appear; if only 8-bit is, only
  // that one; if neither is, the 16-bit item stays as a disabled entry.
  if (toSixteen || !toEight)
    add(*menu, localized("Convert to 16-Bit"), LayerMenuAction::convertToSixteenBit);
  if (toEight)
    add(*menu, localized("Convert to 8-Bit"), LayerMenuAction::convertToEightBit);
  menu->addSeparator();
  QMenu* addMask = menu->addMenu(localized("Add Mask"));
  addMask->setObjectName(QStringLiteral("addMaskMenu"));
  // White and black masks have the same condition, so asking for one of them settles the whole
  // submenu.
  addMask->menuAction()->setEnabled(
      isLayerMenuActionEnabled(session, LayerMenuAction::addWhiteMask));
  add(*addMask, localized("Reveal All (White)"), LayerMenuAction::addWhiteMask);
  add(*addMask, localized("Hide All (Black)"), LayerMenuAction::addBlackMask);
  // Without a mask the title falls back to "Disable Mask", on an item that is then disabled. The
  // link item below does the same with "Unlink Mask".
  add(*menu,
      active && active->mask && !active->mask->isEnabled ? localized("Enable Mask")
                                                         : localized("Disable Mask"),
      LayerMenuAction::toggleMask);
  add(*menu, localized("Delete Mask"), LayerMenuAction::deleteMask);
  add(*menu,
      active && active->mask && !active->mask->isLinked ? localized("Link Mask")
                                                        : localized("Unlink Mask"),
      LayerMenuAction::toggleMaskLink);
  menu->addSeparator();
  add(*menu, session.layerCommands().visibilityToggleTitle(), LayerMenuAction::toggleVisibility);
  menu->addSeparator();
  add(*menu,
      selected >= 2 ? localized("Export Layers as PNGs…") : localized("Export Layer as PNG…"),
      LayerMenuAction::exportLayers);
  return menu;
}

} // namespace velmora
