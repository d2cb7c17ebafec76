/*
 * Records document snapshots around groups of edits and moves them between an undo list and a redo
 * list. begin captures the state when the first group opens; the matching end compares it with the
 * document it is given and, if they differ, takes a new revision and appends an entry. undo and
 * redo only move an entry and return a snapshot, which the caller has to install. Helpers return
 * Change bits instead of emitting, and the public operation passes the collected bits to notify as
 * its last change is done. The limits are applied again when an entry is added or moved, measured
 * against the document that becomes current.
 */
#include "session/history/DocumentHistory.h"

#include "platform/Localization.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace velmora {

namespace {

/// The properties an operation changed; their signals go out together once
/// the operation's state is final.
enum Change : unsigned {
  pastChange = 1u << 0,
  futureChange = 1u << 1,
  revisionChange = 1u << 2,
  savedRevisionChange = 1u << 3,
  pendingChange = 1u << 4,
  pendingNameChange = 1u << 5,
  depthChange = 1u << 6,
};

} // namespace

// savedRevision_ copies revision_, which works because revision_ is declared first in the class
// and so is initialised first.
DocumentHistory::DocumentHistory(std::int64_t entryLimit, std::int64_t retainedByteLimit,
                                 QObject* parent)
    : QObject(parent), revision_(QUuid::createUuid()), savedRevision_(revision_),
      pendingName_(localized("Edit")), entryLimit_(std::max<std::int64_t>(entryLimit, 0)),
      retainedByteLimit_(std::max<std::int64_t>(retainedByteLimit, 0)) {}

void DocumentHistory::begin(const QString& name, const std::optional<CanvasDocument>& document,
                            const std::optional<QUuid>& activeLayerID) {
  unsigned changes = 0;
  if (depth_ == 0) {
    // The snapshot carries the revision from before the edit, which is what undo later restores.
    changes |= setPending(Snapshot{document, activeLayerID, revision_});
    if (pendingName_ != name) {
      pendingName_ = name;
      changes |= pendingNameChange;
    }
  }
  changes |= setDepth(depth_ + 1);
  notify(changes);
}

void DocumentHistory::end(const std::optional<CanvasDocument>& document,
                          const std::optional<QUuid>& activeLayerID) {
  // A surplus end must not drive the depth below 0. This also covers a reset inside a group: the
  // end calls still outstanding find depth 0 and do nothing.
  if (depth_ <= 0)
    return;
  unsigned changes = setDepth(depth_ - 1);
  if (depth_ == 0 && pending_)
    changes |= closeOutermostGroup(document, activeLayerID);
  notify(changes);
}

unsigned DocumentHistory::closeOutermostGroup(const std::optional<CanvasDocument>& document,
                                              const std::optional<QUuid>& activeLayerID) {
  // Copied, because setPending clears pending_ on the next line.
  const Snapshot before = *pending_;
  unsigned changes = setPending(std::nullopt);
  // Only the documents are compared, so a group that changed just the active layer records no step
  // and keeps the revision.
  if (before.document == document)
    return changes;

  // The new revision must be set before the entry is built, since the `after` snapshot stores it
  // and redo returns to it.
  changes |= setRevision(QUuid::createUuid());
  if (!before.document) {
    // A document appeared: its first state is the start of its history.
    return changes | clearPast() | clearFuture();
  }
  past_.append(Entry{pendingName_, before, Snapshot{document, activeLayerID, revision_}});
  return changes | pastChange | clearFuture() | trimmed(document);
}

std::optional<CanvasDocument> DocumentHistory::pendingDocument() const {
  if (depth_ != 1 || !pending_)
    return std::nullopt;
  return pending_->document;
}

