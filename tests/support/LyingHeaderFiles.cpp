/*
 * Builds image files in memory: WebP, JPEG, GIF, HEIF, PNG, EXR and TIFF, and a bare zstd frame,
 * many of which declare far more pixels than their few bytes of data hold. Some are written byte
 * by byte from small helpers for bits, chunks, boxes and endian numbers. Others start from what
 * libjpeg, libheif or libtiff encodes and are then cut up, patched or reassembled. The functions
 * share no state, so they may be called in any order, but the HEIF rebuilders expect a 512 × 512
 * picture laid out as libheif writes it. An empty array tells the caller that encoding failed or
 * that an expected part was not found.
 */
#include "support/LyingHeaderFiles.h"

#include "io/PNGTestFile.h"
#include "support/EXRTestFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <libheif/heif.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace velmora::testing {

namespace {

/// Writes values least significant bit first, as the lossless WebP
/// bitstream reads them.
class BitWriter {
public:
  // Appends the low `bits` bits of `value`, lowest first, straddling bytes as needed. On an empty
  // writer, put(4, 3) then put(0, 3) sets only bit 2, leaving the byte 0x04 and `used_` at 6, so
  // the next put starts in the same byte.
  void put(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      // A fresh zero byte at each multiple of eight means only the one bits have to be set, and
      // the unused top bits of the last byte are already zero padding.
      if (used_ % 8 == 0)
        bytes_.append('\0');
      if ((value >> i) & 1u)
        bytes_[bytes_.size() - 1] = char(uchar(bytes_.back()) | (1u << (used_ % 8)));
      ++used_;
    }
  }
  const QByteArray& bytes() const { return bytes_; }

private:
  QByteArray bytes_;
  // Counts bits, not bytes: `bytes_` holds `used_` / 8 bytes, rounded up.
  int used_ = 0;
};

// Keeps the low 16 bits, so a size above 65,535 wraps; callers pass sizes that fit their format's
// field.
QByteArray le16(int value) {
  QByteArray bytes(2, '\0');
  qToLittleEndian(quint16(value), reinterpret_cast<uchar*>(bytes.data()));
  return bytes;
}

// Keeps the low 24 bits: 100 becomes 64 00 00 in hexadecimal.
QByteArray le24(int value) {
  QByteArray bytes(3, '\0');
  for (int i = 0; i < 3; ++i)
    bytes[i] = char((value >> (8 * i)) & 0xFF);
  return bytes;
}

QByteArray le32(quint32 value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(value, reinterpret_cast<uchar*>(bytes.data()));
  return bytes;
}

/// A RIFF chunk: its tag, its size and its payload, padded to an even size.
QByteArray chunk(const char* tag, const QByteArray& payload) {
  // The tag is copied as exactly four characters, and the size is that of the payload alone,
  // without the eight bytes of tag and size or the padding.
  QByteArray bytes = QByteArray(tag, 4) + le32(quint32(payload.size())) + payload;
  // A payload of 5 bytes gives a chunk of 14: 8 of header declaring 5, the payload, and one
  // uncounted zero that puts the next chunk at an even offset.
  if (payload.size() % 2)
    bytes.append('\0');
  return bytes;
}

// The RIFF size covers the four letters "WEBP" and the chunks, but not the tag and size in front
// of it.
QByteArray riffWebP(const QByteArray& chunks) {
  return "RIFF" + le32(quint32(4 + chunks.size())) + "WEBP" + chunks;
}

/// The VP8L bitstream of a picture of one colour: no transforms, no colour
/// cache, one group of five simple prefix codes of one symbol each.
QByteArray uniformBitstream(QSize size, QRgb color = qRgb(0xFF, 0x80, 0x20)) {
  BitWriter bits;
  bits.put(0x2F, 8); // signature
  // Both sides are stored less one in 14 bits, which gives a range of 1 to 16,384 pixels; put()
  // drops higher bits.
  bits.put(quint32(size.width() - 1), 14);
  bits.put(quint32(size.height() - 1), 14);
  bits.put(qAlpha(color) < 255 ? 1 : 0, 1); // alpha used
  bits.put(0, 3);                           // version
  bits.put(0, 1);                           // no transform
  bits.put(0, 1);                           // no colour cache
  bits.put(0, 1);                           // no meta prefix codes
  // Green, red, blue, alpha, distance: simple code, one symbol of 8 bits.
  for (const int symbol : {qGreen(color), qRed(color), qBlue(color), qAlpha(color), 0}) {
    // The three bits say: a simple code, of one symbol, which is written in 8 bits. Five codes in
    // this order take 55 bits, and the order is fixed by the format.
    bits.put(1, 1);
    bits.put(0, 1);
    bits.put(1, 1);
    bits.put(quint32(symbol), 8);
  }
  // No pixel data follows, because a code with a single symbol takes no bits to read. The stream
  // is therefore 43 + 55 = 98 bits, 13 bytes, whatever size it declares.
  return bits.bytes();
}

} // namespace

// The padding lies inside the VP8L chunk and is counted in its size, so the file grows without a
// change to the picture.
QByteArray uniformLosslessWebP(QSize size, qsizetype padding) {
  return riffWebP(chunk("VP8L", uniformBitstream(size) + QByteArray(padding, '\0')));
}

QByteArray animatedWebP(QSize canvas, const std::vector<WebPTestFrame>& frames) {
  QByteArray header;
  header.append(char(0x12)); // animation, alpha
  header.append(QByteArray(3, '\0'));
  // The canvas sides are stored less one, like the sides of the frames below, so a side of zero
  // cannot be expressed.
  header += le24(canvas.width() - 1) + le24(canvas.height() - 1);
  const QByteArray animation = le32(0) + le16(0); // background, loop count
  QByteArray chunks = chunk("VP8X", header) + chunk("ANIM", animation);
  for (const WebPTestFrame& each : frames) {
    // Offsets are stored halved, so a frame must sit at even coordinates: x = 5 would be stored as
    // 2 and read back as 4. The last number is how long the frame shows, in milliseconds.
    QByteArray frame = le24(each.rect.x() / 2) + le24(each.rect.y() / 2) +
                       le24(each.rect.width() - 1) + le24(each.rect.height() - 1) + le24(100);
    // The blend bit is inverted in the format: set, it means the frame replaces what is below it.
    // The lowest bit asks for the frame's area to be cleared after it is shown.
    frame.append(char((each.blends ? 0 : 0x02) | (each.clearsAfter ? 0x01 : 0)));
    // The picture is a whole chunk nested in the frame's payload. With 16 bytes of frame header
    // and 8 + 13 + 1 bytes of VP8L chunk, the payload comes to 38 bytes for a frame of whatever
    // size.
    frame += chunk("VP8L", uniformBitstream(each.rect.size(), each.color));
    chunks += chunk("ANMF", frame);
  }
  return riffWebP(chunks);
}

// The canvas costs nothing in the file: only its two 24-bit fields change with it.
QByteArray animatedWebPWithOnePixel(QSize canvas) {
  return animatedWebP(canvas, {{QRect(0, 0, 1, 1), qRgb(0xFF, 0x80, 0x20)}});
}

