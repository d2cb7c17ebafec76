// RimLighting: the Rim Light filter: coloured lights wrapped around a picture's subject from
// behind, with a glow in the air around it, and the subject mask it keeps for one picture.
#pragma once

#include "model/adjustments/RimLightSettings.h"
#include "platform/PixelImage.h"

#include <QImage>

#include <cstdint>

namespace velmora {

/// The rim-light renderer. Any thread may call.
class RimLighting {
public:
  RimLighting() = delete;

  /// The subject mask of `source` refined along its edges (guided filter,
  /// radius max(0.008 × the longer side, 2), at most 2048 pixels a side),
  /// 8-bit grey at the source's size. One mask is kept, under the serial of
  /// the image object it belongs to, so that renders of the same object
  /// reuse it; an equal copy is another object and computes it again. The
  /// lock is held only to read or store the entry, never while computing:
  /// two renders that miss at once both compute and the later one is kept.
  /// A failure keeps the entry as it was. Throws the scene analysis'
  /// UserError (no subject) or ExportError::render.
  static QImage subjectMask(const PixelImage& source);
  /// Whether the kept mask belongs to the image object of `serial`.
  static bool holdsMask(std::uint64_t serial);

  /// `source` lit from behind as `settings` say (clamped first), as
  /// premultiplied RGBA of its size (8-bit for an 8-bit source, else
  /// float): per lit light the rim-light
  /// kernel is given the picture, the subject's coverage, its outline
  /// blurred by the light's reach, fine and coarse brightness, how far the
  /// picture stands out from the backdrop near the subject, the nearness to
  /// the subject and the backdrop's variation; the lights add up, a glow
  /// above 0 spreads them outside the subject, and the sum is eased and
  /// screened over the picture; the glow's wide blurs run on the light
  /// reduced four times for pictures of 512 pixels and more. The inputs
  /// that no setting changes, and the outlines of the last three reaches,
  /// are kept for the last picture of at most 2048 × 2048 pixels under its
  /// serial, so a slider change costs only the lights. Without a lit light
  /// the source comes back unchanged. Throws as subjectMask, and ExportError::render when the
  /// kernels are missing or a buffer cannot be had.
  static QImage render(const PixelImage& source, const RimLightSettings& settings);
};

} // namespace velmora
