// SelectionController: committing, removing and combining the document's selection.
#pragma once

#include "model/selection/DocumentSelection.h"
#include "session/selection/SelectionMode.h"

#include <QObject>
#include <QPainterPath>
#include <QString>

#include <optional>

namespace velmora {

class CanvasFeedback;
class OpenEdits;
class SelectionOptions;
class SessionCore;

/// The one way the selection tools change `CanvasDocument::selection`: each
/// change is one named undo step. Refusals (no document, a free transform in
/// progress, the edit guard, nothing to subtract from, an unchanged value) are
/// silent; a combination that fails is reported through the feedback and
/// leaves the selection as it was. Main thread only.
class SelectionController : public QObject {
  Q_OBJECT

public:
  SelectionController(SessionCore& core, OpenEdits& opens, CanvasFeedback& feedback,
                      const SelectionOptions& options, QObject* parent = nullptr);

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

private:
  bool canChangeSelection() const;

  SessionCore& core_;
  OpenEdits& opens_;
  CanvasFeedback& feedback_;
  const SelectionOptions& options_;
};

} // namespace velmora
