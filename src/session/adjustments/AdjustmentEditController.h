// AdjustmentEditController: the adjustment and filter edits open in a session.
#pragma once

#include "model/adjustments/AdjustmentKind.h"
#include "model/adjustments/FilterKind.h"
#include "model/adjustments/FilterSettings.h"
#include "model/adjustments/LayerAdjustment.h"
#include "session/adjustments/AdjustmentEditors.h"
#include "session/adjustments/HueSaturationJob.h"
#include "session/adjustments/HueTargetDrag.h"

#include <QFuture>
#include <QObject>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>

namespace velmora {

struct FilterEdit;
class HueSaturationEdit;
class CanvasFeedback;
class LayerChoice;
class LevelsEdit;
class OpenEdits;
class ProjectBusy;
class ProjectSnapshotController;
class SessionCore;
class ToolSettingsController;
class ViewportController;
struct CanvasDocument;
struct ImageLayer;
struct PaletteColor;

/// The open Levels, Hue/Saturation and filter edits, the re-edit of an
/// adjustment layer, the filter settings the session remembers, and adding
/// adjustment and filter layers. Main thread only.
///
/// Re-editing an adjustment layer. Setting `adjustmentEditingID` to a layer
/// asks to reopen it; on a later turn the controller answers the request
/// itself (editAdjustmentLayer): it renders what lies beneath the layer on
/// the image exporter's thread, opens the editor of the layer's kind on that
/// input loaded with the layer's settings, keeps the stored settings in
/// `adjustmentOriginal` and opens the edit group "Edit <title> Adjustment".
/// Every change of the editor is written into the layer
/// (previewAdjustmentEdit); endAdjustmentEditing keeps the editor's settings
/// as one step, or puts the stored ones back. A request that cannot open (no
/// such adjustment layer, a kind without an editor, another editor open, or
/// a newer request) is withdrawn without a message, so the edit guard never
/// stays closed; a failed render withdraws it with the message in
/// `brushError`.
class AdjustmentEditController : public QObject {
  Q_OBJECT

public:
  AdjustmentEditController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                           ProjectBusy& busy, ToolSettingsController& tools,
                           ProjectSnapshotController& snapshots, ViewportController& viewport,
                           CanvasFeedback& feedback, QObject* parent = nullptr);

  /// "New <title> Adjustment": a layer of `kind` without pixels, the size of
  /// the canvas, named after the kind, directly above the active layer in
  /// the document's list (inside an active folder, whose members then show),
  /// at the top without an active layer; it becomes active. Refused without
  /// a document, with a free transform open, when the edit guard fails or at
  /// the layer limit.
  void addAdjustmentLayer(AdjustmentKind kind);
  /// The settings a new adjustment layer of `kind` starts with in `document`:
  /// neutral Levels and Curves; the paint colours as a gradient map's ends; a
  /// fresh random seed for grain and noise; a progressive blur down the
  /// centre line from 35 % of the height and an RGB split centred, reaching
  /// half the diagonal.
  static LayerAdjustment startingAdjustment(AdjustmentKind kind, const CanvasDocument& document,
                                            const PaletteColor& foreground,
                                            const PaletteColor& background);

  /// The open Levels edit. Every assignment notifies and runs the idle hook.
  const std::shared_ptr<LevelsEdit>& levels() const { return levels_; }
  void setLevels(std::shared_ptr<LevelsEdit> value);
  /// The open Hue/Saturation edit. Notifies on every assignment.
  const std::shared_ptr<HueSaturationEdit>& hueSaturation() const { return hueSaturation_; }
  void setHueSaturation(std::shared_ptr<HueSaturationEdit> value);
  /// The adjustment layer whose settings are being edited. Every assignment
  /// runs the idle hook.
  const std::optional<QUuid>& adjustmentEditingID() const { return adjustmentEditingID_; }
  void setAdjustmentEditingID(std::optional<QUuid> value);
  /// The re-edited adjustment's settings when editing began, restored on cancel.
  const std::optional<LayerAdjustment>& adjustmentOriginal() const { return adjustmentOriginal_; }
  void setAdjustmentOriginal(std::optional<LayerAdjustment> value);
  /// The open filter edit. Notifies on every assignment.
  const std::shared_ptr<FilterEdit>& filterEdit() const { return filterEdit_; }
  void setFilterEdit(std::shared_ptr<FilterEdit> value);
  /// Settings shown and edited in the filter dialog; every filter edit starts
  /// from them.
  const FilterSettings& filterSettings() const { return filterSettings_; }
  void setFilterSettings(FilterSettings value);
  /// The filter that Last Filter repeats.
  const std::optional<FilterKind>& lastFilter() const { return lastFilter_; }
  void setLastFilter(std::optional<FilterKind> value);
  /// The depth model is being prepared for a filter.
  bool preparingDepth() const { return preparingDepth_; }
  void setPreparingDepth(bool value);
  /// Closes the open Levels edit without applying it (a re-edit puts the
  /// layer's stored settings back).
  void cancelLevels();
  /// Closes the open Hue/Saturation edit without applying it: its waiting
  /// preview request and targeted drag go too (a re-edit puts the layer's
  /// stored settings back).
  void cancelHueSaturation();
  /// Closes the open filter edit without applying it (a re-edit puts the
  /// layer's stored settings back); an edit being applied stays.
  void cancelFilterEdit();

