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
#include <optional>
#include <utility>

namespace velmora {

/// Reads the vector blocks of a layer: the path records ("vmsk", else
/// "vsms"), the solid fill ("SoCo"), the stroke ("vstk") and the shape
/// origination ("vogk"). Descriptor blocks are scanned for a key's bytes and
/// the typed value after them, not parsed. A raster is drawn within the
/// canvas only. Missing or unreadable vector data
/// yields nothing; an image beyond 30,000 pixels a side or the remaining
/// budget (at most 200,000,000 pixels), or a stroke width outside 0 … 30,000,
/// throws ImageImportError::tooLarge before anything is allocated; a bitmap
/// that cannot be made throws ExportError::render. Pure functions, any thread.
class PSDVector {
public:
  using Blocks = QHash<QString, QByteArrayView>;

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

  static std::optional<Live> live(const Blocks& blocks, std::int64_t budget, double width,
                                  double height);
  static std::optional<Raster> raster(const Blocks& blocks, std::int64_t budget, double width,
                                      double height);

  // ---- Smaller steps ----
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
