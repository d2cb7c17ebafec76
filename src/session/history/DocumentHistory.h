// DocumentHistory: the undo and redo store of one open project.
#pragma once

#include "model/document/CanvasDocument.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace velmora {

/// Keeps whole-document snapshots, not operations: every step is an Entry that
/// holds the document and the active layer as they were before and after it.
/// Changes are bracketed by nestable groups (`begin` … `end`); only the
/// outermost group records, and only when the document changed. The history
/// holds at most `entryLimit` entries (past and future together) and keeps at
/// most `retainedByteLimit` bytes of pixel images alive beyond those of the
/// current document; the oldest entries go first. `revision` identifies the
/// current state, so the project controller can tell saved from unsaved.
///
/// Main thread only. Every property but the two limits notifies its own signal
/// when it changes; an operation emits its signals only after its whole state
/// change is done (snapshot taken, redo steps cleared, depth final), so a slot
/// may begin another group, which then records a step of its own.
class DocumentHistory : public QObject {
  Q_OBJECT

public:
  static constexpr std::int64_t defaultEntryLimit = 100;
  static constexpr std::int64_t defaultRetainedByteLimit = 268'435'456;

  /// A state of the session: the document (absent when none was open), the
  /// active layer and the history's revision at that moment.
  struct Snapshot {
    std::optional<CanvasDocument> document;
    std::optional<QUuid> activeLayerID;
    QUuid revision;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };

  /// One undoable step under its localized name ("Brush Stroke", …).
  struct Entry {
    QString name;
    Snapshot before;
    Snapshot after;

    friend bool operator==(const Entry&, const Entry&) = default;
  };

  /// Negative limits count as 0. A new history is clean: `savedRevision`
  /// equals the fresh `revision`.
  explicit DocumentHistory(std::int64_t entryLimit = defaultEntryLimit,
                           std::int64_t retainedByteLimit = defaultRetainedByteLimit,
                           QObject* parent = nullptr);

  /// Recorded steps, oldest first; the last is what undo reverts.
  const QList<Entry>& past() const { return past_; }
  /// Undone steps; the last is what redo reapplies.
  const QList<Entry>& future() const { return future_; }
  const QUuid& revision() const { return revision_; }
  const std::optional<QUuid>& savedRevision() const { return savedRevision_; }
  /// The state captured by the outermost open group; absent when none is open.
  const std::optional<Snapshot>& pending() const { return pending_; }
  /// The name of the outermost group, kept after it closes until the next one.
  const QString& pendingName() const { return pendingName_; }
  /// Number of open groups.
  int depth() const { return depth_; }
  std::int64_t entryLimit() const { return entryLimit_; }
  std::int64_t retainedByteLimit() const { return retainedByteLimit_; }

  /// Opens a group. Only the outermost call captures `name`, the document and
  /// the active layer; nested calls only count.
  void begin(const QString& name, const std::optional<CanvasDocument>& document,
             const std::optional<QUuid>& activeLayerID);
  /// Closes the innermost group. Closing the outermost one records an entry
  /// when the document differs from the captured one; a group that began
  /// without a document forgets every step instead. Without an open group it
  /// does nothing.
  void end(const std::optional<CanvasDocument>& document,
           const std::optional<QUuid>& activeLayerID);
  /// The document captured by the only open group (depth 1), else absent.
  std::optional<CanvasDocument> pendingDocument() const;

  /// Moves the last past entry to the future and returns its `before` state;
  /// absent, changing nothing, inside a group or with nothing to undo.
  std::optional<Snapshot> undo();
  /// Moves the last future entry back to the past and returns its `after`
  /// state; absent, changing nothing, inside a group or with nothing to redo.
  std::optional<Snapshot> redo();

  /// The name of the step undo would revert, or "".
  QString undoName() const;
  /// The name of the step redo would reapply, or "".
  QString redoName() const;

  /// True when `revision` differs from `savedRevision` (absent counts as
  /// different).
  bool hasUnsavedChanges() const;
  /// Marks the document saved at `revision`, the one captured with the
  /// snapshot that was written; edits made while writing stay unsaved.
  void setSavedRevision(const std::optional<QUuid>& revision);

  /// Forgets every step and any open group and starts a clean state with a
  /// fresh revision. `pendingName` is kept.
  void reset();

  /// Drops the oldest entries (past first, then the furthest redo steps)
  /// until both limits hold for `current` as the current document.
  void trim(const std::optional<CanvasDocument>& current);
  /// Bytes of the distinct pixel images and GIF data that the entries keep
  /// alive and `current` does not use; each image counts once however many
  /// snapshots share it.
  std::int64_t retainedBytes(const std::optional<CanvasDocument>& current) const;

signals:
  void pastChanged();
  void futureChanged();
  void revisionChanged();
  void savedRevisionChanged();
  void pendingChanged();
  void pendingNameChanged();
  void depthChanged();

private:
  // Each returns the changes it made (see DocumentHistory.cpp); `notify`
  // emits their signals once the calling operation is complete.
  unsigned closeOutermostGroup(const std::optional<CanvasDocument>& document,
                               const std::optional<QUuid>& activeLayerID);
  unsigned trimmed(const std::optional<CanvasDocument>& current);
  unsigned setRevision(const QUuid& revision);
  unsigned setDepth(int depth);
  unsigned setPending(std::optional<Snapshot> pending);
  unsigned clearPast();
  unsigned clearFuture();
  void notify(unsigned changes);

  QList<Entry> past_;
  QList<Entry> future_;
  QUuid revision_;
  std::optional<QUuid> savedRevision_;
  std::optional<Snapshot> pending_;
  QString pendingName_;
  int depth_ = 0;
  std::int64_t entryLimit_;
  std::int64_t retainedByteLimit_;
};

} // namespace velmora
