/*
 * Opens lcms2 profiles and transforms as handles that release themselves. Each opening function
 * first installs the silent error handler, so failures show only as null handles, which callers
 * must check.
 */
#include "io/cmyk/LittleCMS.h"

#include <lcms2.h>

#include <mutex>

namespace velmora {

void LittleCMSProfileCloser::operator()(void* profile) const {
  cmsCloseProfile(profile);
}

void LittleCMSTransformDeleter::operator()(void* transform) const {
  cmsDeleteTransform(transform);
}

void silenceLittleCMS() {
  static std::once_flag once;
  // The handler belongs to lcms2's global context, so one installation serves later calls;
  // concurrent first callers wait until it is set.
  std::call_once(once,
                 [] { cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {}); });
}

LittleCMSProfile openLittleCMSProfile(const QByteArray& icc) {
  silenceLittleCMS();
  if (icc.isEmpty())
    return nullptr;
  return LittleCMSProfile(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
}

LittleCMSProfile littleCMSSRGBProfile() {
  silenceLittleCMS();
  return LittleCMSProfile(cmsCreate_sRGBProfile());
}

LittleCMSTransform relativeColorimetricTransform(void* source, std::uint32_t sourceFormat,
                                                 void* target, std::uint32_t targetFormat) {
  silenceLittleCMS();
  if (!source || !target)
    return nullptr;
  // Without its cache, the transform does not remember the last pixel converted. Black point
  // compensation is not requested.
  return LittleCMSTransform(cmsCreateTransform(source, sourceFormat, target, targetFormat,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
}

} // namespace velmora
