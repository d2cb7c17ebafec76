// EditorSession: the editing state of one open project and every operation on it.
//
// How this header is organised: one section per feature, each opened by a
// comment line of the form "// ---- Feature ----". EditorSession.cpp holds
// only the core sections (document and history, edit groups and the edit
// guard, the stored state and its change rules). A feature's commands add
// their declarations here under a section of their own and define them in a
// command file of their own in this folder (LayerStackCommands.cpp,
// EffectCommands.cpp, …), so features never edit each other's sources.
//
// State conventions: a public data member is unobserved state. Observed state
// is read through `name()` and written through `setName()`, which notifies
// `nameChanged()`: properties whose type has value equality notify only when
// the value differs; edit objects, drafts and other values without equality
// notify on every assignment; an in-place change (`modifyDocument`) always
// notifies. A setter's change handler, where the property has one, runs after
// every assignment, before the notification.
#pragma once

#include "model/CanvasDocument.h"
#include "model/LayerBlendMode.h"
#include "model/LayerEffectSelection.h"
#include "model/LayerEffects.h"
#include "model/TransformEdit.h"
#include "session/DocumentHistory.h"
#include "session/GIFLayerTimelineState.h"
#include "text/ShapeDraft.h"
#include "text/TextDraft.h"
#include "tools/GuideDrag.h"
#include "tools/LassoDraft.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cassert>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

class BrushStroke;
class ColorPickerState;
class ColorRangeEdit;
struct FilterEdit;
class GradientEdit;
class HueSaturationEdit;
class LevelsEdit;
class PixelMove;
class WarpStroke;

/// The object every command, panel and canvas view of one project tab works
/// through. Confined to the main thread; destroying it only releases what it
/// holds.
class EditorSession : public QObject {
  Q_OBJECT

public:
  /// The open expand, contract or feather dialog of the selection.
  enum class SelectionAmountOperation { expand, contract, feather };

  explicit EditorSession(QObject* parent = nullptr);
  ~EditorSession() override;

  // ---- Document and history ----
public:
  /// The open document; absent while the tab is empty.
  const std::optional<CanvasDocument>& document() const { return document_; }
  void setDocument(std::optional<CanvasDocument> document);
  /// Changes the open document in place inside an open edit group; always
  /// notifies once. Does nothing without a document.
  template <typename Change> void modifyDocument(Change&& change);
  /// Undo and redo of `document`, fixed for the session's life.
  DocumentHistory& history() const { return *history_; }

  /// Set only while Convert to 8-Bit closes its edit group: closing a group
  /// then leaves the deep images of the edited layers alone.
  bool convertsToEightBit = false;

signals:
  void documentChanged();

  // ---- Edit groups and the edit guard ----
public:
  /// Opens a (possibly nested) edit group named `name` (a localized undo
  /// name) on the history with the current document and active layer.
  void beginEdit(const QString& name);
  /// Closes the innermost group. Closing the outermost one first gives the
  /// layers that lost their deep pixels to an 8-bit edit deep pixels again,
  /// then records the step when the document changed. In every case the GIF
  /// timeline states whose source is gone are dropped. An extra call is
  /// harmless.
  void endEdit();
  /// One undoable step in one call: opens a group named `name`, applies
  /// `change` to the document in place and closes the group, also when
  /// `change` throws. Nothing is recorded when the document ends equal.
  template <typename Change> void editDocument(const QString& name, Change&& change);

  /// The guard of document commands.
  bool canBeginEdit() const;
  /// The guard of the layers panel's editing.
  bool canEditLayers() const;
  /// The guard of project and file operations; needs no document.
  bool isIdle() const;
  /// Nothing transient runs on the canvas (Escape may leave canvas-only mode).
  bool hasNoTransientInteraction() const;
  /// Canvas-only mode may be toggled.
  bool canToggleCanvasOnly() const;

  // ---- Busy state and waiters ----
public:
  /// A long project operation holds the session. Whoever writes it calls the
  /// busy-change handler afterwards.
  bool isProjectBusy = false;
  /// The busy indicator is shown.
  bool showsBusy() const { return showsBusy_; }
  void setShowsBusy(bool shows);
  /// Callers waiting until the session is idle for a file request, oldest
  /// first; each is called once.
  QList<std::function<void()>> fileRequestWaiters;
  /// When `isIdle` holds, resumes every waiting file request, oldest first.
  /// Returns `isIdle`.
  bool resumeFileRequestsIfIdle();

signals:
  void showsBusyChanged();

