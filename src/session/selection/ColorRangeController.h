// ColorRangeController: Select ▸ Color Range, its live selection, and how it ends.
#pragma once

#include "model/selection/DocumentSelection.h"
#include "render/composite/CompositeDisplay.h"

#include <QObject>
#include <QPointF>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmora {

class BusyStateController;
class SelectionController;
class SelectionEditController;
class SelectionOptions;
class SessionCore;

/// Opens, samples, previews, applies and cancels the Color Range edit held
/// by the selection edits. Opening flattens the document on a worker while
/// the project shows busy (a document past the pixel budget is refused
/// first) and opens the edit when the picture arrives. Each change of the
/// colours, the fuzziness or invert is a new request numbered by the edit's
/// `generation`, worked out on a worker without busy: only the newest
/// request's result lands, and only while the same edit is open on the same
/// document. A result shows its preview and makes its outline the
/// document's selection in place, without undo; OK turns that into one
/// "Color Range" step (or "Deselect"), Cancel puts the opening's selection
/// back. Main thread only.
class ColorRangeController : public QObject {
  Q_OBJECT

public:
  ColorRangeController(SessionCore& core, BusyStateController& busy, SelectionOptions& options,
                       SelectionController& selection, SelectionEditController& edits,
                       QObject* parent = nullptr);

  /// What the session shows differently from its document, flattened at the opening.
  std::function<CompositeDisplay()> display;

  /// A document, no edit of this kind or free transform open, and the edit
  /// guard allowing an edit: the menu command's enabling.
  bool canBeginColorRange() const;
  /// Flattens the document and opens the edit with it; nothing when refused,
  /// past the pixel budget or when the picture cannot be made.
  void beginColorRange();
  /// A click on the canvas at `point` (document pixels): picks the mean
  /// colour of the 3 × 3 pixels there, to leave out with `remove` (Alt), to
  /// add with `add` (Shift), else as the edit's sample mode says; then asks
  /// for a new preview. Nothing off the picture or on transparent pixels.
  void sampleColorRange(bool add, bool remove, QPointF point);
  /// Asks for the mask, preview and outline of the edit's current values;
  /// without an included colour the opening's selection shows again at once.
  void updateColorRangePreview();
  /// OK: closes the edit; with colours picked and no error, its live
  /// selection becomes one "Color Range" step, or "Deselect" when it selects
  /// nothing, starting from the opening's selection.
  void commitColorRange();
  /// Cancel: puts the opening's selection back and closes the edit.
  void cancelColorRange();

signals:
  /// A preview result landed on the open edit.
  void colorRangeResultApplied();

private:
  /// Makes `selection` the document's selection in place, without undo,
  /// when the document is still the one the edit was opened on.
  void showSelection(const std::optional<DocumentSelection>& selection, const QUuid& documentID);

  SessionCore& core_;
  BusyStateController& busy_;
  SelectionOptions& options_;
  SelectionController& selection_;
  SelectionEditController& edits_;
};

} // namespace velmora
