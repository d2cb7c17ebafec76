/*
 * Opens, previews and applies one filter edit at a time on the active layer. beginFilter builds
 * the edit and gives it to the session's AdjustmentEditController; later changes pass through
 * refreshFilterPreview, which stores them and queues a preview. Previews and commits render on the
 * filter work pool, and their handlers check that the same edit is still open before using a
 * result. From the moment commitFilterEdit marks the edit as committing, settings changes and
 * cancelling are refused, until finishCommit closes it and frees the project.
 */
#include "session/adjustments/FilterController.h"

#include "model/adjustments/FilterAdjustment.h"
#include "model/document/CanvasDocument.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/BandedConversion.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/DeepMerge.h"
#include "model/project/ProjectCapacity.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "platform/UserError.h"
#include "render/cameraraw/CameraRawScopes.h"
#include "render/cameraraw/CameraRawTables.h"
#include "render/filters/BackgroundRemovalMask.h"
#include "render/filters/SceneAnalysis.h"
#include "render/filters/VolumetricLighting.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/FilterWorkPool.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/core/SessionCore.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/GradientController.h"
#include "session/paint/PaintController.h"
#include "session/paint/PixelCommitController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

/// Settings with which applying the kind would change nothing.
bool changesNothing(FilterKind kind, const FilterSettings& s) {
  switch (kind) {
  case FilterKind::sharpen:
    return s.sharpenAmount == 0;
  case FilterKind::reduceNoise:
    return s.reduceNoiseLuminance == 0 && s.reduceNoiseColor == 0;
  case FilterKind::vignette:
    return s.vignetteAmount == 0;
  case FilterKind::bloomGlow:
    return s.bloomAmount == 0;
  case FilterKind::lensEffects:
    // The amount of the chosen effect alone decides: mist at strength 0 changes nothing, even if
    // the flare amount is still set from earlier.
    switch (s.lens.effect) {
    case LensEffect::anamorphicFlare:
      return s.lens.flareAmount == 0;
    case LensEffect::starburst:
      return s.lens.starAmount == 0;
    case LensEffect::mist:
      return s.lens.mistStrength == 0;
    case LensEffect::prism:
      return s.lens.prismAmount == 0;
    default:
      return false;
    }
  case FilterKind::tonalContrast:
    // Either a zero overall amount or three zero ranges is enough to make this filter neutral.
    return s.tonalAmount == 0 ||
           (s.tonalShadows == 0 && s.tonalMidtones == 0 && s.tonalHighlights == 0);
  case FilterKind::lensCorrection:
    return s.distortion == 0;
  case FilterKind::exposure:
    // Gamma is neutral at 1, unlike exposure and offset, which are neutral at 0.
    return s.exposure.exposure == 0 && s.exposure.offset == 0 && s.exposure.gamma == 1;
  case FilterKind::grain:
    return s.grain.amount == 0;
  case FilterKind::volumetricLight:
    return s.volumetric.isNeutral();
  case FilterKind::rimLight:
    return s.rimLight.isUnlit();
  // Kinds without a test of their own count as changing something and are rendered.
  default:
    return false;
  }
}

/// The colour filters of the Image menu and Content-Aware Fill of the Edit
/// menu are not repeated by Last Filter.
bool becomesLastFilter(FilterKind kind) {
  // Relies on the order of the enum: kinds declared from contentAwareFill onward are left out, so
  // where a new kind is inserted decides whether it can be repeated.
  return kind < FilterKind::contentAwareFill;
}

// Kinds whose result renderCommit crops to its non-transparent pixels when it was rendered on a
// grown canvas.
bool trims(FilterKind kind) {
  return kind == FilterKind::gaussianBlur || kind == FilterKind::motionBlur ||
         kind == FilterKind::progressiveBlur || kind == FilterKind::bloomGlow;
}

/// The box of the pixels that are not transparent; none when it is under a
/// pixel or the whole image.
std::optional<QRect> opaqueContentBounds(const QImage& image) {
  // Brings any input format to four bytes a pixel with alpha last, which the scan below depends
  // on.
  const QImage eight = convertedInBands(image, QImage::Format_RGBA8888_Premultiplied);
  if (eight.isNull())
    throw ExportError::render();
  // Starts as an inside-out box, so that if no pixel is found right stays below left and the
  // result is none.
  int left = eight.width(), top = eight.height(), right = -1, bottom = -1;
  for (int y = 0; y < eight.height(); ++y) {
    const uchar* row = eight.constScanLine(y);
    for (int x = 0; x < eight.width(); ++x)
      if (row[4 * x + 3] != 0) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  }
  if (right < left || bottom < top)
    return std::nullopt;
  // QRect takes both corners as inside: columns 2 to 5 make a width of 4.
  const QRect bounds(QPoint(left, top), QPoint(right, bottom));
  // Reporting none for the full image spares the caller a crop that would change nothing.
  if (bounds == eight.rect())
    return std::nullopt;
  return bounds;
}

/// What the worker is given to apply a filter at full size.
struct CommitRequest {
  FilterJob job;
  // The job's image holds deep pixels, and the result must become a deep asset.
  bool deep = false;
  // Placement of the grown canvas; empty when the job renders the layer at its original size.
  std::optional<LayerTransform> grownTransform;
  bool trims = false;
  // A preview that can be applied as it is, in place of a new render.
  std::optional<QImage> prepared;
  QString name;
};

// What the commit handler puts into the layer. An empty transform means that the layer keeps its
// present placement.
struct CommitResult {
  ImportedImage asset;
  std::optional<LayerTransform> transform;
};

