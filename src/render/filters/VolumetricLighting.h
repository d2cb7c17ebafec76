// VolumetricLighting: the Volumetric Light filter: what it learns of a picture (light position,
// subject, glows, ambient light, depth), the single-entry caches that spare that work while a
// slider moves, the beams and haze it draws, and the depth picture of Extract Depth.
#pragma once

#include "model/adjustments/VolumetricLightSettings.h"
#include "platform/PixelImage.h"
#include "render/filters/LightPlanes.h"
#include "render/filters/SceneAnalysis.h"

#include <QImage>
#include <QPointF>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

/// The volumetric-light renderer. Any thread may call; renders of two
/// pictures at once each get their own results. The caches (`Prepared` for
/// one picture at one size, `Outlines`, `Remembered`) each hold one entry
/// under the serial of the image object it belongs to, behind its own lock,
/// which is held only to reset, read or store an entry, never while
/// computing; an entry is stored only while its picture is still the one
/// the cache holds.
class VolumetricLighting {
public:
  VolumetricLighting() = delete;

  /// What the effect learns of a picture before drawing: every plane the
  /// picture's size, stored as half floats.
  struct Scene {
    /// The subject's coverage (1 channel), or none without a subject.
    std::optional<HalfPlane> mask;
    /// The mask, or black without a subject.
    HalfPlane subject;
    /// The subject blurred by max(0.003 L, 1), L the longer side.
    HalfPlane near;
    /// The picture's own bright sources, softened (3 channels).
    HalfPlane glows;
    /// The picture blurred by 0.12 L: the colour the air picks up.
    HalfPlane ambient;
  };

  /// How often each step has run in this process: tests read it to see
  /// which steps a render repeated.
  struct Counts {
    std::uint64_t scenes = 0;
    std::uint64_t depths = 0;
    std::uint64_t beams = 0;
    std::uint64_t composites = 0;
  };
  static Counts counts();

  /// The automatic light position in `image` (pixels, origin top left):
  /// the middle of the analysis cell holding the brightest pixel of the
  /// highest-scoring bright region of the picture reduced to at most
  /// 64 × 64 (ties to the region found first in reading order); the image
  /// centre for a black picture or one that cannot be read.
  static QPointF lightCenter(const QImage& image);

  /// The picture's scene (`picture` as premultiplied RGBA floats in
  /// `rgba`). Throws ExportError::render when a buffer cannot be had.
  static Scene makeScene(const PixelImage& picture, const LensPlane& rgba);

  /// The composed depth (1 channel, larger nearer) over width × height: the
  /// estimate stretched and lightly blurred; with an outline the subject is
  /// held at least 0.9 near (`keepsSubjectClear`) or at its own average
  /// depth, and the depth behind it is filled in from around it.
  static LensPlane composedDepth(const DepthMap& estimate, const LensPlane* outline,
                                 bool keepsSubjectClear, int width, int height);

  /// The element at ⌊max(q, 0) × (n − 1)⌋ (at most n − 1) of a sorted,
  /// non-empty list.
  static float quantile(const std::vector<float>& sorted, double q);

  /// Where the haze starts and ends over farness for `distance` (0 … 100,
  /// d = distance / 100): with a sorted farness list start = min(quantile
  /// at d, 0.9) and end = max(start + 0.45, quantile at min(d + 0.45, 1));
  /// without one start = 0.6 d and end = start + 0.5; end always at least
  /// start + 0.01.
  static std::pair<float, float> hazeRange(const std::vector<float>* farness, double distance);

  /// The subject mask of `picture` (RimLighting::subjectMask), or none; a
  /// failure is remembered for that image object so it is not asked again.
  static std::optional<QImage> rememberedSubjectMask(const PixelImage& picture);
  /// The subject outline of `picture` (the scene analysis' tightened
  /// subject mask) through the Outlines cache, a worked-out absence kept
  /// too; none at once when the picture's subject mask failed before.
  static std::optional<QImage> cachedOutline(const PixelImage& picture);
  /// Whether the subject question of this image object is settled.
  static bool knowsSubject(const PixelImage& picture);

  /// `picture` lit as `settings` say (sanitised first) with the light at
  /// `light` (picture pixels, origin top left), as premultiplied RGBA of
  /// its size (8-bit for an 8-bit picture, else float). Intensity and haze 0 give the picture
  /// itself, with no analysis. Pictures of at most 2048 × 2048 pixels reuse the cached scene, depth
  /// (same depth contrast and subject setting) and beams (same light, size, length and shafts), so
  /// a change of distance, haze, intensity or colour runs only the compositing pass; larger ones
  /// compute everything once. Without a subject the beams pass unblocked;
  /// without depth the haze follows the height in the frame. Throws
  /// ExportError::render when the kernels are missing or a buffer cannot be
  /// had.
  static QImage render(const PixelImage& picture, const VolumetricLightSettings& settings,
                       QPointF light);

  /// The depth picture of `picture`: opaque 8-bit grey (white near, black
  /// far) of its size, composed as the haze sees it; none when the depth
  /// model gives no estimate.
  static std::optional<QImage> depthLayerImage(const PixelImage& picture,
                                               const VolumetricLightSettings& settings);
};

} // namespace velmora
