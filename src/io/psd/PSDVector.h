// PSDVector: Photoshop shape layers as live shapes, and vector masks drawn into pixels.
#pragma once

#include "model/shapes/LayerShapeStyle.h"
#include "model/shapes/ShapeKind.h"

#include <QByteArrayView>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace velmora {

/// Reads the vector blocks of a layer: the path records ("vmsk", else
/// "vsms"), the solid fill ("SoCo"), the stroke ("vstk") and the shape
/// origination ("vogk"). Descriptor blocks are scanned for a key's bytes and
/// the typed value after them, not parsed. A raster is drawn within the
/// canvas only, its image no larger than what its fill and stroke may reach
/// there. Missing or unreadable vector data
/// yields nothing; an image beyond 30,000 pixels a side or the remaining
/// budget (at most 200,000,000 pixels), or a stroke width outside 0 … 30,000,
/// throws ImageImportError::tooLarge before anything is allocated; a bitmap
/// that cannot be made throws ExportError::render. Pure functions, any thread.
///
/// Each drawing is planned first: a plan knows the pixels its image takes
/// and the work its path and stroke give the rasteriser, so that a reader
/// can charge every drawing of a file before it draws any.
class PSDVector {
public:
  using Blocks = QHash<QString, QByteArrayView>;

  /// Red, green and blue 0 … 1.
  struct Color {
    double red = 0, green = 0, blue = 0;
  };

  /// A filled rectangle, rounded rectangle with equal corners, or ellipse in
  /// one solid colour, as the program's own shape.
  struct Live {
    LayerShapeStyle style;
    /// Integral origin in document pixels; size = the image's pixel size.
    QRectF bounds;
    /// 8-bit sRGB, premultiplied (Format_RGBA8888_Premultiplied).
    QImage image;
    QStringList notes;
  };

  /// The path of a layer without pixels of its own, drawn with its fill and
  /// stroke within the canvas.
  struct Raster {
    QImage image;
    QRectF bounds;
    /// The fill or stroke reached past the canvas and was cut there.
    bool croppedToCanvas = false;
  };

  /// What the vector data says about a simple shape.
  struct Geometry {
    ShapeKind kind = ShapeKind::rectangle;
    QRectF rect;
    double cornerRadius = 0;
  };

  /// A live shape ready to be drawn.
  struct LivePlan {
    Geometry geometry;
    Color color;
    bool strokeEnabled = false;
    /// Integral bounds in document pixels; the image's size.
    QRectF bounds;
    std::int64_t pixels() const {
      return std::int64_t(bounds.width()) * std::int64_t(bounds.height());
    }
  };

  /// A path's fill and stroke ready to be drawn within the canvas.
  struct RasterPlan {
    /// The path as filled and as stroked, each cut to what can show on the
    /// canvas (PSDPathClipping); empty when not drawn.
    QPainterPath path, strokePath;
    std::optional<Color> fill;
    /// Set when the stroke is drawn.
    std::optional<Color> stroke;
    /// The pen's width as drawn.
    double penWidth = 0;
    /// The area drawn (integral, within the canvas: what the fill and the
    /// stroke may reach there) and the whole area the fill and stroke cover.
    QRectF bounds, whole;
    /// The whole area reaches past the canvas.
    bool reachesPastCanvas = false;
    /// The work the rasteriser is given along the edges of the filled path
    /// and of the stroke's outline, in rows: each edge counted over the rows
    /// it may span within the image, and the columns it may span there, 64
    /// to a row. Drawing time grows with it, far more than with the image's
    /// pixels.
    std::int64_t edgeRows = 0;
    std::int64_t pixels() const {
      return std::int64_t(bounds.width()) * std::int64_t(bounds.height());
    }
  };

  /// The drawings of a layer's blocks as a live shape or as pixels,
  /// checked against the side and image limits (throwing
  /// ImageImportError::tooLarge beyond them), not against a budget: the
  /// reader charges every plan before any is drawn. Nothing drawn.
  static std::optional<LivePlan> planLive(const Blocks& blocks, double width, double height);
  /// `shape`, when given, stands for the path of blocks that hold none: a
  /// live shape drawn as pixels instead. None when nothing would be drawn
  /// on the canvas.
  static std::optional<RasterPlan> planRaster(const Blocks& blocks, double width, double height,
                                              const std::optional<Geometry>& shape = std::nullopt);
  /// Draws a plan; throws ExportError::render when no bitmap can be made.
  static Live drawLive(const LivePlan& plan);
  /// Draws a plan in bands of rows, after each of which `drawn`, when
  /// given, hears the share drawn and may throw to stop the drawing. Throws
  /// ExportError::render when its image cannot be made.
  static std::optional<Raster> drawRaster(const RasterPlan& plan,
                                          const std::function<void(double)>& drawn = {});

  // ---- Smaller steps ----
  /// The simple shape the blocks describe: the shape origination's, else a
  /// path of four sharp corners as a rectangle; none for any other.
  static std::optional<Geometry> shapeGeometry(const Blocks& blocks, double width, double height);
  static std::optional<Geometry> originShapeGeometry(QByteArrayView vogk);
  static std::optional<Geometry> pathRectangleGeometry(QByteArrayView path, double width,
                                                       double height);
  /// The path of a vector mask block in document pixels; none when empty.
  static std::optional<QPainterPath> vectorMaskPath(QByteArrayView path, double width,
                                                    double height);
  /// The pixel size of an image of `width` × `height`; none for sizes that
  /// are not finite; throws ImageImportError::tooLarge beyond the limits.
  static std::optional<std::pair<int, int>> imageSize(std::int64_t budget, double width,
                                                      double height);

  /// The offset of the first `key` at or after `from`; none when absent.
  static std::optional<std::int64_t> firstOffset(QByteArrayView key, QByteArrayView block,
                                                 std::int64_t from = 0);
  static std::optional<bool> scannedBool(QByteArrayView key, QByteArrayView block);
  static std::optional<double> scannedDouble(QByteArrayView key, QByteArrayView block);
  static std::optional<std::uint32_t> scannedLong(QByteArrayView key, QByteArrayView block);
  /// The double of the first "UntF" at or after `from`.
  static std::optional<double> unitDouble(QByteArrayView block, std::int64_t from);
};

} // namespace velmora
