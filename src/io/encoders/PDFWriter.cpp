/*
 * Builds the file in one growing byte buffer. write() checks the picture, reserves object numbers
 * first so that objects can name each other before they exist, then appends the bodies while
 * PDFBody notes where each starts. finish() turns those offsets into the cross-reference table, so
 * it must come last, after each reserved number has been given its body. Samples, alpha and
 * profiles pass through deflated(), and page sizes and colours through number().
 */
#include "io/encoders/PDFWriter.h"

#include "io/cmyk/LittleCMS.h"
#include "io/encoders/ParallelDeflate.h"
#include "model/export/ExportError.h"

#include <lcms2.h>

#include <cstring>
#include <new>
#include <vector>

namespace velmora {

QByteArray PDFWriter::sRGBProfile() {
  // The profile is saved twice: the first call, with no buffer, only reports the size, and the
  // second fills a buffer of that size.
  const LittleCMSProfile profile = littleCMSSRGBProfile();
  cmsUInt32Number size = 0;
  if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
    return {};
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
    return {};
  return bytes;
}

QByteArray PDFWriter::number(double value) {
  // Four fixed decimals are trimmed from the right: 612 gives 612.0000, then "612." and at last
  // 612. The loop stops at the point, so the zeros of 100 survive.
  QByteArray text = QByteArray::number(value, 'f', 4);
  if (text.contains('.')) {
    while (text.endsWith('0'))
      text.chop(1);
    if (text.endsWith('.'))
      text.chop(1);
  }
  // A tiny negative such as -0.00001 rounds to -0.0000 and is trimmed to -0, which is written as a
  // plain 0.
  return text == "-0" ? QByteArray("0") : text;
}

namespace {

/// The body of a PDF file being assembled, object by object.
class PDFBody {
public:
  // The second line is a comment of bytes above 127, which tells transfer programs that the file
  // is binary. Offsets count from the start of this header.
  PDFBody() { out_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"; }

  /// Reserves the next object number.
  int reserve() {
    // -1 holds the place until the body is written. Numbers start at 1, one above the index,
    // because entry 0 of the table is reserved for the free list.
    offsets_.push_back(-1);
    return int(offsets_.size());
  }

  void object(int number, const QByteArray& body) {
    // The offset must be taken before anything is appended, as it has to point at the object's
    // number. Objects may be written in any order.
    offsets_[std::size_t(number - 1)] = out_.size();
    out_ += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
  }

  /// A stream object: `dictionary` entries (without << >>), then its data.
  void stream(int number, const QByteArray& dictionary, const QByteArray& data) {
    offsets_[std::size_t(number - 1)] = out_.size();
    // Length counts the data alone, without the line break before endstream.
    out_ += QByteArray::number(number) + " 0 obj\n<< " + dictionary + " /Length " +
            QByteArray::number(data.size()) + " >>\nstream\n";
    out_ += data;
    out_ += "\nendstream\nendobj\n";
  }

  // Moves the buffer out, so the body can't be used afterwards.
  QByteArray finish(int root) {
    const qsizetype xref = out_.size();
    out_ += "xref\n0 " + QByteArray::number(qsizetype(offsets_.size()) + 1) + "\n";
    out_ += "0000000000 65535 f \n";
    // Readers find an entry by multiplying its number by 20, so each must be exactly 20 bytes, the
    // space before the line break included. The catalog, written straight after the 15-byte
    // header, gets 0000000015 00000 n.
    for (const qsizetype offset : offsets_)
      out_ += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out_ += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets_.size()) + 1) + " /Root " +
            QByteArray::number(root) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) +
            "\n%%EOF\n";
    return std::move(out_);
  }

private:
  QByteArray out_;
  std::vector<qsizetype> offsets_;
};

QByteArray deflated(const QByteArray& data, std::size_t rows) {
  // `rows` must divide the data size evenly, or the remainder would be dropped. A profile is
  // passed as one row, which keeps it in one band on the calling thread.
  const std::size_t rowBytes = rows ? std::size_t(data.size()) / rows : 0;
  return ParallelDeflate::compress(
      rows, rowBytes, [&](std::size_t first, std::size_t end, std::uint8_t* out) {
        std::memcpy(out, data.constData() + first * rowBytes, (end - first) * rowBytes);
      });
}

