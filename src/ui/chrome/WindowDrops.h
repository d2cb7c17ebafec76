// WindowDrops: files, pictures and layer rows dropped anywhere on the editor window.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <optional>

class QMimeData;
class QWidget;

namespace velmora {

class CanvasArea;
class ContentView;
class DropFrame;
class EditorSession;
class ProjectWorkspace;
struct DroppedItem;

/// Takes drops on the whole editor window into the selected tab: over the
/// canvas at the document point under the pointer, elsewhere without a
/// point (ProjectWorkspace::receiveProviders copies layer rows, opens
/// projects and imports pictures). While an acceptable drag hovers, an
/// accent frame marks the canvas. A drop is refused, silently, while a
/// Levels edit is open, the project is busy, the new-document or import
/// question shows or a layer is being renamed; while the selected tab cannot
/// be left; and for a layer row of the selected tab's own project, which
/// shows no frame. Main thread only; owned by the window.
class WindowDrops : public QObject {
  Q_OBJECT

public:
  WindowDrops(ProjectWorkspace& workspace, QWidget& window);

  /// Follows the editor now shown: drops on its canvas and its frame.
  void follow(ContentView& content);

  /// The drop handler: refuses as above, or hands `items` to the workspace
  /// for the selected tab at `point` and answers true.
  bool receive(const QList<DroppedItem>& items, std::optional<QPointF> point);
  /// Whether `session`'s state refuses every drop now.
  static bool refusesDrops(const EditorSession& session);
  /// Whether a drag of `data` may be dropped now.
  bool accepts(const QMimeData& data) const;
  /// The frame over the canvas shows.
  bool showsFrame() const;
  /// The document point under `position`, a point of the shown canvas area,
  /// when it lies over the canvas itself; not clamped to the document.
  std::optional<QPointF> canvasPoint(QPointF position) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// Whether `data` names a layer of the selected tab's own project.
  bool fromSelectedProject(const QMimeData& data) const;
  void setTargeted(bool targeted, const QMimeData* data = nullptr);
  /// The canvas area shown; only while it is whole.
  CanvasArea* area() const;

  ProjectWorkspace& workspace_;
  QWidget& window_;
  /// The canvas area of the editor shown, held as a plain object: it is
  /// compared with while it is being torn down too.
  QPointer<QObject> area_;
  QPointer<DropFrame> frame_;
};

} // namespace velmora
