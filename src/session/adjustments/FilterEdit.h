// FilterEdit: the filter edit in progress on a layer.
#pragma once

#include "model/adjustments/FilterKind.h"
#include "model/adjustments/FilterSettings.h"
#include "model/cameraraw/CameraRawPanelState.h"
#include "model/pixels/ImportedImage.h"
#include "model/selection/SelectionClip.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"
#include "render/filters/FilterJob.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <QUuid>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace velmora {

struct ImageLayer;

/// The preview source of an image: the image itself (scale 1) for the kinds
/// that preview at full size and for images of at most 2048 pixels on their
/// longer side; otherwise the image reduced to 2048 on that side (never
/// below one pixel), drawn without interpolation.
struct FilterPreviewSource {
  QTransform mapping;
  QImage source;
  double scale = 1;
  QTransform previewMapping;
};
/// Throws ExportError::render when the reduced image cannot be made.
FilterPreviewSource makeFilterPreviewSource(FilterKind kind, const QImage& image,
                                            const LayerTransform& transform);

/// The layer being filtered (the stand-alone input of a re-edited
/// adjustment layer included), its pixels as they were, the image the
/// preview renders from, the canvas grown around the layer for kinds whose
/// output spreads beyond it, the settings being edited and the preview's
/// bookkeeping. Main thread only.
struct FilterEdit {
  static constexpr std::array<bool, cameraRawGroupCount> filledGroups() {
    std::array<bool, cameraRawGroupCount> all{};
    all.fill(true);
    return all;
  }

  QUuid layerID;
  /// The filter being edited.
  FilterKind kind = FilterKind::gaussianBlur;
  FilterSettings settings;
  /// The last filter applied again without its dialog.
  bool repeating = false;
  bool preview = true;
  std::optional<PixelImage> preparedPreview;
  std::optional<LayerTransform> preparedTransform;

  /// The layer's pixels before the edit, and its placement.
  ImportedImage original;
  LayerTransform transform;
  std::optional<SelectionClip> selection;
  /// Pixels of the image being rendered (the grown one once grown) to
  /// document coordinates.
  QTransform mapping;
  QImage previewSource;
  /// The deep counterpart of `previewSource` (half float or 16-bit, as the
  /// layer's deep pixels are) for the kinds whose apply renders those
  /// pixels, so that the preview shows, at 8 bits, what the apply gives; none
  /// for an 8-bit layer, for Remove Background and Content-Aware Fill, and
  /// for the Camera Raw Filter on 16-bit pixels.
  std::optional<QImage> hdrPreviewSource;
  /// `previewSource` and `hdrPreviewSource` as image objects that stay the
  /// same until the source is rebuilt: the light filters keep what they
  /// learn of a picture under their serials.
  PixelImage previewPixels;
  PixelImage hdrPreviewPixels;
  double previewScale = 1;
  QTransform previewMapping;
  /// The layer's pixels on a larger transparent canvas, its placement and
  /// where the layer's own pixels lie in it: all present or all absent.
  std::optional<QImage> grownImage;
  std::optional<LayerTransform> grownTransform;
  std::optional<QRect> grownInside;
  /// Pixels the canvas has been grown by; it never shrinks.
  double grownMargin = 0;
  /// LayerSide flags: the sides on which the layer reaches the canvas edge
  /// (the blurs and RGB split).
  int canvasSides = 0;
  bool committing = false;
  std::optional<QString> previewError;
  /// A preview render is running.
  bool preparing = false;
  std::uint32_t seed = 0;
  /// The document rectangle a vignette frames (an edit begun on an empty layer).
  std::optional<QRectF> canvas;
  bool startedEmpty = false;
  /// The settings of `preparedPreview`.
  std::optional<FilterSettings> preparedSettings;
  /// The preview job waiting for the running one, and its placement.
  std::optional<FilterJob> pending;
  std::optional<LayerTransform> pendingTransform;
  /// Counts the rebuilds of the preview source from a grown canvas.
  std::uint64_t previewSourceVersion = 0;
  /// The layer as the edit found it (its editable pixels), to tell whether
  /// it changed before the apply writes into it.
  std::shared_ptr<const ImageLayer> captured;
  /// Apply waits for the running preview of a kind that commits it.
  bool commitsAfterPreview = false;
  /// Tells this edit from any other of the process, also one made later
  /// at the same address.
  std::uint64_t generation = 0;

