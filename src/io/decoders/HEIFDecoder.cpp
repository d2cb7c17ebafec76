#include "io/decoders/HEIFDecoder.h"

#include "io/decoders/DecodedPixels.h"
#include "io/import/ImageImportError.h"

#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace velmora {

namespace {

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

class HEIFFile {
public:
  /// Reads the file's boxes, with libheif's own size limit set to
  /// `sideLimit`: it refuses images whose sides reach it.
  HEIFFile(const QByteArray& data, int sideLimit) : context_(heif_context_alloc()) {
    if (!context_)
      throw ImageImportError::unreadable();
    heif_context_set_maximum_image_size_limit(context_.get(), sideLimit);
    const heif_error error = heif_context_read_from_memory_without_copy(
        context_.get(), data.constData(), size_t(data.size()), nullptr);
    if (error.code != heif_error_Ok)
      throw ImageImportError::unreadable();
  }

  int imageCount() const { return heif_context_get_number_of_top_level_images(context_.get()); }

  /// Image `index`: 0 is the primary image, the others follow in file order.
  Handle image(int index) const {
    heif_image_handle* handle = nullptr;
    heif_item_id primary = 0;
    if (heif_context_get_primary_image_ID(context_.get(), &primary).code != heif_error_Ok)
      throw ImageImportError::unreadable();
    std::vector<heif_item_id> ids(size_t(std::max(imageCount(), 0)));
    heif_context_get_list_of_top_level_image_IDs(context_.get(), ids.data(), int(ids.size()));
    std::stable_partition(ids.begin(), ids.end(), [&](heif_item_id id) { return id == primary; });
    if (index < 0 || index >= int(ids.size()) ||
        heif_context_get_image_handle(context_.get(), ids[size_t(index)], &handle).code !=
            heif_error_Ok)
      throw ImageImportError::unreadable();
    return Handle(handle);
  }

private:
  std::unique_ptr<heif_context, ContextDeleter> context_;
};

QByteArray iccProfile(heif_image_handle* handle) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
    return {};
  QByteArray profile(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), '\0');
  if (profile.isEmpty() ||
      heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
    return {};
  return profile;
}

/// Copies the interleaved plane, widening `bits`-bit samples to 16 bits.
void copyPlane(const uint8_t* plane, int stride, bool deep, int bits, QImage& image) {
  const size_t rowBytes = size_t(image.width()) * (deep ? 8 : 4);
  const int maximum = (1 << bits) - 1;
  for (int y = 0; y < image.height(); ++y) {
    const uint8_t* in = plane + size_t(y) * size_t(stride);
    uint8_t* out = image.scanLine(y);
    if (!deep || bits == 16) {
      std::memcpy(out, in, rowBytes);
      continue;
    }
    const auto* samples = reinterpret_cast<const uint16_t*>(in);
    auto* wide = reinterpret_cast<uint16_t*>(out);
    for (int i = 0; i < image.width() * 4; ++i)
      wide[i] = uint16_t((std::min<int>(samples[i], maximum) * 65535 + maximum / 2) / maximum);
  }
}

} // namespace

/// Sizes over our limits are read and reported as stored, for decode and the
/// caller to refuse as too large; libheif only refuses sides that do not fit
/// its int results.
static constexpr int readSideLimit = INT_MAX;
/// What decode lets libheif allocate: no side over the decoders' limit.
static constexpr int decodeSideBound = decodeSideLimit + 1;

int HEIFDecoder::imageCount() {
  try {
    return HEIFFile(data_, readSideLimit).imageCount();
  } catch (const ImageImportError&) {
    return 0;
  }
}

ImageProperties HEIFDecoder::properties(int index) {
  const HEIFFile file(data_, readSideLimit);
  const Handle handle = file.image(index);
  ImageProperties properties;
  properties.pixelWidth = heif_image_handle_get_width(handle.get());
  properties.pixelHeight = heif_image_handle_get_height(handle.get());
  properties.bitsPerComponent = heif_image_handle_get_luma_bits_per_pixel(handle.get());
  properties.hasAlpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  properties.iccProfile = iccProfile(handle.get());
  return properties;
}

QImage HEIFDecoder::decode(int index) {
  const ImageProperties declared = properties(index);
  checkDecodeSize(declared.pixelWidth, declared.pixelHeight);
  // The decoded picture's size is the coded image's, which need not be the
  // size box's: it is checked again below, and the importer keeps it.
  const HEIFFile file(data_, decodeSideBound);
  const Handle handle = file.image(index);
  const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
  const bool deep = bits > 8;
  std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
  heif_image* decoded = nullptr;
  const heif_error error = heif_decode_image(
      handle.get(), &decoded, heif_colorspace_RGB,
      deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA, options.get());
  std::unique_ptr<heif_image, ImageDeleter> owned(decoded);
  if (error.code != heif_error_Ok || !decoded)
    throw ImageImportError::unreadable();
  const int width = heif_image_get_width(decoded, heif_channel_interleaved);
  const int height = heif_image_get_height(decoded, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  if (!plane || width < 1 || height < 1 || stride < width * (deep ? 8 : 4))
    throw ImageImportError::unreadable();
  QImage image =
      makeDecodeBitmap(width, height, deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
  copyPlane(plane, stride, deep, std::clamp(bits, 9, 16), image);
  return finishDecodedPixels(std::move(image), iccProfile(handle.get()),
                             heif_image_handle_has_alpha_channel(handle.get()) != 0);
}

} // namespace velmora