std::optional<DocumentHistory::Snapshot> DocumentHistory::undo() {
  if (depth_ != 0 || past_.isEmpty())
    return std::nullopt;
  // The entry is copied out, so the returned snapshot stays valid even if trimming drops the entry
  // or a slot changes the history during notify. Restoring the old revision lets the project
  // become clean again: saved at A, edited to B, undone to A, hasUnsavedChanges is false.
  const Entry entry = past_.takeLast();
  future_.append(entry);
  // The number of entries is unchanged, but another document becomes current, so the bytes kept
  // beyond it can grow past the limit.
  const unsigned changes = pastChange | futureChange | setRevision(entry.before.revision) |
                           trimmed(entry.before.document);
  notify(changes);
  return entry.before;
}

std::optional<DocumentHistory::Snapshot> DocumentHistory::redo() {
  if (depth_ != 0 || future_.isEmpty())
    return std::nullopt;
  // Mirrors undo with the `after` side. Slots run inside notify, before the caller has received
  // the snapshot to install.
  const Entry entry = future_.takeLast();
  past_.append(entry);
  const unsigned changes =
      pastChange | futureChange | setRevision(entry.after.revision) | trimmed(entry.after.document);
  notify(changes);
  return entry.after;
}

QString DocumentHistory::undoName() const {
  return past_.isEmpty() ? QString() : past_.last().name;
}

QString DocumentHistory::redoName() const {
  return future_.isEmpty() ? QString() : future_.last().name;
}

bool DocumentHistory::hasUnsavedChanges() const {
  return !savedRevision_ || *savedRevision_ != revision_;
}

void DocumentHistory::setSavedRevision(const std::optional<QUuid>& revision) {
  if (savedRevision_ == revision)
    return;
  savedRevision_ = revision;
  notify(savedRevisionChange);
}

void DocumentHistory::reset() {
  unsigned changes = clearPast() | clearFuture() | setPending(std::nullopt) | setDepth(0) |
                     setRevision(QUuid::createUuid());
  // Runs after setRevision has stored the fresh revision, so both end up equal and the history
  // counts as saved.
  if (savedRevision_ != revision_) {
    savedRevision_ = revision_;
    changes |= savedRevisionChange;
  }
  notify(changes);
}

void DocumentHistory::trim(const std::optional<CanvasDocument>& current) {
  notify(trimmed(current));
}

unsigned DocumentHistory::trimmed(const std::optional<CanvasDocument>& current) {
  unsigned changes = 0;
  // Entries go one at a time with a new count after each, because they share images: dropping one
  // may free nothing. With a limit of 2, two past steps and one redo step, the oldest past step
  // goes, then the bytes are checked.
  for (;;) {
    const std::int64_t count = past_.size() + future_.size();
    if (count <= entryLimit_ && retainedBytes(current) <= retainedByteLimit_)
      return changes;
    if (!past_.isEmpty()) {
      past_.removeFirst();
      changes |= pastChange;
    } else if (!future_.isEmpty()) {
      // undo appends, so the first redo step is the furthest from the current state. After undoing
      // C and then B the list is C, B; dropping C leaves B, which redo can still apply.
      future_.removeFirst();
      changes |= futureChange;
    } else {
      return changes;
    }
  }
}

namespace {

/// The images and GIF sources already counted, by identity.
class RetainedSet {
public:
  /// Adds the image, returning the bytes it adds (0 when already present).
  std::int64_t add(const PixelImage& image) {
    // insert both tests and records the serial, so an image shared by several snapshots adds its
    // bytes once.
    if (image.isNull() || !images_.insert(image.serial()).second)
      return 0;
    const QImage& pixels = image.image();
    // bytesPerLine includes row padding. The product is taken in 64 bits, as 40,000 × 60,000 =
    // 2,400,000,000 would exceed a signed 32-bit value.
    return static_cast<std::int64_t>(pixels.bytesPerLine()) * pixels.height();
  }

  std::int64_t add(const ImportedImage& asset) {
    std::int64_t bytes = add(asset.image) + add(asset.thumbnail);
    if (asset.deep)
      bytes += add(*asset.deep);
    return bytes;
  }

