// FileError: a file or folder that could not be read, created or written.
#pragma once

#include "platform/UserError.h"

namespace velmora {

/// A file-system step that failed, naming the file or folder it was about.
class FileError : public UserError {
public:
  enum class Case { read, createFolder, write };

  FileError(Case c, const QString& path);
  Case errorCase() const { return case_; }
  const QString& path() const { return path_; }

  static FileError read(const QString& path) { return FileError(Case::read, path); }
  static FileError createFolder(const QString& path) { return FileError(Case::createFolder, path); }
  static FileError write(const QString& path) { return FileError(Case::write, path); }

  /// The localized message of a case about the file or folder at `path`.
  static QString messageFor(Case c, const QString& path);

private:
  Case case_;
  QString path_;
};

} // namespace velmora
