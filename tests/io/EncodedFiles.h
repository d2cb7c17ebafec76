// Reading back the files the encoders write: libpng, PNG chunks, and the command-line checkers.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::test {

/// A PNG as libpng reads it, without any transformation: raw samples (16-bit
/// ones big-endian), rows packed.
struct RawPNG {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colorType = 0;
  std::vector<std::uint8_t> pixels;
};

/// The file read by libpng; none when libpng reports an error.
std::optional<RawPNG> readPNGWithLibpng(const QByteArray& file);

/// The same raw RGBA rows written by libpng with its default filter choice at
/// zlib level 6: `rows` holds height rows of width × 4 samples of
/// `bitDepth` bits (16-bit samples big-endian).
QByteArray writePNGWithLibpng(int width, int height, int bitDepth,
                              const std::vector<std::uint8_t>& rows);

struct PNGChunk {
  QByteArray type;
  QByteArray data;
};

/// The chunks of a PNG file in order (the CRCs are not checked here).
QList<PNGChunk> pngChunks(const QByteArray& file);

/// The IDAT data of a PNG, joined and inflated: the filtered rows.
QByteArray inflatedImageData(const QByteArray& file);

/// A JPEG as libjpeg reads it.
struct DecodedJPEG {
  int width = 0;
  int height = 0;
  int components = 0;
  /// libjpeg's J_COLOR_SPACE of the file.
  int colorSpace = 0;
  int densityUnit = 0;
  int xDensity = 0;
  int yDensity = 0;
  bool adobeMarker = false;
  QByteArray iccProfile;
  /// Sampling factors of the first component.
  int horizontalSampling = 0;
  int verticalSampling = 0;
  /// Quantisation table 0 in natural order.
  std::vector<int> luminanceTable;
  /// Decoded samples, RGB (or the file's CMYK), rows packed.
  std::vector<std::uint8_t> pixels;
};

/// The file read by libjpeg; none when libjpeg reports an error.
std::optional<DecodedJPEG> readJPEGWithLibjpeg(const QByteArray& file);

/// libjpeg's luminance table for `quality` 1 … 100 (baseline, natural order).
std::vector<int> libjpegLuminanceTable(int quality);

/// A TIFF as libtiff reads it: the tags the encoders set and the raw samples
/// (native byte order), rows packed.
struct DecodedTIFF {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samplesPerPixel = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t photometric = 0;
  std::uint16_t compression = 0;
  std::uint16_t predictor = 0;
  std::uint16_t extraSample = 0;
  std::uint16_t resolutionUnit = 0;
  std::optional<float> xResolution;
  std::optional<float> yResolution;
  std::uint32_t stripCount = 0;
  QByteArray iccProfile;
  std::vector<std::uint8_t> pixels;
};

/// The file read by libtiff; none when libtiff cannot read it.
std::optional<DecodedTIFF> readTIFFWithLibtiff(const QByteArray& file);

/// An OpenEXR file as the OpenEXR library reads it.
struct DecodedEXR {
  int width = 0;
  int height = 0;
  int compression = -1;
  std::optional<float> xDensity;
  /// R, G, B, A of every pixel as floats, rows packed.
  std::vector<float> pixels;
};

/// The file read by OpenEXR; none when it throws.
std::optional<DecodedEXR> readEXRWithOpenEXR(const QByteArray& file);

/// The result of running a command-line checker on a file.
struct ToolRun {
  bool found = false;
  int exitCode = -1;
  QString output;
};

/// Runs `program` with `arguments` followed by a temporary file holding
/// `file`; `found` is false when the program is not installed.
ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& file,
                const QString& suffix);

} // namespace velmora::test
