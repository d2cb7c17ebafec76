// GIFSource: one GIF file, decoded lazily, shared by every animation that uses it.
#pragma once

#include "model/gif/GIFTimelineFrame.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

/// A GIF file holds 1 to this many frames.
inline constexpr int gifMaximumFileFrames = 4096;

/// The bytes of GIF files one project may hold: four times the document pixel
/// budget, worked out once on first use.
std::int64_t gifSourceByteBudget();

/// A reference object: animations, layer copies and undo snapshots share one
/// source, and sources compare by identity. Everything but the decoder state
/// is fixed when the source is built.
class GIFSource {
public:
  GIFSource(QByteArray data, std::vector<GIFTimelineFrame> frames, int width, int height)
      : data_(std::move(data)), frames_(std::move(frames)), width_(width), height_(height) {}

  GIFSource(const GIFSource&) = delete;
  GIFSource& operator=(const GIFSource&) = delete;

  /// The whole file as read.
  const QByteArray& data() const { return data_; }
  /// One entry per frame of the file, in file order.
  const std::vector<GIFTimelineFrame>& frames() const { return frames_; }
  int frameCount() const { return static_cast<int>(frames_.size()); }
  /// Pixel size of every frame of the file.
  int width() const { return width_; }
  int height() const { return height_; }

  /// Guards the decoder state; held through every decode from this source.
  std::mutex& readerLock() const { return readerLock_; }
  /// Decoder state kept between frame decodes; only touched with the lock held.
  std::shared_ptr<void>& readerState() const { return reader_; }

private:
  QByteArray data_;
  std::vector<GIFTimelineFrame> frames_;
  int width_;
  int height_;
  mutable std::mutex readerLock_;
  mutable std::shared_ptr<void> reader_;
};

} // namespace velmora
