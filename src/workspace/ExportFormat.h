// ExportFormat: the formats a document can be exported to as one flat file.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace velmora {

/// A flat-export format. Channel Pack is a PNG whose four channels each come
/// from a layer's luma (ChannelPack.h).
enum class ExportFormat { png, jpeg, tiff, pdf, gif, exr, channelPack };

/// Every format, in the order menus and pickers list them.
inline constexpr std::array<ExportFormat, 7> allExportFormats{
    ExportFormat::png, ExportFormat::jpeg, ExportFormat::tiff,       ExportFormat::pdf,
    ExportFormat::gif, ExportFormat::exr,  ExportFormat::channelPack};

/// The format's name: "PNG", "JPEG", "TIFF", "PDF", "GIF", "EXR", "Channel
/// Pack". Also its key in the translation tables.
QString rawValue(ExportFormat format);
/// The format whose name is exactly `name`; none for any other text.
std::optional<ExportFormat> exportFormatFromRawValue(const QString& name);
/// The localized name that menus, pickers and panel titles show.
QString exportFormatTitle(ExportFormat format);
/// The identifier of the file type an export of the format is saved as
/// (UniformType): PNG for Channel Pack, the generic image type for EXR when
/// the type table lacks OpenEXR.
QString exportContentType(ExportFormat format);
/// The file name extension, without the dot: the preferred extension of the
/// content type, or the lower-cased name when the type has none.
QString exportFileExtension(ExportFormat format);

std::size_t qHash(ExportFormat format, std::size_t seed = 0);

} // namespace velmora
