// SessionCore: what every feature controller of a session may use of the session's core.
#pragma once

#include "model/document/CanvasDocument.h"
#include "session/history/DocumentHistory.h"

#include <QString>

#include <cassert>
#include <optional>
#include <utility>

namespace velmora {

class Clock;

/// The document, its history and the edit groups around every change of it,
/// with the edit guards derived from the whole session's state. Main thread
/// only, like the session that implements it.
class SessionCore {
public:
  /// The open document; absent while the tab is empty.
  virtual const std::optional<CanvasDocument>& document() const = 0;
  virtual void setDocument(std::optional<CanvasDocument> document) = 0;
  /// The open document's layer `layerID`; null without a document or such a
  /// layer. The pointer lasts until the document next changes.
  const ImageLayer* documentLayer(const QUuid& layerID) const {
    const std::optional<CanvasDocument>& open = document();
    return open ? open->layer(layerID) : nullptr;
  }
  /// Undo and redo of `document`, fixed for the session's life.
  virtual DocumentHistory& history() const = 0;
  /// The clock of the session's timers.
  virtual Clock& clock() const = 0;

  /// Opens a (possibly nested) edit group named `name` (a localized undo
  /// name) on the history with the current document and active layer.
  virtual void beginEdit(const QString& name) = 0;
  /// Closes the innermost group; an extra call is harmless.
  virtual void endEdit() = 0;
  /// Changes the open document in place inside an open edit group; always
  /// notifies once. A change that throws leaves the document untouched and
  /// notifies nobody. Does nothing without a document.
  template <typename Change> void modifyDocument(Change&& change);
  /// One undoable step in one call: opens a group named `name`, applies
  /// `change` to the document in place and closes the group, also when
  /// `change` throws (the document then stays as it was). Nothing is
  /// recorded when the document ends equal.
  template <typename Change> void editDocument(const QString& name, Change&& change);

  /// The guard of document commands.
  virtual bool canBeginEdit() const = 0;
  /// The guard of document commands that a running free transform also
  /// blocks: `canBeginEdit` with no transform open.
  virtual bool canEditDocument() const = 0;
  /// The guard of project and file operations; needs no document.
  virtual bool isIdle() const = 0;
  /// The modal-state gate of undo and redo.
  virtual bool canStepHistory() const = 0;

protected:
  ~SessionCore() = default;
  /// Replaces the open document by `changed`, the result of an in-place
  /// change, and notifies.
  virtual void storeModifiedDocument(CanvasDocument changed) = 0;
};

/// Keeps an edit group of a core open for its own lifetime: opens it when
/// made and closes it when destroyed, also when an exception leaves the scope.
class EditGroup {
public:
  EditGroup(SessionCore& core, const QString& name) : core_(core) { core_.beginEdit(name); }
  ~EditGroup() { core_.endEdit(); }
  EditGroup(const EditGroup&) = delete;
  EditGroup& operator=(const EditGroup&) = delete;

private:
  SessionCore& core_;
};

template <typename Change> void SessionCore::modifyDocument(Change&& change) {
  const std::optional<CanvasDocument>& current = document();
  assert(current && "modifyDocument needs an open document");
  assert(history().depth() > 0 && "the document changes only inside an edit group");
  if (!current)
    return;
  // Work on a copy (layers share their storage until changed) so a change
  // that throws leaves the document as it was.
  CanvasDocument changed = *current;
  std::forward<Change>(change)(changed);
  storeModifiedDocument(std::move(changed));
}

template <typename Change> void SessionCore::editDocument(const QString& name, Change&& change) {
  const EditGroup group(*this, name);
  modifyDocument(std::forward<Change>(change));
}

} // namespace velmora
