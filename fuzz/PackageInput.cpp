/*
 * Converts between one fuzz input and a package folder, using the manifest's own file names as the
 * index. Splitting and joining share one marker and one order: part 0 is the manifest, and part i
 * + 1 belongs to name i. If the manifest does not decode there are no names, so the folder gets
 * manifest.json and an empty images folder.
 */
#include "PackageInput.h"

#include "model/project/ProjectManifest.h"

#include <QDir>
#include <QFile>

#include <exception>

namespace velmora::fuzz {

QList<QString> namedFiles(const QByteArray& manifest) {
  QList<QString> names;
  try {
    const ProjectManifest m = ProjectManifest::decode(manifest);
    for (const ProjectLayerRecord& r : m.layers) {
      if (r.imageFile)
        names.append(*r.imageFile);
      if (r.maskFile)
        names.append(*r.maskFile);
      if (r.gif) {
        names.append(r.gif->sourceFile);
        for (const ProjectGIFPixelsRecord& frame : r.gif->framePixels)
          names.append(frame.imageFile);
      }
    }
  } catch (const std::exception&) {
  }
  return names;
}

static void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    file.write(bytes);
}

void layOut(const QByteArray& input, const QString& packagePath) {
  QDir(packagePath).removeRecursively();
  QDir().mkpath(packagePath + QStringLiteral("/images"));
  QList<QByteArray> pieces;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = input.indexOf(partMarker, from);
    if (at < 0) {
      pieces.append(input.mid(from));
      break;
    }
    pieces.append(input.mid(from, at - from));
    from = at + partMarker.size();
  }
  writeFile(packagePath + QStringLiteral("/manifest.json"), pieces.value(0));
  const QList<QString> names = namedFiles(pieces.value(0));
  // The shorter list decides: three names with two parts write one file, and surplus parts are
  // dropped.
  for (qsizetype i = 0; i < names.size() && i + 1 < pieces.size(); ++i) {
    const QString& name = names[i];
    // Names come from arbitrary input, so one such as ../x gets no file. Its part is still used
    // up, which keeps later names and parts paired.
    if (name.contains(QLatin1Char('/')) || name.isEmpty() || name.startsWith(QLatin1Char('.')))
      continue;
    writeFile(packagePath + QStringLiteral("/images/") + name, pieces[i + 1]);
  }
}

QByteArray joined(const QByteArray& manifest, const QList<QByteArray>& files) {
  QByteArray input = manifest;
  for (const QByteArray& file : files)
    input += partMarker + file;
  return input;
}

} // namespace velmora::fuzz
