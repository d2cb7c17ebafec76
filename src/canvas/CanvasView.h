// CanvasView: the editing surface of one project, drawing its document at the viewport's zoom and
// pan.
#pragma once

#include "canvas/CanvasDisplayState.h"
#include "canvas/CanvasDrafts.h"
#include "canvas/CanvasLayerStack.h"
#include "canvas/TransformOverlay.h"
#include "model/layers/LayerList.h"
#include "model/tools/NavigationTool.h"
#include "model/tools/PaletteColor.h"

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QRegion>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QKeyEvent;
class QTimer;

namespace velmora {

class KeptPaintedMask;
class LivePlacedMask;
class LiveStrokeSurface;
class TextDraftEffects;

class AdjustmentCache;
class CompositeSignatureMemo;
class ScaledPictureCache;
class BrushCursorOverlay;
class CanvasPointer;
class CanvasLinesOverlay;
class ExactAdjustments;
class EditorSession;
class InlineTextEditor;
class SampleRingOverlay;

/// The floating panel whose edit a click on the picture served: it takes
/// the keyboard back from the canvas afterwards.
enum class CanvasPanel {
  /// The filter dialog: a Camera Raw eyedropper, or a drag of a progressive
  /// blur's line, a radial RGB split's centre or a volumetric light.
  filter,
  /// Levels, after one of its eyedroppers sampled.
  levels,
  /// Color Range, after it sampled.
  colorRange,
  /// Hue/Saturation, after its sample mode took a colour.
  adjustment,
};

/// The canvas widget of a session. It keeps the session's viewport in step
/// with its size and device pixel ratio (the viewport's backing scale),
/// follows the session through `refreshFromSession`, and paints the
/// backdrop, the page (the document, with the crop rectangle while the crop
/// tool shows one) with its shadow and checkerboard, the document, the CMYK
/// soft proof or gamut warning over it, and the page outline.
///
/// The document is drawn in tiles of the zoomed document, composited for
/// the view at its zoom (drawViewRegion): what a frame costs follows the
/// tiles it shows, never the document's size. Tiles are kept until the
/// picture or the zoom changes, so a pan composites only the tiles it
/// uncovers, and a change of some layers only the tiles it touches. At
/// 100 % and from 200 % up every device pixel shows one document pixel's
/// composite: a zoom from one such zoom to another copies the new tiles out
/// of the ones held wherever they hold the pixels, and composites only the
/// rest. Opaque tiles are copied to the screen as they are, with no
/// checkerboard, backdrop or shadow drawn beneath them. Every
/// tile is composited on the shared thread pool, never while painting: a
/// change of the whole picture composites the visible tiles anew, and the
/// view keeps showing the tiles it had of the same document meanwhile (only
/// the backdrop for another document); tiles uncovered or dropped are
/// composited together, a dropped tile showing its old picture and an
/// uncovered one the page's checkerboard until they arrive.
/// Each layer's picture resampled at the zoom is kept (ScaledPictureCache),
/// so a redraw that changes no layer's pixels or placement (an opacity, a
/// blend mode, a layer above an adjustment) only blends those pictures.
/// Adjustment layers keep the composite after them (AdjustmentCache) and
/// lens effects and reduce noise get exact renders once the picture
/// settles (ExactAdjustments). A part that cannot be drawn says so. Main
/// thread only; the session must outlive the view.
class CanvasView : public QWidget {
  Q_OBJECT

public:
  /// The side of a tile in device pixels.
  static constexpr int tileSide = 256;

  explicit CanvasView(EditorSession& session, QWidget* parent = nullptr);
  ~CanvasView() override;

  EditorSession& session() const { return session_; }

  /// Compares the session with what is shown and schedules the redraw of
  /// what changed: nothing, the whole view, or only the tiles a change of
  /// pixels touched.
  void refreshFromSession();
  /// Brings the session's viewport in line with the view's size and device
  /// pixel ratio; nothing when they already match.
  void syncViewportToBounds();

