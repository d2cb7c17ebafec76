// Copying layers between projects: between the workspace's tabs, from a project file, and the
// drops of layer rows.
#include "workspace/ProjectWorkspace.h"

#include "io/import/DroppedFileCopy.h"
#include "io/import/DroppedItem.h"
#include "model/project/ProjectSnapshot.h"
#include "platform/Localization.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/selection/SelectionEditController.h"
#include "session/transform/TransformController.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectLayerCopy.h"
#include "workspace/ProjectPrompts.h"
#include "workspace/ProjectTab.h"

#include <QPointer>
#include <QTimer>

namespace velmora {

/// No free transform is open and the session may start an edit.
static bool canTakeCopy(const EditorSession& session) {
  return !session.transform().transformEdit() && session.canBeginEdit();
}

// Copies layers of one open project into the tab `into`, or into a new tab when none is given. It
// checks both sessions, prepares the copy, has the mask sources rendered and places the result in
// the callback. Each early return goes through `stop`, because `receiveNext` waits for `done`
// before it takes the next dropped item.
void ProjectWorkspace::copyLayersFromProject(const QList<QUuid>& layerIDs,
                                             std::optional<QUuid> into, std::optional<QPointF> at,
                                             std::function<void()> done) {
  auto stop = [&done] {
    if (done)
      done();
  };
  if (layerIDs.isEmpty() || !canLeaveSelectedTab())
    return stop();

  std::shared_ptr<ProjectTab> source;
  // The first id alone picks the source tab; the other ids are taken to belong to the same
  // project.
  for (const auto& each : tabs_)
    if (each->session().documentLayer(layerIDs.front())) {
      source = each;
      break;
    }
  if (!source || !canTakeCopy(source->session()))
    return stop();
  std::optional<ProjectSnapshot> snapshot =
      source->session().projectSnapshots().makeProjectSnapshot();
  if (!snapshot || !source->session().document())
    return stop();
  // A copy of its own, because `prepare` takes the document by move and the source session must
  // keep its own.
  CanvasDocument sourceDocument = *source->session().document();

  std::shared_ptr<ProjectTab> target;
  if (into) {
    // A project is no target for its own layers; `pasteCopiedLayers` handles that case through the
    // layer commands instead.
    if (*into == source->id())
      return stop();
    for (const auto& each : tabs_)
      if (each->id() == *into)
        target = each;
    if (!target || !target->session().isIdle())
      return stop();
  } else {
    // The new tab is looked up again by its id to get the shared pointer from `tabs_`, which the
    // callback below holds until the rendering has ended.
    const QUuid made = openTab(false).id();
    for (const auto& each : tabs_)
      if (each->id() == made)
        target = each;
  }
  EditorSession& targetSession = target->session();
  // Only a target that already has a document must be ready for an edit; a tab without one goes
  // straight on.
  if (targetSession.document() && !canTakeCopy(targetSession))
    return stop();

  std::shared_ptr<ProjectLayerCopy> copy = ProjectLayerCopy::prepare(
      std::move(sourceDocument), std::move(*snapshot), layerIDs, targetSession);
  if (!copy)
    return stop();

  // The workspace and both sessions stay marked until the callback, so the states set here must be
  // undone there on success and on error alike.
  setManaging(true);
  source->session().busyState().setProjectBusy(true);
  targetSession.busyState().setProjectBusy(true);
  QPointer<ProjectWorkspace> self(this);
  ProjectLayerCopy::renderMaskSources(
      copy, this, [self, copy, source, target, at, done](std::optional<QString> error) {
        EditorSession& targetSession = target->session();
        if (error) {
          targetSession.imports().setImportError(*error);
        } else {
          // The place is worked out from the target's document as it is now, after the rendering,
          // not as it was when the copy began.
          const ProjectLayerCopy::Placed placed = copy->place(targetSession.document(), at);
          // The target's busy state is lifted before the commit. The same call further down
          // repeats this harmlessly and serves the error path, which does not come through here.
          targetSession.busyState().setProjectBusy(false);
          ProjectLayerCopy::commit(targetSession, placed);
          self->setSelectedID(target->id());
        }
        self->setManaging(false);
        source->session().busyState().setProjectBusy(false);
        targetSession.busyState().setProjectBusy(false);
        if (done)
          done();
      });
}

// Copies the top-level layers of a project file into this controller's session. The file is read
// first, then the mask sources are rendered; both steps answer through callbacks, and `done`
// learns at the end whether layers were added.
void ProjectController::copyLayersFromProjectFile(std::optional<QString> path, Done done) {
  if (!canRunFileCommands() || !beginBusyOperation())
    return finish(done, false);
  // The prompt appears only when the caller gave no path, and only the first chosen project is
  // used. A cancelled prompt leaves `path` empty and the command ends below.
  if (!path && prompts_) {
    const QStringList chosen =
        prompts_->chooseProjectsToOpen(localized("Copy Layers from Project"), false);
    if (!chosen.isEmpty())
      path = chosen.front();
  }
  if (!path || path->isEmpty())
    return endCommand(done, false);
  readPackage(*path, [this, done](std::shared_ptr<ProjectSnapshot> snapshot, QString error) {
    // The busy operation of the reading ends before the result is looked at, so none of the
    // returns below has to end it.
    endBusyOperation();
    if (!snapshot) {
      presentError(localized("Couldn’t open the project"), error);
      return finish(done, false);
    }
    CanvasDocument source = snapshot->makeDocument();
    // Only layers without a parent are listed. With a parent G that holds A, next to a layer B,
    // the list is G and B, while `prepare` gets the whole document. The ids must be collected
    // before the document is moved away.
    QList<QUuid> topLevel;
    for (const ImageLayer& layer : source.layers)
      if (!layer.parentID)
        topLevel.append(layer.id);
    if (topLevel.isEmpty() || (session_->document() && !canTakeCopy(*session_)))
      return finish(done, false);
    std::shared_ptr<ProjectLayerCopy> copy =
        ProjectLayerCopy::prepare(std::move(source), std::move(*snapshot), topLevel, *session_);
    if (!copy)
      return finish(done, false);
    // The reading's busy operation is over, so the session is marked busy anew for the rendering.
    session_->busyState().setProjectBusy(true);
    ProjectLayerCopy::renderMaskSources(
        copy, this, [this, copy, done](std::optional<QString> error) {
          if (error)
            session_->imports().setImportError(*error);
          const ProjectLayerCopy::Placed placed = copy->place(session_->document(), std::nullopt);
          endBusyOperation();
          if (!error)
            ProjectLayerCopy::commit(*session_, placed);
          finish(done, !error && session_->document());
        });
  });
}

// Pastes the layers whose copy record carries `changeCount`, whichever tab made it. False means
// that nothing was pasted: no record matches, none of the layers is left, or the tab cannot take
// an edit.
bool ProjectWorkspace::pasteCopiedLayers(int changeCount) {
  std::shared_ptr<ProjectTab> source;
  for (const auto& each : tabs_) {
    const std::optional<CopiedLayer>& copied = each->session().selectionEdits().copiedLayer;
    if (copied && copied->changeCount == changeCount) {
      source = each;
      break;
    }
  }
  if (!source)
    return false;
  EditorSession& session = source->session();
  // Layers deleted since the copy are left out: if A and B were copied and B is gone, A is still
  // pasted.
  QList<QUuid> kept;
  for (const QUuid& id : session.selectionEdits().copiedLayer->ids)
    if (session.documentLayer(id))
      kept.append(id);
  if (kept.isEmpty())
    return false;
  // The copy from another tab starts on a later turn of the event loop, so true means here that it
  // was scheduled, not that it succeeded. The destination's id is taken now, so switching tabs in
  // between does not redirect the paste.
  if (source.get() != &selectedTab()) {
    const QUuid destination = selectedTab().id();
    QTimer::singleShot(0, this,
                       [this, kept, destination] { copyLayersFromProject(kept, destination); });
    return true;
  }
  if (!canTakeCopy(session))
    return false;
  return session.layerCommands().pasteLayers(kept, localized("Paste"));
}

/// The layer id a layer-row item carries; none when the item has no such
/// data or it is not UUID text.
static std::optional<QUuid> layerRowID(const DroppedItem& item) {
  // The first representation of the row type decides; if its text is no UUID, later ones are not
  // tried.
  for (const DroppedItem::Representation& each : item.representations) {
    if (each.typeIdentifier != QLatin1String(ProjectWorkspace::layerRowType))
      continue;
    // Bytes that are not UTF-8 come back with replacement characters, which
    // no UUID text holds.
    const QUuid id = QUuid::fromString(QString::fromUtf8(each.data).trimmed());
    if (id.isNull())
      return std::nullopt;
    return id;
  }
  return std::nullopt;
}

/// Adds the note on a dropped item that gave neither a file nor a picture.
static void noteUnreadableDrop(ImportController& imports) {
  const QString note =
      localized("Some dropped items couldn’t be read. Drag JPEG, PNG, GIF, HEIC, HEIF, TIFF, "
                "WebP, or PDF files from your file manager.");
  const std::optional<QString>& shown = imports.importError();
  // A message already shown is kept and the note follows after a blank line.
  imports.setImportError(shown ? *shown + QStringLiteral("\n\n") + note : note);
}

// Asks only for the type, not for a valid id, so that a row with unreadable data is skipped as a
// row and not tried as a file or picture.
static bool isLayerRow(const DroppedItem& item) {
  for (const DroppedItem::Representation& each : item.representations)
    if (each.typeIdentifier == QLatin1String(ProjectWorkspace::layerRowType))
      return true;
  return false;
}

void ProjectWorkspace::receiveProviders(const QList<DroppedItem>& items,
                                        std::optional<QUuid> destination,
                                        std::optional<QPointF> point, std::function<void()> done) {
  // The list is shared because the steps go on after this call has returned and the caller's list
  // may be gone.
  receiveNext(std::make_shared<QList<DroppedItem>>(items), 0, destination, point, std::move(done));
}

// Takes the dropped items from `next` on, strictly one after another. Say the first is a refused
// row, the second a file that takes time and the third a picture: the loop passes the row, starts
// the file and returns; the file's callback then calls this method again with index 2.
void ProjectWorkspace::receiveNext(std::shared_ptr<QList<DroppedItem>> items, qsizetype next,
                                   std::optional<QUuid> destination, std::optional<QPointF> point,
                                   std::function<void()> done) {
  QPointer<ProjectWorkspace> self(this);
  // Runs one item's step. A step that ends at once (a refused row, a file
  // that cannot be opened) calls back while still on this stack: the loop
  // then goes on instead of recursing, so a drop of many such items cannot
  // exhaust the stack. Returns whether the step goes on after this call.
  const auto stepGoesOnLater = [&](const std::function<void(std::function<void()>)>& start) {
    // Three states: empty while `start` is still running, true when the step ended within it,
    // false once this call has returned and the callback itself must go on.
    auto endedAtOnce = std::make_shared<std::optional<bool>>();
    // `handled` copies the index, because `next` is a variable of a call that has returned by the
    // time a late callback runs.
    start([self, items, handled = next, destination, point, done, endedAtOnce] {
      if (!endedAtOnce->has_value()) {
        *endedAtOnce = true;
        return;
      }
      // If the workspace is gone, the remaining items are dropped but the caller still gets its
      // `done`.
      if (self)
        self->receiveNext(items, handled + 1, destination, point, done);
      else if (done)
        done();
    });
    if (endedAtOnce->has_value())
      return false;
    *endedAtOnce = false;
    return true;
  };
  for (; next < items->size(); ++next) {
    const DroppedItem& item = items->at(next);
    if (isLayerRow(item)) {
      const std::optional<QUuid> id = layerRowID(item);
      // Without an id no step starts and the loop moves on to the next item.
      if (id && stepGoesOnLater([&](std::function<void()> goOn) {
            copyLayersFromProject({*id}, destination, point, std::move(goOn));
          }))
        return;
      continue;
    }
    if (item.url && item.url->isLocalFile()) {
      if (stepGoesOnLater([&](std::function<void()> goOn) {
            open({*item.url}, destination, point, std::move(goOn));
          }))
        return;
      continue;
    }
    // A picture given as data is read from a private copy that lives until
    // its opening has ended.
    std::shared_ptr<DroppedFileCopy> copy = DroppedFileCopy::make(item);
    if (!copy) {
      // The note goes to the tab that received the drop, which need not be
      // the one shown.
      ProjectTab* receiver = destination ? tab(*destination) : nullptr;
      noteUnreadableDrop((receiver ? *receiver : selectedTab()).session().imports());
      continue;
    }
    if (stepGoesOnLater([&](std::function<void()> goOn) {
          open({QUrl::fromLocalFile(copy->path())}, destination, point,
               [copy, goOn = std::move(goOn)] { goOn(); });
        }))
      return;
  }
  // Reached only when no step is pending, so `done` runs once, after the last item.
  if (done)
    done();
}

} // namespace velmora