  /// Every image of every pixel asset of the layer, its GIF data and the
  /// thumbnails of its GIF frames.
  std::int64_t add(const ImageLayer& layer) {
    std::int64_t bytes = 0;
    if (layer.asset)
      bytes += add(*layer.asset);
    if (layer.mask)
      bytes += add(layer.mask->asset);
    if (!layer.gifAnimation)
      return bytes;
    for (const auto& [index, frame] : layer.gifAnimation->framePixels)
      bytes += add(frame);
    if (const GIFSource* source = layer.gifAnimation->source.get()) {
      // The file data is counted once per source object, found by address.
      if (sources_.insert(source).second)
        bytes += source->data().size();
      for (const GIFTimelineFrame& frame : source->frames())
        bytes += add(frame.thumbnail);
    }
    return bytes;
  }

  /// Documents are added in history order, where neighbours share most
  /// layers: a layer shared with the same position of the document added
  /// before was counted with it, so only the layers an edit replaced are
  /// walked. A document whose layer list is the very list of that one adds
  /// nothing.
  std::int64_t add(const std::optional<CanvasDocument>& document) {
    std::int64_t bytes = 0;
    if (!document)
      return bytes;
    const LayerList& layers = document->layers;
    // Positions are comparable only between lists of equal length. After a layer was added or
    // removed the whole list is walked, which costs time but not accuracy, since the sets reject
    // what was counted before.
    const bool aligned = previous_ && previous_->size() == layers.size();
    if (aligned && previous_->isSharedWith(layers))
      return bytes;
    for (qsizetype i = 0; i < layers.size(); ++i)
      if (!aligned || &(*previous_)[i] != &layers[i])
        bytes += add(layers[i]);
    // Keeps a bare pointer, so the documents added must stay in place while the set is in use;
    // retainedBytes walks const lists and meets this.
    previous_ = &layers;
    return bytes;
  }

private:
  std::unordered_set<std::uint64_t> images_;
  std::unordered_set<const GIFSource*> sources_;
  const LayerList* previous_ = nullptr;
};

} // namespace

std::int64_t DocumentHistory::retainedBytes(const std::optional<CanvasDocument>& current) const {
  if (past_.isEmpty() && future_.isEmpty())
    return 0;
  RetainedSet counted;
  // The result is dropped on purpose: adding the current document first marks its images as
  // counted. If it uses image X and an entry uses X and Y, only the bytes of Y are returned.
  counted.add(current);
  std::int64_t bytes = 0;
  for (const QList<Entry>* entries : {&past_, &future_})
    for (const Entry& entry : *entries)
      bytes += counted.add(entry.before.document) + counted.add(entry.after.document);
  return bytes;
}

unsigned DocumentHistory::setRevision(const QUuid& revision) {
  if (revision_ == revision)
    return 0;
  revision_ = revision;
  return revisionChange;
}

unsigned DocumentHistory::setDepth(int depth) {
  if (depth_ == depth)
    return 0;
  depth_ = depth;
  return depthChange;
}

unsigned DocumentHistory::setPending(std::optional<Snapshot> pending) {
  // Snapshots are not compared; replacing one by an equal one still reports a change.
  if (!pending_ && !pending)
    return 0;
  pending_ = std::move(pending);
  return pendingChange;
}

unsigned DocumentHistory::clearPast() {
  if (past_.isEmpty())
    return 0;
  past_.clear();
  return pastChange;
}

unsigned DocumentHistory::clearFuture() {
  if (future_.isEmpty())
    return 0;
  future_.clear();
  return futureChange;
}

// The bits are a local copy, so a slot that calls back into the history triggers its own signals,
// and the remaining ones here still go out afterwards.
void DocumentHistory::notify(unsigned changes) {
  // The state is final here: a slot that begins another group starts a step
  // of its own.
  if (changes & pendingChange)
    emit pendingChanged();
  if (changes & pendingNameChange)
    emit pendingNameChanged();
  if (changes & depthChange)
    emit depthChanged();
  if (changes & pastChange)
    emit pastChanged();
  if (changes & futureChange)
    emit futureChanged();
  if (changes & revisionChange)
    emit revisionChanged();
  if (changes & savedRevisionChange)
    emit savedRevisionChanged();
}

} // namespace velmora
