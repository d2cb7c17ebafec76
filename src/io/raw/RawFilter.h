// RawFilter: one camera-raw file opened with LibRaw, developed on request with RawDevelopSettings.
#pragma once

#include "io/raw/RawDevelopSettings.h"
#include "io/raw/RawWhiteBalance.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace velmora {

/// A camera-raw file whose headers have been read; its sensor data is
/// unpacked on the first develop and kept, so later develops with other
/// settings skip reading the file again. Not thread-safe: one caller at a
/// time (the raw queue), but filters of different files may run at once.
///
/// How the settings reach the decoder:
/// - exposure: the decoder's exposure correction, which takes −2 … +3 EV;
///   the rest of the change is a linear gain on the developed output;
/// - temperature and tint: white-balance multipliers computed from the
///   camera's colour matrix (whiteBalanceMultipliers); the as-shot pair
///   develops with the camera's own as-shot multipliers;
/// - boost: the tone curve on linear output, t = (1 − b)·x + b·2x ÷ (1 + x),
///   held within 0 … 1, before the sRGB encoding;
/// - noise reduction: the wavelet denoise threshold, amount × 1,000;
/// - highlight recovery: the blend highlight mode (off: clipping);
/// - lens correction: not supported.
class RawFilter {
public:
  /// The file at `path` with its headers read, or none when LibRaw does not
  /// recognise it (or it cannot be read).
  static std::unique_ptr<RawFilter> open(const QString& path);
  ~RawFilter();
  RawFilter(const RawFilter&) = delete;
  RawFilter& operator=(const RawFilter&) = delete;

  /// Size of the full developed picture, turned upright.
  QSize nativeSize() const { return nativeSize_; }

  /// As-shot values and support flags of the file; never none for an open filter.
  RawDevelopSettings asShotSettings() const;

  /// The output is scaled by this factor (1: full size), sides rounded.
  double scaleFactor = 1;
  /// Demosaic at half size for speed, as previews do.
  bool draftModeEnabled = false;

  /// Develops with `settings`: a 16-bit opaque sRGB picture
  /// (Format_RGBA64_Premultiplied) when `deep`, else an 8-bit one
  /// (Format_RGBA8888_Premultiplied, dithered down from 16 bits). A null
  /// image when the file's data is damaged or truncated or its output has no
  /// area.
  QImage apply(const RawDevelopSettings& settings, bool deep);

  /// Filters opened in this process so far.
  static std::int64_t openedCount();

private:
  struct State;
  explicit RawFilter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  QSize nativeSize_;
};

/// An 8-bit sRGB picture (Format_RGBA8888_Premultiplied) of a 16-bit one,
/// made with the dithered 16-to-8-bit reduction; a null image when `deep`
/// has no area or is not Format_RGBA64(_Premultiplied).
QImage renderSRGB8(const QImage& deep);

/// The 65,536-entry table of a develop's output: linear value v becomes
/// sRGB-encoded tone(min(1, v ÷ 65,535 × gain)) × 65,535, rounded, where
/// tone is the boost curve of RawFilter.
std::unique_ptr<std::uint16_t[]> makeRawToneTable(double gain, double boost);

} // namespace velmora
