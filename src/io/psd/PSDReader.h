// PSDReader: reads Photoshop documents (PSD and PSB, 8-bit RGB or CMYK) into layer records.
#pragma once

#include "io/cmyk/CMYKProfile.h"
#include "io/psd/PSDByteCursor.h"
#include "io/psd/PSDDocument.h"
#include "io/psd/PSDImportProgress.h"
#include "io/psd/PSDLayerKind.h"
#include "io/psd/PSDRawLayer.h"
#include "model/adjustments/LayerAdjustment.h"

#include <QByteArrayView>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

/// The reader's operations; no instances. Every function is a pure function
/// of its arguments and may run on any thread; the key sets are built once.
///
/// Hostile input: every count and length is checked against the bytes that
/// are left before anything is allocated for it, offsets are 64-bit, and no
/// pixel is decoded before the whole document has passed the pixel budget.
/// Pixel memory is then bounded by the budget and by the data actually
/// present (raw planes need their bytes, PackBits rows at least two bytes
/// per 128 pixels; a layer without channel bytes is empty whatever its
/// rectangle). A user mask is decoded only where it lies over its layer's
/// own pixels (the conversion drops the rest), and not at all on a layer
/// that shows nothing. User masks are charged to what the layers left of
/// the budget before any is decoded, and text and vector images, with the
/// masks fitted to them, to what remains before any is drawn; a mask that
/// does not fit is left out. Failures throw PSDError or ImageImportError.
class PSDReader {
public:
  using ByteCursor = PSDByteCursor;
  using RawLayer = PSDRawLayer;
  /// One decoded channel: a byte per pixel, row by row.
  using Plane = std::vector<std::uint8_t>;
  /// A layer's additional-information blocks by key.
  using Blocks = QHash<QString, QByteArrayView>;

  /// Whether the file at `path` starts with "8BPS". Never throws.
  static bool isPSD(const QString& path);

  /// The document in `data` (the whole file), its layers within
  /// `pixelBudget` pixels. CMYK documents convert through the embedded
  /// profile, else the generic one, else the profile in use, all found at
  /// `at`. The merged image at the end of the file is never read.
  /// `progress`, when given, counts each layer's decoding and drawing (and
  /// expects its assets and conversion); once cancelled the read stops
  /// between two layers with CancellationError.
  static PSDDocument read(QByteArrayView data, std::int64_t pixelBudget,
                          const CMYKProfileLocations& at = CMYKProfileLocations::standard(),
                          PSDImportProgress* progress = nullptr);

  // ---- File structure ----
  /// The block keys whose length field is 8 bytes in a PSB file.
  static const QSet<QString>& wideLengthKeys();
  /// One layer record at the cursor; leaves the cursor at the end of the
  /// record's extra data.
  static RawLayer readLayerRecord(ByteCursor& cursor, bool isPSB);
  /// The name of a "luni" block; none when the block is short or empty.
  static std::optional<QString> unicodeLayerName(QByteArrayView data);