namespace {

/// What a test JPEG shows: a smooth pattern, with fine grain or without,
/// or flat black.
enum class JPEGPicture { smooth, grainy, flat };

/// A JPEG as libjpeg writes it: RGB or grey, chroma subsampled by two,
/// quality 90 unless flat (written as cjpeg writes it, at 75).
QByteArray writtenJPEG(QSize stored, JPEGCoding coding, JPEGPicture picture, int components,
                       int restartRows) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The standard error handler ends the process on a fatal libjpeg error, so nothing below checks
  // for failure.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and size zero libjpeg allocates the memory itself and enlarges it as
  // needed; the caller has to free it.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(stored.width());
  info.image_height = JDIMENSION(stored.height());
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Needs the input colour space set above, and overwrites the coding parameters, so quality,
  // progression, arithmetic coding and restarts have to follow it.
  jpeg_set_defaults(&info);
  if (picture != JPEGPicture::flat)
    jpeg_set_quality(&info, 90, TRUE);
  if (coding == JPEGCoding::progressive || coding == JPEGCoding::arithmeticProgressive)
    jpeg_simple_progression(&info);
  info.arith_code = coding == JPEGCoding::arithmetic || coding == JPEGCoding::arithmeticProgressive;
  // Counted in rows of MCUs, not of pixels; zero writes no restart markers.
  info.restart_in_rows = restartRows;
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(std::size_t(stored.width()) * std::size_t(components));
  // A fixed start makes the grain, and so the file's bytes, the same on each run.
  std::uint32_t grain = 12345;
  while (info.next_scanline < info.image_height) {
    const int y = int(info.next_scanline);
    for (int x = 0; x < stored.width(); ++x) {
      // Steps once a pixel whatever the picture; the grainy kind takes six of the higher bits, a
      // noise of 0 to 63.
      grain = grain * 1103515245u + 12345u;
      const int noise = picture == JPEGPicture::grainy ? int((grain >> 16) & 0x3F) : 0;
      // Each sum wraps into a byte. Without noise, x = 40 and y = 10 give 310 & 255 = 54, 40 ^ 10
      // = 34 and 50. A grey picture uses the first value alone.
      const int values[3] = {(x * 7 + y * 3 + noise) & 0xFF, ((x ^ y) + noise) & 0xFF,
                             (y * 5 + noise) & 0xFF};
      for (int c = 0; c < components; ++c)
        row[std::size_t(x * components + c)] =
            JSAMPLE(picture == JPEGPicture::flat ? 0 : values[c]);
    }
    JSAMPROW rows[1] = {row.data()};
    // Advances next_scanline, which is what ends the loop.
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Flushes the last data and stores the final address and length in `buffer` and `size`, so
  // neither may be used before this call.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Copies the bytes out first, since destroying the compressor leaves the buffer allocated and
  // the free below ends it.
  QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
  std::free(buffer);
  return bytes;
}

} // namespace

QByteArray encodedJPEG(QSize stored, JPEGCoding coding, bool grainy, int restartRows) {
  return writtenJPEG(stored, coding, grainy ? JPEGPicture::grainy : JPEGPicture::smooth, 3,
                     restartRows);
}

QByteArray encodedGreyJPEG(QSize stored, JPEGCoding coding) {
  return writtenJPEG(stored, coding, JPEGPicture::grainy, 1, 0);
}

QByteArray flatJPEG(QSize size, JPEGCoding coding) {
  return writtenJPEG(size, coding, JPEGPicture::flat, 3, 0);
}

QByteArray withJunkBeforeEnd(QByteArray jpeg, qsizetype size, std::uint32_t seed) {
  QByteArray junk;
  std::uint32_t state = seed;
  // A pass adds one byte, or two for 0xFF and its stuffed zero, so the junk ends at exactly `size`
  // bytes. A size of zero leaves the JPEG as it is.
  while (junk.size() < size) {
    state = state * 1103515245u + 12345u;
    const char byte = char((state >> 16) & 0xFF);
    // The last byte is never 0xFF, whose stuffed zero would pass the size.
    if (uchar(byte) == 0xFF && junk.size() + 1 == size)
      continue;
    junk.append(byte);
    // In coded data 0xFF followed by zero stands for a plain 0xFF. Without the zero the next junk
    // byte could turn it into a marker and end the scan early.
    if (uchar(byte) == 0xFF)
      junk.append('\0');
  }
  if (!jpeg.endsWith("\xFF\xD9"))
    return {};
  // Inserted ahead of the two bytes of the end marker, the junk becomes a continuation of the last
  // scan's coded data.
  return jpeg.insert(jpeg.size() - 2, junk);
}

QByteArray repeatingLastScan(const QByteArray& jpeg, int times) {
  // Coded data cannot contain this pair, as 0xFF there is followed by a zero or a restart marker,
  // so the last match is the header of the last scan.
  const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
  if (lastScan < 0 || !jpeg.endsWith("\xFF\xD9"))
    return {};
  const QByteArray scan = jpeg.mid(lastScan, jpeg.size() - 2 - lastScan);
  // The original scan stays and the copies come after it: times = 3 leaves four in a row, and 0
  // returns the same bytes.
  return jpeg.left(jpeg.size() - 2) + scan.repeated(times) + QByteArray("\xFF\xD9", 2);
}

QByteArray withEndOfBandScans(const QByteArray& jpeg, int count) {
  if (!jpeg.endsWith("\xFF\xD9"))
    return {};
  // AC table 1: one code, "0", for an end-of-band run of 14 more bits.
  QByteArray table("\xFF\xC4\x00\x14\x11", 5);
  // The sixteen counts of codes by length: one code of one bit and none longer, then its symbol.
  // With two length bytes and the table's id that makes 2 + 1 + 16 + 1 = 20, the 0x14 declared
  // above.
  table += char(1);
  table += QByteArray(15, '\0');
  table += char(0xE0);
  // Component 1, AC table 1, coefficients 1 to 63 at full precision; the
  // run "0" and 14 ones, 32,767 blocks, and a filling one.
  const QByteArray scan("\xFF\xDA\x00\x08\x01\x01\x01\x01\x3F\x00"
                        "\x7F\xFF\x00",
                        13);
  // The table is sent once and stays in force for the scans after it. A scan takes 13 bytes, the
  // last of them the zero stuffed after 0xFF. Selecting coefficients 1 to 63 on their own is legal
  // in a progressive JPEG, so that is what `jpeg` should be.
  return jpeg.left(jpeg.size() - 2) + table + scan.repeated(count) + QByteArray("\xFF\xD9", 2);
}

namespace {

/// Where the segment of `marker` starts among the segments before the scan,
/// or -1.
qsizetype jpegMarkerAt(const QByteArray& jpeg, uchar marker) {
  // Segments from the start of image on: marker, big-endian length, payload.
  qsizetype at = 2;
  // Starts after the two bytes of the start marker and stops at the first position that holds no
  // marker, or when too few bytes are left for a marker and a length.
  while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
    if (uchar(jpeg[at + 1]) == marker)
      return at;
    // Beyond the scan header lies coded data without segment lengths, so the walk cannot go on.
    // Testing for the wanted marker first lets a caller ask for 0xDA itself.
    if (uchar(jpeg[at + 1]) == 0xDA)
      return -1;
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 is
    // followed by one at 20.
    at += 2 + qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(jpeg.constData()) + at + 2);
  }
  return -1;
}

} // namespace

