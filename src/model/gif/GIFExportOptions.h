// GIFExportOptions: the looping, transparency and matte of an animated GIF export.
#pragma once

namespace velmora {

struct GIFExportOptions {
  /// Write a loop count of 0 (endless) when the file has more than one frame.
  bool loopsForever = true;
  /// Keep transparency, thresholding alpha at 128; otherwise every frame is
  /// drawn over the matte.
  bool keepsTransparency = false;
  /// The matte colour, sRGB components 0…1 (values outside are clamped), used
  /// when transparency is not kept.
  double red = 1;
  double green = 1;
  double blue = 1;

  friend bool operator==(const GIFExportOptions&, const GIFExportOptions&) = default;
};

} // namespace velmora
