// ImageTrim: the content box of a picture whose borders are transparent or of one colour.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace velmora {

struct ProjectSnapshot;

/// What counts as background when trimming. The title is the raw value,
/// the identifier and, through the translation tables, the display title.
enum class TrimBasedOn { transparentPixels, topLeftPixelColor, bottomRightPixelColor };

/// Every case in listing order.
const std::array<TrimBasedOn, 3>& allTrimBasedOn();
QString trimBasedOnTitle(TrimBasedOn basedOn);
/// Accepts exactly the three titles.
std::optional<TrimBasedOn> trimBasedOnFromTitle(const QString& title);

/// Which sides of a picture may move inwards, and how far a colour may lie
/// from the reference colour and still be background (colour cases only).
struct TrimOptions {
  TrimBasedOn basedOn = TrimBasedOn::transparentPixels;
  bool top = true;
  bool bottom = true;
  bool left = true;
  bool right = true;
  std::uint8_t tolerance = 0;

  friend bool operator==(const TrimOptions&, const TrimOptions&) = default;
};

/// The rectangle of `image` that holds content, only the chosen sides moved
/// inwards; none when no side is chosen, the image is empty or holds no
/// content pixel. The image is compared as 8-bit premultiplied RGBA, so a
/// transparent pixel is (0, 0, 0, 0) whatever colour it stored.
std::optional<QRect> contentBounds(const QImage& image, const TrimOptions& options);

/// `image` cropped to its content bounds; none when there are none.
std::optional<QImage> trimmedImage(const QImage& image, const TrimOptions& options);

/// The project cropped to the content of its flattened 8-bit picture: the
/// canvas takes the bounds' size and every layer and guide moves by minus
/// the bounds' origin (CanvasResizer, no fill). None when no content is left;
/// `snapshot` itself when the bounds are the whole canvas. Passes on the
/// errors of ImageExporter::makeRaster and CanvasResizer::resize.
std::optional<ProjectSnapshot> trim(const ProjectSnapshot& snapshot, const TrimOptions& options);

} // namespace velmora