  /// Where the document's top-left corner is drawn, in device pixels of the
  /// view (rounded, so tiles fall on whole pixels).
  QPoint documentOriginInDevicePixels() const;
  /// The tiles held now, for inspection.
  qsizetype cachedTileCount() const { return tiles_.size(); }
  /// The parts of the zoomed document (device pixels from its top-left
  /// corner) sent to be composited since the last call: whole pictures,
  /// rows of missing tiles and patches; tiles copied from another zoom do
  /// not count. For inspection.
  QRegion takeComposedArea() { return std::exchange(composedArea_, QRegion()); }
  /// The picture shows the session's document as it is now: no composite
  /// is pending or running for it, nor for tiles it lacks.
  bool isPictureReady() const {
    return !pictureStale_ && !filling_ && !patching_ && patchRegion_.isEmpty();
  }
  /// What keeps the running stroke's layer shown with its effects.
  const LiveStrokeSurface& liveStrokeSurface() const { return *strokeSurface_; }
  /// The composites kept after adjustment layers.
  AdjustmentCache& adjustmentCache() const { return *adjustmentCache_; }
  /// The pictures of the layers resampled at the zoom, kept for redraws.
  ScaledPictureCache& pictureCache() const { return *pictureCache_; }
  /// The exact renders of lens effects and reduce noise layers.
  ExactAdjustments& exactAdjustments() const { return *exact_; }
  /// Some visible part of the last frame could not be composited.
  bool hasDrawFailure() const { return drawFailed_; }
  /// The work of keeping the composite's signature up to date since the
  /// view was made: the parts of the layers' groups printed (an unchanged
  /// layer's are reused), the entries looked through for a transient one,
  /// the times the layers' drawing order was worked out, and the composites
  /// of the whole picture asked for (a change the view can bound redraws
  /// the tiles it touches instead).
  struct SignatureWork {
    std::uint64_t printedParts = 0;
    std::uint64_t testedEntries = 0;
    std::uint64_t orderResolutions = 0;
    std::uint64_t wholeComposites = 0;
  };
  SignatureWork signatureWork() const;

  /// The overlays, back to front: the pixel grid, the marching ants, the brush outline.
  CanvasLinesOverlay& lines() const { return *lines_; }
  TransformOverlay& transformOverlay() const { return *transformOverlay_; }
  BrushCursorOverlay& brushCursor() const { return *brushCursor_; }
  /// The ring shown around the pointer while a colour is sampled, above
  /// every other overlay.
  SampleRingOverlay& sampleRing() const { return *sampleRing_; }
  /// An eyedropper press or drag is sampling.
  bool samplingColor() const { return samplingColor_; }
  /// Called when a sampling press ends while a colour picker is open, so
  /// that the picker's window takes the keyboard back. Set by the window.
  std::function<void()> colorSampleEnded;

  /// The region the canvas draws (CanvasDisplayState::renderBoundsOf).
  std::optional<QRectF> renderBounds() const;
  /// A press would sample a colour instead of using the tool: the
  /// eyedropper (also a painting tool with Alt held), an open colour picker,
  /// a hue sample mode, an armed eyedropper of an open Levels, an open
  /// colour-range edit, or an armed eyedropper or guide of the Camera Raw
  /// Filter.
  bool isSampling() const;
  /// The eyedropper is the tool, or Alt turns the brush, spot-healing or
  /// gradient tool into it while no stroke runs.
  bool isEyedropperActive() const;
  /// The presses, drags and releases of the primary button and the pen tip.
  CanvasPointer& pointer() const { return *pointer_; }
  /// The in-place text editor, present exactly while the session holds a
  /// text draft.
  InlineTextEditor* inlineTextEditor() const { return inlineTextEditor_; }
  /// Creates, lays out or removes the text editor after the session's
  /// draft; the canvas takes the keyboard back when the editor had it.
  void syncInlineTextEditor();
  /// Called with every new text editor, so the window can translate the
  /// user's Text Editing shortcuts in front of it.
  std::function<void(QWidget&)> textEditorCreated;
  /// The rubber band of a type-tool drag, in document pixels.
  const std::optional<QRectF>& textBoxRect() const { return textBoxRect_; }
  /// Space is held: presses pan.
  bool spaceHeld() const { return spaceHeld_; }
  /// The canvas's key presses, each given as its built-in chord (the
  /// user's rebinding is translated in front of the view): true when the
  /// handler took the key, false to pass it up to the window. Set by the
  /// window; unset, the canvas passes every key up.
  std::function<bool(const QKeyEvent&)> keyHandler;
  /// Engages the temporary hand: presses pan and the cursor is the open
  /// hand until the key `physical` (the press the user typed, whatever
  /// command it was translated to) is released or the canvas loses the
  /// keyboard. While a marquee is being drawn only the flag changes (the
  /// drag then moves the marquee) and the cursor is left alone.
  void holdTemporaryHand(const QKeyEvent& physical);
  /// The held modifier keys changed: Alt may turn a painting tool into the
  /// eyedropper, and the sampling state, the pointer tracking, the cursor and
  /// the outline follow.
  void followModifiers(Qt::KeyboardModifiers modifiers);
  /// Alt was held at the last key, pointer or modifier event.
  bool optionHeld() const { return optionHeld_; }
  void setOptionHeld(bool held) { optionHeld_ = held; }
  /// What cannot outlive the keyboard focus ends: a drag stops where it is
  /// and releases its cursor, the brush outline goes, the temporary hand is
  /// let go; unless the keyboard only went to another window or a popup, a
  /// shape draft and a marquee or freehand lasso draft are dropped (a
  /// polygonal lasso waits for its next click).
  void abandonTransientState(Qt::FocusReason reason = Qt::OtherFocusReason);
  /// Sets the cursor for the state and the held keys now, when the pointer
  /// is over the canvas and no drag holds its own.
  void applyCursorNow();
  /// Recomputes the brush outline, the clone-source preview and the
  /// clone-source mark from the session and the pointer.
  void updateBrushCursor();

