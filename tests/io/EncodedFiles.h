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
