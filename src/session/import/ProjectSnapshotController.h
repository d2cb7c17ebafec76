// ProjectSnapshotController: a session's document as one project value, and back.
#pragma once

#include "model/gif/GIFAnimation.h"
#include "model/pixels/ImportedImage.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace velmora {

class EditorSession;
struct ImageLayer;
class LayerList;
struct ProjectLayerRecord;
struct ProjectSnapshot;

/// Turns the session's document into the `ProjectSnapshot` the project
/// store writes and the exporters read, restores a snapshot the project
/// reader loaded, and clears the document with all per-document state. A
/// snapshot shares the document's image objects: nothing is copied, and a
/// later edit, which installs new images, leaves it unchanged. Main thread
/// only; the snapshot itself may go to any thread.
class ProjectSnapshotController : public QObject {
  Q_OBJECT

public:
  explicit ProjectSnapshotController(EditorSession& session, QObject* parent = nullptr);

  /// The project as one value; none without a document. Changes nothing.
  std::optional<ProjectSnapshot> makeProjectSnapshot() const;
  /// The stored record of `layer`, naming its files by the layer's id; puts
  /// the image the layer shows now, its mask and its animation (at the frame
  /// its timeline selects) into the dictionaries.
  ProjectLayerRecord makeLayerRecord(const ImageLayer& layer, QHash<QUuid, ImportedImage>& images,
                                     QHash<QUuid, ImportedImage>& masks,
                                     QHash<QUuid, GIFAnimation>& animations) const;
  /// The layer of one record: what the snapshot lacks leaves it without
  /// pixels, mask, animation, shape or text; an absent opacity is 1 and an
  /// absent blend mode normal.
  static ImageLayer makeLayer(const ProjectLayerRecord& record, const ProjectSnapshot& snapshot);
  /// One layer per record, in record order.
  static LayerList makeLayers(const ProjectSnapshot& snapshot);

  /// Makes the snapshot the session's document, opened from `url`: every
  /// per-document state starts afresh (folding, mask target, crop, guide
  /// drag, transform, renaming, GIF timelines, undo history), the manifest's
  /// layer is active and the view is fitted without enlarging. Tools and
  /// their settings stay.
  void restoreSnapshot(const ProjectSnapshot& snapshot, const QUrl& url);
  /// `restoreSnapshot` under the current project location, after the package
  /// changed on disk, keeping the view, the folding of folders that still
  /// exist, and the active layer and selection while the active layer
  /// exists. Nothing for a project never saved.
  void reloadSnapshot(const ProjectSnapshot& snapshot);
  /// Installs `snapshot`, a resized copy of the open document, as one undo
  /// step named `name`: size, resolution (72 when absent), guides and layers
  /// come from the snapshot and the selection is dropped; the active layer
  /// stays. `keepsZoom` keeps the zoom and centres the document, otherwise the
  /// view is fitted without enlarging. A snapshot of another document, or
  /// one that arrives with no document open, changes nothing.
  void applyResizedSnapshot(const ProjectSnapshot& snapshot, const QString& name, bool keepsZoom);
  /// Leaves the session without document, project location or history,
  /// with every per-document state cleared; the view stays.
  void clearDocument();

  /// The whole document flattened into an 8-bit image whose longer side is
  /// at most `maxSide` pixels, never enlarged, each side at least one pixel.
  /// The layers are scaled into the thumbnail (placements, mask placements,
  /// blur and motion distances) and composited as a fresh session shows
  /// them, without this session's display state. None without a document,
  /// for a side below 1, or when the bitmap cannot be made.
  std::optional<QImage> flattenedThumbnail(int maxSide) const;

private:
  EditorSession& session_;
};

} // namespace velmora