  /// What the clone-source preview is cached on.
  struct ClonePreviewKey {
    QPointF center;
    double diameter = 0;
    /// Device pixels a document pixel.
    double scale = 0;
    int revision = 0;
    int undoCount = 0;
    bool allLayers = false;
    std::optional<QUuid> layerID;
    friend bool operator==(const ClonePreviewKey&, const ClonePreviewKey&) = default;
  };
  /// The pixels the clone stamp would copy: the document square of side
  /// `diameter` around `center` (the composite with all layers sampled,
  /// else the active layer alone at full opacity and normal blend), at the
  /// view's resolution, at most 1024 pixels a side. Null for a diameter of
  /// 0 or less. Cached on its key: the same key gives the same image.
  QImage clonePreview(const CanvasDocument& document, QPointF center, double diameter);
  /// One dab of a white brush of `diameter` and `hardness` centred on a
  /// transparent square of ⌈diameter⌉ pixels; null when the stroke engine
  /// refuses. Cached on the two values.
  QImage cloneTipMask(double diameter, double hardness);
  /// Runs the marching ants while a selection's edges show and the view is
  /// shown; stops them otherwise.
  void updateMarchingAnts();
  bool marchingAntsRun() const;
  /// Asks every ruler of the view's window to draw again.
  void redrawRulers();

  /// A secondary-button drag resizing the brush tip (or, with Shift, changing
  /// its hardness): the press point in view points and the tip at the press.
  struct BrushTipDrag {
    QPointF start;
    double diameter = 0;
    double hardness = 0;
    /// Shift is held: the drag changes the hardness, which the outline shows.
    bool hardnessShown = false;
  };
  const std::optional<BrushTipDrag>& brushTipDrag() const { return brushTipDrag_; }
  /// A middle-button zoom scrub: the press point, the zoom at the press, the
  /// last pointer y and the direction the cursor shows.
  struct MiddleZoom {
    QPointF start;
    double zoom = 1;
    double lastY = 0;
    bool zoomingIn = true;
  };
  const std::optional<MiddleZoom>& middleZoom() const { return middleZoom_; }
  const std::optional<QPointF>& middlePanPoint() const { return middlePanPoint_; }

  QSize sizeHint() const override { return {800, 600}; }

signals:
  /// A click or drag on the picture served the edit of `panel`, which
  /// takes the keyboard back.
  void panelWanted(velmora::CanvasPanel panel);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

private:
  friend class CanvasPointer;
  // The tool families' handlers act on the pointer's position, the held
  // keys and the drafts the view draws.
  friend class CanvasToolHandler;
  friend class FilterHandleToolHandler;
  friend class NavigationToolHandler;
  friend class PaintToolHandler;
  friend class SamplingToolHandler;
  friend class SelectionToolHandler;
  friend class TransformToolHandler;
  friend class TypeShapeToolHandler;

