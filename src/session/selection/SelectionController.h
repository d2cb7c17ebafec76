// SelectionController: drawing, committing, combining and refining the document's selection.
#pragma once

#include "model/selection/DocumentSelection.h"
#include "session/selection/SelectionMode.h"

#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmora {

class BusyStateController;
class CanvasFeedback;
class OpenEdits;
class SelectionEditController;
class SessionCore;
class ToolSettingsController;

/// The one way the selection tools change `CanvasDocument::selection`: each
/// change is one named undo step. Refusals (no document, a free transform in
/// progress, the edit guard, nothing to subtract from, an unchanged value) are
/// silent; a combination that fails is reported through the feedback and
/// leaves the selection as it was. Main thread only.
class SelectionController : public QObject {
  Q_OBJECT

public:
  SelectionController(SessionCore& core, OpenEdits& opens, CanvasFeedback& feedback,
                      BusyStateController& busy, ToolSettingsController& tools,
                      SelectionEditController& edits, QObject* parent = nullptr);

  /// The system beep of a load that finds nothing or is refused; empty: silent.
  std::function<void()> beep;

  /// Makes `selection` (none: nothing selected) the document's selection as
  /// the step `undoName`; an equal value records nothing.
  void commitSelection(std::optional<DocumentSelection> selection, const QString& undoName);
  /// Removes the selection (an empty one too) as "Deselect".
  void deselect();
  /// Combines `outline`, cut to the canvas, with the current selection by
  /// `mode` under the non-zero rule, normalises the result and commits it
  /// unfeathered with the option bar's antialias choice. Subtracting with no
  /// selection changes nothing; adding with none replaces.
  void combineSelection(const QPainterPath& outline, SelectionMode mode, const QString& undoName);

  // ---- Marquee and lasso drafts (document points) ----

  /// Starts an outline with the marquee (its anchor `point` rounded to whole
  /// pixels) or the lasso tool, replacing any draft. Refused with another
  /// tool, a free transform, the edit guard or a selection drag running.
  void beginLassoDraft(SelectionMode mode, QPointF point);
  /// Reshapes a marquee to the box between its anchor and `point` rounded,
  /// a square of the longer side when `square`.
  void updateMarqueeDraft(bool square, QPointF point);
  /// Moves a marquee's fixed corner.
  void moveMarqueeAnchor(QPointF point);
  /// Appends a lasso point at least 0.25 pixel from the last one.
  void addLassoPoint(QPointF point);
  /// Removes the last point; removing the only one ends the draft.
  void removeLastLassoPoint();
  void cancelLassoDraft();
  /// Ends the draft and combines its outline with the selection under its
  /// kind's name; a click or an outline without area deselects in replace
  /// mode and changes nothing otherwise.
  void commitLassoDraft();
  /// The mode a new outline would get: the draft's while one is drawn, else
  /// subtract with Alt, add with Shift, the option bar's choice otherwise.
  SelectionMode selectionModeForClick(bool shift, bool option) const;
  /// The mode the option bar shows: the draft's, else the held one, else the choice.
  SelectionMode effectiveSelectionMode() const;

  // ---- Commands on the whole selection ----

  /// The whole canvas, antialiased and unfeathered, as "Select All".
  void selectAll();
  /// The canvas minus the selection as "Inverse", keeping antialias and
  /// feather; inverting everything leaves an empty selection, which selects
  /// no pixel, rather than none, which would free the whole canvas.
  void inverseSelection();
  /// Grows (`distance` > 0, cut to the canvas) or shrinks the selection by a
  /// round band of |distance| ≤ 500 pixels, as `undoName`.
  void resizeSelection(const QString& undoName, double distance);
  /// Adds `amount` ≥ 1 pixels of feather in quadrature, at most 250, as
  /// "Feather Selection".
  void featherSelection(int amount);
  /// The amount dialog's OK: with the dialog open and `amount` within 1 … 500
  /// (1 … 250 to feather), closes it, remembers the amount and runs its command.
  void applySelectionAmount(int amount);
  /// A non-empty selection that may be refined now (no transform, draft or
  /// blocking edit).
  bool canRefineSelection() const;
  /// A refinable selection whose outline holds `point` (non-zero rule).
  bool selectionContains(QPointF point) const;

  // ---- Selections from a layer's own pixels ----

  /// Combines the outline of the pixels of layer `layerID` with alpha of 128
  /// or more, placed as the layer is, by `mode` as "Load Layer Selection".
  /// The outline is traced off the main thread while the project shows
  /// busy. Beeps when refused (a transform or edit open, no such layer, a
  /// folder, no pixels) and when no pixel is that opaque; an outline of too
  /// many edges, or too little memory, is reported through the feedback.
  void loadLayerSelection(const QUuid& layerID, SelectionMode mode);
  /// The same with the grey below 128 of the layer's mask, placed by the
  /// mask's own placement or else the layer's, as "Load Mask Selection".
  /// Refusals are silent; a mask without dark pixels beeps and an outline
  /// that cannot be made is reported.
  void loadMaskSelection(const QUuid& layerID, SelectionMode mode);

  // ---- Moving the outline ----

  /// Opens the "Move Selection" group of a drag of the outline.
  bool beginSelectionMove();
  /// Places the outline at the drag's start moved by (dx, dy) rounded.
  void moveSelection(double dx, double dy);
  /// Closes the drag's group; a drag back to its start records nothing.
  void endSelectionMove();
  bool isMovingSelection() const;
  /// One "Move Selection" step by (dx, dy) rounded, outside a drag.
  void nudgeSelection(double dx, double dy);

private:
  bool canChangeSelection() const;
  void loadOutline(const QImage& image, bool mask, const QTransform& placement, SelectionMode mode,
                   const QString& undoName);
  void sound() const;
  bool hasNonEmptySelection() const;

  SessionCore& core_;
  OpenEdits& opens_;
  CanvasFeedback& feedback_;
  BusyStateController& busy_;
  ToolSettingsController& tools_;
  SelectionEditController& edits_;
};

} // namespace velmora
