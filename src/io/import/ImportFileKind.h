// ImportFileKind: which reader of the import takes a file.
#pragma once

#include <QString>

namespace velmora {

/// The readers a file can go to. The kind is decided by the type of the
/// file name's extension (camera raw, SVG, GIF, PDF, tested in that order);
/// a file of none of those kinds whose content begins with "8BPS" is a
/// Photoshop file whatever its extension; everything else is a still image.
enum class ImportFileKind { cameraRaw, svg, gif, pdf, photoshop, still };

/// The kind of the file at `path`; reads at most its first four bytes.
ImportFileKind importFileKind(const QString& path);

/// Whether the file at `path` begins with the Photoshop signature "8BPS".
/// A file that cannot be read is not one.
bool isPhotoshopFile(const QString& path);

} // namespace velmora
