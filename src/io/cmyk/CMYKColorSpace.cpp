/*
 * Accepts ICC data as a CMYK colour space only when it can be converted in both directions, and
 * reads its display name. Size is checked before lcms2 parses the bytes, then the colour model and
 * conversion tables; a failure at any step gives null. An accepted profile handle moves into the
 * shared object.
 */
#include "io/cmyk/CMYKColorSpace.h"

#include <lcms2.h>

#include <vector>

namespace velmora {

namespace {

/// The smallest well-formed ICC profile: a 128-byte header and a tag count.
constexpr qsizetype minICCBytes = 132;
/// Descriptions longer than this are not read.
constexpr cmsUInt32Number maxDescriptionBytes = 64 * 1024;

LittleCMSProfile openICC(const QByteArray& icc) {
  if (icc.size() < minICCBytes || icc.size() > CMYKColorSpace::maxICCBytes)
    return nullptr;
  return openLittleCMSProfile(icc);
}

bool hasAnyTag(cmsHPROFILE profile, std::initializer_list<cmsTagSignature> tags) {
  for (cmsTagSignature tag : tags)
    if (cmsIsTag(profile, tag))
      return true;
  return false;
}

// Proofing goes to CMYK and back, so a table is needed each way, to and from XYZ or Lab; one
// direction alone is refused.
bool convertsBothWays(cmsHPROFILE profile) {
  const cmsColorSpaceSignature pcs = cmsGetPCS(profile);
  if (pcs != cmsSigXYZData && pcs != cmsSigLabData)
    return false;
  return hasAnyTag(profile, {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag}) &&
         hasAnyTag(profile, {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigBToD0Tag});
}

} // namespace

std::shared_ptr<const CMYKColorSpace> CMYKColorSpace::fromICC(const QByteArray& icc) {
  LittleCMSProfile profile = openICC(icc);
  if (!profile || cmsGetColorSpace(profile.get()) != cmsSigCmykData ||
      !convertsBothWays(profile.get()))
    return nullptr;
  return std::shared_ptr<const CMYKColorSpace>(new CMYKColorSpace(std::move(profile)));
}

QString CMYKColorSpace::description() const {
  // With no buffer, lcms2 returns the size needed in bytes, not characters.
  const cmsUInt32Number bytes =
      cmsGetProfileInfo(profile_.get(), cmsInfoDescription, "en", "US", nullptr, 0);
  if (bytes < sizeof(wchar_t) || bytes > maxDescriptionBytes)
    return {};
  // The extra element guarantees a terminator even if the text fills all the bytes.
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  const cmsUInt32Number read =
      cmsGetProfileInfo(profile_.get(), cmsInfoDescription, "en", "US", text.data(), bytes);
  if (read == 0)
    return {};
  text.back() = L'\0';
  return QString::fromWCharArray(text.data());
}

} // namespace velmora