  // ---- Re-editing adjustment layers ----

  /// The editors adjustment layers reopen in.
  AdjustmentEditors editors = AdjustmentEditors::plain();
  /// Whether a layer of `kind` can be reopened: every kind but invert whose
  /// editor is registered.
  bool canReEdit(AdjustmentKind kind) const;
  /// The layer `layerID`, when it is an adjustment layer that can be
  /// reopened now: no free transform open and the edit guard allows.
  bool canRequestAdjustmentEdit(const QUuid& layerID) const;
  /// Asks to reopen layer `layerID` (sets `adjustmentEditingID`) when
  /// canRequestAdjustmentEdit allows; answers whether it asked.
  bool requestAdjustmentEdit(const QUuid& layerID);
  /// Answers the request for `layerID`; see the class comment. Called on a
  /// later turn after each new request; does nothing unless `layerID` is
  /// still the request and no re-edit is open.
  void editAdjustmentLayer(const QUuid& layerID);
  /// The re-edited layer's stored settings with the open editor's settings
  /// in the fields that editor sets; absent without an open re-edit or
  /// editor.
  std::optional<LayerAdjustment> editedAdjustment() const;
  /// After every change of an editor's settings: during a re-edit writes
  /// editedAdjustment (or, with `preview` off, the stored settings) into the
  /// layer and answers true, so the editor makes no preview of its own;
  /// false otherwise.
  bool previewAdjustmentEdit(bool preview);
  /// Ends a re-edit: writes editedAdjustment (`commit`) or the stored
  /// settings into the layer, closes the editors and the edit group (one
  /// step when the layer changed) and clears the re-edit. False, changing
  /// nothing, when no re-edit is open.
  bool endAdjustmentEditing(bool commit);
  /// Withdraws a request that has not opened yet; false when there is none.
  bool withdrawAdjustmentRequest();
  /// Writes `adjustment` into layer `layerID` without an edit group of its
  /// own and redraws the canvas; refused (nothing changes) without such a
  /// layer or when the adjustment is not valid.
  void setLayerAdjustment(const QUuid& layerID, const LayerAdjustment& adjustment);

  /// The running Hue/Saturation preview render, absent when none runs.
  std::optional<QFuture<void>> hueSaturationTask;
  /// The newest Hue/Saturation preview request, waiting for the running render.
  std::optional<HueSaturationJob> hueSaturationPending;
  /// The running targeted Hue/Saturation drag on the canvas.
  std::optional<HueTargetDrag> hueTargetDrag;

signals:
  void levelsChanged();
  void hueSaturationChanged();
  void adjustmentEditingIDChanged();
  void adjustmentOriginalChanged();
  void filterEditChanged();
  void filterSettingsChanged();
  void lastFilterChanged();
  void preparingDepthChanged();

private:
  /// Puts the request for `layerID` down when it is still waiting.
  void withdrawRequest(const QUuid& layerID);
  /// Opens the editor of `adjustment` on the rendered input; throws UserError.
  void openEditor(const LayerAdjustment& adjustment, const ImageLayer& input);

  SessionCore& core_;
  LayerChoice& layers_;
  OpenEdits& opens_;
  ProjectBusy& busy_;
  ToolSettingsController& tools_;
  ProjectSnapshotController& snapshots_;
  ViewportController& viewport_;
  CanvasFeedback& feedback_;
  /// Counts requests: a render answers only the request it was made for.
  std::uint64_t request_ = 0;
  std::shared_ptr<LevelsEdit> levels_;
  std::shared_ptr<HueSaturationEdit> hueSaturation_;
  std::optional<QUuid> adjustmentEditingID_;
  std::optional<LayerAdjustment> adjustmentOriginal_;
  std::shared_ptr<FilterEdit> filterEdit_;
  FilterSettings filterSettings_;
  std::optional<FilterKind> lastFilter_;
  bool preparingDepth_ = false;
};

} // namespace velmora
