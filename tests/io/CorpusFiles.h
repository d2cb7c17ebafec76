// Where the shared corpus of real image files lives, for the io tests.
#pragma once

#include <QDir>
#include <QString>

#include <cstdlib>

/// The corpus folder: $VELMORA_CORPUS_DIR when set, else the folder beside
/// the source tree that the build names.
inline QString corpusDir() {
  if (const char* overridden = std::getenv("VELMORA_CORPUS_DIR"); overridden && *overridden)
    return QString::fromLocal8Bit(overridden);
  return QStringLiteral(VELMORA_CORPUS_DIR);
}

inline bool corpusAvailable() {
  return QDir(corpusDir()).exists(QStringLiteral("expected.tsv"));
}

inline QString corpusFile(const QString& relative) {
  return corpusDir() + u'/' + relative;
}