  /// Compares the session's display state with the one shown and schedules
  /// the redraw of what changed.
  void refreshPicture();
  /// The pointer rests at `at` with `modifiers` held between presses: the
  /// brush outline follows, a selection tool takes the held selection mode
  /// and a polygonal lasso's rubber band the point, and the cursor follows
  /// the tool, the keys and what lies under the pointer.
  void hover(QPointF at, Qt::KeyboardModifiers modifiers);
  /// Pointer moves reach the view only while a tool follows them: when
  /// sampling, and with the move, brush and selection tools.
  void updateHoverTracking();
  /// Sets the cursor of the session's state and the held keys; none
  /// without a document. The move tool's cursor is taken where the pointer
  /// is now, for the keys held now, as the system reports them.
  void resetCursor();
  /// Where the pointer stands, in view points, and which keys are held.
  struct PointerAt {
    std::optional<QPointF> position;
    Qt::KeyboardModifiers modifiers;
  };
  /// The pointer and the keys as the system reports them now; no position
  /// outside the view or without a window.
  PointerAt pointerNow() const;
  /// `resetCursor` with the move tool's cursor taken for `at` (a hover
  /// event's point and keys).
  void resetCursorFor(const PointerAt& at);
  /// The cursor of the tool's family (canvas/tools/) at `at`, else the
  /// tool's plain one.
  QCursor toolCursor(const PointerAt& at) const;
  QCursor currentToolCursor() const;
  /// The pixel grid for the dirty view rectangle `dirty`.
  void drawLines(QPainter& painter, QRect dirty);
  struct ComposedPicture;

  /// Brings the signature, the exact renders and the proof tables in line
  /// with the session; true when the proof changed.
  bool updateCaches();
  /// The zoomed document rectangle of the tiles the view shows now.
  QRect visibleTiles() const;
  /// What a composite on the pool draws from, copied from the session now.
  struct CompositeInputs;
  CompositeInputs compositeInputs() const;
  /// Composites on the pool the visible tiles that are missing, unless a
  /// composite runs (its end starts this again).
  /// Drops the tiles made at another zoom; tiles in flight for them are ignored when they land.
  void keepTilesOfZoom(double zoom);
  void fillTiles();
  void tilesFilled(ComposedPicture& composed);
  /// The session's drafts, with the live effects of a stroke painting a
  /// layer that has effects (or its mask) brought up to date
  /// (strokeSurface_), the mask a stroke paints on a folder or an
  /// adjustment layer (paintedMask_) and the effects of a text draft at
  /// preview scale.
  CanvasDrafts draftsNow() const;

  void scheduleViewportSync();
  /// The whole picture must be made again for the displayed `state`.
  void requestComposite(const CanvasDisplayState& state);
  /// Starts the composite of the session's document on the pool, unless one
  /// runs (it starts the next one when it ends).
  void startComposite();
  void compositeFinished(ComposedPicture& composed);
  /// Pans the view by `offset` view points and stops following the fit.
  void panBy(QPointF offset);
  /// The document drawn into the device rectangle `area` (device pixels of
  /// the view), tile by tile; the tiles missing are asked for (fillTiles).
  void drawDocument(QPainter& painter, QRect area);
  /// The part of the device rectangle `area` that opaque tiles of the zoom
  /// shown cover (a dropped tile's old picture counting while it is shown).
  QRegion opaqueTiles(QRect area) const;
  /// Drops the tiles that show any of the document rectangle `region`.
  void dropTiles(QRect region);
  /// Composites the document rectangle `region` again on the pool and lays
  /// it into the tiles held, which keep showing meanwhile (typing in a
  /// text). One such composite runs at a time; what changes meanwhile
  /// waits for the next.
  void patchTiles(QRect region);
  void startPatch();
  /// Lays the composite of the document rectangle `region` (the zoomed
  /// rectangle `zoomed`) into the tiles held.
  void patchFinished(ComposedPicture& composed, QRect region, QRect zoomed);
  /// The view rectangle (points) where the document rectangle is drawn.
  QRect viewRectOf(QRect documentRect) const;