  // ---- The Camera Raw Filter's panel state ----
  /// Per CameraRawGroup: its adjustments are rendered (all on at first).
  std::array<bool, cameraRawGroupCount> showsCameraRawGroups = filledGroups();
  CameraRawCurvePage cameraRawCurvePage = CameraRawCurvePage::parametric;
  CameraRawPointChannel cameraRawPointChannel = CameraRawPointChannel::rgb;
  CameraRawMixerPage cameraRawMixerPage = CameraRawMixerPage::hsl;
  CameraRawMixerTab cameraRawMixerTab = CameraRawMixerTab::hue;
  int cameraRawMixerSwatch = 0;
  int cameraRawPointIndex = 0;
  CameraRawGradePage cameraRawGradePage = CameraRawGradePage::threeWay;
  /// The canvas tools the panel arms.
  bool targetsCameraRawCurve = false;
  bool targetsCameraRawMixer = false;
  bool samplesWhiteBalance = false;
  bool samplesDefringe = false;
  bool samplesPointColor = false;
  bool drawingCameraRawGeometryGuide = false;
  std::optional<CameraRawDrag> cameraRawDrag;
  std::optional<CameraRawGuideDraft> cameraRawGuideDraft;
  /// The diagnostic views and overlays.
  std::optional<CameraRawClipping> cameraRawClipping;
  bool cameraRawSharpenMask = false;
  bool showsShadowClipping = false;
  bool showsHighlightClipping = false;
  CameraRawScopeMode cameraRawScopeMode = CameraRawScopeMode::histogram;
  /// The scope of the last preview.
  std::optional<CameraRawScope> cameraRawScope;
  /// The developed colour under the pointer.
  std::optional<std::array<int, 3>> cameraRawReadout;
  /// The brightness of the preview source, for the version it was measured at.
  std::optional<std::pair<std::uint64_t, CameraRawTables::Brightness>> cameraRawBrightness;

  bool showsCameraRawGroup(CameraRawGroup group) const {
    return showsCameraRawGroups[std::size_t(group)];
  }
  /// `settings`, with every camera-raw group switched out of the preview
  /// neutralised (for the camera-raw kind; other kinds unchanged).
  FilterSettings renderSettings() const;
  /// The selected point colour when it exists and is visualised, else −1.
  int visualizedPointColorIndex() const;

  /// An edit of `kind` on `layer` (its pixels, placement and id) with the
  /// settings sanitised, a random seed, the canvas sides found (unrotated
  /// blurs of a layer that is no adjustment's input: each side where the
  /// document's edge lies within half a pixel of the layer's or inside it),
  /// the canvas grown to `cover` (document rectangle) and then to the
  /// kind's margin, except for an adjustment's input, which is never
  /// previewed (its layer renders itself on the canvas). Throws ProjectError::invalid for a layer
  /// without pixels, ProjectError::tooLarge for a canvas beyond 30000 pixels a side or 200,000,000
  /// pixels, ExportError::render when a bitmap cannot be made.
  static FilterEdit make(FilterKind kind, const ImageLayer& layer,
                         std::optional<SelectionClip> selection, const FilterSettings& settings,
                         std::optional<QRectF> cover, QSizeF documentSize, bool forAdjustment);

  /// Grows the canvas to hold `rect` (pixels of the original image) beside
  /// the image; nothing when it holds it already. Throws as make does; a
  /// refused growth leaves the edit as it was.
  void growCanvas(const QRect& rect);
  /// Grows the canvas by ⌈filterMargin⌉ on each side not in canvasSides
  /// when that margin exceeds grownMargin. Throws as growCanvas does.
  void growCanvasForMargin();
  /// The request for one preview render: the preview source with the
  /// render settings, and for the camera-raw kind the display fields and
  /// the brightness of the current source version.
  FilterJob makePreviewJob() const;
  /// The image the edit renders: the grown one, else the original's.
  QImage renderedImage() const;
};

} // namespace velmora
