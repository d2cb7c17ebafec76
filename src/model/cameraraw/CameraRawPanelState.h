// CameraRawPanelState: the develop panel's state that a filter edit holds
// (pages, scopes, clipping view, targeted drag).
#pragma once

#include "model/cameraraw/CameraRawSettings.h"

#include <QPointF>
#include <QString>

#include <vector>

namespace velmora {

enum class CameraRawCurvePage { parametric, point };
enum class CameraRawPointChannel { rgb, red, green, blue };
enum class CameraRawMixerPage { hsl, color, point };
enum class CameraRawMixerTab { hue, saturation, luminance };
enum class CameraRawGradePage { threeWay, shadows, midtones, highlights, global };
enum class CameraRawScopeMode { histogram, vectorscope };

/// The clipping views; the numbers are the clip display modes of the
/// develop render.
enum class CameraRawClipping { highlights = 1, shadows = 2 };

/// Histograms (256 sums per channel) and a 64 × 64 vectorscope (cell row ×
/// 64 + column) of a developed picture.
struct CameraRawScope {
  std::vector<double> red = std::vector<double>(256, 0.0);
  std::vector<double> green = std::vector<double>(256, 0.0);
  std::vector<double> blue = std::vector<double>(256, 0.0);
  std::vector<double> vectorscope = std::vector<double>(4096, 0.0);

  friend bool operator==(const CameraRawScope&, const CameraRawScope&) = default;
};

/// A targeted-adjustment drag on the canvas: where it began (document y),
/// the settings then, and the tone (0 … 1) and hue (degrees) sampled there.
struct CameraRawDrag {
  double startY = 0;
  CameraRawSettings settings;
  double tone = 0;
  double hue = 0;

  friend bool operator==(const CameraRawDrag&, const CameraRawDrag&) = default;
};

/// A guide being drawn, in unit coordinates of the preview source.
struct CameraRawGuideDraft {
  QPointF start;
  QPointF end;

  friend bool operator==(const CameraRawGuideDraft&, const CameraRawGuideDraft&) = default;
};

/// "Parametric", "Point"; "RGB", "Red", "Green", "Blue"; "HSL", "Color",
/// "Point Color"; "Hue", "Saturation", "Luminance"; "Three-Way", "Shadows",
/// "Midtones", "Highlights", "Global"; "Histogram", "Vectorscope".
QString title(CameraRawCurvePage value);
QString title(CameraRawPointChannel value);
QString title(CameraRawMixerPage value);
QString title(CameraRawMixerTab value);
QString title(CameraRawGradePage value);
QString title(CameraRawScopeMode value);

/// The help of a section header's show switch: "Hide " (shown) or "Show "
/// followed by the group title and " in the preview"; and of its reset
/// button: "Reset " followed by the title and " to its defaults".
QString showGroupHelp(CameraRawGroup group, bool shown);
QString resetGroupHelp(CameraRawGroup group);

} // namespace velmora