  // ---- Layers and layer selection ----
public:
  /// The layer commands act on. Every assignment makes `selectedLayerIDs`
  /// that layer alone (empty for none); a change also deselects the mask.
  const std::optional<QUuid>& activeLayerID() const { return activeLayerID_; }
  void setActiveLayerID(std::optional<QUuid> layerID);
  /// The layer of the document named by `activeLayerID`, if any.
  const ImageLayer* activeLayer() const;
  /// Layers selected in the layers panel. Assign after `activeLayerID`.
  const QSet<QUuid>& selectedLayerIDs() const { return selectedLayerIDs_; }
  void setSelectedLayerIDs(QSet<QUuid> layerIDs);
  /// The active layer's mask, not its pixels, is the edit target. Every
  /// assignment syncs the mask view.
  bool isMaskSelected() const { return isMaskSelected_; }
  void setMaskSelected(bool selected);
  /// The canvas shows the active layer's mask alone.
  bool viewsMaskAlone() const { return viewsMaskAlone_; }
  void setViewsMaskAlone(bool views);
  /// Turns the mask-alone view off whenever the mask is not selected.
  void syncMaskViewState();
  /// The layer whose name is being edited. Every assignment runs the idle hook.
  const std::optional<QUuid>& renamingLayerID() const { return renamingLayerID_; }
  void setRenamingLayerID(std::optional<QUuid> layerID);
  /// The layer whose opacity a coalesced drag is changing.
  const std::optional<QUuid>& opacityEditLayerID() const { return opacityEditLayerID_; }
  void setOpacityEditLayerID(std::optional<QUuid> layerID);
  /// The blend mode shown on a layer while the pointer hovers over a choice.
  /// Notifies on every assignment.
  const std::optional<std::pair<QUuid, LayerBlendMode>>& blendPreview() const {
    return blendPreview_;
  }
  void setBlendPreview(std::optional<std::pair<QUuid, LayerBlendMode>> preview);
  /// Folders collapsed in the layers panel; not part of the document.
  const QSet<QUuid>& collapsedGroupIDs() const { return collapsedGroupIDs_; }
  void setCollapsedGroupIDs(QSet<QUuid> groupIDs);

signals:
  void activeLayerIDChanged();
  void selectedLayerIDsChanged();
  void isMaskSelectedChanged();
  void viewsMaskAloneChanged();
  void renamingLayerIDChanged();
  void opacityEditLayerIDChanged();
  void blendPreviewChanged();
  void collapsedGroupIDsChanged();

  // ---- Edits and drafts in progress ----
public:
  /// The running free transform. Notifies on every assignment.
  const std::optional<TransformEdit>& transformEdit() const { return transformEdit_; }
  void setTransformEdit(std::optional<TransformEdit> edit);
  /// The crop rectangle being edited.
  const std::optional<QRectF>& cropRect() const { return cropRect_; }
  void setCropRect(std::optional<QRectF> rect);
  /// The guide being dragged.
  const std::optional<GuideDrag>& guideDrag() const { return guideDrag_; }
  void setGuideDrag(std::optional<GuideDrag> drag);

