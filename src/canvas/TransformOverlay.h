// TransformOverlay: what the canvas draws over the document in its space: grid, guides, crop
// frame, transform box, marching ants, lasso draft and snap lines.
#pragma once

#include "canvas/TransformOverlayGeometry.h"
#include "model/document/CanvasGuide.h"
#include "model/tools/NavigationTool.h"
#include "session/view/GridAppearance.h"
#include "session/view/LayoutGrid.h"

#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class EditorSession;

/// A transparent layer over the canvas that never takes a click. It draws,
/// back to front: the layout grid, the ruler guides, the crop shade and
/// frame (crop tool) or the transform box (move tool), the selection's
/// marching ants, the lasso or marquee being drawn and the snap lines of a
/// move. Lines are placed on device pixels, the document's corner where the
/// canvas puts it, so they stay crisp at every zoom and screen scale; sizes
/// and tolerances are in view points whatever the zoom. Drawing reads the
/// session and the cached picture below is only blitted again, never
/// composited. Main thread only; the session must outlive it.
///
/// The ants of a selection with more than 20,000 path elements are drawn,
/// while zoomed out, along an outline traced off the main thread at the
/// power-of-two scale just above the device scale, so their cost shrinks
/// with the zoom.
class TransformOverlay : public QWidget {
  Q_OBJECT

public:
  /// Selections with more path elements than this get a simplified outline.
  static constexpr int complexPathElements = 20'000;

  explicit TransformOverlay(EditorSession& session, QWidget* parent = nullptr);
  ~TransformOverlay() override;

  /// What the overlay draws besides the ants and the lasso draft, in view
  /// points: when it changes the whole overlay is drawn again.
  struct Extras {
    NavigationTool tool = NavigationTool::idle;
    std::optional<TransformOverlayGeometry> geometry;
    std::optional<QRectF> crop;
    QList<CanvasGuide> guides;
    bool grid = false;
    LayoutGrid layout;
    GridAppearance appearance;
    // Vectors, not lists: an empty QList of numbers with no storage compares
    // through memcmp with a null pointer.
    std::vector<double> snapXs;
    std::vector<double> snapYs;
    std::optional<QTransform> documentToView;
    /// The pending gradient's start and end handles, in view points.
    std::optional<std::pair<QPointF, QPointF>> gradientHandles;
    /// The open progressive blur's line and the radial RGB split's centre,
    /// in view points.
    std::optional<std::pair<QPointF, QPointF>> progressiveHandles;
    std::optional<QPointF> rgbSplitCenter;
    std::optional<QPointF> volumetricLight;

    friend bool operator==(const Extras&, const Extras&) = default;
  };
  Extras extras() const;

  /// Dash phase of the ants, 0 … 7, advanced by the canvas.
  double antsPhase() const { return antsPhase_; }
  void setAntsPhase(double phase) { antsPhase_ = phase; }

  /// The selection as shown: the document's, carried along by a floating
  /// selection's transform; nothing without one.
  static std::optional<QPainterPath> displayedSelectionPath(const EditorSession& session);
  /// The path the ants run along, in document pixels: the displayed
  /// selection when its edges are shown and it has an area.
  static std::optional<QPainterPath> selectionEdgePath(const EditorSession& session);
  /// The view rectangle the ants cover, grown by their stroke; empty when none show.
  QRect antsRect() const;

