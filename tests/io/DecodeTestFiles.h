// Importing test files as still pictures and seeing what came of it, for the decoder tests.
#pragma once

#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "model/export/ExportError.h"
#include "model/pixels/DocumentPixelBudget.h"

#include <QFile>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

/// The budget of tests that are not about the budget: the largest there is.
inline constexpr std::int64_t generousBudget = velmora::largestDocumentPixelBudget;

/// What importing a file gave: the picture's size, or the import error.
struct DecodeOutcome {
  std::optional<QSize> size;
  std::optional<velmora::ImageImportError::Case> error;
};

/// Imports the file at `path` as a still picture within `budget`. A render
/// error is a test failure: damaged files must fail as import errors.
inline DecodeOutcome decodeOutcome(const QString& path, std::int64_t budget = generousBudget) {
  using namespace velmora;
  try {
    const ImageImporter::Still still = ImageImporter::shared().decodeImage(path, false, budget);
    return {still.frame, std::nullopt};
  } catch (const ImageImportError& error) {
    return {std::nullopt, error.errorCase()};
  } catch (const ExportError&) {
    ADD_FAILURE() << path.toStdString() << ": a file must not fail as a render error";
    return {};
  }
}

/// A temporary folder that test files are written into; it lives as long as
/// this object.
class TestFileFolder {
public:
  /// Writes `bytes` to the file `name` in the folder and gives its path.
  QString write(const QString& name, const QByteArray& bytes) {
    QFile file(folder_.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(bytes);
    return file.fileName();
  }

  QString filePath(const QString& name) const { return folder_.filePath(name); }

private:
  QTemporaryDir folder_;
};
