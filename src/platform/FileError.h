// FileError: a file or folder that could not be read, created or written.
#pragma once

#include "platform/UserError.h"

namespace velmora {

/// A file-system step that failed, naming the file or folder it was about
/// and, when the system gave one, its reason (`errno`).
class FileError : public UserError {
public:
  enum class Case { read, createFolder, write };

  /// `errorNumber` 0: no reason is known.
  FileError(Case c, const QString& path, int errorNumber = 0);
  Case errorCase() const { return case_; }
  const QString& path() const { return path_; }
  int errorNumber() const { return errorNumber_; }

  static FileError read(const QString& path) { return FileError(Case::read, path); }
  static FileError createFolder(const QString& path) { return FileError(Case::createFolder, path); }
  static FileError write(const QString& path) { return FileError(Case::write, path); }

  /// The localized message of a case about the file or folder at `path`,
  /// with the reason of `errorNumber` when it is not 0: "The file “a.png”
  /// couldn’t be saved because the disk is full."
  static QString messageFor(Case c, const QString& path, int errorNumber = 0);
  /// The reason for `errorNumber` as the messages give it: the words after
  /// "because" ("the disk is full"), or the system's own words.
  static QString reasonFor(Case c, int errorNumber);

protected:
  /// A failure whose message the subclass words itself.
  FileError(Case c, const QString& path, int errorNumber, QString message);

private:
  Case case_;
  QString path_;
  int errorNumber_;
};

} // namespace velmora