  // ---- Channel image data ----
  /// Whether every layer (and, `withMasks`, every user mask that will be
  /// decoded) fits the side limit and what the ones before it left of `budget`.
  static bool layersFitBudget(const std::vector<RawLayer>& layers, std::int64_t budget,
                              bool withMasks);
  /// Charges the user masks that will be decoded, in file order, against
  /// `budget` (what the layers' pixels left): a mask that does not fit is
  /// left out (`maskLeftOut`). Gives the pixels charged.
  static std::int64_t chargeMasks(std::vector<RawLayer>& layers, std::int64_t budget);
  /// Reads all channels of `layer` from the cursor on, leaving the cursor
  /// after them, and sets its image and mask image. The mask and the image
  /// (RGB, or CMYK converted row by row) are expanded in chunks of rows,
  /// after each of which `decoded`, when given, hears the share of the
  /// layer done and may throw to stop the reading.
  static void readChannelData(ByteCursor& cursor, RawLayer& layer, std::int64_t budget, bool isPSB,
                              const std::optional<CMYKProfile>& cmykProfile,
                              const std::function<void(double)>& decoded = {});
  /// A PackBits channel of `width` × `height` (row counts of 2 bytes, or 4 in
  /// PSB files, ahead of the rows). Throws PSDError::truncated.
  static Plane decodePackBits(std::int64_t width, std::int64_t height, QByteArrayView data,
                              bool isPSB);
  /// The part (x, y, cropWidth, cropHeight) of such a channel; the other rows
  /// are bounds-tested, never expanded.
  static Plane decodePackBitsCrop(std::int64_t width, std::int64_t height, QByteArrayView data,
                                  bool isPSB, std::int64_t x, std::int64_t y,
                                  std::int64_t cropWidth, std::int64_t cropHeight);
  /// An 8-bit grey image holding the first width × height bytes of `plane`.
  static QImage greyImage(std::int64_t width, std::int64_t height, const Plane& plane);
  /// Converts the stored cyan, magenta, yellow and black planes (255 = no
  /// ink) through `profile` into sRGB, relative colorimetric: afterwards
  /// planes 0, 1 and 2 hold red, green and blue (plane 3 is left as it was).
  static void convertCMYKPlanes(std::int64_t width, std::int64_t height,
                                std::array<Plane*, 4> planes, const CMYKProfile& profile);

  // ---- Tagged blocks ----
  /// The 16 adjustment-layer keys.
  static const QSet<QString>& adjustmentKeys();
  static PSDLayerKind layerKind(const RawLayer& layer, bool isGroup);
  /// The Levels, Curves or Hue/Saturation settings the blocks carry, in that
  /// order of preference; none when the preferred block does not convert.
  /// Values brought within the program's ranges add a line to `notes`.
  static std::optional<LayerAdjustment> adjustment(const Blocks& extra,
                                                   QStringList* notes = nullptr);
  static std::optional<LayerAdjustment> levelsAdjustment(QByteArrayView data);
  /// A "curv" block: a flag byte, the version and the channel bits or count,
  /// then each curve's points; a lookup-table block gives none.
  static std::optional<LayerAdjustment> curvesAdjustment(QByteArrayView data);
  static std::optional<LayerAdjustment> hueSaturationAdjustment(QByteArrayView data,
                                                                QStringList* notes = nullptr);
  /// Hue, saturation and lightness as three signed 16-bit values at `offset`.
  static std::array<double, 3> readHueSaturationTriple(QByteArrayView data, std::int64_t offset);

  // ---- Record assembly ----
  /// The records of `layers` (file order, pixels decoded): identities and
  /// group links from the section dividers, names, visibility, opacity with
  /// fill, blend keys, placement, masks, kinds and adjustment settings.
  /// Within the program's limits: folders deeper than 64 levels are left out
  /// (their layers join the deepest kept folder), names are cut to 255
  /// characters, and live text whose image would be larger than the canvas
  /// (and 16,000,000 pixels) or pass what is left of `budget` keeps its
  /// pixels instead. Every text and vector drawing is charged, in file order,
  /// before any is drawn, for the pixels it keeps: a live shape whose image
  /// would pass the image limits, what is left of `budget` or twice the
  /// canvas (and 16,000,000 pixels) is drawn within the canvas as any path
  /// is, and a path is charged for what its fill and stroke may reach on the
  /// canvas. A vector shape beyond the image limits, what is left of
  /// `budget` or the rasteriser's allowance for one file is left out (the
  /// layer keeps its own pixels, if any). A user mask that the
  /// conversion fits to its layer's image (or to the canvas, for a layer
  /// without pixels or a folder) is charged for that image as well, and left
  /// out when it does not fit. Each such change is a line in the record's
  /// notes. Throws PSDError::truncated for a divider without
  /// its folder record.
  static std::vector<PSDRecord> makeRecords(std::vector<RawLayer>& layers, std::int64_t budget,
                                            double canvasWidth, double canvasHeight,
                                            PSDImportProgress* progress = nullptr);
};

} // namespace velmora
