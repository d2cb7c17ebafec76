/*
 * Decides whether a project's manifest, pictures and GIF layers keep the format's rules, stopping
 * at the first broken one by throwing. validateManifest looks at the decoded records alone, while
 * checkAnimation compares an already decoded GIF with its record and relies on the index ranges
 * and file names that the manifest pass has established. chargePixels and chargeGIFBudget add to
 * totals owned by the caller, so their limits cover a whole project only if the same totals go
 * into each call. The functions keep no state of their own between calls.
 */
#include "project/ProjectValidation.h"

#include "model/layers/LayerHierarchy.h"
#include "model/layers/MaskSourceLinks.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/project/ProjectCapacity.h"
#include "model/project/ProjectError.h"
#include "platform/JsonCoding.h"

#include <QSet>

#include <cmath>
#include <set>

namespace velmora {

using namespace Qt::StringLiterals;

static constexpr int sideLimit = 30'000;
static constexpr int frameIndexLimit = 8'191;
static constexpr int sourceFrameLimit = 4'095;
static constexpr std::size_t frameListLimit = 4'096;
static constexpr std::int64_t gifFrameAreaLimit = 200'000'000;

// Versions 22 to 26 are refused although 27 is accepted. The feature gates below are written as
// "at least n", so 27 passes each of them as the newest version.
bool isReadableProjectVersion(int version) {
  return (version >= 1 && version <= 21) || version == 27;
}

// The condition is evaluated before the call, so an optional must be tested by an enclosing if or
// an earlier operand before it is dereferenced here.
static void require(bool condition) {
  if (!condition)
    throw ProjectError::invalid();
}

// Both ends are included. NaN and the infinities fail whatever the bounds are.
static bool inRange(double v, double low, double high) {
  return std::isfinite(v) && v >= low && v <= high;
}

/// The lowest version in which `adjustment` may appear, from its kind and its
/// filter-layer settings.
static int adjustmentVersion(const LayerAdjustment& adjustment) {
  const auto& settings = adjustment.filterLayerSettings;
  const bool hasReduceNoise = settings && settings->reduceNoise;
  const bool hasSharpen = settings && settings->sharpen;
  switch (adjustment.kind) {
  case AdjustmentKind::reduceNoise:
    return 21;
  case AdjustmentKind::sharpen:
    // A sharpen adjustment may carry noise-reduction settings as well, and the newer of the two
    // features decides.
    return hasReduceNoise ? 21 : 19;
  default:
    break;
  }
  // From here the tests run from the highest version down, so the first match is the strictest
  // need. A gaussianBlur whose settings include sharpen returns 19 here and never reaches its own
  // 9. A new test must be placed by its version.
  if (hasReduceNoise)
    return 21;
  if (hasSharpen)
    return 19;
  const AdjustmentKind k = adjustment.kind;
  if (k == AdjustmentKind::vignette || k == AdjustmentKind::lensEffects ||
      k == AdjustmentKind::tonalContrast ||
      (settings && (settings->vignette || settings->tonal || settings->lens)))
    return 18;
  // The mere presence of filter-layer settings needs 16, even if none of the parts tested above is
  // filled in.
  if (k == AdjustmentKind::progressiveBlur || k == AdjustmentKind::bloomGlow ||
      k == AdjustmentKind::rgbSplit || settings)
    return 16;
  if (k == AdjustmentKind::addNoise || k == AdjustmentKind::gaussianBlur ||
      k == AdjustmentKind::motionBlur)
    return 9;
  return 7;
}

static void validateTiming(const ProjectGIFTimingRecord& timing) {
  require(timing.frameDelays.size() <= frameListLimit);
  require(timing.frameTiming().isValid());
  // Two delays for one frame would leave its duration ambiguous. insert().second is false for an
  // index already seen, which rejects the repeat.
  std::set<int> seen;
  for (const ProjectGIFDelayRecord& delay : timing.frameDelays) {
    require(seen.insert(delay.index).second);
    require(delay.index >= 0 && delay.index <= frameIndexLimit);
  }
}

static void validateGIFRecord(const ProjectLayerRecord& r, int version, const QString& idText) {
  const ProjectGIFRecord& gif = *r.gif;
  require(version >= 17);
  // A GIF layer also carries a still picture in imageFile, so that file is required beside the GIF
  // itself.
  require(r.imageFile.has_value() && !r.isFolder());
  require(!r.adjustment && !r.text && !r.shape);
  // The name is rebuilt from the layer id and compared whole, so a record cannot name another
  // layer's file or carry a path.
  require(gif.sourceFile == idText + ".gif"_L1);
  require(gif.selectedFrameIndex >= 0 && gif.selectedFrameIndex <= frameIndexLimit);
  require(!gif.geometry || gif.geometry->isValid());
  require(gif.deletedFrameIndices.size() <= frameListLimit);
  std::set<int> deleted;
  for (int index : gif.deletedFrameIndices) {
    // Deletions refer to frames of the GIF file, hence the lower limit of 4095. Timeline indices
    // such as selectedFrameIndex may go up to 8191.
    require(index >= 0 && index <= sourceFrameLimit);
    require(deleted.insert(index).second);
  }
  if (gif.frameOrder) {
    // A missing order is accepted, but one that is present must list at least one frame.
    require(!gif.frameOrder->empty() && gif.frameOrder->size() <= frameListLimit);
    std::set<int> indices;
    for (const GIFFrameReference& reference : *gif.frameOrder) {
      require(reference.index >= 0 && reference.index <= frameIndexLimit);
      // Only the timeline index has to be unique. Several entries may share a sourceIndex, which
      // lets one frame of the file appear more than once.
      require(indices.insert(reference.index).second);
      require(reference.sourceIndex >= 0 && reference.sourceIndex <= sourceFrameLimit);
    }
  }
  if (gif.timing)
    validateTiming(*gif.timing);
  require(gif.framePixels.size() <= frameListLimit);
  std::set<int> edited;
  for (const ProjectGIFPixelsRecord& frame : gif.framePixels) {
    require(frame.index >= 0 && frame.index <= frameIndexLimit);
    require(edited.insert(frame.index).second);
    // Frame 12 must be stored as the id followed by ".frame-12.png", so unique indices also give
    // unique file names.
    require(frame.imageFile == idText + ".frame-"_L1 + QString::number(frame.index) + ".png"_L1);
  }
}

/// Step 6 of the check: the rules of one record that depend on the version.
static void validateRecordFeatures(const ProjectLayerRecord& r, int version) {
  const QString idText = uuidText(r.id);
  // An explicit false counts like a missing value and is accepted in older versions. Only
  // smoothing that is switched on needs 14.
  if (r.shape && r.shape->smoothing.value_or(false))
    require(version >= 14);
  if (r.gif)
    validateGIFRecord(r, version, idText);
  if (r.shape && (r.shape->lineStyle || r.shape->lineCap))
    require(r.shape->kind == ShapeKind::line && version >= 15);
  if (r.text) {
    require(r.text->isValid());
    if (r.text->colorRuns)
      require(version >= 10);
    if (r.text->fontRuns)
      require(version >= 11);
    // Text layers keep a rendered picture beside their text, whereas the adjustment rule below
    // forbids an image file.
    require(r.imageFile.has_value() && !r.isFolder() && !r.adjustment);
  }
  if (r.adjustment) {
    require(version >= 7 && !r.isFolder() && !r.imageFile);
    require(version >= adjustmentVersion(*r.adjustment));
    require(r.adjustment->isValid());
  }
  if (r.maskFile) {
    // Masks on ordinary layers are accepted from version 4, masks on folders from version 6.
    require(version >= (r.isFolder() ? 6 : 4));
    require(*r.maskFile == idText + ".mask.png"_L1);
  }
  if (r.maskEnabled)
    require(r.maskFile.has_value());
  if (r.maskPlacement)
    require(r.maskPlacement->isValid() && r.maskFile.has_value());
  // Absent fields take the neutral values, so a version 1 or 2 record without them passes the
  // exact comparison below.
  const double opacity = r.opacity.value_or(1);
  const LayerBlendMode blend = r.blendMode.value_or(LayerBlendMode::normal);
  require(inRange(opacity, 0, 1));
  if (version <= 2)
    require(opacity == 1 && blend == LayerBlendMode::normal);
  if (r.isFolder()) {
    require(blend == LayerBlendMode::normal);
    if (opacity != 1)
      require(version >= 8);
  }
}

static void validateNameAndFile(const ProjectLayerRecord& r, int version) {
  require(r.transform.isValid());
  require(!r.name.trimmed().isEmpty());
  // The limit counts UTF-8 bytes, not characters: a name of ten "é" uses 20.
  require(r.name.toUtf8().size() <= projectLayerNameByteLimit);
  if (r.imageFile) {
    const QString idText = uuidText(r.id);
    require(*r.imageFile == idText + ".png"_L1 ||
            (version >= 13 && *r.imageFile == idText + ".exr"_L1));
  }
}

void validateManifest(const ProjectManifest& m) {
  require(m.format == QLatin1StringView(projectFormatIdentifier));
  // The version is settled before any rule that depends on it, and an unknown one gets its own
  // error instead of the general one.
  if (!isReadableProjectVersion(m.version))
    throw ProjectError::version(m.version);
  require(m.colorSpace == "sRGB"_L1);
  if (m.resolution)
    require(inRange(*m.resolution, 1, 9600));
  // Checking the layer count here bounds the work of the loops and hierarchy checks that follow.
  if (m.width < 1 || m.width > sideLimit || m.height < 1 || m.height > sideLimit ||
      m.layers.size() > projectLayerLimit)
    throw ProjectError::tooLarge();
  // This pass covers all records before the hierarchy is looked at, so a version rule broken in
  // the last record is reported ahead of a hierarchy fault in the first.
  for (const ProjectLayerRecord& record : m.layers)
    validateRecordFeatures(record, m.version);
  validateLayerHierarchy(m.layers);
  validateLayerRecords(m.layers);
  for (const ProjectLayerRecord& record : m.layers) {
    if (m.version <= 4)
      require(!record.maskSourceID);
    if (m.version == 1)
      require(!record.parentID && !record.isFolder());
  }
  QSet<QUuid> ids;
  for (const ProjectLayerRecord& record : m.layers) {
    require(!ids.contains(record.id));
    ids.insert(record.id);
    validateNameAndFile(record, m.version);
  }
  // This has to wait until the loop above has collected all ids, because the active layer may be
  // any record.
  if (m.activeLayerID)
    require(ids.contains(*m.activeLayerID));
  const std::vector<CanvasGuide> noGuides;
  const std::vector<CanvasGuide>& guides = m.guides ? *m.guides : noGuides;
  // A missing guide list and an empty one are equivalent. Up to version 7 nothing else is left to
  // check, hence the early return.
  if (m.version <= 7) {
    require(guides.empty());
    return;
  }
  if (guides.size() > projectGuideLimit)
    throw ProjectError::tooLarge();
  QSet<QUuid> guideIDs;
  for (const CanvasGuide& guide : guides) {
    require(!guideIDs.contains(guide.id));
    guideIDs.insert(guide.id);
    // Guides may lie outside the canvas, so the range is far wider than the side limit.
    require(inRange(guide.position, -1'000'000, 1'000'000));
  }
}

void chargePixels(std::int64_t width, std::int64_t height, std::int64_t& total) {
  // The sides are tested first, so the product is at most 30000 × 30000 = 900,000,000 and fits
  // easily. The total changes only after the whole test passes.
  if (width < 1 || width > sideLimit || height < 1 || height > sideLimit ||
      total + width * height > documentPixelBudget())
    throw ProjectError::tooLarge();
  total += width * height;
}

static bool isDeepFormat(QImage::Format format) {
  switch (format) {
  case QImage::Format_RGBX64:
  case QImage::Format_RGBA64:
  case QImage::Format_RGBA64_Premultiplied:
  case QImage::Format_Grayscale16:
  case QImage::Format_RGBX16FPx4:
  case QImage::Format_RGBA16FPx4:
  case QImage::Format_RGBA16FPx4_Premultiplied:
  case QImage::Format_RGBX32FPx4:
  case QImage::Format_RGBA32FPx4:
  case QImage::Format_RGBA32FPx4_Premultiplied:
    return true;
  default:
    return false;
  }
}

static bool isGIFData(const QByteArray& data) {
  return data.startsWith("GIF87a") || data.startsWith("GIF89a");
}

void checkAnimation(const GIFAnimation& animation, const ProjectGIFRecord& record,
                    const QImage& layerImage) {
  require(animation.source != nullptr);
  const GIFSource& source = *animation.source;
  // 1. The animation says what the record says.
  require(animation.selectedFrameIndex == record.selectedFrameIndex);
  require(animation.geometry == record.geometry);
  // Building a set from the record makes the comparison independent of the order in which
  // deletions were stored.
  require(animation.deletedFrameIndices ==
          std::set<int>(record.deletedFrameIndices.begin(), record.deletedFrameIndices.end()));
  require(animation.frameOrder == record.frameOrder);
  // 2.
  require(animation.isValid());
  // 3. Timing.
  const GIFFrameTiming recordTiming =
      record.timing ? record.timing->frameTiming() : GIFFrameTiming{};
  require(animation.timing == recordTiming && recordTiming.isValid());
  const std::vector<GIFFrameReference> visible = animation.visibleFrames();
  std::set<int> visibleIndices;
  for (const GIFFrameReference& reference : visible)
    visibleIndices.insert(reference.index);
  // A delay for a frame that is not visible, such as a deleted one, fails.
  for (const auto& [index, delay] : recordTiming.frameDelays)
    require(visibleIndices.contains(index));
  // 4. Frame count, deletions and selection.
  const int frameCount = source.frameCount();
  require(frameCount >= 1 && frameCount <= gifMaximumFileFrames);
  for (int index : animation.deletedFrameIndices)
    require(index < frameCount);
  require(animation.sourceFrameIndex(animation.selectedFrameIndex).has_value());
  // 5. Edited frames.
  std::set<int> recordEdits;
  for (const ProjectGIFPixelsRecord& frame : record.framePixels)
    recordEdits.insert(frame.index);
  std::set<int> animationEdits;
  for (const auto& [index, asset] : animation.framePixels)
    animationEdits.insert(index);
  // Comparing whole sets catches both an edit listed without pixels and pixels missing from the
  // record.
  require(recordEdits == animationEdits);
  const int frameWidth = animation.geometry ? animation.geometry->width : source.width();
  const int frameHeight = animation.geometry ? animation.geometry->height : source.height();
  std::set<int> orderIndices;
  if (animation.frameOrder) {
    for (const GIFFrameReference& reference : *animation.frameOrder)
      orderIndices.insert(reference.index);
  }
  for (const auto& [index, asset] : animation.framePixels) {
    // With a frame order, edits are keyed by timeline index, which may exceed the file's frame
    // count: index 12 is fine for a 10-frame GIF if the order lists it. Without one, the index is
    // the file's own frame number.
    if (animation.frameOrder)
      require(orderIndices.contains(index));
    else
      require(index < frameCount && !animation.deletedFrameIndices.contains(index));
    require(!asset.deep && !isDeepFormat(asset.image.format()));
    require(asset.image.width() == frameWidth && asset.image.height() == frameHeight);
  }
  // 6. Sizes.
  require(source.width() >= 1 && source.width() <= sideLimit && source.height() >= 1 &&
          source.height() <= sideLimit);
  require(layerImage.width() == frameWidth && layerImage.height() == frameHeight);
  // 7.
  if (source.data().size() > projectFileByteLimit)
    throw ProjectError::tooLarge();
  // 8. The bytes are a GIF; the source's frame list was made from them.
  if (!isGIFData(source.data()))
    throw ProjectError::missingImage();
  // 9. Frames.
  for (int j = 0; j < frameCount; ++j) {
    const GIFTimelineFrame& frame = source.frames()[static_cast<std::size_t>(j)];
    require(frame.index == j);
    require(std::isfinite(frame.duration) && frame.duration >= gifMinimumDelay);
  }
  // Widening before multiplying keeps the product in 64 bits. A frame of 20000 × 10000 just meets
  // the fixed limit, and one more row exceeds it, even though both sides are allowed.
  const std::int64_t area = std::int64_t(source.width()) * source.height();
  if (area > documentPixelBudget() || area > gifFrameAreaLimit)
    throw ProjectError::tooLarge();
}

void chargeGIFBudget(const GIFAnimation& animation, ProjectTotals& totals) {
  const std::int64_t bytes = animation.source ? animation.source->data().size() : 0;
  // Totals grow as the check proceeds, so a throw from a later thumbnail leaves this GIF's bytes
  // counted. Totals from a failed run should not be reused.
  if (totals.gifBytes + bytes > gifSourceByteBudget())
    throw ProjectError::tooLarge();
  totals.gifBytes += bytes;
  if (!animation.source)
    return;
  for (const GIFTimelineFrame& frame : animation.source->frames()) {
    const int w = frame.thumbnail.width();
    const int h = frame.thumbnail.height();
    // A full 96 × 96 thumbnail costs 9216 pixels, so 1736 of them fit in the project limit and the
    // next one throws.
    if (w < 1 || w > 96 || h < 1 || h > 96 ||
        totals.thumbnailPixels + std::int64_t(w) * h > projectThumbnailPixelLimit)
      throw ProjectError::tooLarge();
    totals.thumbnailPixels += std::int64_t(w) * h;
  }
}

} // namespace velmora