  EditorSession& session_;
  std::optional<CanvasDisplayState> displayedState_;
  /// Shared with the composites running on the pool.
  std::shared_ptr<AdjustmentCache> adjustmentCache_;
  std::shared_ptr<ScaledPictureCache> pictureCache_;
  ExactAdjustments* exact_;
  /// The signature of the document shown and the exact renders in use.
  CanvasCaches caches_;
  /// The layers' printed signature parts, reused while their inputs stay.
  const std::unique_ptr<CompositeSignatureMemo> signatureMemo_;
  /// The last signature made with no draft over the layers, with what it
  /// was made of: while the layers, the size and the display stay, a
  /// refresh (a selection, a tool change) takes it as it is.
  struct SignatureOf {
    int width = 0;
    int height = 0;
    LayerList layers;
    CompositeDisplay display;
    CompositeSignature signature;
    /// The layers drawn before the first transient one.
    QSet<QUuid> keeping;
  };
  std::optional<SignatureOf> lastSignature_;
  /// The entries looked through for a transient one (signatureWork).
  std::uint64_t testedSignatureEntries_ = 0;
  /// The composites of the whole picture asked for (signatureWork).
  std::uint64_t wholeComposites_ = 0;
  /// The running stroke's layer with its effects; dropped when the stroke
  /// ends, its last picture becoming the layer's effects preview.
  const std::unique_ptr<LiveStrokeSurface> strokeSurface_;
  /// The effects of the text draft's layer at the previews' scale.
  const std::unique_ptr<TextDraftEffects> textEffects_;
  /// The mask a mask stroke paints on a folder or an adjustment layer, kept
  /// from frame to frame.
  const std::unique_ptr<KeptPaintedMask> paintedMask_;
  /// The mask a stroke paints, laid into its layer's grid while it lies apart.
  const std::unique_ptr<LivePlacedMask> placedMask_;
  /// The colour table the page is proofed through; empty for none.
  QByteArray proofCube_;
  bool drawFailed_ = false;
  /// What takeComposedArea gives.
  QRegion composedArea_;
  /// The picture no longer shows the document: a composite is pending.
  bool pictureStale_ = true;
  /// The document the picture was made of.
  std::optional<QUuid> pictureDocumentID_;
  /// Counts the requests for a whole composite; a finished one that is not
  /// the latest is superseded.
  std::uint64_t pictureGeneration_ = 0;
  bool compositing_ = false;
  /// Tiles of the zoomed document at `tileZoom_`, by column and row.
  QHash<QPoint, QImage> tiles_;
  double tileZoom_ = 0;
  /// Tiles dropped by an edit, shown until their new pictures arrive.
  QHash<QPoint, QImage> staleTiles_;
  /// The tiles of the picture shown at the last zoom that showed whole
  /// document pixels (1, or 2 and up), kept when the zoom changed: the tiles
  /// of another such zoom whose pixels they hold are copied from them
  /// instead of composited. Dropped when the picture changes.
  QHash<QPoint, QImage> sourceTiles_;
  double sourceZoom_ = 0;
  /// Counts the changes of the tiles held other than new ones added: a
  /// tile made before the latest is not added.
  std::uint64_t tileGeneration_ = 0;
  /// Missing tiles are being composited.
  bool filling_ = false;
  /// The document rectangle still to be laid into the tiles held
  /// (patchTiles), and whether a composite for it runs.
  QRect patchRegion_;
  bool patching_ = false;
  /// The view point where a middle-button pan last was.
  std::optional<QPointF> middlePanPoint_;
  std::optional<MiddleZoom> middleZoom_;
  std::optional<BrushTipDrag> brushTipDrag_;
  /// Space is held (a secondary press then leaves the brush alone).
  bool spaceHeld_ = false;
  /// The key whose release lets the temporary hand go: its Qt key and,
  /// when the platform reports one, its scan code.
  struct PhysicalKey {
    int key = 0;
    quint32 scanCode = 0;
  };
  std::optional<PhysicalKey> panPhysicalKey_;
  CanvasLinesOverlay* lines_;
  TransformOverlay* transformOverlay_;
  BrushCursorOverlay* brushCursor_;
  SampleRingOverlay* sampleRing_;
  /// The colour before the sampling gesture began: the ring's lower half.
  PaletteColor samplingOriginal_;
  bool samplingColor_ = false;
  std::optional<NavigationTool> displayedTool_;
  bool displayedPicking_ = false;
  bool displayedTargeting_ = false;
  /// A document was there at the last refresh.
  bool displayedDocument_ = false;
  QTimer* antsTimer_ = nullptr;
  /// The view rectangle and the outline the ants were last drawn with.
  QRect antsRect_;
  std::optional<QPainterPath> antsPath_;
  /// What the overlay last drew besides the ants.
  TransformOverlay::Extras overlayExtras_;
  /// The last pointer position over the canvas; none outside it.
  std::optional<QPointF> brushPointer_;
  std::optional<std::pair<ClonePreviewKey, QImage>> clonePreviewCache_;
  struct CloneTip {
    double diameter = 0;
    double hardness = 0;
    QImage image;
  };
  std::optional<CloneTip> cloneTipCache_;
  /// Alt is held.
  bool optionHeld_ = false;
  int lastFocusRequest_ = 0;
  std::unique_ptr<CanvasPointer> pointer_;
  InlineTextEditor* inlineTextEditor_ = nullptr;
  /// Where a type-tool drag began (document pixels, not rounded) and its
  /// rubber band.
  std::optional<QPointF> textBoxAnchor_;
  std::optional<QRectF> textBoxRect_;
  /// Two by two checkerboard squares at `checkerScale_` device pixels a point.
  QImage checker_;
  double checkerScale_ = 0;
};

} // namespace velmora