// Runs on the pool, so it works purely from the request and the renderer it is given. Failures
// leave as exceptions, which the commit handler turns into a message.
CommitResult renderCommit(const CommitRequest& request,
                          const std::function<QImage(const FilterJob&)>& render) {
  QImage image = request.prepared ? *request.prepared : render(request.job);
  std::optional<LayerTransform> transform = request.grownTransform;
  // An image at its original size is not trimmed, so transparent borders the layer already had
  // survive.
  if (request.trims && request.grownTransform) {
    if (const std::optional<QRect> bounds = opaqueContentBounds(image)) {
      const LayerTransform& grown = *request.grownTransform;
      const QTransform placement = layerPlacementTransform(grown, image.width(), image.height());
      LayerTransform t = grown;
      // The size shrinks in proportion to the pixels: a canvas 200 pixels wide placed 100 units
      // wide, cut to 50 pixels, becomes 25 units wide.
      t.size = QSizeF(bounds->width() * grown.size.width() / image.width(),
                      bounds->height() * grown.size.height() / image.height());
      // The box's centre is mapped to the document and the origin worked back from it: centre (60,
      // 40) with size 25 by 10 gives origin (47.5, 35).
      const QPointF centre = placement.map(QRectF(*bounds).center());
      t.origin = centre - QPointF(t.size.width() / 2, t.size.height() / 2);
      // Cropping comes last, because the size and centre above are computed from the uncropped
      // width and height.
      image = image.copy(*bounds);
      if (image.isNull())
        throw ExportError::render();
      transform = t;
    }
  }
  CommitResult result;
  result.transform = transform;
  // The deep path leaves the asset to fromDeepImage; the other builds pixels, thumbnail and name
  // by hand.
  if (request.deep) {
    result.asset = ImportedImage::fromDeepImage(image, request.name);
  } else {
    result.asset.image = PixelImage(image);
    result.asset.thumbnail = PixelImage(makeThumbnail(image));
    result.asset.name = request.name;
  }
  return result;
}

} // namespace

FilterController::FilterController(EditorSession& session, QObject* parent)
    : QObject(parent), session_(session) {
  // Re-edited filter and colour adjustment layers open a real filter edit
  // over the rendered input, marked as an adjustment's input.
  session.adjustmentEdits().editors.filter = [](FilterKind kind, const ImageLayer& input,
                                                const FilterSettings& settings) {
    // Passes no selection, no cover and an empty canvas size. The callback captures nothing, so it
    // does not depend on this controller's lifetime.
    return std::make_shared<FilterEdit>(
        FilterEdit::make(kind, input, std::nullopt, settings, std::nullopt, QSizeF(0, 0), true));
  };
}

// Refusal signal for a command that can't run; silent if no beep has been installed.
void FilterController::refuse() const {
  if (beep)
    beep();
}

// Compares identity, not content, so a late result can't reach a newer edit of the same kind. Null
// counts as not open.
bool FilterController::isOpen(const std::shared_ptr<FilterEdit>& edit) const {
  return edit && session_.adjustmentEdits().filterEdit() == edit;
}

// Tells whether a command may be offered. beginFilter makes the same permission checks again,
// since the state may have changed in between.
bool FilterController::canStart(FilterKind kind) const {
  if (!filterKindRenders(kind) || session_.adjustmentEdits().hueSaturation())
    return false;
  if (kind == FilterKind::contentAwareFill)
    return canContentAwareFill();
  // Vignette has a permission of its own because it may also start on a layer without pixels, for
  // which beginFilter makes a blank image.
  return kind == FilterKind::vignette ? session_.canAdjustActiveLayer()
                                      : session_.canEditLayerPixels(false);
}

bool FilterController::canContentAwareFill() const {
  const EditorSession& s = session_;
  if (!s.canEditLayerPixels(false) || s.layerSelection().isMaskSelected())
    return false;
  const AdjustmentEditController& adjustments = s.adjustmentEdits();
  if (adjustments.filterEdit() || adjustments.hueSaturation())
    return false;
  const std::optional<CanvasDocument>& document = s.document();
  if (!document || !document->selection)
    return false;
  // A path can have elements and still enclose nothing, such as a straight line, whose box has no
  // height; that is turned down as well.
  const QRectF box = document->selection->path.boundingRect();
  return !document->selection->path.isEmpty() && !box.isNull() && !box.isEmpty();
}

