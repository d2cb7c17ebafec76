// FontCatalog: the installed font faces by PostScript name, as fontconfig lists them.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

/// Text styles name their faces by PostScript name ("DejaVuSans-Bold").
/// Only a face fontconfig lists under that very name counts as installed; a
/// name fontconfig would merely substitute (Helvetica) is not, and text in
/// it is drawn in the system font: fontconfig's choice for "sans-serif".
/// The list is read once per process. Safe on any thread.
class FontCatalog {
public:
  /// Every installed face's PostScript name, sorted by code point, once each.
  static QStringList postScriptNames();
  static bool isInstalled(const QString& postScriptName);
  /// The PostScript names of every face of the family of the installed face
  /// `postScriptName`; empty when it is not installed.
  static QStringList familyMemberNames(const QString& postScriptName);
  /// The PostScript names of the faces of the family called `family`
  /// (fontconfig's case-insensitive family match); empty when none.
  static QStringList familyFaces(const QString& family);
  /// The installed face `postScriptName` at `size` points; none when it is
  /// not installed.
  static std::optional<QFont> installedFont(const QString& postScriptName, double size);
  /// The face `postScriptName` at `size` points, or the system font.
  static QFont font(const QString& postScriptName, double size);
  /// The system font at `size` points.
  static QFont systemFont(double size);
};

} // namespace velmora
