// A private temporary folder that test files are written into, removed with it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora::testing {

struct TemporaryFiles {
  QTemporaryDir dir;

  /// Writes `bytes` to `name` inside the folder and gives its path.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
};

} // namespace velmora::testing