  /// The open Levels edit. Every assignment notifies and runs the idle hook.
  const std::shared_ptr<LevelsEdit>& levels() const { return levels_; }
  void setLevels(std::shared_ptr<LevelsEdit> edit);
  /// The open Hue/Saturation edit. Notifies on every assignment.
  const std::shared_ptr<HueSaturationEdit>& hueSaturation() const { return hueSaturation_; }
  void setHueSaturation(std::shared_ptr<HueSaturationEdit> edit);
  /// The adjustment layer whose settings are being edited. Every assignment
  /// runs the idle hook.
  const std::optional<QUuid>& adjustmentEditingID() const { return adjustmentEditingID_; }
  void setAdjustmentEditingID(std::optional<QUuid> layerID);
  /// The open filter edit. Notifies on every assignment.
  const std::shared_ptr<FilterEdit>& filterEdit() const { return filterEdit_; }
  void setFilterEdit(std::shared_ptr<FilterEdit> edit);
  /// The open Color Range edit. Every assignment notifies and runs the idle hook.
  const std::shared_ptr<ColorRangeEdit>& colorRange() const { return colorRange_; }
  void setColorRange(std::shared_ptr<ColorRangeEdit> edit);
  /// The open expand, contract or feather dialog. Every assignment runs the
  /// idle hook.
  const std::optional<SelectionAmountOperation>& selectionAmountOperation() const {
    return selectionAmountOperation_;
  }
  void setSelectionAmountOperation(std::optional<SelectionAmountOperation> operation);
  /// Layer and effect kind whose effect dialog is open.
  const std::optional<LayerEffectSelection>& effectsEditing() const { return effectsEditing_; }
  void setEffectsEditing(std::optional<LayerEffectSelection> selection);
  /// The layer's effects when the effect dialog opened, restored on cancel.
  const std::optional<LayerEffects>& effectsEditingOriginal() const {
    return effectsEditingOriginal_;
  }
  void setEffectsEditingOriginal(std::optional<LayerEffects> effects);
  /// Effect row selected in the layers panel.
  const std::optional<LayerEffectSelection>& effectSelection() const { return effectSelection_; }
  void setEffectSelection(std::optional<LayerEffectSelection> selection);
  /// The open shared colour picker. Notifies on every assignment.
  const std::shared_ptr<ColorPickerState>& colorPicker() const { return colorPicker_; }
  void setColorPicker(std::shared_ptr<ColorPickerState> picker);
  /// The gradient being placed. Notifies on every assignment.
  const std::shared_ptr<GradientEdit>& gradientEdit() const { return gradientEdit_; }
  void setGradientEdit(std::shared_ptr<GradientEdit> edit);
  /// Refreshes the pending gradient after a change of paint or gradient
  /// settings and advances `brushRevision`; nothing without a pending gradient.
  void updateGradientPreview();
  /// The running paint stroke.
  std::shared_ptr<BrushStroke> brushStroke;
  /// The running smudge or liquify stroke.
  std::shared_ptr<WarpStroke> warpStroke;
  /// Message of a refused or failed paint action or of another command
  /// without an alert of its own.
  const std::optional<QString>& brushError() const { return brushError_; }
  void setBrushError(std::optional<QString> message);
  /// Counter that commands increase to make the canvas redraw previews.
  int brushRevision() const { return brushRevision_; }
  void setBrushRevision(int revision);
  /// The lasso outline being drawn. Notifies on every assignment.
  const std::optional<LassoDraft>& lassoDraft() const { return lassoDraft_; }
  void setLassoDraft(std::optional<LassoDraft> draft);
  /// The running move of selected pixels. Notifies on every assignment.
  const std::shared_ptr<PixelMove>& pixelMove() const { return pixelMove_; }
  void setPixelMove(std::shared_ptr<PixelMove> move);
  /// The text being typed on the canvas. Notifies on every assignment; ending
  /// a draft runs the idle hook.
  const std::optional<TextDraft>& textDraft() const { return textDraft_; }
  void setTextDraft(std::optional<TextDraft> draft);
  /// The shape being dragged out.
  const std::optional<ShapeDraft>& shapeDraft() const { return shapeDraft_; }
  void setShapeDraft(std::optional<ShapeDraft> draft);

signals:
  void transformEditChanged();
  void cropRectChanged();
  void guideDragChanged();
  void levelsChanged();
  void hueSaturationChanged();
  void adjustmentEditingIDChanged();
  void filterEditChanged();
  void colorRangeChanged();
  void selectionAmountOperationChanged();
  void effectsEditingChanged();
  void effectsEditingOriginalChanged();
  void effectSelectionChanged();
  void colorPickerChanged();
  void gradientEditChanged();
  void brushErrorChanged();
  void brushRevisionChanged();
  void lassoDraftChanged();
  void pixelMoveChanged();
  void textDraftChanged();
  void shapeDraftChanged();

