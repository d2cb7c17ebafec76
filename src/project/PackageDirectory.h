// PackageDirectory: reading the files of a project package through descriptors only.
#pragma once

#include "project/FileStamp.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace velmora {

/// An open package folder and its "images" folder. Every file is opened
/// relative to these descriptors with O_NOFOLLOW and O_NONBLOCK, checked
/// with fstat on the same descriptor (a regular file within its byte limit)
/// and read through it, so nothing can be swapped between the check and the
/// read, and a pipe or device never blocks. Names must be plain file names.
/// Errors name the package the user chose, never a file inside it.
/// Not thread-safe; one reader at a time.
struct PackageLocation;

class PackageDirectory {
public:
  /// Opens the package at `location` inside its real folder, open as
  /// `folder`. A package that is no folder is ProjectError::invalid; a
  /// failing system call a PackageFileError.
  PackageDirectory(const PackageLocation& location, int folder);
  ~PackageDirectory();
  PackageDirectory(const PackageDirectory&) = delete;
  PackageDirectory& operator=(const PackageDirectory&) = delete;

  /// One opened file whose size is known before anything is read.
  class File {
  public:
    File(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();
    std::int64_t size() const { return size_; }
    /// The file's stamp when it was opened, before anything was read, and
    /// whether it was settled (FileStamp::take).
    const FileStamp& stamp() const { return stamp_; }
    bool isSettled() const { return settled_; }
    /// The file's bytes; a file that changed size while read is
    /// ProjectError::invalid.
    QByteArray readAll();
    /// At most the first `count` bytes, read without moving the position
    /// `readAll` starts from.
    QByteArray readPrefix(qsizetype count) const;

  private:
    friend class PackageDirectory;
    File(int fd, std::int64_t size, QString path) : fd_(fd), size_(size), path_(std::move(path)) {}
    int fd_;
    std::int64_t size_;
    QString path_;
    FileStamp stamp_;
    bool settled_ = false;
  };

  /// "manifest.json", at most 4 MiB.
  File openManifest();
  /// A file of the "images" folder, at most `byteLimit` bytes. A name with a
  /// slash, ".", ".." or a NUL is ProjectError::invalid; a symbolic link is
  /// PackageItemError::link when it leads to a place inside the package and
  /// ProjectError::invalid otherwise; a folder or any other item that is no
  /// regular file is PackageItemError; a file above the limit is
  /// ProjectError::tooLarge; a missing file is the system's error.
  File openImage(const QString& name, std::int64_t byteLimit);

private:
  File openChecked(int directory, const QString& name, const QString& realPath,
                   std::int64_t byteLimit);
  void openImagesFolder();

  /// The package's real path and the path the user chose, for messages.
  QString path_;
  QString shownPath_;
  int fd_ = -1;
  int imagesFd_ = -1;
};

} // namespace velmora
