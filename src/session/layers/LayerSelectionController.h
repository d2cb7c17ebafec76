// LayerSelectionController: the active and selected layers of a session and the folders it shows
// open.
#pragma once

#include "model/layers/LayerHierarchy.h"
#include "model/layers/LayerType.h"
#include "session/layers/LayerChoice.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmora {

class OpenEdits;
class ProjectBusy;
class SessionCore;

/// The layer commands act on, the layers selected in the layers panel, the
/// mask target and view, renaming, folder expansion and the panel's filters.
/// Main thread only.
class LayerSelectionController : public QObject, public LayerChoice {
  Q_OBJECT

public:
  LayerSelectionController(SessionCore& core, ProjectBusy& busy, OpenEdits& opens,
                           QObject* parent = nullptr);

  /// The layer commands act on. Every assignment makes `selectedLayerIDs`
  /// that layer alone (empty for none); a change also deselects the mask.
  const std::optional<QUuid>& activeLayerID() const override { return activeLayerID_; }
  void setActiveLayerID(std::optional<QUuid> layerID) override;
  /// The layer of the document named by `activeLayerID`, if any.
  const ImageLayer* activeLayer() const override;
  /// Layers selected in the layers panel. Assign after `activeLayerID`.
  const QSet<QUuid>& selectedLayerIDs() const override { return selectedLayerIDs_; }
  void setSelectedLayerIDs(QSet<QUuid> layerIDs) override;
  /// The active layer's mask, not its pixels, is the edit target. Every
  /// assignment syncs the mask view.
  bool isMaskSelected() const override { return isMaskSelected_; }
  void setMaskSelected(bool selected) override;
  /// The canvas shows the active layer's mask alone.
  bool viewsMaskAlone() const override { return viewsMaskAlone_; }
  void setViewsMaskAlone(bool views) override;
  /// Turns the mask-alone view off whenever the mask is not selected.
  void syncMaskViewState();
  /// The layer whose name is being edited. Every assignment runs the idle hook.
  const std::optional<QUuid>& renamingLayerID() const { return renamingLayerID_; }
  void setRenamingLayerID(std::optional<QUuid> layerID);
  /// Folders collapsed in the layers panel; not part of the document.
  const QSet<QUuid>& collapsedGroupIDs() const override { return collapsedGroupIDs_; }
  void setCollapsedGroupIDs(QSet<QUuid> groupIDs) override;
  /// Search text of the layers panel.
  const QString& layerSearchText() const { return layerSearchText_; }
  void setLayerSearchText(QString value);
  /// Layer kinds chosen in the layers panel's kind filter.
  const QSet<LayerType>& layerTypeFilter() const { return layerTypeFilter_; }
  void setLayerTypeFilter(QSet<LayerType> value);

  /// A search text (even of blanks only) or a kind is set in the panel.
  bool isFilteringLayers() const;
  /// The layers panel's rows, top of the stack first, each folder followed
  /// by its members unless folded (folding is ignored while filtering). While
  /// filtering: the rows of layers whose lower-cased name contains the
  /// trimmed, lower-cased search text and whose kind is chosen (or which are
  /// selected, with `selected` chosen), and of every layer inside a folder
  /// that matches, each at its place and depth in the whole tree. Worked out
  /// afresh on every call; empty without a document.
  QList<LayerHierarchy::Entry> visibleLayerRows() const;
  /// The same rows, each naming its layer by index in the document's
  /// layers: no record is made, so a sync of thousands of rows stays light.
  QList<LayerHierarchy::LayerRow> visibleLayerRowIndices() const;

  /// The first digit typed for a two-digit opacity and when it was typed
  /// (seconds).
  struct OpacityDigit {
    int digit = 0;
    double time = 0;
  };
  std::optional<OpacityDigit> pendingOpacityDigit;

  /// The user's choice of layer (none for no layer): clears the effect
  /// selection, then, unless a stroke or Levels edit runs or an open text
  /// draft cannot be committed, commits an open transform or gradient when
  /// the layer changes, makes the layer active and selected alone and unfolds
  /// its folders. Refuses silently.
  void activateLayer(std::optional<QUuid> layerID) override;
  /// Selects the layers of `layerIDs` that are in the document, making
  /// `preferredActive` active when it is among them (else the lowest of
  /// them), and unfolds the folders around the active layer. Commits an open
  /// text draft, transform and gradient when the selection changes; does
  /// nothing during a brush stroke or when the text draft cannot be committed.
  void selectLayers(QSet<QUuid> layerIDs, std::optional<QUuid> preferredActive) override;
  /// Adds the layer to the selection and activates it, or takes it out when
  /// another layer stays selected.
  void toggleLayerSelection(const QUuid& layerID);
  /// Unfolds every folder that encloses the active layer.
  void revealActiveLayer();
  /// Folds or unfolds a folder row; folding a folder that holds the active
  /// layer activates the folder first.
  void toggleGroupExpansion(const QUuid& folderID);
  /// Shows the folder's members in the layers list.
  void unfoldFolder(const QUuid& folderID) override;
  /// Every layer inside `layerID` at any depth in the current document.
  QSet<QUuid> layerIDsWithDescendants(const QUuid& layerID) const;

signals:
  void activeLayerIDChanged();
  void selectedLayerIDsChanged();
  void isMaskSelectedChanged();
  void viewsMaskAloneChanged();
  void renamingLayerIDChanged();
  void collapsedGroupIDsChanged();
  void layerSearchTextChanged();
  void layerTypeFilterChanged();

private:
  SessionCore& core_;
  ProjectBusy& busy_;
  OpenEdits& opens_;
  std::optional<QUuid> activeLayerID_;
  QSet<QUuid> selectedLayerIDs_;
  bool isMaskSelected_ = false;
  bool viewsMaskAlone_ = false;
  std::optional<QUuid> renamingLayerID_;
  QSet<QUuid> collapsedGroupIDs_;
  QString layerSearchText_;
  QSet<LayerType> layerTypeFilter_;
};

} // namespace velmora
