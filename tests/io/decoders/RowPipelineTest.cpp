#include "io/decoders/RowPipeline.h"

#include "io/decoders/DecodedPixels.h"

#include "kernels/rows/RowBands.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

constexpr int width = 8192;

/// The value row `y` holds once decoded.
std::uint8_t rowValue(int y) {
  return std::uint8_t(1 + y % 250);
}

/// Pieces that each read one row band of `bandRows` rows and note whether
/// every row they read was already decoded; piece k needs rows below
/// (k + 1) · bandRows.
class BandChecker : public RowFollower {
public:
  BandChecker(int height, int bandRows) : height_(height), bandRows_(bandRows) {
    ran_.assign(std::size_t((height + bandRows - 1) / bandRows), 0);
  }
  void begin(const uchar* pixels, std::size_t rowBytes) override {
    pixels_ = pixels;
    rowBytes_ = rowBytes;
  }
  int claim(int finalRows) override {
    if (next_ < int(ran_.size()) && std::min((next_ + 1) * bandRows_, height_) <= finalRows)
      return next_++;
    return -1;
  }
  void run(int piece) noexcept override {
    bool whole = true;
    for (int y = piece * bandRows_; y < std::min((piece + 1) * bandRows_, height_); ++y)
      for (int x = 0; x < width; ++x)
        whole = whole && pixels_[std::size_t(y) * rowBytes_ + std::size_t(x)] == rowValue(y);
    ran_[std::size_t(piece)] = whole ? 1 : 2;
  }
  void finish(int) override { ++finished_; }
  bool exhausted() const override { return next_ == int(ran_.size()); }

  /// 1 for a piece that saw its rows decoded, 2 for one that did not, 0
  /// for one that never ran.
  const std::vector<char>& ran() const { return ran_; }
  int finished() const { return finished_; }

private:
  int height_;
  int bandRows_;
  const uchar* pixels_ = nullptr;
  std::size_t rowBytes_ = 0;
  std::vector<char> ran_;
  int next_ = 0;
  int finished_ = 0;
};

} // namespace

// A decode that writes rows band by band, yielding between them, tells the rows it
// finished: every piece runs, and only once its rows are written; a decode
// that stops part-way leaves the pieces past its last rows unrun and the
// call still returns; called from inside a pool task, it all runs in turn.
TEST(RowPipelineTest, PiecesRunOnceTheirRowsAreFinal) {
  struct Case {
    const char* name;
    int height;
    int stopAt; // rows the decode writes before it gives up
    bool insideTask;
  };
  const Case cases[] = {
      {"whole decode", 3000, 3000, false},
      {"decode that stops", 3000, 1000, false},
      {"inside a pool task", 600, 600, true},
      {"small bitmap", 5, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows of 8 KB: the taller bitmaps span several pieces of pages to map.
    QImage bitmap(width, c.height, QImage::Format_Grayscale8);
    std::memset(bitmap.bits(), 0, std::size_t(bitmap.sizeInBytes()));
    BandChecker checker(c.height, 100);
    const auto decode = [&](const FinalRows& rowsFinal) {
      uchar* bits = bitmap.bits();
      for (int y = 0; y < c.stopAt; ++y) {
        std::memset(bits + std::size_t(y) * std::size_t(bitmap.bytesPerLine()), rowValue(y), width);
        if (y % 37 == 36 || y + 1 == c.stopAt) {
          rowsFinal(y + 1);
          std::this_thread::yield();
        }
      }
    };
    if (c.insideTask)
      forEachBand(
          1, 1, [&](int, std::size_t, std::size_t) { decodeInPipeline(bitmap, decode, &checker); });
    else
      decodeInPipeline(bitmap, decode, &checker);
    const int reachable = c.stopAt / 100;
    for (int piece = 0; piece < int(checker.ran().size()); ++piece) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(checker.ran()[std::size_t(piece)],
                piece < reachable || (c.stopAt == c.height && piece == reachable) ? 1 : 0);
    }
  }
}

// What the decode throws passes on, after the helpers stopped.
TEST(RowPipelineTest, ADecodeErrorPassesOn) {
  QImage bitmap(width, 2000, QImage::Format_Grayscale8);
  BandChecker checker(2000, 100);
  EXPECT_THROW(decodeInPipeline(
                   bitmap,
                   [&](const FinalRows& rowsFinal) {
                     std::memset(bitmap.bits(), rowValue(0), width);
                     rowsFinal(1);
                     throw std::runtime_error("damaged");
                   },
                   &checker),
               std::runtime_error);
  EXPECT_EQ(checker.finished(), 0);
}

namespace {

/// How many bytes of `bitmap`'s pixels are mapped (resident) now.
std::size_t mappedBytes(const QImage& bitmap) {
  const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(bitmap.constBits()) / page * page;
  const auto end =
      reinterpret_cast<std::uintptr_t>(bitmap.constBits()) + std::size_t(bitmap.sizeInBytes());
  std::vector<unsigned char> resident((end - start + page - 1) / page);
  if (::mincore(reinterpret_cast<void*>(start), end - start, resident.data()) != 0)
    return 0;
  std::size_t pages = 0;
  for (const unsigned char r : resident)
    pages += r & 1;
  return pages * page;
}

} // namespace

// A decode whose data ends after a few rows of a tall picture (a file that
// claims more rows than it holds) leaves most of the picture unmapped: the
// other threads map pages only a bounded way past the rows decoded, with
// or without pieces to run.
TEST(RowPipelineTest, MappingKeepsCloseToTheDecodedRows) {
  for (const bool withPieces : {false, true}) {
    SCOPED_TRACE(withPieces ? "with pieces" : "without pieces");
    QImage bitmap = makeDecodeBitmap(4096, 20000, QImage::Format_RGBA8888);
    const std::size_t rowBytes = std::size_t(bitmap.bytesPerLine());
    // 64 MiB ahead, the piece being mapped and a huge page at each end.
    const std::size_t bound = 10 * rowBytes + (std::size_t(64 + 8 + 4) << 20);
    ASSERT_GT(std::size_t(bitmap.sizeInBytes()), 3 * bound);
    BandChecker checker(20000, 100);
    std::size_t mappedDuring = 0;
    decodeInPipeline(
        bitmap,
        [&](const FinalRows& rowsFinal) {
          std::memset(bitmap.bits(), rowValue(0), 10 * rowBytes);
          rowsFinal(10);
          // Gives the other threads time to map what they may: until the
          // mapping has stood still a while or gone past the bound.
          std::size_t last = 0;
          for (int still = 0; still < 200 && mappedDuring <= bound;) {
            std::this_thread::yield();
            mappedDuring = mappedBytes(bitmap);
            still = mappedDuring == last ? still + 1 : 0;
            last = mappedDuring;
          }
        },
        withPieces ? &checker : nullptr);
    EXPECT_LE(mappedDuring, bound);
    EXPECT_LE(mappedBytes(bitmap), bound);
  }
}
