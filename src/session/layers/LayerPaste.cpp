// Pasting copies of a document's own layers into it.
#include "session/layers/LayerCommandsController.h"

#include "model/document/CanvasDocument.h"
#include "model/layers/LayerHierarchy.h"
#include "model/project/ProjectCapacity.h"
#include "session/core/SessionCore.h"
#include "session/layers/LayerChoice.h"

#include <QHash>
#include <QSet>

namespace velmora {

bool LayerCommandsController::pasteLayers(const QList<QUuid>& layerIDs, const QString& undoName) {
  if (!canEdit())
    return false;
  const QList<ImageLayer>& layers = core_.document()->layers;
  QSet<QUuid> copied;
  for (const QUuid& id : layerIDs) {
    copied.insert(id);
    copied.unite(layerIDsWithDescendants(layers, id));
  }
  QHash<QUuid, QUuid> newIDs;
  QList<ImageLayer> copies;
  for (const ImageLayer& layer : layers)
    if (copied.contains(layer.id)) {
      newIDs.insert(layer.id, QUuid::createUuid());
      copies.append(layer);
    }
  if (copies.isEmpty() || !fitsInProject(layers + copies))
    return false;
  const auto mapped = [&](const std::optional<QUuid>& id) -> std::optional<QUuid> {
    if (id && newIDs.contains(*id))
      return newIDs.value(*id);
    return id;
  };
  for (ImageLayer& copy : copies) {
    copy.id = newIDs.value(copy.id);
    copy.parentID = mapped(copy.parentID);
    copy.maskSourceID = mapped(copy.maskSourceID);
  }
  QSet<QUuid> selected;
  std::optional<QUuid> active;
  for (const QUuid& id : layerIDs)
    if (newIDs.contains(id)) {
      selected.insert(newIDs.value(id));
      if (!active)
        active = newIDs.value(id);
    }

  EditGroup group(core_, undoName);
  core_.modifyDocument([&](CanvasDocument& document) { document.layers.append(copies); });
  layers_.setActiveLayerID(active);
  layers_.setSelectedLayerIDs(selected);
  return true;
}

} // namespace velmora
