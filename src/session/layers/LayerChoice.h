// LayerChoice: the active and selected layers, as other features of a session reach them.
#pragma once

#include <QSet>
#include <QUuid>

#include <optional>

namespace velmora {

struct ImageLayer;

/// The layer selection of a session, offered to the features that act on it.
class LayerChoice {
public:
  virtual const std::optional<QUuid>& activeLayerID() const = 0;
  /// The layer of the document named by `activeLayerID`, if any.
  virtual const ImageLayer* activeLayer() const = 0;
  virtual const QSet<QUuid>& selectedLayerIDs() const = 0;
  /// Makes the layer active and selected alone (see the selection's setter).
  virtual void setActiveLayerID(std::optional<QUuid> layerID) = 0;
  virtual void setSelectedLayerIDs(QSet<QUuid> layerIDs) = 0;
  /// The user's choice of a layer, refused silently while something runs.
  virtual void activateLayer(std::optional<QUuid> layerID) = 0;
  /// Selects the layers of `layerIDs` that are in the document.
  virtual void selectLayers(QSet<QUuid> layerIDs, std::optional<QUuid> preferredActive) = 0;
  virtual bool isMaskSelected() const = 0;
  virtual void setMaskSelected(bool selected) = 0;
  /// The canvas shows the active layer's mask alone.
  virtual bool viewsMaskAlone() const = 0;
  virtual void setViewsMaskAlone(bool views) = 0;
  /// Folders folded in the layers panel.
  virtual const QSet<QUuid>& collapsedGroupIDs() const = 0;
  virtual void setCollapsedGroupIDs(QSet<QUuid> groupIDs) = 0;
  /// Shows the folder's members in the layers list.
  virtual void unfoldFolder(const QUuid& folderID) = 0;

protected:
  ~LayerChoice() = default;
};

} // namespace velmora
