// GIFReadHandle: giflib reading the structure of a GIF file held in memory.
#pragma once

#include <QByteArray>

struct GifFileType;

namespace velmora {

/// Opening reads the header, the logical screen descriptor and the global
/// palette; the records follow in file order. Reads never go past the data.
class GIFReadHandle {
public:
  /// Throws ImageImportError::unreadable when the data does not start with a
  /// GIF87a or GIF89a header giflib can read.
  explicit GIFReadHandle(const QByteArray& data);
  ~GIFReadHandle();
  GIFReadHandle(const GIFReadHandle&) = delete;
  GIFReadHandle& operator=(const GIFReadHandle&) = delete;

  GifFileType* gif() const { return gif_; }
  /// Offset of the next byte giflib reads.
  qsizetype position() const { return position_; }
  bool atEnd() const { return position_ >= data_.size(); }

private:
  static int read(GifFileType* gif, unsigned char* buffer, int length);

  QByteArray data_;
  qsizetype position_ = 0;
  GifFileType* gif_ = nullptr;
};

} // namespace velmora