  /// Document pixels to view points; nothing without a document.
  std::optional<QTransform> documentToViewTransform() const;
  /// The transform box of the move tool: of the open edit's group or
  /// distortion, of the transform targets, or of the active layer when it
  /// has pixels and shows; nothing otherwise, or while transform controls
  /// are hidden and no persistent edit is open.
  std::optional<TransformOverlayGeometry> transformOverlayGeometry() const;
  /// The crop rectangle in view points while the crop tool is chosen: the
  /// session's crop rectangle, or the whole canvas.
  std::optional<QRectF> cropRectInView() const;
  /// The pending gradient's start and end handles in view points; none
  /// without a pending gradient.
  std::optional<std::pair<QPointF, QPointF>> gradientHandlesInView() const;
  /// The open progressive blur's start and end points in view points; none
  /// without such an edit or while a point is unset.
  std::optional<std::pair<QPointF, QPointF>> progressiveHandlesInView() const;
  /// The open RGB split's centre in view points while its shape is radial.
  std::optional<QPointF> rgbSplitCenterInView() const;
  /// The open volumetric light's light in view points, once placed.
  std::optional<QPointF> volumetricLightInView() const;
  /// The eight crop handles in view points, numbered as the transform handles.
  QList<QPointF> cropHandles() const;
  /// The crop handles' hit rectangles in view points with their indices:
  /// 20-point squares on the corners (0, 2, 4, 6), then 20-point strips
  /// along the top (1), bottom (5), right (3) and left (7) edges that stop
  /// 10 points short of the corners. Empty without a crop rectangle.
  QList<std::pair<int, QRectF>> cropHandleRegions() const;

  /// The outline the ants follow for the selection `path` (document
  /// pixels): the path itself unless it is complex and the device scale is
  /// below 1; then the last simplified outline, whatever scale it was made
  /// at, starting the one for the wanted scale when it is neither made nor
  /// being made. Nothing while no outline has arrived yet. Once an outline
  /// of the selection could not be made, none is traced again for it: the
  /// last outline made stays, or the path itself when there is none.
  std::optional<QPainterPath> antsPath(const QPainterPath& path);
  bool antsSourceIsComplex() const { return antsSourceIsComplex_; }
  /// The scale of the simplified outline held, if any.
  std::optional<double> antsLevelScale() const;
  /// The scale of the outline being made, if any.
  const std::optional<double>& antsPendingStep() const { return antsPendingStep_; }
  /// How many outlines were started since creation, for inspection.
  int antsTraceCount() const { return antsTraces_; }
  /// The power of two at or above the device scale `deviceScale`, at most 1
  /// and at least 1/4096.
  static double antsOutlineScale(double deviceScale);
  /// The outline of `path` within `canvas` traced from a raster at `scale`
  /// (at most about 40 million pixels), in document pixels; nothing when the
  /// path's bounds miss the canvas or the outline cannot be made. Any thread.
  static std::optional<QPainterPath> simplifiedOutline(const QPainterPath& path, QRectF canvas,
                                                       double scale);

signals:
  /// A simplified outline arrived and was drawn.
  void antsOutlineArrived();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  /// Document pixels to device pixels of the view, with the document's
  /// corner on the device pixel where the canvas draws it.
  QTransform documentToDevice() const;
  /// The device scale: device pixels per document pixel.
  double deviceScale() const;

  void drawLayoutGrid(QPainter& painter, QRectF deviceArea) const;
  void drawGuides(QPainter& painter) const;
  void drawCropOverlay(QPainter& painter) const;
  void drawTransformBox(QPainter& painter) const;
  void drawMarchingAnts(QPainter& painter);
  void drawLassoDraft(QPainter& painter) const;
  /// While the Camera Raw Filter draws upright guides: the stored guides
  /// and the one being drawn, over the picture.
  void drawCameraRawGuides(QPainter& painter) const;
  void drawSnapLines(QPainter& painter) const;
  /// The pending gradient's line and its two handles, each filled with the
  /// colour that starts or ends there.
  void drawGradientHandles(QPainter& painter) const;
  /// The progressive blur's line with a filled start and a hollow end
  /// handle, and the radial RGB split's centre or the volumetric light as a
  /// ringed cross.
  void drawFilterHandles(QPainter& painter) const;

  EditorSession& session_;
  double antsPhase_ = 0;
  /// The selection path the cached outline belongs to.
  std::optional<QPainterPath> antsSource_;
  bool antsSourceIsComplex_ = false;
  /// A simplified outline in document pixels and the scale it was made at.
  std::optional<std::pair<QPainterPath, double>> antsLevel_;
  std::optional<double> antsPendingStep_;
  /// An outline of the selection held could not be made.
  bool antsTraceFailed_ = false;
  /// Counts the outlines asked for; an arriving one that is not the latest is dropped.
  std::uint64_t antsGeneration_ = 0;
  int antsTraces_ = 0;
};

} // namespace velmora
