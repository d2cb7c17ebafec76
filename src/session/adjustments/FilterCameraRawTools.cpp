// The Camera Raw Filter's section actions and canvas tools of the filter
// controller.
#include "model/document/CanvasDocument.h"
#include "model/export/ExportError.h"
#include "platform/PoolFuture.h"
#include "render/cameraraw/CameraRawScopes.h"
#include "render/cameraraw/CameraRawStages.h"
#include "render/cameraraw/CameraRawToneCurve.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/FilterWorkPool.h"
#include "session/core/EditorSession.h"
#include "session/paint/PaintController.h"

#include <QThreadPool>

#include <cmath>

namespace velmora {

namespace {

/// What reading one pixel gives: its bytes (alpha above 0), no pixel, or
/// a failure to make the one-pixel bitmap.
struct PixelRead {
  // Premultiplied red, green, blue and alpha. Empty both off the image and on a transparent pixel,
  // so callers can't tell those two apart.
  std::optional<std::array<int, 4>> bytes;
  // Set when the one-pixel conversion gives a null image; bytes is empty then too, so a caller
  // that must report the failure has to test this first.
  bool failed = false;
};

/// The pixel of `image` under document point `point`, `mapping` taking the
/// image's pixels to the document.
PixelRead readPixel(const QImage& image, const QTransform& mapping, QPointF point) {
  PixelRead read;
  bool invertible = false;
  // For a singular matrix Qt's inverted() returns the identity, so the mapped point means nothing
  // until invertible has been checked.
  const QPointF p = mapping.inverted(&invertible).map(point);
  // The negated form also rejects NaN coordinates, which fail every comparison. The upper bounds
  // are exclusive, so the floor below gives at most width - 1 and height - 1.
  if (!invertible || !(p.x() >= 0 && p.x() < image.width() && p.y() >= 0 && p.y() < image.height()))
    return read;
  // Cutting out one pixel before converting keeps the cost the same for a large image as for a
  // small one.
  const QImage one = image.copy(int(std::floor(p.x())), int(std::floor(p.y())), 1, 1)
                         .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (one.isNull()) {
    read.failed = true;
    return read;
  }
  const uchar* b = one.constBits();
  // Returning nothing at zero alpha is what lets straight() and the readout divide by alpha.
  if (b[3] == 0)
    return read;
  read.bytes = std::array<int, 4>{b[0], b[1], b[2], b[3]};
  return read;
}

/// Straight sRGB-encoded channels, each min(C / A, 1).
std::array<double, 3> straight(const std::array<int, 4>& b) {
  // Alpha must be above 0, which readPixel ensures. Premultiplied (64, 32, 0, 128) gives (0.5,
  // 0.25, 0).
  const double a = b[3];
  return {std::min(b[0] / a, 1.0), std::min(b[1] / a, 1.0), std::min(b[2] / a, 1.0)};
}

// Maps the unfiltered pixels with the original image's own size, so it stays right when the
// preview is drawn from an image of another size.
QTransform originalMapping(const FilterEdit& edit) {
  const QImage& image = edit.original.image.image();
  return layerPlacementTransform(edit.transform, image.width(), image.height());
}

/// The straight colour of the unfiltered layer under document point `point`
/// for an eyedropper: none outside the canvas, off the layer or on a
/// transparent pixel; a one-pixel bitmap that cannot be made shows the
/// render failure as the session's brush error.
std::optional<std::array<double, 3>> sampleUnfiltered(EditorSession& session,
                                                      const FilterEdit& edit, QPointF point) {
  const std::optional<CanvasDocument>& document = session.document();
  if (!document || !QRectF(0, 0, document->width, document->height).contains(point))
    return std::nullopt;
  // The filter's own result must not feed back into the eyedropper, so this reads the original and
  // not the preview.
  const PixelRead read = readPixel(edit.original.image.image(), originalMapping(edit), point);
  if (read.failed) {
    session.paint().setBrushError(ExportError::render().message());
    return std::nullopt;
  }
  if (!read.bytes)
    return std::nullopt;
  return straight(*read.bytes);
}

// The finished preview when there is one, else the source it is made from. Callers read both
// through previewMapping.
const QImage& previewImage(const FilterEdit& edit) {
  return edit.preparedPreview ? edit.preparedPreview->image() : edit.previewSource;
}

// Hands back a reference into `mixer`, so writing to the list changes the settings passed in. A
// tab other than saturation or luminance gets the hue list.
std::vector<double>& mixerList(CameraRawMixerSettings& mixer, CameraRawMixerTab tab) {
  switch (tab) {
  case CameraRawMixerTab::saturation:
    return mixer.saturation;
  case CameraRawMixerTab::luminance:
    return mixer.luminance;
  default:
    return mixer.hue;
  }
}

} // namespace

// With `idle` set, an edit that is being committed counts as absent. Methods that change settings
// ask this way; reading the preview or the readout passes false.
std::shared_ptr<FilterEdit> FilterController::cameraRawEdit(bool idle) const {
  std::shared_ptr<FilterEdit> edit = session_.adjustmentEdits().filterEdit();
  if (!edit || edit->kind != FilterKind::cameraRaw || (idle && edit->committing))
    return nullptr;
  return edit;
}

void FilterController::refreshCameraRaw(const std::shared_ptr<FilterEdit>& edit,
                                        const CameraRawSettings& settings) {
  // Works on a copy because refreshFilterPreview compares the new settings with edit->settings to
  // decide whether to announce a change; editing them in place would hide it.
  FilterSettings copy = edit->settings;
  copy.cameraRaw = settings;
  refreshFilterPreview(copy, edit->preview);
}

// Returns true when the switch really changed, and false for a repeated value or without a Camera
// Raw edit.
bool FilterController::setShowsCameraRawGroup(CameraRawGroup group, bool shows) {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit(false);
  if (!edit || edit->showsCameraRawGroup(group) == shows)
    return false;
  edit->showsCameraRawGroups[std::size_t(group)] = shows;
  // Announced here because the refresh below passes unchanged settings and so would not announce
  // the switch itself.
  emit session_.adjustmentEdits().filterEditChanged();
  if (!edit->committing)
    refreshFilterPreview(edit->settings, edit->preview);
  return true;
}

void FilterController::resetCameraRawGroup(CameraRawGroup group) {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit();
  if (!edit)
    return;
  CameraRawSettings settings = edit->settings.cameraRaw;
  settings.assignGroup(group, CameraRawSettings::defaults());
  // A section that was switched out of the preview is switched back in by its reset.
  edit->showsCameraRawGroups[std::size_t(group)] = true;
  // Without this, releasing the pointer after the reset would still add the half-drawn guide
  // through finishCameraRawGuide.
  if (group == CameraRawGroup::geometry)
    edit->cameraRawGuideDraft.reset();
  // The old index may lie past the end of the default point list, so selection goes back to the
  // first place.
  if (group == CameraRawGroup::mixer)
    edit->cameraRawPointIndex = 0;
  // Resetting a section that already has its defaults leaves the settings equal, and the refresh
  // would then stay silent about the flags changed above.
  emit session_.adjustmentEdits().filterEditChanged();
  refreshCameraRaw(edit, settings);
}

void FilterController::sampleWhiteBalance(QPointF point) {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit();
  if (!edit || !edit->samplesWhiteBalance)
    return;
  const std::optional<std::array<double, 3>> c = sampleUnfiltered(session_, *edit, point);
  if (!c)
    return;
  // No neutral setting for this colour leaves the white balance as it was.
  const auto neutral = CameraRawTables::neutralWhiteBalance((*c)[0], (*c)[1], (*c)[2]);
  if (!neutral)
    return;
  CameraRawSettings settings = edit->settings.cameraRaw;
  // Leaving the automatic mode also makes a still running autoWhiteBalance drop its result, since
  // its handler checks for that mode.
  settings.whiteBalance = CameraRawWhiteBalance::custom;
  settings.temperature = neutral->first;
  settings.tint = neutral->second;
  refreshCameraRaw(edit, settings);
}

// Works in two steps: the mode is stored at once, and temperature and tint follow when the layer's
// average colour has been measured on the pool.
void FilterController::autoWhiteBalance() {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit();
  if (!edit)
    return;
  CameraRawSettings settings = edit->settings.cameraRaw;
  settings.whiteBalance = CameraRawWhiteBalance::automatic;
  refreshCameraRaw(edit, settings);
  // The worker gets its own QImage handle, which keeps the shared pixels alive even if the edit
  // closes first.
  const QImage image = edit->original.image.image();
  const std::uint64_t generation = edit->generation;
  const auto future = runOnPool(filterWorkPool(), [image] {
    std::optional<std::pair<double, double>> result;
    const std::optional<std::array<double, 3>> mean = averageLinearColor(image);
    if (!mean)
      return result;
    double encoded[3];
    for (int c = 0; c < 3; ++c) {
      const double v = (*mean)[std::size_t(c)];
      // The sRGB transfer curve, since the mean is linear and neutralWhiteBalance is given encoded
      // channels elsewhere. A linear 0.5 becomes about 0.735.
      encoded[c] = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    }
    result = CameraRawTables::neutralWhiteBalance(encoded[0], encoded[1], encoded[2]);
    return result;
  });
  whenFinished(this, future, [this, generation](const auto& done) {
    const std::shared_ptr<FilterEdit> current = cameraRawEdit();
    const std::optional<std::pair<double, double>> result = done.result();
    // A late result is dropped if the edit has closed, is committing, has another generation, or
    // has left the automatic mode.
    if (!current || current->generation != generation || !result ||
        current->settings.cameraRaw.whiteBalance != CameraRawWhiteBalance::automatic)
      return;
    // Starts from the settings as they are now, so changes made to other sections during the
    // measurement are kept.
    CameraRawSettings fresh = current->settings.cameraRaw;
    fresh.temperature = result->first;
    fresh.tint = result->second;
    refreshCameraRaw(current, fresh);
  });
}

void FilterController::sampleDefringe(QPointF point) {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit();
  if (!edit || !edit->samplesDefringe)
    return;
  const std::optional<std::array<double, 3>> c = sampleUnfiltered(session_, *edit, point);
  if (!c)
    return;
  const double h = hueOfRGB((*c)[0], (*c)[1], (*c)[2]);
  CameraRawSettings settings = edit->settings.cameraRaw;
  CameraRawOpticsSettings& optics = settings.optics;
  // The nearer of the two centres, 290 and 90, picks the purple or green range. Hue 200 is 90 from
  // the first and 110 from the second, so it is purple; the tie at 190 goes to green.
  if (std::fabs(h - 290) < std::fabs(h - 90)) {
    optics.purpleHueLow = h - 25;
    optics.purpleHueHigh = h + 25;
    // An amount of 0 is raised to 50 so that the picked range takes effect; an amount already set
    // is kept.
    if (optics.purpleAmount == 0)
      optics.purpleAmount = 50;
  } else {
    optics.greenHueLow = h - 25;
    optics.greenHueHigh = h + 25;
    if (optics.greenAmount == 0)
      optics.greenAmount = 50;
  }
  // The bounds above are plain sums, so hue 340 gives 315 to 365; they go through sanitized()
  // before being stored.
  optics = optics.sanitized();
  refreshCameraRaw(edit, settings);
}

// Measures the colour as shown, with the filter applied. Unlike sampleUnfiltered it reports a
// failed read as no sample and shows no error.
std::optional<FilterController::CameraRawSample>
FilterController::sampleCameraRawPreview(QPointF point) const {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit(false);
  if (!edit)
    return std::nullopt;
  const PixelRead read = readPixel(previewImage(*edit), edit->previewMapping, point);
  if (!read.bytes)
    return std::nullopt;
  const auto [r, g, b] = straight(*read.bytes);
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  CameraRawSample sample;
  // Rec. 709 weights applied to the encoded channels. They add up to 1, so tone runs from 0 for
  // black to 1 for white.
  sample.tone = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  sample.hue = hueOfRGB(r, g, b);
  // Saturation is relative to the largest channel while lightness is the mid-point: (1, 0.5, 0.5)
  // gives saturation 0.5 and lightness 0.75. Black would divide by zero, hence the test.
  sample.saturation = mx == 0 ? 0 : (mx - mn) / mx;
  sample.lightness = (mx + mn) / 2;
  return sample;
}

void FilterController::samplePointColor(QPointF point) {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit();
  if (!edit || !edit->samplesPointColor)
    return;
  const std::optional<CameraRawSample> s = sampleCameraRawPreview(point);
  if (!s)
    return;
  CameraRawSettings settings = edit->settings.cameraRaw;
  std::vector<CameraRawPointColor>& points = settings.mixer.points;
  const int i = edit->cameraRawPointIndex;
  // A valid index re-samples that point in place; an index outside the list adds a new point
  // instead.
  if (i >= 0 && std::size_t(i) < points.size()) {
    CameraRawPointColor& p = points[std::size_t(i)];
    p.hue = s->hue;
    p.saturation = s->saturation;
    p.luminance = s->lightness;
    // The ranges start afresh, because widths tuned for the previous colour need not suit the new
    // one.
    p.hueRange = 30;
    p.saturationRange = 0.4;
    p.luminanceRange = 0.4;
    p.visualize = false;
  } else if (points.size() <= 7) {
    // The list ends at eight points: with seven there is room for one more, with eight the sample
    // changes nothing.
    CameraRawPointColor p;
    p.hue = s->hue;
    p.saturation = s->saturation;
    p.luminance = s->lightness;
    points.push_back(p);
    const int index = int(points.size()) - 1;
    // The refresh below announces the new point, but not a changed index on its own, so the index
    // is announced here.
    if (edit->cameraRawPointIndex != index) {
      edit->cameraRawPointIndex = index;
      emit session_.adjustmentEdits().filterEditChanged();
    }
  }
  refreshCameraRaw(edit, settings);
}

void FilterController::beginCameraRawDrag(QPointF point) {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit();
  if (!edit)
    return;
  const std::optional<CameraRawSample> s = sampleCameraRawPreview(point);
  if (!s)
    return;
  // Keeps the settings, tone and hue of the press. The drag goes on working from these, although
  // the preview under the pointer changes meanwhile.
  edit->cameraRawDrag = CameraRawDrag{point.y(), edit->settings.cameraRaw, s->tone, s->hue};
  emit session_.adjustmentEdits().filterEditChanged();
}

void FilterController::dragCameraRawTarget(double y) {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit();
  if (!edit || !edit->cameraRawDrag)
    return;
  const CameraRawDrag& drag = *edit->cameraRawDrag;
  // Upward movement raises the value: going from y 100 to y 80 gives 20 * 0.35 = 7.
  const double delta = (drag.startY - y) * 0.35;
  // Each move starts again from the settings at the press, so moves do not add up and returning to
  // the start restores the old values.
  CameraRawSettings settings = drag.settings;
  if (edit->targetsCameraRawCurve) {
    if (edit->cameraRawCurvePage == CameraRawCurvePage::point) {
      // The point curve takes a hundredth of the delta, so the 7 above nudges it by 0.07 at the
      // pressed tone.
      settings.curve = drag.settings.curve.nudgingPoint(int(edit->cameraRawPointChannel), drag.tone,
                                                        delta / 100);
    } else {
      // A reference into the local settings copy, so the assignment below changes what is passed
      // to the refresh.
      double& region = settings.curve.parametricRegion(drag.tone);
      region = std::clamp(region + delta, -100.0, 100.0);
    }
  } else if (edit->targetsCameraRawMixer) {
    // Shares the delta among the bands near the pressed hue: with a delta of 10, a band of weight
    // 0.25 moves by 2.5. Bands of weight 0 are left alone.
    const std::array<double, 8> w = mixerBandWeights(drag.hue);
    std::vector<double>& list = mixerList(settings.mixer, edit->cameraRawMixerTab);
    for (std::size_t i = 0; i < 8 && i < list.size(); ++i)
      if (w[i] > 0)
        list[i] = std::clamp(list[i] + delta * w[i], -100.0, 100.0);
  } else {
    return;
  }
  refreshCameraRaw(edit, settings);
}

// Asks for the open edit without the idle test, so that a drag also ends while the edit is being
// committed.
void FilterController::endCameraRawDrag() {
  const std::shared_ptr<FilterEdit> edit = session_.adjustmentEdits().filterEdit();
  if (!edit || !edit->cameraRawDrag)
    return;
  edit->cameraRawDrag.reset();
  emit session_.adjustmentEdits().filterEditChanged();
}

std::optional<QPointF> FilterController::cameraRawGuidePoint(QPointF point) const {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit(false);
  if (!edit)
    return std::nullopt;
  bool invertible = false;
  const QPointF p = edit->previewMapping.inverted(&invertible).map(point);
  const double w = edit->previewSource.width(), h = edit->previewSource.height();
  if (!invertible || !(p.x() >= 0 && p.x() < w && p.y() >= 0 && p.y() < h))
    return std::nullopt;
  // Guides are stored as fractions of the preview source and so do not depend on its size: (400,
  // 150) in 800 by 600 becomes (0.5, 0.25). The range test above also rules out a zero width or
  // height.
  return QPointF(p.x() / w, p.y() / h);
}

void FilterController::beginCameraRawGuide(QPointF point) {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit();
  if (!edit || !edit->drawingCameraRawGeometryGuide)
    return;
  if (const std::optional<QPointF> p = cameraRawGuidePoint(point)) {
    edit->cameraRawGuideDraft = CameraRawGuideDraft{*p, *p};
    emit session_.adjustmentEdits().filterEditChanged();
  }
}

void FilterController::continueCameraRawGuide(QPointF point) {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit();
  if (!edit || !edit->drawingCameraRawGeometryGuide || !edit->cameraRawGuideDraft)
    return;
  // While the pointer is outside the picture the end stays at its last valid place.
  if (const std::optional<QPointF> p = cameraRawGuidePoint(point)) {
    edit->cameraRawGuideDraft->end = *p;
    emit session_.adjustmentEdits().filterEditChanged();
  }
}

void FilterController::finishCameraRawGuide() {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit();
  if (!edit || !edit->cameraRawGuideDraft)
    return;
  // Copied before the reset, which destroys the draft that the new guide is built from.
  const CameraRawGuideDraft draft = *edit->cameraRawGuideDraft;
  edit->cameraRawGuideDraft.reset();
  CameraRawSettings settings = edit->settings.cameraRaw;
  settings.geometry.guides.push_back(
      {draft.start.x(), draft.start.y(), draft.end.x(), draft.end.y()});
  // Adding a guide switches the upright mode to guided, whatever it was before.
  settings.geometry.upright = CameraRawUprightMode::guided;
  emit session_.adjustmentEdits().filterEditChanged();
  refreshCameraRaw(edit, settings);
}

void FilterController::updateCameraRawReadout(QPointF point) {
  const std::shared_ptr<FilterEdit> edit = cameraRawEdit(false);
  if (!edit)
    return;
  const PixelRead read = readPixel(previewImage(*edit), edit->previewMapping, point);
  // A failed read keeps the old readout, whereas a point off the picture or on a transparent pixel
  // clears it below.
  if (read.failed)
    return;
  std::optional<std::array<int, 3>> readout;
  if (read.bytes) {
    const std::array<int, 4>& b = *read.bytes;
    readout = std::array<int, 3>{};
    // Undoes the premultiplication in whole numbers, adding half the divisor to round: 64 at alpha
    // 128 gives (16320 + 64) / 128 = 128.
    for (std::size_t c = 0; c < 3; ++c)
      (*readout)[c] = std::min(255, (b[c] * 255 + b[3] / 2) / b[3]);
  }
  // Pointer moves over pixels of one colour end here and send no signal.
  if (readout == edit->cameraRawReadout)
    return;
  edit->cameraRawReadout = readout;
  emit session_.adjustmentEdits().filterEditChanged();
}

void FilterController::clearCameraRawReadout() {
  const std::shared_ptr<FilterEdit> edit = session_.adjustmentEdits().filterEdit();
  if (!edit || !edit->cameraRawReadout)
    return;
  edit->cameraRawReadout.reset();
  emit session_.adjustmentEdits().filterEditChanged();
}

// The first active tool in this order gets the press. True means a tool was active, even if it
// then found no pixel to sample; false leaves the press to the caller.
bool FilterController::pressCameraRaw(QPointF point) {
  const std::shared_ptr<FilterEdit> edit = session_.adjustmentEdits().filterEdit();
  if (!edit || edit->kind != FilterKind::cameraRaw)
    return false;
  if (edit->samplesWhiteBalance)
    sampleWhiteBalance(point);
  else if (edit->samplesPointColor)
    samplePointColor(point);
  else if (edit->samplesDefringe)
    sampleDefringe(point);
  else if (edit->drawingCameraRawGeometryGuide)
    beginCameraRawGuide(point);
  else if (edit->targetsCameraRawCurve || edit->targetsCameraRawMixer)
    beginCameraRawDrag(point);
  else
    return false;
  return true;
}

bool FilterController::dragCameraRaw(QPointF point) {
  const std::shared_ptr<FilterEdit> edit = session_.adjustmentEdits().filterEdit();
  if (!edit)
    return false;
  // Needs a draft as well as the tool, so a drag whose press missed the picture is not taken as a
  // guide.
  if (edit->drawingCameraRawGeometryGuide && edit->cameraRawGuideDraft) {
    continueCameraRawGuide(point);
    return true;
  }
  if (edit->cameraRawDrag) {
    dragCameraRawTarget(point.y());
    return true;
  }
  return false;
}

// Both endings may be tried, since each checks for its own state and does nothing without it.
void FilterController::releaseCameraRaw() {
  const std::shared_ptr<FilterEdit> edit = session_.adjustmentEdits().filterEdit();
  if (!edit)
    return;
  if (edit->cameraRawGuideDraft)
    finishCameraRawGuide();
  endCameraRawDrag();
}

} // namespace velmora
