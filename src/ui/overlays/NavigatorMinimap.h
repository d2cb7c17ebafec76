// NavigatorMinimap: a small picture of the whole document over the canvas that outlines the part
// in view and moves the view where it is clicked.
#pragma once

#include "model/layers/LayerList.h"
#include "platform/Clock.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace velmora {

class EditorSession;
struct CanvasViewport;

/// The document's thumbnail fitted into at most 126 × 90 points, with the
/// part the canvas shows outlined in the accent colour. A press or drag
/// puts the document point under the pointer at the centre of the canvas
/// view, changing only the pan. The picture is the session's flattened
/// thumbnail (at most 300 pixels on its longer side, drawn through the
/// canvas's shared reduced copies of the layers): rendered at once when
/// the minimap is made, then again only when the document, its layers or
/// the live-preview counter change and stay unchanged for 0.25 s; panning
/// and zooming never render it. Without a document it shows nothing. Main
/// thread only; the session and its clock must outlive it.
class NavigatorMinimap : public QWidget {
  Q_OBJECT

public:
  static constexpr double widestBox = 126;
  static constexpr double tallestBox = 90;
  static constexpr int pictureSide = 300;
  /// The quiet time before a changed document is rendered again.
  static constexpr Clock::Instant renderPause = std::chrono::milliseconds(250);

  /// What the picture is rendered from; the viewport is no part of it.
  struct RenderKey {
    std::optional<QUuid> documentID;
    QSizeF size;
    LayerList layers;
    int revision = 0;
    friend bool operator==(const RenderKey& a, const RenderKey& b);
  };

  explicit NavigatorMinimap(EditorSession& session, QWidget* parent = nullptr);
  ~NavigatorMinimap() override;

  /// The box of a `width` × `height` pixel document: scaled by
  /// min(126 ÷ width, 90 ÷ height), each side rounded, halves away from
  /// zero; 0 × 0 when a side is below 1.
  static QSize boxSize(double width, double height);
  /// The outline of the visible part of a `width` × `height` document in a
  /// `box`: the visible rectangle mapped into the box and cut to the
  /// document's place there, at least 3 × 3 points; none when the view
  /// shows nothing of the document.
  static std::optional<QRectF> outlineRect(double width, double height, QSizeF box,
                                           const CanvasViewport& viewport);

  /// The last rendered picture; none before the first render.
  const std::optional<QImage>& picture() const { return picture_; }
  /// The outline drawn now, in box coordinates.
  std::optional<QRectF> outline() const;
  /// Pans the view so that the document point under box point `point`
  /// (limited to the document) is the view's centre.
  void moveView(QPointF point);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  RenderKey currentKey() const;
  /// Restarts the render when the key changed.
  void followDocument();
  void scheduleRender();
  void renderPicture();

  EditorSession& session_;
  std::optional<QImage> picture_;
  RenderKey key_;
  Clock::TimerID renderTask_ = 0;
};

} // namespace velmora