QByteArray reference(int number) {
  return QByteArray::number(number) + " 0 R";
}

} // namespace

QByteArray PDFWriter::write(const Image& image, double pageWidth, double pageHeight,
                            const std::optional<std::array<double, 3>>& matte) {
  // Widened before multiplying, since 50000 × 50000 pixels no longer fit an int.
  const qsizetype pixels = qsizetype(image.width) * image.height;
  // The stream dictionaries state these sizes and deflated() divides by the height, so a mismatch
  // has to stop here.
  if (image.width <= 0 || image.height <= 0 || (image.components != 3 && image.components != 4) ||
      image.samples.size() != pixels * image.components ||
      (!image.alpha.isEmpty() && image.alpha.size() != pixels) || image.iccProfile.isEmpty())
    throw ExportError::encode();
  try {
    PDFBody body;
    const int catalog = body.reserve();
    const int pages = body.reserve();
    const int page = body.reserve();
    const int contents = body.reserve();
    const int picture = body.reserve();
    const int pictureProfile = body.reserve();
    // 0 can mean "no mask" because reserve() starts at 1.
    const int softMask = image.alpha.isEmpty() ? 0 : body.reserve();
    // The matte shares the picture's profile when both are sRGB.
    const bool matteHasOwnProfile = matte && image.components != 3;
    // A CMYK profile has four channels and can't describe a three-component matte, which then gets
    // the last number: 8 with a soft mask, 7 without.
    const int matteProfile = matteHasOwnProfile ? body.reserve() : pictureProfile;

    const QByteArray width = number(pageWidth);
    const QByteArray height = number(pageHeight);
    body.object(catalog, "<< /Type /Catalog /Pages " + reference(pages) + " >>");
    body.object(pages, "<< /Type /Pages /Kids [" + reference(page) + "] /Count 1 >>");
    QByteArray resources = "<< /XObject << /Im0 " + reference(picture) + " >>";
    if (matte)
      resources += " /ColorSpace << /CSm [/ICCBased " + reference(matteProfile) + "] >>";
    resources += " >>";
    body.object(page, "<< /Type /Page /Parent " + reference(pages) + " /MediaBox [0 0 " + width +
                          " " + height + "] /Resources " + resources + " /Contents " +
                          reference(contents) + " >>");

    QByteArray drawing;
    // Painted before the picture so that it shows through transparent parts. q and Q keep its
    // colour from leaking into later drawing.
    if (matte)
      drawing += "q /CSm cs " + number((*matte)[0]) + " " + number((*matte)[1]) + " " +
                 number((*matte)[2]) + " sc 0 0 " + width + " " + height + " re f Q\n";
    // An image fills the unit square, so the matrix scales that square to the page, for example
    // 612 by 792.
    drawing += "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q\n";
    body.stream(contents, "", drawing);

    const QByteArray size = "/Width " + QByteArray::number(image.width) + " /Height " +
                            QByteArray::number(image.height);
    QByteArray pictureDictionary = "/Type /XObject /Subtype /Image " + size +
                                   " /ColorSpace [/ICCBased " + reference(pictureProfile) +
                                   "] /BitsPerComponent 8 /Filter /FlateDecode";
    if (softMask)
      pictureDictionary += " /SMask " + reference(softMask);
    body.stream(picture, pictureDictionary, deflated(image.samples, std::size_t(image.height)));
    const QByteArray alternate = image.components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
    // N must equal the profile's channel count. Alternate serves readers that can't use the
    // profile.
    body.stream(pictureProfile,
                "/N " + QByteArray::number(image.components) + " /Alternate " + alternate +
                    " /Filter /FlateDecode",
                deflated(image.iccProfile, 1));
    if (softMask)
      body.stream(softMask,
                  "/Type /XObject /Subtype /Image " + size +
                      " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                  deflated(image.alpha, std::size_t(image.height)));
    if (matteHasOwnProfile) {
      const QByteArray sRGB = sRGBProfile();
      // Without a profile the matte's reserved object would have no body, so the export fails
      // instead.
      if (sRGB.isEmpty())
        throw ExportError::encode();
      body.stream(matteProfile, "/N 3 /Alternate /DeviceRGB /Filter /FlateDecode",
                  deflated(sRGB, 1));
    }
    return body.finish(catalog);
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
}

} // namespace velmora
