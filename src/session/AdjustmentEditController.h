// AdjustmentEditController: the adjustment and filter edits open in a session.
#pragma once

#include "model/FilterKind.h"
#include "model/FilterSettings.h"
#include "model/LayerAdjustment.h"
#include "session/HueSaturationJob.h"
#include "session/HueTargetDrag.h"

#include <QFuture>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

namespace velmora {

struct FilterEdit;
class HueSaturationEdit;
class LevelsEdit;
class ProjectBusy;

/// The open Levels, Hue/Saturation and filter edits, the re-edit of an
/// adjustment layer, and the filter settings the session remembers. Main
/// thread only.
class AdjustmentEditController : public QObject {
  Q_OBJECT

public:
  explicit AdjustmentEditController(ProjectBusy& busy, QObject* parent = nullptr);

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
  ProjectBusy& busy_;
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