QByteArray declaringJPEG(QByteArray jpeg, QSize declared) {
  // The frame header: marker, length, precision, then the big-endian height
  // and width.
  for (const uchar frame : {0xC0, 0xC1, 0xC2, 0xC9, 0xCA}) {
    // A JPEG has one of these frame headers according to its coding: baseline, extended,
    // progressive, or the two arithmetic kinds. The kinds not present give -1 and are skipped.
    const qsizetype at = jpegMarkerAt(jpeg, frame);
    if (at < 0)
      continue;
    uchar* header = reinterpret_cast<uchar*>(jpeg.data()) + at;
    // Height comes first, after 2 bytes of marker, 2 of length and 1 of precision. The coded data
    // is not touched, so it still holds the picture's original number of blocks.
    qToBigEndian(quint16(declared.height()), header + 5);
    qToBigEndian(quint16(declared.width()), header + 7);
    return jpeg;
  }
  return {};
}

QByteArray progressiveJPEG(QSize stored, std::optional<QSize> declared) {
  const QByteArray bytes = encodedJPEG(stored, JPEGCoding::progressive);
  return declared ? declaringJPEG(bytes, *declared) : bytes;
}

QByteArray jpegOfRestartMarkers(QSize tablesOf, QSize declared) {
  // A real JPEG supplies quantization and Huffman tables and a scan header that fit together; its
  // coded data is left out.
  const QByteArray real = encodedJPEG(tablesOf, JPEGCoding::baseline);
  const qsizetype scan = jpegMarkerAt(real, 0xDA);
  if (scan < 0)
    return {};
  const qsizetype scanHeaderEnd =
      scan + 2 +
      qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(real.constData()) + scan + 2);
  // libjpeg's defaults subsample chroma by two: an MCU is 16 × 16 pixels.
  const int mcusPerRow = (declared.width() + 15) / 16;
  // Rounded up, so a height of 40 gives 55 / 16 = 3 rows of MCUs.
  const int mcuRows = (declared.height() + 15) / 16;
  // The segment's length of 4 covers itself and the 16-bit interval. The interval is one row of
  // MCUs: a width of 65,500 gives 4,094, stored as 0F FE.
  QByteArray restartInterval("\xFF\xDD\x00\x04", 4);
  restartInterval.append(char(mcusPerRow >> 8));
  restartInterval.append(char(mcusPerRow & 0xFF));
  // The restart interval must stand before the scan header to apply to that scan, so it goes
  // between the tables and the header.
  QByteArray bytes = declaringJPEG(real.left(scan), declared) + restartInterval +
                     real.mid(scan, scanHeaderEnd - scan);
  // Markers separate intervals, so three rows need two, numbered D0 and D1; after D7 the numbering
  // starts again at D0. A declared row of MCUs thus costs two bytes.
  for (int interval = 0; interval + 1 < mcuRows; ++interval) {
    bytes.append(char(0xFF));
    bytes.append(char(0xD0 + interval % 8));
  }
  bytes.append("\xFF\xD9", 2);
  return bytes;
}

QByteArray gifScreenWithOnePixel(QSize screen) {
  QByteArray gif("GIF89a");
  gif += le16(screen.width()) + le16(screen.height());
  gif += QByteArray("\x80\x00\x00", 3);                // a palette of two colours
  gif += QByteArray("\xFF\x80\x20\0\0\0", 6);          // orange, black
  gif += QByteArray("\x2C\0\0\0\0\x01\0\x01\0\0", 10); // a 1 × 1 image
  // The first byte is the code size, the second the length of the block. Read from the lowest bit
  // in threes, 44 01 gives 4, 0 and 5.
  gif += QByteArray("\x02\x02\x44\x01\x00", 5);        // LZW: clear, 0, end
  gif += ';';
  return gif;
}

QByteArray encodedHEIFWithAlpha() {
  const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                       heif_context_free);
  heif_encoder* made = nullptr;
  // On success the encoder belongs to this function; the smart pointer below takes it over at once
  // so that the later returns release it.
  if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &made).code !=
      heif_error_Ok)
    return {};
  const std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(made, heif_encoder_release);
  heif_encoder_set_lossy_quality(encoder.get(), 50);
  heif_encoder_set_parameter_string(encoder.get(), "preset", "ultrafast");

  // The HEIF rebuilders further down write 512 × 512 into the boxes they make for this picture, so
  // the side has to change there too.
  const int side = 512;
  heif_image* picture = nullptr;
  if (heif_image_create(side, side, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &picture)
          .code != heif_error_Ok)
    return {};
  const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(picture, heif_image_release);
  if (heif_image_add_plane(image.get(), heif_channel_interleaved, side, side, 8).code !=
      heif_error_Ok)
    return {};
  int stride = 0;
  // The stride is the plane's own and may exceed the 2,048 bytes of pixels in a row, so rows are
  // reached through it.
  uint8_t* pixels = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  // Smooth colour ramps over an alpha ramp from the top-left corner.
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      uint8_t* pixel = pixels + std::ptrdiff_t(y) * stride + std::ptrdiff_t(x) * 4;
      pixel[0] = uint8_t(x / 2);
      pixel[1] = uint8_t(y / 2);
      pixel[2] = uint8_t(128);
      // The largest sum, 511 + 511 = 1,022, gives 255, so the ramp covers the full range of alpha
      // without wrapping.
      pixel[3] = uint8_t((x + y) / 4);
    }
  heif_image_handle* handle = nullptr;
  if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &handle).code !=
      heif_error_Ok)
    return {};
  // The encoded image stays in the context; only this reference to it is given up.
  heif_image_handle_release(handle);

  QByteArray bytes;
  heif_writer writer{};
  writer.writer_api_version = 1;
  // A lambda without captures turns into the C function pointer libheif wants, so the target array
  // arrives through `out`, the last argument of heif_context_write. Appending keeps it right
  // however many pieces come.
  writer.write = [](heif_context*, const void* data, size_t size, void* out) {
    static_cast<QByteArray*>(out)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
  };
  if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok)
    return {};
  return bytes;
}

