// ProjectImageCoding: the encoders that turn a project's pictures into file bytes.
#pragma once

#include <QByteArray>
#include <QImage>

#include <functional>

namespace velmora {

/// Turns one picture into the bytes of one file. Throws on failure; the
/// store reports any failure as ProjectError::encode.
using ProjectImageEncoder = std::function<QByteArray(const QImage&)>;

/// The encoders a project write uses, replaceable so that tests can make an
/// encode fail.
struct ProjectEncoders {
  /// PNG of a layer image or edited frame: 8-bit RGBA from an 8-bit picture,
  /// 16-bit RGBA from a 16-bit one, colour unpremultiplied.
  ProjectImageEncoder png;
  /// PNG of a mask: 8-bit grey without alpha from Format_Grayscale8.
  ProjectImageEncoder mask;
  /// OpenEXR of a floating-point picture (extended-range sRGB): half-float
  /// linear light, premultiplied RGBA.
  ProjectImageEncoder exr;

  /// The io library's PNG and OpenEXR encoders and encodeGreyPNG.
  static ProjectEncoders standard();
};

/// A Format_Grayscale8 picture as an 8-bit grey PNG without alpha.
QByteArray encodeGreyPNG(const QImage& image);

} // namespace velmora
