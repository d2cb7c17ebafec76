// PackageInput: one fuzz input laid out as the files of a project package.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace velmora::fuzz {

/// Parts of an input are separated by this marker: the first part is the
/// manifest, each further part the next file the manifest names (image,
/// mask, GIF, edited frames, in record order).
inline const QByteArray partMarker("\n@@velmora-part@@\n");

/// The file names a manifest names, in the order the reader opens them; none
/// when the manifest does not decode.
QList<QString> namedFiles(const QByteArray& manifest);

/// Writes the input as the package at `packagePath` (made afresh each time).
void layOut(const QByteArray& input, const QString& packagePath);

/// Joins a manifest and its files into one input.
QByteArray joined(const QByteArray& manifest, const QList<QByteArray>& files);

} // namespace velmora::fuzz