// Settles other open work, takes a copy of the active layer, picks starting settings, opens the
// edit and starts its first preview. A `repeating` edit keeps the remembered positions and is
// committed by repeatLastFilter.
void FilterController::beginFilter(FilterKind kind, bool repeating) {
  EditorSession& s = session_;
  AdjustmentEditController& adjustments = s.adjustmentEdits();
  // Content-Aware Fill without a usable selection ends silently, while the refusals below beep.
  if (kind == FilterKind::contentAwareFill && !canContentAwareFill())
    return;
  if (adjustments.filterEdit() || adjustments.hueSaturation() || !filterKindRenders(kind)) {
    refuse();
    return;
  }
  const bool allowed =
      kind == FilterKind::vignette ? s.canAdjustActiveLayer() : s.canEditLayerPixels(false);
  if (!allowed) {
    refuse();
    return;
  }
  // An open gradient is applied first; the filter then starts by itself.
  if (s.gradient().gradientEdit()) {
    // A gradient that stays pending (the project busy) ends the attempt.
    QPointer<FilterController> self(this);
    // The callback may run after this controller is gone, hence the guarded pointer. A repeat goes
    // back through repeatLastFilter, because beginFilter alone would open the edit without
    // committing it.
    s.gradient().commitGradient([self, kind, repeating] {
      if (!self || self->session_.gradient().gradientEdit())
        return;
      if (repeating)
        self->repeatLastFilter();
      else
        self->beginFilter(kind);
    });
    return;
  }
  // A pending transform is committed, and crop and lasso drafts dropped, before the active layer
  // is read, so that the edit starts from the settled document.
  s.transform().commitTransform();
  if (s.transform().cropRect())
    s.transform().setCropRect(std::nullopt);
  s.selectionEdits().setLassoDraft(std::nullopt);
  const ImageLayer* active = s.layerSelection().activeLayer();
  if (!active || !s.document())
    return;
  const CanvasDocument& document = *s.document();
  // The ID is kept and the index looked up after the GIF frame is prepared, so that neither relies
  // on the layer pointer from before that call.
  const QUuid layerID = active->id;
  s.gifTimelines().prepareGIFFrameForEditing(layerID);
  const qsizetype index = document.indexOfLayer(layerID);
  if (index < 0)
    return;
  const ImageLayer captured = s.pixelCommit().editablePixels(document.layers[index]);
  try {
    // The working copy may get a blank image below, while `captured` stays as the layer was, for
    // the comparison at commit.
    ImageLayer layer = captured;
    const bool empty = !layer.asset || layer.asset->image.isNull();
    if (empty) {
      // At least one pixel each way, since a size of 0.3 would round to 0 and give a null image.
      const int w = std::max(1, int(std::lround(layer.transform.size.width())));
      const int h = std::max(1, int(std::lround(layer.transform.size.height())));
      QImage blank(w, h, QImage::Format_RGBA8888_Premultiplied);
      if (blank.isNull())
        throw ExportError::render();
      blank.fill(Qt::transparent);
      ImportedImage asset;
      asset.image = PixelImage(blank);
      asset.thumbnail = PixelImage(makeThumbnail(blank));
      asset.name = layer.name;
      layer.asset = asset;
    }
    // Starts from the remembered settings, which commitFilterEdit updates on each apply.
    FilterSettings settings = adjustments.filterSettings();
    const QRectF documentRect(0, 0, document.width, document.height);
    // Positions are placed afresh for a new edit; a repeat must reproduce the last run and so
    // keeps them.
    if (!repeating) {
      QRectF r = QRectF(layer.transform.origin, layer.transform.size).intersected(documentRect);
      // A layer lying wholly outside the document has no visible part to place the handles in, so
      // the document takes its place.
      if (r.isNull() || r.isEmpty())
        r = documentRect;
      if (kind == FilterKind::progressiveBlur) {
        // For a visible part from y 100 with height 200, the blur starts at y 170 and ends at y
        // 300.
        settings.progressiveStart = QPointF(r.center().x(), r.top() + 0.35 * r.height());
        settings.progressiveEnd = QPointF(r.center().x(), r.bottom());
      } else if (kind == FilterKind::rgbSplit) {
        settings.rgbSplitCenter = r.center();
        // Half the diagonal, so the reach goes from the centre to the corners: 300 by 400 gives
        // 250. It is kept at 1 or more.
        settings.rgbSplitReach = std::max(0.5 * std::hypot(r.width(), r.height()), 1.0);
      } else if (kind == FilterKind::volumetricLight) {
        // The light starts where the picture's brightest region lies.
        const QImage& image = layer.asset->image.image();
        settings.volumetric.center =
            layerPlacementTransform(layer.transform, image.width(), image.height())
                .map(VolumetricLighting::lightCenter(image));
      }
    }
    // Outside the test for `repeating`, so a repeated gradient map also takes the present brush
    // and background colours.
    if (kind == FilterKind::gradientMap) {
      const BrushSettings& brush = s.toolSettings().brushSettings();
      settings.gradientMap.shadows = PaletteColor{brush.red, brush.green, brush.blue};
      settings.gradientMap.highlights = s.toolSettings().backgroundColor();
      settings.gradientMap.reversed = false;
    }
    std::optional<QRectF> cover;
    if (kind == FilterKind::contentAwareFill) {
      // The fill covers the part of the selection's box inside the document; a selection wholly
      // outside gives no cover.
      const QRectF box = document.selection->path.boundingRect().intersected(documentRect);
      if (!box.isNull() && !box.isEmpty())
        cover = box;
    } else if (kind == FilterKind::vignette && empty) {
      // An empty layer has no pixels of its own to darken, so its vignette spans the whole
      // document.
      cover = documentRect;
    }
    std::optional<SelectionClip> selection;
    if (document.selection)
      selection = document.selection->clip(document.width, document.height);
    auto edit = std::make_shared<FilterEdit>(
        FilterEdit::make(kind, layer, std::move(selection), settings, cover,
                         QSizeF(document.width, document.height), false));
    if (kind == FilterKind::vignette && empty)
      edit->canvas = documentRect;
    // Tells the commit to expect a layer that still has no asset, since the blank image above was
    // never put into the document.
    edit->startedEmpty = empty;
    edit->repeating = repeating;
    edit->captured = std::make_shared<const ImageLayer>(captured);
    // Must come before refreshFilterPreview, which takes the open edit from the controller and
    // does nothing without one.
    adjustments.setFilterEdit(edit);
    if (kind == FilterKind::cameraRaw)
      CameraRawTables::warmUp();
    // A repeat is committed at once and needs no preview, except for the kinds whose commit
    // applies the preview itself.
    const bool preview = !repeating || commitsPreparedPreview(kind);
    // When the preview flag changes, refreshFilterPreview sends the signal itself, and the one
    // below would be a second.
    const bool announced = preview != edit->preview;
    refreshFilterPreview(edit->settings, preview);
    // The first preview is under way: the dialog shows that it is working
    // from the moment it opens.
    if (!announced && isOpen(edit) && edit->preparing)
      emit adjustments.filterEditChanged();
  } catch (const UserError& error) {
    // Blank images, thumbnails and the making of the edit can fail; the message then goes to the
    // session's shared brush error.
    s.paint().setBrushError(error.message());
  }
}

