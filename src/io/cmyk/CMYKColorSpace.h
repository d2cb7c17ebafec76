// CMYKColorSpace: the lcms2 profile that a CMYK output profile's ICC bytes open into.
#pragma once

#include "io/cmyk/LittleCMS.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace velmora {

/// An opened ICC profile whose colour space is CMYK and which has the tables
/// to convert both into and out of its CMYK colours. Immutable once made and
/// shared between profile values and threads (lcms2 guards its own tag reads).
class CMYKColorSpace {
public:
  /// Profiles larger than this are refused before they are read.
  static constexpr std::int64_t maxICCBytes = 64 * 1024 * 1024;

  /// The colour space of `icc`; null when lcms2 refuses the bytes, when their
  /// colour space is not CMYK, or when the profile lacks the device-to-PCS or
  /// PCS-to-device tables.
  static std::shared_ptr<const CMYKColorSpace> fromICC(const QByteArray& icc);

  CMYKColorSpace(const CMYKColorSpace&) = delete;
  CMYKColorSpace& operator=(const CMYKColorSpace&) = delete;

  /// The profile's description text as stored, or an empty string when it has
  /// none or it cannot be read.
  QString description() const;

  /// The lcms2 profile handle (`cmsHPROFILE`), owned by this object.
  void* handle() const { return profile_.get(); }

private:
  explicit CMYKColorSpace(LittleCMSProfile profile) : profile_(std::move(profile)) {}
  LittleCMSProfile profile_;
};

} // namespace velmora
