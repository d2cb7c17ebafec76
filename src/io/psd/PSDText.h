// PSDText: the live text of Photoshop type layers, read into text styles and placed in the
// document.
#pragma once

#include "io/psd/Engine.h"
#include "model/text/LayerTextStyle.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QByteArrayView>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

/// Reads a type tool block ("TySh", else "tySh") into a style the program's
/// own text layers render. Live text needs horizontal text under a uniform
/// scale with rotation and at most a vertical flip; whatever the style
/// cannot carry (later style runs, faux styles, full justification, warps)
/// becomes a report line. Every problem in a block yields no source; problems
/// in the optional parts (warp, engine data, single values) only drop that
/// part. Pure functions, any thread.
class PSDText {
public:
  using Blocks = QHash<QString, QByteArrayView>;

  /// Largest type tool block read, in bytes.
  static constexpr std::int64_t maxBlockSize = 8'000'000;
  /// Longest text accepted, in UTF-16 units.
  static constexpr qsizetype maxTextLength = 100'000;

  struct Source {
    /// Always valid by LayerTextStyle::isValid.
    LayerTextStyle style;
    /// Localized report lines in the order they arose.
    QStringList notes;
    /// Point text: the first baseline's point where the line is aligned;
    /// box text: the text box's top-left corner. Document pixels.
    QPointF documentAnchor;
    /// Degrees, as a layer transform takes them.
    double rotation = 0;
    bool flipY = false;
    /// Box text: `documentAnchor` is the frame's corner.
    bool anchorIsFrame = false;

    /// The rendered text, its thumbnail and the transform that puts it in place.
    struct Placement {
      PixelImage image;
      QImage thumbnail;
      LayerTransform transform;
    };
    /// The text's placement. `drawn`, when given, hears the share of the box
    /// drawn after each band of its rows (TextRenderer::render), and may
    /// throw to stop the drawing. Throws what the text renderer throws, and
    /// ProjectError::tooLarge for a placement beyond the layer transform's
    /// limits.
    Placement placement(const std::function<void(double)>& drawn = {}) const;
  };

  /// The live text of a layer's blocks, or none.
  static std::optional<Source> source(const Blocks& blocks);
  /// The artboard rectangle of a group ("artb", else "artd", else "abdd"),
  /// as read; none when unreadable or narrower or lower than 1.
  static std::optional<QRectF> artboardRect(const Blocks& blocks);

  // ---- Smaller steps ----
  /// Drops leading byte-order marks and NULs and trailing NULs; CR LF and CR become LF.
  static QString cleanText(QString text);
  /// Red, green and blue 0 … 1 from engine colour values (alpha first when four).
  static std::array<double, 3> engineColor(const std::vector<double>& values);
  /// Applies the engine data's first style and paragraph run to `style` at
  /// `scale`, adding report lines to `notes`.
  static void applyEngineStyle(const Engine& engine, LayerTextStyle& style, double scale,
                               QStringList& notes);
  /// The first baseline's distance from the top of the rendered image of
  /// `width` × `height` pixels.
  static double baselineOffset(const LayerTextStyle& style, int width, int height);
};

} // namespace velmora
