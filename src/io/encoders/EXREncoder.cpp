/*
 * Turns a picture into an OpenEXR file held in memory. encode brings the input to premultiplied
 * half floats, converts it row by row into one interleaved linear buffer, describes that buffer to
 * the library as four channel slices and has it written through MemoryOutput. The pixel buffer and
 * the stream must outlive the OutputFile that uses them.
 */
#include "io/encoders/EXREncoder.h"

#include "io/encoders/EncoderInput.h"
#include "kernels/deep/TransferCurves.h"
#include "kernels/rows/RowBandPool.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "model/pixels/DeepImage.h"

#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfStandardAttributes.h>
#include <ImfThreading.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

namespace velmora {

namespace {

/// An OpenEXR output stream growing a buffer in memory.
class MemoryOutput : public Imf::OStream {
public:
  MemoryOutput() : Imf::OStream("memory") {}

  void write(const char c[], int n) override {
    // After a seek back, a write can land on existing bytes, so the buffer grows only when the end
    // passes its size: 8 bytes at position 4 of 100 overwrite in place.
    const std::size_t end = position_ + std::size_t(n);
    if (end > bytes_.size())
      bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, c, std::size_t(n));
    position_ = end;
  }
  uint64_t tellp() override { return position_; }
  void seekp(uint64_t position) override { position_ = std::size_t(position); }

  const std::vector<char>& bytes() const { return bytes_; }

private:
  std::vector<char> bytes_;
  std::size_t position_ = 0;
};

/// OpenEXR compresses blocks of rows on its own thread pool; size it once to
/// the CPUs the process may use.
void startEXRThreads() {
  static std::once_flag once;
  std::call_once(once, [] { Imf::setGlobalThreadCount(RowBandPool::usableCpuCount()); });
}

} // namespace

QByteArray EXREncoder::encode(const QImage& image, double resolution) {
  const QImage pixels = encoderPixels(image);
  const QImage half = pixels.format() == QImage::Format_RGBA16FPx4_Premultiplied
                          ? pixels
                          : renderToHalfFloatContext(pixels);
  const int width = half.width();
  const int height = half.height();
  std::vector<std::uint16_t> linear;
  try {
    linear.resize(std::size_t(width) * std::size_t(height) * 4);
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
  // Source rows go through constScanLine because a QImage row may be padded; rows in the linear
  // buffer are not.
  forEachRow(std::size_t(height), [&](std::size_t y) {
    linearRowFromExtendedSRGBHalf(
        reinterpret_cast<const std::uint16_t*>(half.constScanLine(int(y))),
        linear.data() + y * std::size_t(width) * 4, std::size_t(width));
  });

  startEXRThreads();
  try {
    Imf::Header header(width, height);
    header.compression() = Imf::ZIP_COMPRESSION;
    for (const char* name : {"R", "G", "B", "A"})
      header.channels().insert(name, Imf::Channel(Imf::HALF));
    const auto usable = writableResolution(resolution);
    // The attribute is a float, so a finite double such as 1e300 is too large for it and is left
    // out.
    if (usable && std::isfinite(float(*usable)))
      Imf::addXDensity(header, float(*usable));
    Imf::FrameBuffer frame;
    const std::size_t pixelStride = 4 * sizeof(std::uint16_t);
    const std::size_t rowStride = pixelStride * std::size_t(width);
    const char* names[] = {"R", "G", "B", "A"};
    // Channel c starts c half floats into the buffer, and the strides skip the other three: at
    // width 100, a pixel is 8 bytes and a row 800.
    for (int c = 0; c < 4; ++c)
      frame.insert(names[c], Imf::Slice(Imf::HALF, reinterpret_cast<char*>(linear.data() + c),
                                        pixelStride, rowStride));
    MemoryOutput output;
    {
      // The inner block destroys the file before its bytes are read, because the destructor seeks
      // back to fill in the line offset table.
      Imf::OutputFile file(output, header);
      file.setFrameBuffer(frame);
      file.writePixels(height);
    }
    return QByteArray(output.bytes().data(), qsizetype(output.bytes().size()));
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to come first to be reached.
    throw ExportError::render();
  } catch (const std::exception&) {
    throw ExportError::encode();
  }
}

} // namespace velmora
