// ProjectValidation: the checks every manifest read and every snapshot written pass.
#pragma once

#include "model/gif/GIFAnimation.h"
#include "model/project/ProjectManifest.h"

#include <QImage>

#include <cstdint>

namespace velmora {

/// The largest file in a package's images folder: 512 MiB.
inline constexpr std::int64_t projectFileByteLimit = 536'870'912;
/// The most layer records a manifest holds.
inline constexpr qsizetype projectLayerLimit = 10'000;
/// The most guides a manifest holds.
inline constexpr std::size_t projectGuideLimit = 1'000;
/// The most timeline-thumbnail pixels of all GIF layers of a project.
inline constexpr std::int64_t projectThumbnailPixelLimit = 16'000'000;

/// The running totals of one read or one write, all starting at 0: pixels of
/// layer images and edited GIF frames together, mask pixels, GIF file bytes
/// and GIF timeline-thumbnail pixels.
struct ProjectTotals {
  std::int64_t layerImagePixels = 0;
  std::int64_t maskPixels = 0;
  std::int64_t gifBytes = 0;
  std::int64_t thumbnailPixels = 0;
};

/// True for the format versions this program reads: 1…21 and 27.
bool isReadableProjectVersion(int version);

/// Every rule of the manifest, in a fixed order; the first that fails throws
/// ProjectError (invalid, version or tooLarge), or the error of the folder
/// hierarchy or live-mask reference check. Pure.
void validateManifest(const ProjectManifest& manifest);

/// Adds a picture of `width` × `height` to `total`: each side must lie in
/// 1…30000 and the sum stay within the document pixel budget, else
/// ProjectError::tooLarge.
void chargePixels(std::int64_t width, std::int64_t height, std::int64_t& total);

/// Compares one GIF layer's animation with its record and its GIF file, and
/// the layer's current 8-bit image with the frame size. Throws ProjectError.
void checkAnimation(const GIFAnimation& animation, const ProjectGIFRecord& record,
                    const QImage& layerImage);

/// Charges the animation's GIF bytes and timeline thumbnails against the
/// project-wide limits kept in `totals`; throws ProjectError::tooLarge.
void chargeGIFBudget(const GIFAnimation& animation, ProjectTotals& totals);

} // namespace velmora
