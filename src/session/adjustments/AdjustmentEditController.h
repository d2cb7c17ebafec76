// AdjustmentEditController: the adjustment and filter edits open in a session.
#pragma once

#include "model/adjustments/AdjustmentKind.h"
#include "model/adjustments/FilterKind.h"
#include "model/adjustments/FilterSettings.h"
#include "model/adjustments/LayerAdjustment.h"
#include "session/adjustments/HueSaturationJob.h"
#include "session/adjustments/HueTargetDrag.h"

#include <QFuture>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

namespace velmora {

struct FilterEdit;
class HueSaturationEdit;
class LayerChoice;
class LevelsEdit;
class OpenEdits;
class ProjectBusy;
class SessionCore;
class ToolSettingsController;
struct CanvasDocument;
struct ImageLayer;
struct PaletteColor;

/// The open Levels, Hue/Saturation and filter edits, the re-edit of an
/// adjustment layer, the filter settings the session remembers, and adding
/// adjustment and filter layers. Main thread only.
class AdjustmentEditController : public QObject {
  Q_OBJECT

public:
  AdjustmentEditController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                           ProjectBusy& busy, const ToolSettingsController& tools,
                           QObject* parent = nullptr);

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
  /// Closes the open Levels edit without applying it.
  void cancelLevels();
  /// Closes the open Hue/Saturation edit without applying it: its waiting
  /// preview request and targeted drag go too.
  void cancelHueSaturation();
  /// Closes the open filter edit without applying it.
  void cancelFilterEdit();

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
  SessionCore& core_;
  LayerChoice& layers_;
  OpenEdits& opens_;
  ProjectBusy& busy_;
  const ToolSettingsController& tools_;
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