// The one way in for new settings, also used by the canvas handles, the colour picker and Camera
// Raw. It does nothing while a commit runs, so what is being applied can't shift.
void FilterController::refreshFilterPreview(const FilterSettings& settings, bool preview) {
  EditorSession& s = session_;
  AdjustmentEditController& adjustments = s.adjustmentEdits();
  const std::shared_ptr<FilterEdit> edit = adjustments.filterEdit();
  if (!edit || edit->committing)
    return;
  // Sanitised before the comparison, so a value that is corrected back to the present one does not
  // count as a change.
  FilterSettings stored = settings.sanitized();
  // Has to be worked out before the two assignments below overwrite the old values.
  const bool changed = !(stored == edit->settings) || preview != edit->preview;
  edit->settings = std::move(stored);
  edit->preview = preview;
  updatePreview(edit, preview);
  // Observers hear of the new values once the preview is under way.
  if (changed && isOpen(edit))
    emit adjustments.filterEditChanged();
}

namespace {

bool isFinitePoint(QPointF p) {
  return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

// Non-finite points are dropped here, before they reach the stored settings and the render job.
void FilterController::setProgressiveBlurHandles(QPointF start, QPointF end) {
  const std::shared_ptr<FilterEdit> edit = session_.adjustmentEdits().filterEdit();
  if (!edit || edit->committing || edit->kind != FilterKind::progressiveBlur ||
      !isFinitePoint(start) || !isFinitePoint(end))
    return;
  FilterSettings settings = edit->settings;
  settings.progressiveStart = start;
  settings.progressiveEnd = end;
  refreshFilterPreview(settings, edit->preview);
}

void FilterController::moveVolumetricLight(QPointF point) {
  const std::shared_ptr<FilterEdit> edit = session_.adjustmentEdits().filterEdit();
  if (!edit || edit->committing || edit->kind != FilterKind::volumetricLight ||
      !isFinitePoint(point))
    return;
  FilterSettings settings = edit->settings;
  settings.volumetric.center = point;
  refreshFilterPreview(settings, edit->preview);
}

void FilterController::moveRGBSplitCenter(QPointF point) {
  const std::shared_ptr<FilterEdit> edit = session_.adjustmentEdits().filterEdit();
  // The centre can be moved in radial mode alone; otherwise the drag is ignored.
  if (!edit || edit->committing || edit->kind != FilterKind::rgbSplit ||
      !edit->settings.rgbSplitRadial || !isFinitePoint(point))
    return;
  FilterSettings settings = edit->settings;
  settings.rgbSplitCenter = point;
  refreshFilterPreview(settings, edit->preview);
}

// Decides between reusing, dropping and making a preview. Settings must already be stored in the
// edit, because jobs and margins are derived from them.
void FilterController::updatePreview(const std::shared_ptr<FilterEdit>& edit, bool preview) {
  EditorSession& s = session_;
  AdjustmentEditController& adjustments = s.adjustmentEdits();
  // A re-edited adjustment layer renders itself on the canvas: its edit
  // makes no preview, so its canvas never grows.
  if (adjustments.adjustmentEditingID()) {
    adjustments.previewAdjustmentEdit(preview);
    return;
  }
  // The canvas grows when the margin exceeds what it has and is not shrunk again here. If growing
  // fails, the message is shown and the preview goes on with the present canvas.
  if (filterMargin(edit->kind, edit->settings) > edit->grownMargin) {
    try {
      edit->growCanvasForMargin();
    } catch (const UserError& error) {
      s.paint().setBrushError(error.message());
    }
  }
  ViewportController& viewport = s.viewport();
  // For kinds that commit their preview, a result made with these very settings is kept, even when
  // the preview is switched off, since rendering again would gain nothing.
  if (commitsPreparedPreview(edit->kind) && edit->preparedPreview &&
      edit->preparedSettings == edit->settings) {
    viewport.setBrushRevision(viewport.brushRevision() + 1);
    return;
  }
  if (!preview) {
    // A render already running is not stopped. For ordinary kinds its handler sees the preview
    // flag off and does not store the picture.
    edit->pending.reset();
    edit->preparedPreview.reset();
    edit->preparedTransform.reset();
    edit->preparedSettings.reset();
    viewport.setBrushRevision(viewport.brushRevision() + 1);
    return;
  }
  // Replaces a job still waiting, so just the newest settings are rendered: three slider moves
  // during one render lead to one more job, not three.
  edit->pending = edit->makePreviewJob();
  // Kept beside the job because the canvas may grow again before the result arrives, and the
  // picture must be placed as it was rendered.
  edit->pendingTransform = edit->grownTransform;
  startPendingPreview(edit);
}

// Runs one preview at a time. While `preparing` is set the waiting job stays in `pending`, and the
// handler calls this again when the running one ends.
void FilterController::startPendingPreview(const std::shared_ptr<FilterEdit>& edit) {
  if (!isOpen(edit) || edit->preparing || !edit->pending)
    return;
  const FilterJob job = std::move(*edit->pending);
  edit->pending.reset();
  const std::optional<LayerTransform> placement = edit->pendingTransform;
  // Remembers which preview source the job was made from, so the handler can tell a stale result.
  const std::uint64_t version = edit->previewSourceVersion;
  // Deep pixels are used when the filter would also keep them at commit, so that preview and
  // result agree.
  const std::optional<QImage> hdr =
      filterKeepsDeepPixels(edit->kind) ? edit->hdrPreviewSource : std::nullopt;
  const PixelImage hdrPixels = edit->hdrPreviewPixels;
  // Set before the job is queued; a second call would otherwise start a parallel render.
  edit->preparing = true;
  edit->previewError.reset();
  // Carries failures as text, so an error reaches the handler as an ordinary result.
  struct Result {
    QImage image;
    std::optional<QString> error;
    std::optional<CameraRawScope> scope;
    std::optional<CameraRawTables::Brightness> brightness;
  };
  // The worker gets a copy of the renderer and does not touch this controller from another thread.
  const auto render = renderer;
  const QFuture<Result> future = runOnPool(filterWorkPool(), [job, hdr, hdrPixels, render] {
    Result result;
    try {
      if (job.kind == FilterKind::cameraRaw) {
        // The develop preview carries its scope; the brightness is measured
        // once per preview source and kept by the edit.
        FilterJob develop = job;
        // Measured on the job's own image before deep pixels replace it, so the scope and the deep
        // picture are developed with the same brightness.
        if (!develop.cameraRawBrightness)
          develop.cameraRawBrightness = CameraRawTables::brightness(develop.image);
        result.brightness = develop.cameraRawBrightness;
        CameraRawPreview preview = renderCameraRawPreview(develop, render);
        result.scope = std::move(preview.scope);
        // The scope comes from the regular preview above; with deep pixels the shown picture is
        // rendered a second time from them.
        if (hdr) {
          FilterJob deep = develop;
          deep.image = *hdr;
          deep.source = hdrPixels;
          result.image = makeEightBitCopy(render(deep));
        } else {
          result.image = std::move(preview.image);
        }
      } else if (hdr) {
        // Deep pixels are filtered as the apply filters them and shown at 8 bits.
        FilterJob deep = job;
        deep.image = *hdr;
        deep.source = hdrPixels;
        result.image = makeEightBitCopy(render(deep));
      } else {
        result.image = render(job);
      }
    } catch (const UserError& error) {
      result.error = error.message();
    } catch (const std::exception&) {
      result.error = ExportError::render().message();
    }
    return result;
  });
  // Held weakly, so a running preview does not keep a closed edit and its images alive. A null
  // from lock() then fails isOpen.
  std::weak_ptr<FilterEdit> weak = edit;
  whenFinished(this, future, [this, weak, job, placement, version](const QFuture<Result>& done) {
    const std::shared_ptr<FilterEdit> edit = weak.lock();
    if (!isOpen(edit) || edit->committing)
      return;
    const Result result = done.result();
    edit->preparing = false;
    // False when the preview source was replaced while the job ran.
    const bool current = version == edit->previewSourceVersion;
    const bool prepares = commitsPreparedPreview(edit->kind);
    edit->previewError = result.error;
    // Stored together with its version, so that a measurement can be matched to the source it was
    // taken from.
    if (current && result.brightness)
      edit->cameraRawBrightness = std::pair{version, *result.brightness};
    if (result.scope)
      edit->cameraRawScope = result.scope;
    // An ordinary filter may show a slightly stale picture until the next one arrives. Kinds that
    // commit their preview must not, as it could be applied; they also store it with the preview
    // switched off.
    if ((edit->preview || prepares) && (current || !prepares)) {
      edit->preparedPreview = result.image.isNull()
                                  ? std::nullopt
                                  : std::optional<PixelImage>(PixelImage(result.image));
      edit->preparedTransform = placement;
      // Left empty for a stale picture, so that it never compares equal to the edit's settings and
      // is not mistaken for an up-to-date one.
      edit->preparedSettings = current ? std::optional<FilterSettings>(job.settings) : std::nullopt;
      ViewportController& viewport = session_.viewport();
      viewport.setBrushRevision(viewport.brushRevision() + 1);
    }
    emit session_.adjustmentEdits().filterEditChanged();
    // A commit that was waiting goes ahead once no newer job is queued. The flag is cleared first,
    // so that a commit which then stops on a failed preview is not tried again by itself.
    if (edit->commitsAfterPreview && !edit->pending) {
      edit->commitsAfterPreview = false;
      commitFilterEdit();
      return;
    }
    // Picks up settings that changed during this render; without a waiting job it returns at once.
    startPendingPreview(edit);
  });
}

// Closes the picker if it is choosing a colour for a filter and leaves other colour pickers open.
void FilterController::finishFilterColorPicker(bool apply) {
  ColorPickerController& picking = session_.colorPicking();
  const std::shared_ptr<ColorPickerState>& picker = picking.colorPicker();
  if (picker && picker->target.isFilterColor())
    picking.finishColorPicker(apply);
}

// Puts a picked colour into the setting its target names. A target that does not fit the open
// filter's kind is ignored. Dither and scanlines share one target, so there the kind decides which
// pair of colours is changed.
void FilterController::setFilterColor(const ColorPickerTarget& target, const PaletteColor& color) {
  const std::shared_ptr<FilterEdit> edit = session_.adjustmentEdits().filterEdit();
  if (!edit || edit->committing)
    return;
  FilterSettings settings = edit->settings;
  if (const auto* map = target.as<ColorPickerTarget::GradientMap>()) {
    if (edit->kind != FilterKind::gradientMap)
      return;
    (map->highlights ? settings.gradientMap.highlights : settings.gradientMap.shadows) = color;
  } else if (target.as<ColorPickerTarget::Vignette>()) {
    if (edit->kind != FilterKind::vignette)
      return;
    settings.vignetteColor = color;
  } else if (const auto* dither = target.as<ColorPickerTarget::Dither>()) {
    if (edit->kind == FilterKind::dither)
      (dither->light ? settings.dither.light : settings.dither.dark) = color;
    else if (edit->kind == FilterKind::scanlines)
      (dither->light ? settings.scanlines.light : settings.scanlines.dark) = color;
    else
      return;
  } else if (const auto* rim = target.as<ColorPickerTarget::RimLight>()) {
    // The index comes from the picker's target and is checked against the present list before the
    // light is changed.
    if (edit->kind != FilterKind::rimLight || rim->index < 0 ||
        rim->index >= settings.rimLight.lights.size())
      return;
    settings.rimLight.lights[rim->index].color = color;
  } else if (target.as<ColorPickerTarget::VolumetricLight>()) {
    if (edit->kind != FilterKind::volumetricLight)
      return;
    settings.volumetric.color = color;
  } else {
    return;
  }
  // Picking the colour already in use starts no new render.
  if (!(settings == edit->settings))
    refreshFilterPreview(settings, edit->preview);
}

// Ends in one of four ways: handing over to the adjustment layer's own commit, waiting for a
// preview, cancelling when nothing would change, or rendering at full size on the pool.
void FilterController::commitFilterEdit() {
  EditorSession& s = session_;
  AdjustmentEditController& adjustments = s.adjustmentEdits();
  // Comes first so that a colour still open in the picker is part of the settings read below.
  finishFilterColorPicker(true);
  if (adjustments.adjustmentEditingID() && adjustments.filterEdit()) {
    adjustments.endAdjustmentEditing(true);
    return;
  }
  const std::shared_ptr<FilterEdit> edit = adjustments.filterEdit();
  if (!edit || edit->committing)
    return;
  if (commitsPreparedPreview(edit->kind)) {
    // The preview is what will be applied, so the commit waits for the newest one; the preview
    // handler calls this method again.
    if (edit->preparing || edit->pending) {
      edit->commitsAfterPreview = true;
      return;
    }
    // With no picture or a failed one there is nothing to apply, and the edit stays open.
    if (!edit->preparedPreview || edit->previewError)
      return;
  }
  // The develop filter applies what its preview shows: sections switched
  // out of the preview are left out, and those settings are remembered
  // even when they change nothing.
  const FilterSettings rendered = edit->renderSettings();
  if (edit->kind == FilterKind::cameraRaw)
    adjustments.setFilterSettings(rendered);
  // Camera Raw is tested on the rendered settings, so an edit whose changed sections are all
  // switched out is cancelled like an untouched one.
  if (edit->kind == FilterKind::cameraRaw ? rendered.cameraRaw.isIdentity()
                                          : changesNothing(edit->kind, edit->settings)) {
    cancelFilterEdit();
    return;
  }
  // Set before the signals below, so that a listener can no longer change, cancel or commit this
  // edit again.
  edit->committing = true;
  edit->pending.reset();
  if (edit->kind != FilterKind::cameraRaw)
    adjustments.setFilterSettings(edit->settings);
  if (becomesLastFilter(edit->kind))
    adjustments.setLastFilter(edit->kind);
  BusyStateController& busy = s.busyState();
  // From here on every way out has to pass through finishCommit, or the project would stay busy.
  busy.setProjectBusy(true);
  emit adjustments.filterEditChanged();
  // Background removal produces a layer mask instead of new pixels and takes its own path.
  if (edit->kind == FilterKind::removeBackground) {
    commitBackgroundRemoval(edit);
    return;
  }

  CommitRequest request;
  request.name = localized(title(edit->kind).toUtf8().constData());
  FilterJob& job = request.job;
  job.kind = edit->kind;
  job.settings = rendered;
  // Full size, with the seed, selection and canvas taken from the edit so that the apply matches
  // it.
  job.scale = 1;
  job.selection = edit->selection;
  job.seed = edit->seed;
  job.canvas = edit->canvas;
  job.canvasSides = edit->canvasSides;
  const QImage& original = edit->original.image.image();
  // A blur that preserves transparency keeps the layer's outline, so it renders at the original
  // size even if the canvas has grown.
  const bool keepsAlpha =
      edit->kind == FilterKind::gaussianBlur && edit->settings.preserveTransparency;
  if (keepsAlpha || !edit->grownImage) {
    job.image = original;
    job.source = edit->original.image;
    job.mapping = layerPlacementTransform(edit->transform, original.width(), original.height());
  } else {
    job.image = *edit->grownImage;
    job.mapping = edit->mapping;
    // Set along with the grown image and not otherwise, since renderCommit takes it as the sign
    // that the result needs a new placement.
    request.grownTransform = edit->grownTransform;
  }
  request.trims = trims(edit->kind);
  // The preview is reused if it was made with exactly these settings; otherwise the fill is
  // rendered again.
  if (edit->kind == FilterKind::contentAwareFill && edit->preparedPreview &&
      edit->preparedSettings == edit->settings)
    request.prepared = edit->preparedPreview->image();
  if (edit->original.deep && filterKeepsDeepPixels(edit->kind)) {
    try {
      // Takes the layer's edited pixels back into its deep ones before filtering. No result here
      // leaves the job on the image chosen above.
      const std::optional<PixelImage> deep =
          mergeEditIntoDeep(edit->original.image, edit->original.raster.get(), edit->original.deep);
      if (deep) {
        request.deep = true;
        // On a grown canvas the deep pixels are redrawn at the canvas size, in the place the
        // original takes there, so that they fit the mapping already set.
        job.image = request.grownTransform
                        ? redrawDeepImage(deep->image(), edit->grownImage->width(),
                                          edit->grownImage->height(), QRectF(*edit->grownInside))
                        : deep->image();
        // The redrawn image is no longer the one held in `deep`, so no source is named for it.
        job.source = request.grownTransform ? PixelImage() : *deep;
      }
    } catch (const UserError& error) {
      // The busy state is already on, so a plain return would leave the project locked.
      finishCommit(edit, error.message());
      return;
    }
  }
  const auto render = renderer;
  const QFuture<CommitResult> future =
      runOnPool(filterWorkPool(), [request, render] { return renderCommit(request, render); });
  // The edit is held until the apply ends, so that it always ends.
  whenFinished(this, future, [this, edit](const QFuture<CommitResult>& done) {
    EditorSession& s = session_;
    // Nothing is applied for an edit that is no longer open, but the busy state still has to end.
    if (!isOpen(edit)) {
      finishCommit(edit, std::nullopt);
      return;
    }
    try {
      // A QFuture throws a worker's exception again when its result is read, so this line must
      // stay inside the try.
      const CommitResult result = done.result();
      const std::optional<CanvasDocument>& document = s.document();
      // Looked up again by ID, because the layers may have been reordered or the layer deleted
      // during the render.
      const qsizetype index = document ? document->indexOfLayer(edit->layerID) : -1;
      if (index < 0) {
        finishCommit(edit, std::nullopt);
        return;
      }
      // Refers into the document's layer list, so it must not be read after editDocument changes
      // that list.
      const ImageLayer& current = document->layers[index];
      // The result fits just the pixels it was made from. A layer that started empty must still
      // have no asset; others must match the captured copy, and both must not have moved.
      const bool unchanged = edit->startedEmpty
                                 ? !current.asset && current.transform == edit->transform
                                 : s.pixelCommit().isLayerUnchanged(current, *edit->captured) &&
                                       current.transform == edit->transform;
      if (!unchanged) {
        finishCommit(edit, std::nullopt);
        return;
      }
      const LayerTransform placement = result.transform.value_or(current.transform);
      // Worked on as a copy. A mask that has its own placement, a one-pixel mask and a GIF layer's
      // mask go through unchanged. The 64-bit product keeps the size test from overflowing on
      // large masks.
      std::optional<LayerMask> mask = current.mask;
      // A mask that follows the layer's pixels keeps covering the same part
      // of the document when the layer's pixels grow or shrink.
      if (mask && !mask->placement && result.transform && !current.gifAnimation &&
          mask->asset.image.width() * std::int64_t(mask->asset.image.height()) > 1)
        mask->placement = current.transform;
      const ImageLayer committed =
          s.pixelCommit().commitLayerPixels(current, result.asset, placement, mask);
      // Dither's 8-bit levels are its result: a deep layer becomes an 8-bit
      // one instead of taking the dithered pixels back into deep ones.
      std::optional<PixelCommitController::EightBitResultScope> eightBit;
      // The scope object lives in the enclosing block, so it is still in force while editDocument
      // runs.
      if (edit->kind == FilterKind::dither && edit->original.deep)
        eightBit.emplace(s.pixelCommit());
      s.editDocument(localized(title(edit->kind).toUtf8().constData()),
                     [&](CanvasDocument& changed) { changed.layers.replace(index, committed); });
      finishCommit(edit, std::nullopt);
    } catch (const UserError& error) {
      finishCommit(edit, error.message());
    } catch (const std::exception&) {
      finishCommit(edit, ExportError::render().message());
    }
  });
}

// Renders a mask from the original pixels and gives it to the layer, whose own pixels stay as they
// are. Busy and committing are already set by commitFilterEdit.
void FilterController::commitBackgroundRemoval(const std::shared_ptr<FilterEdit>& edit) {
  EditorSession& s = session_;
  BackgroundMaskRequest request;
  request.image = edit->original.image.image();
  request.settings = edit->settings.sanitized();
  request.selection = edit->selection;
  request.mapping =
      layerPlacementTransform(edit->transform, request.image.width(), request.image.height());
  if (const std::optional<CanvasDocument>& document = s.document()) {
    const qsizetype index = document->indexOfLayer(edit->layerID);
    // The present mask is matched to the image here, before the worker starts, so the worker has
    // no need of the document.
    if (index >= 0 && document->layers[index].mask)
      request.alignedMask = alignedMaskImage(*document->layers[index].mask, request.image);
  }
  const QFuture<QImage> future =
      runOnPool(filterWorkPool(), [request] { return renderBackgroundRemovalMask(request); });
  whenFinished(this, future, [this, edit](const QFuture<QImage>& done) {
    EditorSession& s = session_;
    if (!isOpen(edit)) {
      finishCommit(edit, std::nullopt);
      return;
    }
    try {
      const QImage mask = done.result();
      const std::optional<CanvasDocument>& document = s.document();
      // An index of -1 stands for a closed document as well as a deleted layer, and both end
      // without an edit.
      const qsizetype index = document ? document->indexOfLayer(edit->layerID) : -1;
      // Only the very pixels the mask was made for, where they were, take it.
      if (index < 0 || edit->startedEmpty ||
          !s.pixelCommit().isLayerUnchanged(document->layers[index], *edit->captured) ||
          document->layers[index].transform != edit->transform) {
        finishCommit(edit, std::nullopt);
        return;
      }
      const ImageLayer& current = document->layers[index];
      // The new mask replaces the old one as a whole; just the linked state is carried over, and a
      // layer without a mask starts linked.
      LayerMask hiding;
      hiding.asset = makeMaskAsset(mask);
      hiding.isLinked = current.mask ? current.mask->isLinked : true;
      s.editDocument(localized(title(edit->kind).toUtf8().constData()),
                     [&](CanvasDocument& changed) { changed.layers.edit(index).mask = hiding; });
      // Follows the edit, because until then the layer may have no mask to select.
      s.layerSelection().setMaskSelected(true);
      finishCommit(edit, std::nullopt);
    } catch (const UserError& error) {
      finishCommit(edit, error.message());
    } catch (const std::exception&) {
      finishCommit(edit, ExportError::render().message());
    }
  });
}

// The common end of each commit once it has set the busy state, whether it was applied, dropped or
// failed. An empty `error` means that there is nothing to show.
void FilterController::finishCommit(const std::shared_ptr<FilterEdit>& edit,
                                    std::optional<QString> error) {
  EditorSession& s = session_;
  // The edit is closed before the project is released, so that waiting work resumed below does not
  // find it still open. A different edit opened meanwhile is left alone.
  if (isOpen(edit))
    s.adjustmentEdits().setFilterEdit(nullptr);
  BusyStateController& busy = s.busyState();
  busy.setProjectBusy(false);
  busy.resumeProjectWaitersIfNotBusy();
  s.viewport().setBrushRevision(s.viewport().brushRevision() + 1);
  if (error)
    s.paint().setBrushError(*error);
}

void FilterController::cancelFilterEdit() {
  // The picker is closed first without taking its colour, as it edits the settings that are about
  // to be dropped.
  finishFilterColorPicker(false);
  AdjustmentEditController& adjustments = session_.adjustmentEdits();
  const std::shared_ptr<FilterEdit>& edit = adjustments.filterEdit();
  // A commit that has started can't be cancelled; finishCommit will close the edit.
  if (edit && edit->committing)
    return;
  adjustments.cancelFilterEdit();
  session_.viewport().setBrushRevision(session_.viewport().brushRevision() + 1);
}

// Needs a remembered filter, no open edit, and a layer on which that kind can start.
bool FilterController::canRepeatLastFilter() const {
  const AdjustmentEditController& adjustments = session_.adjustmentEdits();
  const std::optional<FilterKind>& last = adjustments.lastFilter();
  return last && !adjustments.filterEdit() && canStart(*last);
}

// Opens the last filter with its remembered settings and commits it straight away.
void FilterController::repeatLastFilter() {
  if (!canRepeatLastFilter()) {
    refuse();
    return;
  }
  beginFilter(*session_.adjustmentEdits().lastFilter(), true);
  const std::shared_ptr<FilterEdit> edit = session_.adjustmentEdits().filterEdit();
  // No edit may have opened, for instance while a gradient is still being applied; the callback
  // given to commitGradient then calls this method again.
  if (!edit || !edit->repeating)
    return;
  commitFilterEdit();
  // If the commit neither started nor waits for a preview, it refused; the edit is then cancelled
  // so that a repeat does not leave a filter open.
  if (isOpen(edit) && !edit->committing && !edit->commitsAfterPreview)
    cancelFilterEdit();
}

bool FilterController::preparingDepth() const {
  return session_.adjustmentEdits().preparingDepth();
}

void FilterController::setPreparingDepth(bool preparing) {
  session_.adjustmentEdits().setPreparingDepth(preparing);
}

// Closes the light filter, waits until depth analysis is ready, renders the depth picture on the
// pool and adds it as a layer. Each stage runs in the handler of the one before.
void FilterController::extractDepth() {
  EditorSession& s = session_;
  const std::shared_ptr<FilterEdit> edit = s.adjustmentEdits().filterEdit();
  if (!edit || edit->kind != FilterKind::volumetricLight || edit->committing || !s.document())
    return;
  const qsizetype index = s.document()->indexOfLayer(edit->layerID);
  if (index < 0)
    return;
  const ImageLayer& layer = s.document()->layers[index];
  if (!layer.asset || layer.asset->image.isNull())
    return;
  // Settings, picture and ID are copied before the edit is cancelled; the stages below use these
  // and not the edit or a reference into the document.
  const VolumetricLightSettings settings = edit->settings.volumetric;
  const PixelImage picture = layer.asset->image;
  const QUuid layerID = edit->layerID;
  cancelFilterEdit();
  setPreparingDepth(true);
  const auto prepare = sceneAnalysis().prepareDepth;
  // Without a prepare function an already finished false is used, so that case takes the same
  // refusal path as a failed preparation.
  QFuture<bool> ready = prepare ? prepare() : QtFuture::makeReadyFuture(false);
  whenFinished(this, ready, [this, picture, settings, layerID](const QFuture<bool>& done) {
    setPreparingDepth(false);
    bool isReady = false;
    try {
      // The result is read after checking that there is one, because a cancelled future may hold
      // none. An exception counts as not ready.
      isReady = !done.isCanceled() && done.resultCount() > 0 && done.result();
    } catch (const std::exception&) {
      isReady = false;
    }
    if (!isReady) {
      refuse();
      return;
    }
    const QFuture<std::optional<QImage>> depth = runOnPool(filterWorkPool(), [picture, settings] {
      // Failures become an empty image, which addDepthLayer refuses like a missing one, so nothing
      // is thrown into the last handler.
      try {
        return VolumetricLighting::depthLayerImage(picture, settings);
      } catch (const std::exception&) {
        return std::optional<QImage>();
      }
    });
    whenFinished(this, depth, [this, layerID](const QFuture<std::optional<QImage>>& finished) {
      addDepthLayer(layerID, finished.result());
    });
  });
}

// Checks everything again, since the document may have changed while the depth was rendered, and
// changes nothing until all checks have passed.
void FilterController::addDepthLayer(const QUuid& layerID, const std::optional<QImage>& depth) {
  EditorSession& s = session_;
  if (!depth || depth->isNull()) {
    refuse();
    return;
  }
  QImage thumbnail;
  try {
    thumbnail = makeThumbnail(*depth);
  } catch (const UserError&) {
    refuse();
    return;
  }
  // The user may have begun a transform or another edit, or closed the document, since the command
  // was given.
  if (thumbnail.isNull() || s.transform().transformEdit() || !s.canBeginEdit() || !s.document()) {
    refuse();
    return;
  }
  const qsizetype index = s.document()->indexOfLayer(layerID);
  if (index < 0) {
    refuse();
    return;
  }
  const ImageLayer& source = s.document()->layers[index];
  const QString name = localized("Depth");
  ImportedImage asset;
  asset.image = PixelImage(*depth);
  asset.thumbnail = PixelImage(thumbnail);
  asset.name = name;
  ImageLayer added = makePixelLayer(asset, 0, 0);
  // Taking over the source's transform lays the depth picture exactly over it, and the shared
  // parent keeps both in the same group.
  added.transform = source.transform;
  added.name = name;
  added.parentID = source.parentID;
  const QUuid addedID = added.id;
  const QString undoName = localized("Extract Depth");
  // The insertion is tried on a copy of the list, so a project limit can be refused without
  // touching the document.
  LayerList result = s.document()->layers;
  result.insert(index + 1, added);
  if (const std::optional<ProjectLimit> passed = passedProjectLimit(result)) {
    s.paint().setBrushError(projectLimitRefusal(undoName, *passed));
    return;
  }
  // Stays alive to the end of the method and so spans both the new layer and the change of active
  // layer.
  const EditGroup group(s, undoName);
  s.modifyDocument([&](CanvasDocument& changed) { changed.layers = std::move(result); });
  // Uses the ID saved earlier, after the layer has entered the document and can be found there.
  s.layerSelection().setActiveLayerID(addedID);
}

} // namespace velmora