QByteArray gifOfBrokenOffFrames(QSize screen, int frames, int disposal, bool transparent) {
  QByteArray gif("GIF89a");
  gif += le16(screen.width()) + le16(screen.height());
  gif += QByteArray("\x81\x00\x00", 3); // a palette of four colours
  gif += QByteArray("\xFF\x80\x20\x20\x80\xFF\x20\xFF\x80\0\0\0", 12);
  for (int i = 0; i < frames; ++i) {
    // A graphic control extension: the disposal, a tenth of a second, and
    // colour 3 as the transparent one when asked.
    gif += QByteArray("\x21\xF9\x04", 3);
    // Disposal starts at bit 2 and bit 0 turns the transparent index on: disposal 2 with
    // transparency gives 9.
    gif += char((disposal << 2) | (transparent ? 1 : 0));
    gif += QByteArray("\x0A\x00\x03\x00", 4);
    // The frame claims the whole screen, yet the codes below fill just its first row.
    gif += '\x2C' + le16(0) + le16(0) + le16(screen.width()) + le16(screen.height()) + '\0';
    // LZW at code size 2 (4 clear, 5 end): one row of colour i mod 3, each
    // code naming the string one longer than the one before, then the end.
    const int color = i % 3;
    BitWriter codes;
    int width = 3;
    int next = 6;
    codes.put(4, width);
    // A width of 12 gives runs of 1, 2, 3, 4 and then the 2 left over, as codes colour, 6, 7, 8
    // and 6. Runs grow by one, so even 65,535 pixels take 362 codes and the table stays far from
    // its 4,096 entries.
    for (int left = screen.width(), length = 1; left > 0; left -= length, ++length) {
      length = std::min(length, left);
      // A run of one is the colour itself; a longer run of n pixels is entry n + 4, as entry 6
      // holds two pixels and each later one holds one more.
      codes.put(length == 1 ? std::uint32_t(color) : std::uint32_t(6 + length - 2), width);
      // A decoder adds no entry for the first code after a clear, so that code must not advance
      // `next`.
      if (length > 1 || left < screen.width())
        ++next;
      // Has to widen at the same code as the decoder. After codes 6 and 7 `next` reaches 8, so
      // code 8 goes out in 4 bits; one step off and the rest of the stream is misread.
      if (next >= (1 << width) && width < 12)
        ++width;
    }
    codes.put(5, width);
    gif += '\x02';
    const QByteArray& data = codes.bytes();
    // A block's length is a single byte, which caps it at 255; the zero after the loop is the
    // empty block that ends the image.
    for (qsizetype at = 0; at < data.size(); at += 255) {
      const QByteArray block = data.mid(at, 255);
      gif += char(block.size()) + block;
    }
    gif += '\0';
  }
  gif += ';';
  return gif;
}

QByteArray heifDeclaring(QByteArray heif, QSize declared) {
  // An image spatial extents box: size, "ispe", version and flags, then the
  // big-endian width and height.
  for (qsizetype at = heif.indexOf("ispe"); at >= 4 && at + 16 <= heif.size();
       at = heif.indexOf("ispe", at + 4)) {
    // `at` is where the type stands, four bytes into the box, so 8 skips the type, version and
    // flags. Each extents box the search finds is changed, the alpha image's included, while the
    // coded pictures keep their size.
    uchar* box = reinterpret_cast<uchar*>(heif.data()) + at;
    qToBigEndian(quint32(declared.width()), box + 8);
    qToBigEndian(quint32(declared.height()), box + 12);
  }
  return heif;
}

namespace {

QByteArray be16(quint32 value) {
  QByteArray bytes(2, '\0');
  qToBigEndian(quint16(value), reinterpret_cast<uchar*>(bytes.data()));
  return bytes;
}

QByteArray be32(quint32 value) {
  QByteArray bytes(4, '\0');
  qToBigEndian(value, reinterpret_cast<uchar*>(bytes.data()));
  return bytes;
}

// The size counts its own eight bytes of header as well as the payload.
QByteArray heifBox(const char* type, const QByteArray& payload) {
  return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// Version and three flag bytes follow the plain header, so the payload starts 12 bytes in. That is
// why callers strip 12 bytes from "meta" but 8 from "iprp" and "ipco".
QByteArray heifFullBox(const char* type, int version, const QByteArray& payload) {
  return heifBox(type, QByteArray(1, char(version)) + QByteArray(3, '\0') + payload);
}

/// The boxes of a HEIF file, or of a box's payload, each whole.
std::vector<QByteArray> heifChildren(const QByteArray& bytes) {
  std::vector<QByteArray> boxes;
  for (qsizetype at = 0; at + 8 <= bytes.size();) {
    // A size below 8, which includes the format's special values 0 and 1, or one past the end
    // stops the walk; the boxes found so far are still returned.
    const quint32 size = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(bytes.data()) + at);
    if (size < 8 || at + size > bytes.size())
      break;
    boxes.push_back(bytes.mid(at, size));
    at += size;
  }
  return boxes;
}

QByteArray heifChild(const QByteArray& bytes, const char* type, int which = 0) {
  // `which` drops only on a box of the right type, as the && is cut short for others. With which =
  // 1 the first match lowers it to 0 and the second is returned, header included.
  for (const QByteArray& box : heifChildren(bytes))
    if (box.mid(4, 4) == type && which-- == 0)
      return box;
  return {};
}

/// The data of `item` in a file whose item locations are version 0 or 1
/// with four-byte offsets, lengths and base offsets (or none), and one
/// extent an item, as libheif writes them.
QByteArray heifItemData(const QByteArray& file, const QByteArray& iloc, quint16 item) {
  // Skips the 8-byte box header and the version and flags, to reach the two bytes of field sizes.
  const auto* at = reinterpret_cast<const uchar*>(iloc.constData()) + 12;
  const int version = uchar(iloc[8]);
  const int baseBytes = at[1] >> 4;
  const int count = qFromBigEndian<quint16>(at + 2);
  at += 4;
  for (int i = 0; i < count; ++i) {
    const quint16 id = qFromBigEndian<quint16>(at);
    // Passes the id, the construction method that version 1 adds, and the data reference index.
    at += 2 + (version >= 1 ? 2 : 0) + 2;
    const quint32 base = baseBytes == 4 ? qFromBigEndian<quint32>(at) : 0;
    // Passes the base offset, if there is one, and the extent count. An entry of version 1 without
    // a base is then 2 + 2 + 2 + 2 + 8 = 16 bytes.
    at += baseBytes + 2;
    const quint32 offset = base + qFromBigEndian<quint32>(at);
    const quint32 length = qFromBigEndian<quint32>(at + 4);
    at += 8;
    if (id == item)
      return file.mid(offset, length);
  }
  return {};
}

} // namespace

