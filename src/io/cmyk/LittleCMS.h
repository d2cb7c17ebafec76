// LittleCMS: owning handles for Little CMS profiles and transforms, made with its error log
// silenced.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace velmora {

/// Closes a Little CMS profile (`cmsHPROFILE`).
struct LittleCMSProfileCloser {
  void operator()(void* profile) const;
};

/// Deletes a Little CMS transform (`cmsHTRANSFORM`).
struct LittleCMSTransformDeleter {
  void operator()(void* transform) const;
};

using LittleCMSProfile = std::unique_ptr<void, LittleCMSProfileCloser>;
using LittleCMSTransform = std::unique_ptr<void, LittleCMSTransformDeleter>;

/// Installs, once for the process, a Little CMS error handler that drops every
/// message: callers treat a profile or transform that cannot be made as
/// absent, so the log would only repeat what they already handle. The
/// functions below call it themselves.
void silenceLittleCMS();

/// `icc` opened as a profile; null when it is empty or Little CMS refuses it.
LittleCMSProfile openLittleCMSProfile(const QByteArray& icc);

/// Little CMS's built-in sRGB profile; null when it cannot be made.
LittleCMSProfile littleCMSSRGBProfile();

/// A relative colorimetric transform from `source` pixels in `sourceFormat`
/// to `target` pixels in `targetFormat` (Little CMS `TYPE_…` formats),
/// without the one-pixel cache so that row bands may share it; null when
/// either profile is null or Little CMS refuses the pair.
LittleCMSTransform relativeColorimetricTransform(void* source, std::uint32_t sourceFormat,
                                                 void* target, std::uint32_t targetFormat);

} // namespace velmora
