// SelectionEditController: the selection edits in progress and the copied pixels of a session.
#pragma once

#include "model/selection/DocumentSelection.h"
#include "session/layers/CopiedLayer.h"
#include "session/layers/PixelClipboard.h"
#include "session/selection/LassoDraft.h"

#include <QObject>

#include <memory>
#include <optional>

namespace velmora {

class ColorRangeEdit;
class PixelMove;
class ProjectBusy;

/// The open Color Range edit and selection-amount dialog, the lasso outline, the
/// move of selected pixels, hidden selection edges and the copy buffers.
/// Main thread only.
class SelectionEditController : public QObject {
  Q_OBJECT

public:
  /// The open expand, contract or feather dialog of the selection.
  enum class SelectionAmountOperation { expand, contract, feather };

  explicit SelectionEditController(ProjectBusy& busy, QObject* parent = nullptr);

  /// The open Color Range edit. Every assignment notifies and runs the idle hook.
  const std::shared_ptr<ColorRangeEdit>& colorRange() const { return colorRange_; }
  void setColorRange(std::shared_ptr<ColorRangeEdit> value);
  /// The open expand, contract or feather dialog. Every assignment runs the
  /// idle hook.
  const std::optional<SelectionAmountOperation>& selectionAmountOperation() const {
    return selectionAmountOperation_;
  }
  void setSelectionAmountOperation(std::optional<SelectionAmountOperation> value);
  /// The lasso outline being drawn. Notifies on every assignment.
  const std::optional<LassoDraft>& lassoDraft() const { return lassoDraft_; }
  void setLassoDraft(std::optional<LassoDraft> value);
  /// The running move of selected pixels. Notifies on every assignment.
  const std::shared_ptr<PixelMove>& pixelMove() const { return pixelMove_; }
  void setPixelMove(std::shared_ptr<PixelMove> value);
  /// The selection whose edges the user hid; edges show again once the selection differs.
  const std::optional<DocumentSelection>& hiddenSelectionEdges() const {
    return hiddenSelectionEdges_;
  }
  void setHiddenSelectionEdges(std::optional<DocumentSelection> value);
  /// The selection when a selection move began.
  std::optional<DocumentSelection> selectionMoveOrigin;
  /// Pixels copied by the copy command.
  std::optional<PixelClipboard> pixelClipboard;
  /// Layers copied by the copy command.
  std::optional<CopiedLayer> copiedLayer;

signals:
  void colorRangeChanged();
  void selectionAmountOperationChanged();
  void lassoDraftChanged();
  void pixelMoveChanged();
  void hiddenSelectionEdgesChanged();

private:
  ProjectBusy& busy_;
  std::shared_ptr<ColorRangeEdit> colorRange_;
  std::optional<SelectionAmountOperation> selectionAmountOperation_;
  std::optional<LassoDraft> lassoDraft_;
  std::shared_ptr<PixelMove> pixelMove_;
  std::optional<DocumentSelection> hiddenSelectionEdges_;
};

} // namespace velmora