QByteArray heifGridOfOneTile(const QByteArray& heif, QSize grid, QSize tiles, QSize sizeBox,
                             bool asAlpha) {
  // The file's first item is its colour picture, its second that picture's
  // alpha image; each is one coded 512 × 512 tile.
  const QByteArray meta = heifChild(heif, "meta").mid(12);
  // Lookups can be chained like this because a missing box yields an empty array, whose children
  // are empty too; the check further down catches it.
  const QByteArray properties = heifChild(heifChild(meta, "iprp").mid(8), "ipco").mid(8);
  const QByteArray iloc = heifChild(meta, "iloc");
  const QByteArray colourTile = heifItemData(heif, iloc, 1);
  const QByteArray alphaTile = heifItemData(heif, iloc, 2);
  const QByteArray colourConfig = heifChild(properties, "hvcC", 0);
  const QByteArray alphaConfig = heifChild(properties, "hvcC", 1);
  const QByteArray alphaType = heifChild(properties, "auxC");
  if (colourTile.isEmpty() || alphaTile.isEmpty() || colourConfig.isEmpty() ||
      alphaConfig.isEmpty() || alphaType.isEmpty())
    return {};
  const auto extents = [](QSize size) {
    return heifFullBox("ispe", 0, be32(quint32(size.width())) + be32(quint32(size.height())));
  };
  const int tileSide = 512;
  const int rows = tiles.height();
  const int columns = tiles.width();
  QByteArray gridData("\0\0", 2);
  // Rows and columns are stored less one in a byte each, so a grid has 1 to 256 of either. The
  // zero flags before them announce 16-bit output sides, hence be16 below.
  gridData.append(char(rows - 1));
  gridData.append(char(columns - 1));
  gridData += be16(quint32(grid.width())) + be16(quint32(grid.height()));

  // Items: 1 the picture, 2 its alpha (when asAlpha), then the tile. The
  // grid is the picture itself or its alpha image. Properties: 1 colour
  // configuration, 2 extents of a tile, 3 the size box, 4 alpha
  // configuration, 5 the alpha type.
  const quint16 gridItem = asAlpha ? 2 : 1;
  const quint16 tileItem = asAlpha ? 3 : 2;
  struct Item {
    quint16 id;
    const char* type;
    QByteArray associations;
  };
  std::vector<Item> items;
  if (asAlpha) {
    // In an association byte the top bit marks the property as essential and the rest is its
    // number, counted from 1: 0x81 is essential property 1, the decoder configuration, and 0x02 is
    // property 2.
    items.push_back({1, "hvc1", QByteArray("\x81\x02", 2)});
    items.push_back({2, "grid", QByteArray("\x03\x05", 2)});
    items.push_back({3, "hvc1", QByteArray("\x84\x02", 2)});
  } else {
    items.push_back({1, "grid", QByteArray("\x03", 1)});
    items.push_back({2, "hvc1", QByteArray("\x81\x02", 2)});
  }
  QByteArray infos = be16(quint32(items.size()));
  QByteArray associations = be32(quint32(items.size()));
  for (const Item& item : items) {
    // Item id, no protection, the type, and an empty name, whose terminator must still be there.
    infos += heifFullBox("infe", 2, be16(item.id) + be16(0) + QByteArray(item.type, 4) + '\0');
    associations += be16(item.id) + char(item.associations.size()) + item.associations;
  }
  // Properties are numbered by their order in this box, so moving one breaks the association bytes
  // above. The size box is written as given and need not agree with the grid.
  const QByteArray propertyBoxes = heifBox("ipco", colourConfig + extents({tileSide, tileSide}) +
                                                       extents(sizeBox) + alphaConfig + alphaType);
  // The references name the same tile item again and again, so 4 × 3 tiles add 24 bytes and no
  // picture data. Their count is a 16-bit field.
  QByteArray tileReferences = be16(gridItem) + be16(quint32(rows * columns));
  for (int i = 0; i < rows * columns; ++i)
    tileReferences += be16(tileItem);
  QByteArray references = heifBox("dimg", tileReferences);
  // Ties item 2 to item 1, as its auxiliary image; the alpha type property says which kind.
  if (asAlpha)
    references += heifBox("auxl", be16(2) + be16(1) + be16(1));

  const QByteArray fileType = heifChild(heif, "ftyp");
  const QByteArray tileData = asAlpha ? colourTile + alphaTile : colourTile;
  const auto metaBox = [&](quint32 tilesAt) {
    // Version 1 locations: the grid's data in the item data box, each
    // tile's in the media data box.
    QByteArray locations = QByteArray("\x44\x00", 2) + be16(quint32(items.size()));
    // Follows the tiles through the media data. Items are visited in the order in which `tileData`
    // joins their data: colour, then alpha.
    quint32 at = tilesAt;
    for (const Item& item : items) {
      const bool isGrid = item.id == gridItem;
      const QByteArray data = isGrid                           ? gridData
                              : asAlpha && item.id == tileItem ? alphaTile
                                                               : colourTile;
      // The second field chooses where the offset counts from: 1 for the item data box, 0 for the
      // start of the file. The last one is the number of extents.
      locations += be16(item.id) + be16(isGrid ? 1 : 0) + be16(0) + be16(1);
      locations += be32(isGrid ? 0 : at) + be32(quint32(data.size()));
      if (!isGrid)
        at += quint32(data.size());
    }
    return heifFullBox("meta", 0,
                       heifChild(meta, "hdlr") + heifFullBox("pitm", 0, be16(1)) +
                           heifFullBox("iinf", 0, infos) + heifFullBox("iloc", 1, locations) +
                           heifBox("iprp", propertyBoxes + heifFullBox("ipma", 0, associations)) +
                           heifFullBox("iref", 0, references) + heifBox("idat", gridData));
  };
  // The offsets lie inside the box whose size they depend on. They take four bytes whatever their
  // value, so a trial box built with 0 has the final size; the 8 is the header of "mdat".
  const quint32 tilesAt = quint32(fileType.size() + metaBox(0).size() + 8);
  return fileType + metaBox(tilesAt) + heifBox("mdat", tileData);
}

QByteArray bilevelPNGOfTwoRows(QSize declared) {
  // Each row is its filter byte, then a bit a pixel, 1 for white.
  const QByteArray row = '\0' + QByteArray((declared.width() + 7) / 8, '\xFF');
  // Two rows are all the data there is, however tall the declared picture: a width of 10 makes
  // each 1 + 2 bytes, 6 in total before compression.
  return pngFile(quint32(declared.width()), quint32(declared.height()), 1, 0, row + row);
}

