// EditPanels: the floating panels of the editor's edits, shown while their edits are open.
#pragma once

#include "session/selection/SelectionEditController.h"
#include "ui/floating/FloatingPanelController.h"

#include "model/effects/LayerEffectKind.h"
#include "model/effects/LayerEffectSelection.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace velmora {

class EditorSession;
enum class CanvasPanel;

/// The dialogs the panels host, made by the subsystems they belong to.
/// Until one is supplied its panel shows a plain placeholder, so that the
/// edit can still be closed (which cancels it).
struct EditPanelContents {
  std::function<QWidget*(EditorSession&)> levels;
  std::function<QWidget*(EditorSession&)> colorRange;
  std::function<QWidget*(EditorSession&)> hueSaturation;
  std::function<QWidget*(EditorSession&, LayerEffectKind)> effects;
  std::function<QWidget*(EditorSession&, SelectionEditController::SelectionAmountOperation)>
      selectionAmount;
  std::function<QWidget*(EditorSession&)> filter;

  /// The contents every editor uses.
  static EditPanelContents& shared();
};

/// Reacts to the session of one editor (and lives as long as that editor):
/// shows the panel of an edit when the edit begins, hides it when the edit
/// ends and cancels the edit when the user closes the panel. Levels, Color
/// Range, Hue/Saturation, the layer effect being edited, the selection
/// amount (Expand / Contract / Feather Selection) and the filter (docked on
/// the window's right edge for the camera-raw filter, none while the last
/// filter repeats) share the remembered place "editPanel". It also ends an
/// effect edit whose layer or effect went away, gives the canvas the
/// keyboard focus when a document arrives, and shows the import open panel
/// while the session asks for it. Each reaction runs on a change of what it
/// watches, never for the state found at construction. Main thread only.
class EditPanels : public QObject {
  Q_OBJECT

public:
  EditPanels(EditorSession& session, QWidget& editor);
  ~EditPanels() override;

  FloatingPanelController& levelsPanel() const { return *levels_; }
  FloatingPanelController& adjustmentPanel() const { return *adjustment_; }
  FloatingPanelController& selectionAmountPanel() const { return *selectionAmount_; }
  FloatingPanelController& colorRangePanel() const { return *colorRange_; }
  FloatingPanelController& filterPanel() const { return *filter_; }
  FloatingPanelController& effectsPanel() const { return *effects_; }
  /// The import open panel on screen; null when none is.
  QFileDialog* importer() const;

  /// The object name of the panel of `panel`, the first visible window of
  /// which FloatingPanelController::focusPanel gives the keyboard.
  static QString identifierOf(CanvasPanel panel);

  /// The selection amount panel's title for `operation`.
  static QString selectionAmountTitle(SelectionEditController::SelectionAmountOperation operation);

private:
  void levelsReaction();
  void colorRangeReaction();
  void hueSaturationReaction();
  void effectsReaction();
  void checkEffectEdit();
  void selectionAmountReaction();
  void filterReaction();
  void documentReaction();
  void importerReaction();

  QPointer<EditorSession> session_;
  QWidget& editor_;
  FloatingPanelController* levels_;
  FloatingPanelController* adjustment_;
  FloatingPanelController* selectionAmount_;
  FloatingPanelController* colorRange_;
  FloatingPanelController* filter_;
  FloatingPanelController* effects_;
  QPointer<QFileDialog> importer_;
  // The watched values as last seen.
  bool levelsAbsent_;
  bool colorRangeAbsent_;
  bool hueSaturationAbsent_;
  std::optional<LayerEffectSelection> effectsEditing_;
  std::optional<SelectionEditController::SelectionAmountOperation> selectionAmountOperation_;
  bool filterHidden_;
  bool documentAbsent_;
};

} // namespace velmora