  // ---- Import, conversion and camera-raw dialogs ----
public:
  /// Every assignment of these flags runs the idle hook.
  bool isImporting() const { return isImporting_; }
  void setImporting(bool importing);
  bool showsImporter() const { return showsImporter_; }
  void setShowsImporter(bool shows);
  /// Message of a failed import, shown in an alert.
  const std::optional<QString>& importError() const { return importError_; }
  void setImportError(std::optional<QString> message);
  bool showsNewDocument() const { return showsNewDocument_; }
  void setShowsNewDocument(bool shows);
  bool showsConversionSheet() const { return showsConversionSheet_; }
  void setShowsConversionSheet(bool shows);
  bool showsRawDevelop() const { return showsRawDevelop_; }
  void setShowsRawDevelop(bool shows);

signals:
  void isImportingChanged();
  void showsImporterChanged();
  void importErrorChanged();
  void showsNewDocumentChanged();
  void showsConversionSheetChanged();
  void showsRawDevelopChanged();

  // ---- Animated GIF layers ----
public:
  /// Timeline state of each animated layer shown. Notifies on every assignment.
  const QHash<QUuid, GIFLayerTimelineState>& gifTimelinesByLayerID() const {
    return gifTimelinesByLayerID_;
  }
  void setGifTimelinesByLayerID(QHash<QUuid, GIFLayerTimelineState> timelines);

signals:
  void gifTimelinesByLayerIDChanged();

  // ---- Deep pixels through edits ----
public:
  /// Gives the layers that had deep pixels in `before` and whose edited
  /// 8-bit pixels now come without them deep pixels carrying the edit,
  /// rewriting `document` in place. Nothing while `convertsToEightBit` is set.
  void foldDeepImagesAfterEdit(const CanvasDocument& before);

private:
  /// Stores `value` in `field`; true when it differed.
  template <typename T> static bool assign(T& field, T value);

  DocumentHistory* history_;
  std::optional<CanvasDocument> document_;
  bool showsBusy_ = false;

  std::optional<QUuid> activeLayerID_;
  QSet<QUuid> selectedLayerIDs_;
  bool isMaskSelected_ = false;
  bool viewsMaskAlone_ = false;
  std::optional<QUuid> renamingLayerID_;
  std::optional<QUuid> opacityEditLayerID_;
  std::optional<std::pair<QUuid, LayerBlendMode>> blendPreview_;
  QSet<QUuid> collapsedGroupIDs_;

  std::optional<TransformEdit> transformEdit_;
  std::optional<QRectF> cropRect_;
  std::optional<GuideDrag> guideDrag_;
  std::shared_ptr<LevelsEdit> levels_;
  std::shared_ptr<HueSaturationEdit> hueSaturation_;
  std::optional<QUuid> adjustmentEditingID_;
  std::shared_ptr<FilterEdit> filterEdit_;
  std::shared_ptr<ColorRangeEdit> colorRange_;
  std::optional<SelectionAmountOperation> selectionAmountOperation_;
  std::optional<LayerEffectSelection> effectsEditing_;
  std::optional<LayerEffects> effectsEditingOriginal_;
  std::optional<LayerEffectSelection> effectSelection_;
  std::shared_ptr<ColorPickerState> colorPicker_;
  std::shared_ptr<GradientEdit> gradientEdit_;
  std::optional<QString> brushError_;
  int brushRevision_ = 0;
  std::optional<LassoDraft> lassoDraft_;
  std::shared_ptr<PixelMove> pixelMove_;
  std::optional<TextDraft> textDraft_;
  std::optional<ShapeDraft> shapeDraft_;

  bool isImporting_ = false;
  bool showsImporter_ = false;
  std::optional<QString> importError_;
  bool showsNewDocument_ = false;
  bool showsConversionSheet_ = false;
  bool showsRawDevelop_ = false;

  QHash<QUuid, GIFLayerTimelineState> gifTimelinesByLayerID_;
};

template <typename T> bool EditorSession::assign(T& field, T value) {
  if (field == value)
    return false;
  field = std::move(value);
  return true;
}

template <typename Change> void EditorSession::modifyDocument(Change&& change) {
  assert(document_ && "modifyDocument needs an open document");
  assert(history_->depth() > 0 && "the document changes only inside an edit group");
  if (!document_)
    return;
  std::forward<Change>(change)(*document_);
  emit documentChanged();
}

template <typename Change> void EditorSession::editDocument(const QString& name, Change&& change) {
  beginEdit(name);
  struct Closer {
    EditorSession* session;
    ~Closer() { session->endEdit(); }
  } closer{this};
  modifyDocument(std::forward<Change>(change));
}

} // namespace velmora