QByteArray exrOfNoBlocks(QSize declared, int compression) {
  const QRect window(QPoint(), declared);
  QByteArray bytes = exrHeader(window, window, {.compression = compression});
  // Rows of pixels in a block, indexed by the compression number, which must be 0 to 9.
  constexpr int linesPerBlock[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
  const int lines = linesPerBlock[compression];
  // The table of block offsets, 8 bytes each and all zero, with no block behind it. A height of
  // 100 at 16 lines a block gives 7 entries, 56 bytes.
  bytes.append(QByteArray(qsizetype((declared.height() + lines - 1) / lines) * 8, '\0'));
  return bytes;
}

QByteArray tiffOfSharedBlocks(const SharedBlockTIFF& layout) {
  const bool tiled = !layout.tile.isEmpty();
  const QSize block = tiled ? layout.tile : QSize(layout.size.width(), layout.rowsPerStrip);
  // A row is rounded up to whole bytes before it is multiplied by the height: 100 pixels of one
  // bit take 13 bytes, and 8 such rows 104.
  const qsizetype blockBytes =
      (qsizetype(block.width()) * layout.samples * layout.bits + 7) / 8 * block.height();
  QByteArray data(blockBytes, '\0');
  if (layout.deflate)
    data = qCompress(data, 9).mid(4); // the zlib stream, without Qt's length
  const auto across = [](int whole, int part) { return (whole + part - 1) / part; };
  // Partial blocks at the edges count as whole ones: a width of 130 needs three tiles of 64.
  const int blocks = tiled ? across(layout.size.width(), block.width()) *
                                 across(layout.size.height(), block.height())
                           : across(layout.size.height(), block.height());

  constexpr quint16 typeShort = 3;
  constexpr quint16 typeLong = 4;
  struct Entry {
    quint16 tag, type;
    quint32 count, value;
  };
  // Must equal the number of entries pushed below, since the positions that follow are worked out
  // from it before the list exists.
  const int entryCount = tiled ? 11 : 10;
  // File header, entry count, 12 bytes an entry and the offset of the next directory: 134 for
  // strips, 146 for tiles.
  const quint32 ifdEnd = 8 + 2 + 12 * quint32(entryCount) + 4;
  // Out of line after the directory: the bits of each sample (when they do
  // not fit in the entry), the one block of data, its offset for every
  // block, and its count for every block.
  const quint32 bitsAt = ifdEnd;
  const quint32 bitsBytes = layout.samples > 2 ? 2 * quint32(layout.samples) : 0;
  const quint32 dataAt = bitsAt + bitsBytes;
  const quint16 countType = data.size() <= 0xFFFF ? typeShort : typeLong;
  const quint16 offsetType = dataAt <= 0xFFFF ? typeShort : typeLong;
  const quint32 offsetsAt = dataAt + quint32(data.size());
  const quint32 offsetsBytes = quint32(blocks) * (offsetType == typeShort ? 2 : 4);
  const quint32 countsAt = offsetsAt + offsetsBytes;
  // The entry holds a single value itself, else where its values lie.
  const auto valueOrAt = [&](quint32 value, quint32 at) { return blocks == 1 ? value : at; };
  std::vector<Entry> entries = {
      {256, typeLong, 1, quint32(layout.size.width())},
      {257, typeLong, 1, quint32(layout.size.height())},
      {258, typeShort, quint32(layout.samples),
       layout.samples > 2 ? bitsAt : quint32(layout.bits) * (layout.samples == 2 ? 0x10001u : 1u)},
      {259, typeShort, 1, layout.deflate ? 8u : 1u},
      {262, typeShort, 1, layout.samples >= 3 ? 2u : 1u},
  };
  // Tags must ascend in a directory. Strip offsets (273) therefore go in before 277 and strip
  // counts (279) after 278, while the tile tags, 322 to 325, come last.
  const quint16 offsetsTag = tiled ? 324 : 273;
  const quint16 countsTag = tiled ? 325 : 279;
  if (!tiled)
    entries.push_back({offsetsTag, offsetType, quint32(blocks), valueOrAt(dataAt, offsetsAt)});
  entries.push_back({277, typeShort, 1, quint32(layout.samples)});
  if (!tiled) {
    entries.push_back({278, typeLong, 1, quint32(layout.rowsPerStrip)});
    entries.push_back(
        {countsTag, countType, quint32(blocks), valueOrAt(quint32(data.size()), countsAt)});
  }
  entries.push_back({284, typeShort, 1, 1});
  if (tiled) {
    entries.push_back({322, typeLong, 1, quint32(block.width())});
    entries.push_back({323, typeLong, 1, quint32(block.height())});
    entries.push_back({offsetsTag, offsetType, quint32(blocks), valueOrAt(dataAt, offsetsAt)});
    entries.push_back(
        {countsTag, countType, quint32(blocks), valueOrAt(quint32(data.size()), countsAt)});
  }

  // Little-endian byte order, the TIFF number 42, and the first directory at offset 8, right
  // behind this header.
  QByteArray bytes("II*\0\x08\0\0\0", 8);
  bytes += le16(entryCount);
  for (const Entry& entry : entries) {
    bytes += le16(entry.tag) + le16(entry.type) + le32(entry.count);
    // A short value sits in the low-order bytes of the field.
    bytes += entry.type == typeShort && entry.count == 1 ? le16(int(entry.value)) + le16(0)
                                                         : le32(entry.value);
  }
  bytes += le32(0);
  for (int s = 0; s < (layout.samples > 2 ? layout.samples : 0); ++s)
    bytes += le16(layout.bits);
  // The pieces have to be appended in the order their positions were computed: sample bits, data,
  // offsets, counts.
  bytes += data;
  if (blocks > 1) {
    // The offsets are all the same, so the one stored block serves for the whole picture; a
    // further block costs only its offset and count.
    for (int i = 0; i < blocks; ++i)
      bytes += offsetType == typeShort ? le16(int(dataAt)) : le32(dataAt);
    for (int i = 0; i < blocks; ++i)
      bytes += countType == typeShort ? le16(int(data.size())) : le32(quint32(data.size()));
  }
  // Lies behind the last data, where no directory entry points.
  return bytes + QByteArray(layout.padding, '\0');
}

QByteArray tiffCodedByLibtiff(const QImage& picture, int compression, int rowsPerStrip) {
  const bool bilevel = picture.format() == QImage::Format_Mono;
  // Formats other than RGB888 and Mono are written as one 8-bit grey sample a pixel.
  const int samples = picture.format() == QImage::Format_RGB888 ? 3 : 1;
  // Removes the directory and the file in it when the function returns, so the bytes are read back
  // before that.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("coded.tif"));
  TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
  if (!tiff)
    return {};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(picture.width()));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(picture.height()));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               bilevel        ? PHOTOMETRIC_MINISWHITE
               : samples == 3 ? PHOTOMETRIC_RGB
                              : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
               std::uint32_t(rowsPerStrip > 0 ? rowsPerStrip : picture.height()));
  // The codec has to be chosen before the two options below, as libtiff knows a codec's own tags
  // only once that codec is set.
  bool written = TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression) == 1;
  if (compression == COMPRESSION_WEBP)
    TIFFSetField(tiff, TIFFTAG_WEBP_LOSSLESS, 1);
  if (compression == COMPRESSION_CCITTFAX3)
    TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
  // The bytes a row really uses, without the padding QImage adds to reach a multiple of four: 10
  // RGB pixels take 30 bytes of a 32-byte scan line.
  const qsizetype rowBytes = (qsizetype(picture.width()) * samples * (bilevel ? 1 : 8) + 7) / 8;
  std::vector<unsigned char> row(std::size_t(rowBytes), 0);
  for (int y = 0; y < picture.height() && written; ++y) {
    // libtiff may alter the buffer it is given, so it gets a copy and not the picture's own row.
    std::memcpy(row.data(), picture.constScanLine(y), std::size_t(rowBytes));
    written = TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) == 1;
  }
  // Writes out the last strip and the directory, so the file is complete only after it; it also
  // runs when a row has failed.
  TIFFClose(tiff);
  QFile file(path);
  if (!written || !file.open(QIODevice::ReadOnly))
    return {};
  return file.readAll();
}

QByteArray tiffDeclaringRows(QByteArray tiff, quint32 rows) {
  constexpr quint16 typeShort = 3;
  constexpr quint16 typeLong = 4;
  // `tiff` is a copy by value and data() detaches it, so the caller's bytes stay unchanged.
  auto* bytes = reinterpret_cast<uchar*>(tiff.data());
  // Reads the offset as little-endian, so the input has to be a classic TIFF in that byte order.
  const quint32 directory = qFromLittleEndian<quint32>(bytes + 4);
  const int entries = qFromLittleEndian<quint16>(bytes + directory);
  quint32 height = 0;
  // The height comes before the rows of a strip, as tags are in order.
  for (int i = 0; i < entries; ++i) {
    uchar* entry = bytes + directory + 2 + 12 * i;
    const quint16 tag = qFromLittleEndian<quint16>(entry);
    const quint16 type = qFromLittleEndian<quint16>(entry + 2);
    const quint32 value = type == typeShort ? qFromLittleEndian<quint16>(entry + 8)
                                            : qFromLittleEndian<quint32>(entry + 8);
    if (tag == 257)
      height = value;
    // The rows of a strip change only when one strip held the whole picture. With a height of 64,
    // a value of 64 is raised along with it, while 16 stays and the file then declares more strips
    // than it lists.
    if (tag == 257 || (tag == 278 && value >= height)) {
      // The type becomes a 32-bit one, since a height stored as a short could not take more than
      // 65,535 rows.
      qToLittleEndian<quint16>(typeLong, entry + 2);
      qToLittleEndian<quint32>(rows, entry + 8);
    }
  }
  return tiff;
}

QByteArray tiffOfRawStrip(QSize size, int compression, const QByteArray& strip) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("raw.tif"));
  TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
  if (!tiff)
    return {};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(size.width()));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(size.height()));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(size.height()));
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  // libtiff takes a pointer to writable data, so a copy is passed.
  QByteArray data = strip;
  // Stores the bytes without running a codec, so they need not be valid for the compression the
  // tag names. The result is the number of bytes written, or -1.
  const bool written = TIFFWriteRawStrip(tiff, 0, data.data(), data.size()) == data.size();
  TIFFClose(tiff);
  QFile file(path);
  if (!written || !file.open(QIODevice::ReadOnly))
    return {};
  return file.readAll();
}

QByteArray zstdRepeatedBytes(int blocks, qsizetype junk) {
  // The magic number, then a frame header with no size and no checksum, and
  // a window of 128 KiB.
  QByteArray frame("\x28\xB5\x2F\xFD\x00\x38", 6);
  const auto blockHeader = [&](quint32 header) {
    frame += char(header & 0xFF);
    frame += char((header >> 8) & 0xFF);
    frame += char((header >> 16) & 0xFF);
  };
  constexpr quint32 repeated = 1, reserved = 3;
  for (int i = 0; i < blocks; ++i) {
    // Size, type and a clear last-block bit: 131,072 × 8 + 2 = 0x100002, written 02 00 10. With
    // its one content byte a block is 4 bytes that unpack to 128 KiB, so 8 blocks make 1 MiB from
    // 32 bytes.
    blockHeader((quint32(128) << 10) << 3 | repeated << 1);
    frame += char(0x40);
  }
  // Type 3 is not allowed in a frame, so a decoder has to fail here, after it has produced the
  // repeated blocks. No block before it was marked as the last.
  blockHeader(reserved << 1);
  return frame + QByteArray(junk, '\x5A');
}

QImage noisePicture(QSize size, QImage::Format format) {
  QImage picture(size, format);
  // Index 0 is white, in line with the photometric tag tiffCodedByLibtiff writes for this format.
  if (format == QImage::Format_Mono)
    picture.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  std::uint32_t state = 0x2545F491;
  for (int y = 0; y < size.height(); ++y) {
    uchar* row = picture.scanLine(y);
    // Covers the padding at the end of the scan line as well as the pixels.
    for (qsizetype i = 0; i < picture.bytesPerLine(); ++i) {
      state = state * 1664525u + 1013904223u;
      // Takes the top byte, because the low bits of such a generator repeat after a few steps.
      row[i] = uchar(state >> 24);
    }
  }
  return picture;
}

QByteArray heifOverlayOfCopies(const QByteArray& heif, QSize canvas,
                               const std::vector<QPoint>& offsets, QSize sizeBox) {
  const QByteArray meta = heifChild(heif, "meta").mid(12);
  const QByteArray properties = heifChild(heifChild(meta, "iprp").mid(8), "ipco").mid(8);
  const QByteArray picture = heifItemData(heif, heifChild(meta, "iloc"), 1);
  const QByteArray colourConfig = heifChild(properties, "hvcC", 0);
  if (picture.isEmpty() || colourConfig.isEmpty() || offsets.empty())
    return {};
  const auto extents = [](QSize size) {
    return heifFullBox("ispe", 0, be32(quint32(size.width())) + be32(quint32(size.height())));
  };
  // The overlay's data: version, flags (four-byte sizes and offsets), the
  // fill colour (opaque grey, 16 bits a sample), the canvas, then each
  // copy's offset.
  QByteArray overlayData("\0\x01", 2);
  overlayData += be16(0x8000) + be16(0x8000) + be16(0x8000) + be16(0xFFFF);
  overlayData += be32(quint32(canvas.width())) + be32(quint32(canvas.height()));
  // A negative offset goes through the unsigned cast as two's complement, which is how the format
  // stores it: -5 becomes FF FF FF FB.
  for (const QPoint& offset : offsets)
    overlayData += be32(quint32(offset.x())) + be32(quint32(offset.y()));

  // Item 1 is the overlay, items 2… the copies. Properties: 1 colour
  // configuration, 2 extents of a copy, 3 the overlay's size box.
  const int copies = int(offsets.size());
  QByteArray infos = be16(quint32(1 + copies));
  QByteArray associations = be32(quint32(1 + copies));
  infos += heifFullBox("infe", 2, be16(1) + be16(0) + QByteArray("iovl", 4) + '\0');
  associations += be16(1) + char(1) + char(0x03);
  QByteArray references = be16(1) + be16(quint32(copies));
  for (int i = 0; i < copies; ++i) {
    const quint16 id = quint16(2 + i);
    infos += heifFullBox("infe", 2, be16(id) + be16(0) + QByteArray("hvc1", 4) + '\0');
    associations += be16(id) + char(2) + QByteArray("\x81\x02", 2);
    // Adds one reference a copy, in the order in which the offsets were written, as the two lists
    // are matched by position.
    references += be16(id);
  }
  // The copies' extents are fixed at 512 × 512, the size encodedHEIFWithAlpha makes, so `heif`
  // should hold such a picture.
  const QByteArray propertyBoxes =
      heifBox("ipco", colourConfig + extents({512, 512}) + extents(sizeBox));
  const QByteArray fileType = heifChild(heif, "ftyp");
  const auto metaBox = [&](quint32 copiesAt) {
    // Version 1 locations: the overlay's data in the item data box, each
    // copy's in the media data box.
    QByteArray locations = QByteArray("\x44\x00", 2) + be16(quint32(1 + copies));
    // The overlay's data is looked up in the item data box, at offset 0 there; the copies use
    // offsets in the file.
    locations +=
        be16(1) + be16(1) + be16(0) + be16(1) + be32(0) + be32(quint32(overlayData.size()));
    for (int i = 0; i < copies; ++i)
      locations += be16(quint32(2 + i)) + be16(0) + be16(0) + be16(1) +
                   be32(copiesAt + quint32(i * picture.size())) + be32(quint32(picture.size()));
    return heifFullBox("meta", 0,
                       heifChild(meta, "hdlr") + heifFullBox("pitm", 0, be16(1)) +
                           heifFullBox("iinf", 0, infos) + heifFullBox("iloc", 1, locations) +
                           heifBox("iprp", propertyBoxes + heifFullBox("ipma", 0, associations)) +
                           heifFullBox("iref", 0, heifBox("dimg", references)) +
                           heifBox("idat", overlayData));
  };
  // As with the grid, the trial box already has its final size because offsets take a fixed four
  // bytes.
  const quint32 copiesAt = quint32(fileType.size() + metaBox(0).size() + 8);
  // Unlike the grid's tile, the picture is stored once for each copy, so the file grows with the
  // number of offsets.
  return fileType + metaBox(copiesAt) + heifBox("mdat", picture.repeated(copies));
}

namespace {

/// Bits read and written most significant first, as HEVC parameter sets
/// hold them (emulation prevention bytes aside).
struct HEVCBits {
  std::vector<bool> bits;
  // The next bit to read; writing appends to the end and does not move it.
  std::size_t at = 0;

  std::uint32_t read(int count) {
    std::uint32_t value = 0;
    // Past the end the bits read as zero, and `at` stays where it is.
    for (int i = 0; i < count; ++i)
      value = (value << 1) | (at < bits.size() && bits[at++] ? 1u : 0u);
    return value;
  }
  // An Exp-Golomb number: n zeros, a one, then n more bits. For 00101 that is n = 2, so 4 - 1 + 1
  // = 4.
  std::uint32_t readNumber() {
    int zeros = 0;
    while (read(1) == 0 && zeros < 32)
      ++zeros;
    return (1u << zeros) - 1 + read(zeros);
  }
  void write(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i)
      bits.push_back(((value >> i) & 1) != 0);
  }
  void writeNumber(std::uint32_t value) {
    int length = 0;
    // Finds the highest set bit of value + 1: for 4 that is 5, binary 101, so `length` is 2 and
    // the output 00 then 101.
    while ((value + 1) >> (length + 1))
      ++length;
    write(0, length);
    write(value + 1, length + 1);
  }
};

/// `sps`, a sequence parameter set NAL unit with one temporal sub-layer,
/// declaring `coded` pixels and no conformance window.
QByteArray hevcParametersDeclaring(const QByteArray& sps, QSize coded) {
  HEVCBits in;
  for (qsizetype i = 0, zeros = 0; i < sps.size(); ++i) {
    const auto byte = uchar(sps[i]);
    // A 3 after two zero bytes was put in to keep start codes out of the data. It has to go before
    // the fields are read, or the bits behind it would be shifted.
    if (zeros >= 2 && byte == 3) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    in.write(byte, 8);
  }
  HEVCBits out;
  // NAL unit header, parameter set ids and sub-layers, profile and level.
  out.write(in.read(16), 16);
  out.write(in.read(8), 8);
  // 96 bits, which is the full length of the profile and level only with a single sub-layer; with
  // more, further fields would follow.
  for (int i = 0; i < 12; ++i)
    out.write(in.read(8), 8);
  out.writeNumber(in.readNumber()); // sequence parameter set
  const std::uint32_t chroma = in.readNumber();
  out.writeNumber(chroma);
  // One more flag exists for 4:4:4 chroma alone; missing it would misalign the rest.
  if (chroma == 3)
    out.write(in.read(1), 1);
  // The old width and height are read just to move past them.
  in.readNumber();
  in.readNumber();
  out.writeNumber(std::uint32_t(coded.width()));
  out.writeNumber(std::uint32_t(coded.height()));
  // The old window's four offsets are dropped, as they would crop the newly declared size; the
  // flag written below says there is none.
  if (in.read(1) != 0)
    for (int i = 0; i < 4; ++i)
      in.readNumber();
  out.write(0, 1);
  while (in.at < in.bits.size())
    out.write(in.read(1), 1);
  // The new numbers may differ in length from the old ones, so the end can fall inside a byte.
  while (out.bits.size() % 8)
    out.write(0, 1);
  QByteArray bytes;
  int zeros = 0;
  for (std::size_t i = 0; i < out.bits.size(); i += 8) {
    out.at = i;
    const auto byte = char(out.read(8));
    // Puts the protecting bytes back where the new bits need them: 00 00 01 becomes 00 00 03 01.
    if (zeros >= 2 && uchar(byte) <= 3) {
      bytes.append(char(3));
      zeros = 0;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    bytes.append(byte);
  }
  return bytes;
}

} // namespace

QByteArray heifCodedAs(const QByteArray& heif, QSize coded) {
  const QByteArray meta = heifChild(heif, "meta").mid(12);
  const QByteArray properties = heifChild(heifChild(meta, "iprp").mid(8), "ipco").mid(8);
  const QByteArray picture = heifItemData(heif, heifChild(meta, "iloc"), 1);
  const QByteArray config = heifChild(properties, "hvcC", 0);
  if (picture.isEmpty() || config.size() < 8 + 23)
    return {};
  // The configuration's fixed header, then arrays of NAL units: each its
  // type, its count, then each unit's length and bytes.
  QByteArray rewritten = config.mid(8, 23);
  qsizetype at = 8 + 23;
  // The last byte of the fixed header is the number of arrays.
  for (int array = 0; array < uchar(config[8 + 22]) && at + 3 <= config.size(); ++array) {
    // The low six bits give the type of the array's units; 33 is the sequence parameter set, the
    // one that holds the coded size.
    const bool parameters = (uchar(config[at]) & 0x3F) == 33;
    const int units = qFromBigEndian<quint16>(config.constData() + at + 1);
    rewritten += config.mid(at, 3);
    at += 3;
    for (int unit = 0; unit < units && at + 2 <= config.size(); ++unit) {
      const int length = qFromBigEndian<quint16>(config.constData() + at);
      const QByteArray nal = config.mid(at + 2, length);
      const QByteArray kept = parameters ? hevcParametersDeclaring(nal, coded) : nal;
      // The length is written anew because a rewritten unit can grow or shrink, while `at` moves
      // on by the old length.
      rewritten += be16(quint32(kept.size())) + kept;
      at += 2 + length;
    }
  }
  // The extents still say 512 × 512, so the container and the coded stream disagree about the
  // size. The new file lists the colour picture alone, without the alpha image.
  const QByteArray propertyBoxes =
      heifBox("ipco", heifBox("hvcC", rewritten) + heifFullBox("ispe", 0, be32(512) + be32(512)));
  const QByteArray infos =
      be16(1) + heifFullBox("infe", 2, be16(1) + be16(0) + QByteArray("hvc1", 4) + '\0');
  const QByteArray associations = be32(1) + be16(1) + char(2) + QByteArray("\x81\x02", 2);
  const QByteArray fileType = heifChild(heif, "ftyp");
  const auto metaBox = [&](quint32 pictureAt) {
    const QByteArray locations = QByteArray("\x44\x00", 2) + be16(1) + be16(1) + be16(0) + be16(0) +
                                 be16(1) + be32(pictureAt) + be32(quint32(picture.size()));
    return heifFullBox("meta", 0,
                       heifChild(meta, "hdlr") + heifFullBox("pitm", 0, be16(1)) +
                           heifFullBox("iinf", 0, infos) + heifFullBox("iloc", 1, locations) +
                           heifBox("iprp", propertyBoxes + heifFullBox("ipma", 0, associations)));
  };
  // The same two passes as in the grid: measure with offset 0, then build with the real one.
  const quint32 pictureAt = quint32(fileType.size() + metaBox(0).size() + 8);
  return fileType + metaBox(pictureAt) + heifBox("mdat", picture);
}

} // namespace velmora::testing
