#include "io/decoders/HEIFDecoder.h"

#include "io/decoders/DecodedPixels.h"
#include "io/import/ImageImportError.h"

#include <libheif/heif.h>

#include <QSize>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <utility>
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

/// Reads the bits of an HEVC parameter set, its emulation prevention bytes
/// removed; reads past the end give zeros and mark it overrun.
class ParameterBits {
public:
  ParameterBits(const std::uint8_t* nal, std::size_t size) {
    int zeros = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (zeros >= 2 && nal[i] == 3) {
        zeros = 0;
        continue;
      }
      zeros = nal[i] == 0 ? zeros + 1 : 0;
      bytes_.push_back(nal[i]);
    }
  }

  std::uint32_t bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      const std::size_t byte = at_ / 8;
      const int bit = byte < bytes_.size() ? (bytes_[byte] >> (7 - at_ % 8)) & 1 : 0;
      overrun_ = overrun_ || byte >= bytes_.size();
      value = (value << 1) | std::uint32_t(bit);
      ++at_;
    }
    return value;
  }

  /// An unsigned Exp-Golomb number.
  std::uint64_t number() {
    int leadingZeros = 0;
    while (bits(1) == 0 && !overrun_ && leadingZeros < 32)
      ++leadingZeros;
    if (leadingZeros >= 32)
      overrun_ = true;
    return overrun_ ? 0 : (std::uint64_t(1) << leadingZeros) - 1 + bits(leadingZeros);
  }

  void skip(int count) { at_ += std::size_t(count); }
  bool overrun() const { return overrun_ || at_ > bytes_.size() * 8; }

private:
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool overrun_ = false;
};

/// The picture size a sequence parameter set NAL unit declares, its
/// conformance window cut away, or none when it cannot be read.
std::optional<QSize> sequencePictureSize(const std::uint8_t* nal, std::size_t size) {
  ParameterBits sps(nal, size);
  sps.skip(16 + 4); // NAL unit header, video parameter set
  const int subLayers = int(sps.bits(3));
  sps.skip(1);
  sps.skip(88 + 8); // general profile, tier and level
  std::vector<std::pair<bool, bool>> present(std::size_t(subLayers), {false, false});
  for (auto& [profile, level] : present) {
    profile = sps.bits(1) != 0;
    level = sps.bits(1) != 0;
  }
  if (subLayers > 0)
    sps.skip(2 * (8 - subLayers));
  for (const auto& [profile, level] : present)
    sps.skip((profile ? 88 : 0) + (level ? 8 : 0));
  sps.number(); // sequence parameter set
  const std::uint64_t chroma = sps.number();
  const bool separatePlanes = chroma == 3 && sps.bits(1) != 0;
  const std::uint64_t width = sps.number();
  const std::uint64_t height = sps.number();
  std::uint64_t cropWidth = 0;
  std::uint64_t cropHeight = 0;
  if (sps.bits(1) != 0) {
    // Offsets count chroma samples of 4:2:0 and 4:2:2 pictures.
    const std::uint64_t unitX = (chroma == 1 || chroma == 2) && !separatePlanes ? 2 : 1;
    const std::uint64_t unitY = chroma == 1 && !separatePlanes ? 2 : 1;
    cropWidth = (sps.number() + sps.number()) * unitX;
    cropHeight = (sps.number() + sps.number()) * unitY;
  }
  if (sps.overrun() || chroma > 3 || width > std::uint64_t(INT_MAX) ||
      height > std::uint64_t(INT_MAX))
    return std::nullopt;
  return QSize(int(width - std::min(cropWidth, width)), int(height - std::min(cropHeight, height)));
}

/// The parts of a HEIF file's item boxes that say what libheif will decode
/// beyond an item's size box: which items are grids and overlays (derived
/// pictures whose own data gives their output size, and which name the
/// items they are made of), where each item's data lies, and which items
/// are auxiliary to which (alpha, depth). Read before libheif decodes
/// anything; a box this reader cannot follow leaves the table empty, as
/// libheif then refuses the file itself.
class HEIFItemTable {
public:
  explicit HEIFItemTable(const QByteArray& file) {
    data_ = reinterpret_cast<const std::uint8_t*>(file.constData());
    size_ = std::size_t(file.size());
    const Span meta = findBox(Span{0, size_}, "meta");
    if (meta.size < 4)
      return;
    const Span children{meta.at + 4, meta.size - 4};
    idat_ = findBox(children, "idat");
    readItemTypes(findBox(children, "iinf"));
    readLocations(findBox(children, "iloc"));
    readReferences(findBox(children, "iref"));
    const Span iprp = findBox(children, "iprp");
    readProperties(findBox(iprp, "ipco"));
    readAssociations(findBox(iprp, "ipma"));
  }

  /// What decoding `item` makes libheif allocate and decode: the largest
  /// output of the item and of the auxiliary images decoded with it, when
  /// they are derived pictures. Throws ImageImportError::unreadable for a
  /// derived picture whose data cannot be read, whose tiles are not as many
  /// as its grid, whose tiles share coded data (a few bytes standing for a
  /// tile decoded many times), or that is an overlay whose canvas its
  /// pictures do not cover.
  QSize derivedOutput(std::uint32_t item) const {
    QSize largest(0, 0);
    for (const std::uint32_t each : decodedWith(item))
      largest = largest.expandedTo(derivedSize(each, 0));
    return largest;
  }

  /// The largest picture the coded data of `item` and of the auxiliary
  /// images decoded with it declares, as its sequence parameters give it
  /// (the size box need not agree), or 0 × 0 when they cannot be read here.
  QSize codedOutput(std::uint32_t item) const {
    QSize largest(0, 0);
    for (const std::uint32_t each : decodedWith(item))
      largest = largest.expandedTo(codedSize(each).value_or(QSize(0, 0)));
    return largest;
  }

private:
  struct Span {
    std::size_t at = 0;
    std::size_t size = 0;
  };
  struct Extent {
    std::uint64_t at = 0;
    std::uint64_t size = 0;
  };

  std::uint64_t read(std::size_t at, int bytes) const {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
      value = (value << 8) | data_[at + std::size_t(i)];
    return value;
  }

  /// The payload of the first box of `type` among the boxes of `within`.
  Span findBox(Span within, const char* type) const {
    std::size_t at = within.at;
    const std::size_t end = within.at + within.size;
    while (at + 8 <= end) {
      std::uint64_t size = read(at, 4);
      std::size_t header = 8;
      if (size == 1) {
        if (at + 16 > end)
          return {};
        size = read(at + 8, 8);
        header = 16;
      } else if (size == 0) {
        size = end - at;
      }
      if (size < header || size > end - at)
        return {};
      if (std::memcmp(data_ + at + 4, type, 4) == 0)
        return {at + header, std::size_t(size) - header};
      at += std::size_t(size);
    }
    return {};
  }

  void readItemTypes(Span iinf) {
    if (iinf.size < 6)
      return;
    const std::size_t countBytes = data_[iinf.at] == 0 ? 2 : 4;
    Span entries{iinf.at + 4 + countBytes, iinf.size - std::min(iinf.size, 4 + countBytes)};
    while (entries.size >= 8) {
      const Span infe = findBox(entries, "infe");
      if (infe.size < 4)
        return;
      const int version = data_[infe.at];
      const std::size_t idBytes = version == 3 ? 4 : 2;
      if (version >= 2 && infe.size >= 4 + idBytes + 2 + 4) {
        const auto id = std::uint32_t(read(infe.at + 4, int(idBytes)));
        types_[id] = std::uint32_t(read(infe.at + 4 + idBytes + 2, 4));
      }
      const std::size_t next = infe.at + infe.size;
      entries = Span{next, entries.at + entries.size - std::min(next, entries.at + entries.size)};
    }
  }

  void readLocations(Span iloc) {
    if (iloc.size < 8)
      return;
    const int version = data_[iloc.at];
    std::size_t at = iloc.at + 4;
    const std::size_t end = iloc.at + iloc.size;
    const int offsetBytes = data_[at] >> 4;
    const int lengthBytes = data_[at] & 15;
    const int baseBytes = data_[at + 1] >> 4;
    const int indexBytes = version >= 1 ? data_[at + 1] & 15 : 0;
    at += 2;
    const int idBytes = version == 2 ? 4 : 2;
    if (at + std::size_t(idBytes) > end)
      return;
    const std::uint64_t count = read(at, idBytes);
    at += std::size_t(idBytes);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::size_t fixed =
          std::size_t(idBytes) + (version >= 1 ? 2 : 0) + 2 + std::size_t(baseBytes) + 2;
      if (at + fixed > end)
        return;
      const auto id = std::uint32_t(read(at, idBytes));
      at += std::size_t(idBytes);
      const int method = version >= 1 ? int(read(at, 2) & 15) : 0;
      at += version >= 1 ? 2 : 0;
      at += 2; // data reference
      const std::uint64_t base = read(at, baseBytes);
      at += std::size_t(baseBytes);
      const std::uint64_t extents = read(at, 2);
      at += 2;
      std::vector<Extent>& located = locations_[id];
      for (std::uint64_t e = 0; e < extents; ++e) {
        const std::size_t each = std::size_t(indexBytes + offsetBytes + lengthBytes);
        if (at + each > end)
          return;
        at += std::size_t(indexBytes);
        Extent extent{base + read(at, offsetBytes),
                      read(at + std::size_t(offsetBytes), lengthBytes)};
        at += std::size_t(offsetBytes + lengthBytes);
        // Data in the item data box is placed where that box lies in the
        // file; a length of 0 runs to the end of the file or of that box,
        // and data said to run past that end is no data.
        const std::uint64_t dataEnd = method == 1 ? idat_.size : size_;
        if ((method != 0 && method != 1) || extent.at > dataEnd ||
            extent.size > dataEnd - extent.at)
          extent = Extent{};
        else if (extent.size == 0)
          extent.size = dataEnd - extent.at;
        if (method == 1)
          extent.at += idat_.at;
        located.push_back(extent);
      }
    }
  }

  void readReferences(Span iref) {
    if (iref.size < 4)
      return;
    const int idBytes = data_[iref.at] == 0 ? 2 : 4;
    std::size_t at = iref.at + 4;
    const std::size_t end = iref.at + iref.size;
    while (at + 8 <= end) {
      const std::uint64_t size = read(at, 4);
      if (size < 8 || size > end - at)
        return;
      const bool derived = std::memcmp(data_ + at + 4, "dimg", 4) == 0;
      const bool auxiliary = std::memcmp(data_ + at + 4, "auxl", 4) == 0;
      std::size_t field = at + 8;
      const std::size_t boxEnd = at + std::size_t(size);
      if (field + std::size_t(idBytes) + 2 <= boxEnd) {
        const auto from = std::uint32_t(read(field, idBytes));
        const std::uint64_t count = read(field + std::size_t(idBytes), 2);
        field += std::size_t(idBytes) + 2;
        for (std::uint64_t i = 0; i < count && field + std::size_t(idBytes) <= boxEnd; ++i) {
          const auto to = std::uint32_t(read(field, idBytes));
          field += std::size_t(idBytes);
          if (derived)
            tiles_[from].push_back(to);
          if (auxiliary)
            auxiliary_.emplace_back(from, to);
        }
      }
      at = boxEnd;
    }
  }

  /// The boxes of the property container, in order: properties are named
  /// by their place in it, from 1.
  void readProperties(Span ipco) {
    std::size_t at = ipco.at;
    const std::size_t end = ipco.at + ipco.size;
    while (at + 8 <= end) {
      const std::uint64_t size = read(at, 4);
      if (size < 8 || size > end - at)
        return;
      properties_.push_back(
          Property{std::uint32_t(read(at + 4, 4)), Span{at + 8, std::size_t(size) - 8}});
      at += std::size_t(size);
    }
  }

  void readAssociations(Span ipma) {
    if (ipma.size < 8)
      return;
    const int version = data_[ipma.at];
    const bool wideIndex = (data_[ipma.at + 3] & 1) != 0;
    const std::size_t idBytes = version < 1 ? 2 : 4;
    const std::size_t indexBytes = wideIndex ? 2 : 1;
    const std::size_t end = ipma.at + ipma.size;
    const std::uint64_t count = read(ipma.at + 4, 4);
    std::size_t at = ipma.at + 8;
    for (std::uint64_t i = 0; i < count && at + idBytes + 1 <= end; ++i) {
      const auto id = std::uint32_t(read(at, int(idBytes)));
      const std::size_t associations = data_[at + idBytes];
      at += idBytes + 1;
      if (at + associations * indexBytes > end)
        return;
      std::vector<std::uint32_t>& named = associations_[id];
      for (std::size_t a = 0; a < associations; ++a, at += indexBytes) {
        // The high bit says whether the property is essential.
        const std::uint64_t index = read(at, int(indexBytes)) & (wideIndex ? 0x7FFF : 0x7F);
        if (index >= 1 && index <= properties_.size())
          named.push_back(std::uint32_t(index - 1));
      }
    }
  }

  /// The payload of the first property of `type` given to `item`.
  std::optional<Span> propertyOf(std::uint32_t item, const char* type) const {
    const auto found = associations_.find(item);
    if (found == associations_.end())
      return std::nullopt;
    for (const std::uint32_t index : found->second)
      if (properties_[index].type == fourCC(type))
        return properties_[index].payload;
    return std::nullopt;
  }

  /// The picture size of an HEVC-coded item, as the sequence parameter set
  /// in its decoder configuration declares it.
  std::optional<QSize> codedSize(std::uint32_t item) const {
    const auto type = types_.find(item);
    if (type == types_.end() || type->second != fourCC("hvc1"))
      return std::nullopt;
    const std::optional<Span> config = propertyOf(item, "hvcC");
    // A fixed header of 22 bytes and the number of arrays of NAL units,
    // each its type, its count, then each unit's length and bytes.
    if (!config || config->size < 23)
      return std::nullopt;
    std::size_t at = config->at + 23;
    const std::size_t end = config->at + config->size;
    for (int array = 0, arrays = data_[config->at + 22]; array < arrays; ++array) {
      if (at + 3 > end)
        return std::nullopt;
      const int nalType = data_[at] & 0x3F;
      const std::uint64_t units = read(at + 1, 2);
      at += 3;
      for (std::uint64_t unit = 0; unit < units; ++unit) {
        if (at + 2 > end)
          return std::nullopt;
        const std::size_t length = std::size_t(read(at, 2));
        at += 2;
        if (length > end - at)
          return std::nullopt;
        constexpr int sequenceParameterSet = 33;
        if (nalType == sequenceParameterSet)
          return sequencePictureSize(data_ + at, length);
        at += length;
      }
    }
    return std::nullopt;
  }

  /// Whether `item` is rotated by a quarter or three quarters of a turn.
  bool quarterTurned(std::uint32_t item) const {
    const std::optional<Span> rotation = propertyOf(item, "irot");
    return rotation && rotation->size >= 1 && (data_[rotation->at] & 1) != 0;
  }

  /// The first bytes of an item's data, up to `wanted`.
  std::vector<std::uint8_t> itemData(std::uint32_t item, std::size_t wanted) const {
    std::vector<std::uint8_t> bytes;
    const auto found = locations_.find(item);
    if (found == locations_.end())
      return bytes;
    for (const Extent& extent : found->second) {
      if (extent.at > size_ || extent.size > size_ - extent.at)
        return {};
      const std::size_t take =
          std::min<std::size_t>(std::size_t(extent.size), wanted - bytes.size());
      bytes.insert(bytes.end(), data_ + extent.at, data_ + extent.at + take);
      if (bytes.size() == wanted)
        break;
    }
    return bytes;
  }

  /// `item` and the auxiliary images (alpha, depth) that belong to it.
  std::vector<std::uint32_t> decodedWith(std::uint32_t item) const {
    std::vector<std::uint32_t> decoded{item};
    for (const auto& [from, to] : auxiliary_)
      if (to == item)
        decoded.push_back(from);
    return decoded;
  }

  /// The output size of `item` when it is a grid or an overlay, else 0 × 0.
  /// `depth` counts the derived pictures it lies within.
  QSize derivedSize(std::uint32_t item, int depth) const {
    const auto type = types_.find(item);
    if (type == types_.end())
      return QSize(0, 0);
    const bool grid = type->second == fourCC("grid");
    const bool overlay = type->second == fourCC("iovl");
    if (!grid && !overlay)
      return QSize(0, 0);
    // Derived pictures made of derived pictures go no deeper than this.
    constexpr int deepest = 4;
    if (depth > deepest)
      throw ImageImportError::unreadable();
    const auto tiles = tiles_.find(item);
    const std::size_t tileCount = tiles == tiles_.end() ? 0 : tiles->second.size();
    // An overlay's data ends with an offset for each of its pictures.
    const std::vector<std::uint8_t> bytes = itemData(item, grid ? 12 : 26 + 8 * tileCount);
    if (bytes.size() < 2)
      throw ImageImportError::unreadable();
    const bool wide = (bytes[1] & 1) != 0;
    // A grid gives its rows and columns less one; an overlay its fill colour.
    const std::size_t sizeAt = grid ? 4 : 10;
    const std::size_t fieldBytes = wide ? 4 : 2;
    if (bytes.size() < sizeAt + 2 * fieldBytes)
      throw ImageImportError::unreadable();
    const auto field = [&](std::size_t at) {
      std::uint64_t value = 0;
      for (std::size_t i = 0; i < fieldBytes; ++i)
        value = (value << 8) | bytes[at + i];
      return value;
    };
    const std::uint64_t width = field(sizeAt);
    const std::uint64_t height = field(sizeAt + fieldBytes);
    if (grid && tileCount != std::size_t(bytes[2] + 1) * std::size_t(bytes[3] + 1))
      throw ImageImportError::unreadable();
    if (tileCount > 0)
      checkTilesHaveTheirOwnData(tiles->second);
    constexpr std::uint64_t beyondLimits = std::uint64_t(decodeSideLimit) + 1;
    const QSize output(int(std::min(width, beyondLimits)), int(std::min(height, beyondLimits)));
    // libheif makes the whole output and, for an overlay, fills it before
    // it decodes a picture into it: an output larger than an ordinary photo
    // must be covered, at least half of it, by the pictures its file codes.
    // One past the limits is left for the caller to refuse as too large.
    const std::int64_t outputPixels = std::int64_t(output.width()) * output.height();
    if (outputPixels <= ordinaryPhotoPixels || output.width() > decodeSideLimit ||
        output.height() > decodeSideLimit || outputPixels > decodePixelLimit)
      return output;
    if (grid) {
      std::int64_t covered = 0;
      for (const std::uint32_t tile : tiles->second) {
        const QSize size = pictureSize(tile, depth + 1);
        covered += std::int64_t(size.width()) * size.height();
      }
      if (outputPixels > 2 * covered)
        throw ImageImportError::unreadable();
      return output;
    }
    if (bytes.size() < sizeAt + 2 * fieldBytes * (1 + tileCount))
      throw ImageImportError::unreadable();
    const auto signedField = [&](std::size_t at) {
      const std::uint64_t value = field(at);
      const std::uint64_t sign = std::uint64_t(1) << (8 * fieldBytes - 1);
      return std::int64_t(value ^ sign) - std::int64_t(sign);
    };
    std::int64_t covered = 0;
    for (std::size_t i = 0; i < tileCount; ++i) {
      const std::size_t at = sizeAt + 2 * fieldBytes * (1 + i);
      const QSize size = pictureSize(tiles->second[i], depth + 1);
      const std::int64_t left = std::max<std::int64_t>(signedField(at), 0);
      const std::int64_t top = std::max<std::int64_t>(signedField(at + fieldBytes), 0);
      const std::int64_t right =
          std::min<std::int64_t>(signedField(at) + size.width(), output.width());
      const std::int64_t bottom =
          std::min<std::int64_t>(signedField(at + fieldBytes) + size.height(), output.height());
      if (right > left && bottom > top)
        covered += (right - left) * (bottom - top);
    }
    if (outputPixels > 2 * covered)
      throw ImageImportError::unreadable();
    return output;
  }

  /// The size of the picture decoding `item` gives, as far as it can be
  /// known before decoding: a derived picture's output, a coded picture's
  /// sequence parameters turned by its rotation; else 0 × 0.
  QSize pictureSize(std::uint32_t item, int depth) const {
    const QSize derived = derivedSize(item, depth);
    if (!derived.isEmpty())
      return derived;
    const QSize coded = codedSize(item).value_or(QSize(0, 0));
    return quarterTurned(item) ? coded.transposed() : coded;
  }

  /// Each tile of a derived picture is decoded once for each time it is
  /// named: every one must bring coded data of its own, no two overlapping.
  void checkTilesHaveTheirOwnData(const std::vector<std::uint32_t>& tiles) const {
    std::vector<Extent> extents;
    for (const std::uint32_t tile : tiles) {
      const auto found = locations_.find(tile);
      if (found == locations_.end() || found->second.empty())
        throw ImageImportError::unreadable();
      extents.insert(extents.end(), found->second.begin(), found->second.end());
    }
    std::sort(extents.begin(), extents.end(),
              [](const Extent& a, const Extent& b) { return a.at < b.at; });
    for (std::size_t i = 0; i < extents.size(); ++i) {
      if (extents[i].size == 0 ||
          (i + 1 < extents.size() && extents[i].at + extents[i].size > extents[i + 1].at))
        throw ImageImportError::unreadable();
    }
  }

  static std::uint32_t fourCC(const char* code) {
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
           std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
  }

  struct Property {
    std::uint32_t type = 0;
    Span payload;
  };

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  Span idat_;
  std::vector<Property> properties_;
  /// Each item's properties, as indices into properties_.
  std::map<std::uint32_t, std::vector<std::uint32_t>> associations_;
  std::map<std::uint32_t, std::uint32_t> types_;
  std::map<std::uint32_t, std::vector<Extent>> locations_;
  std::map<std::uint32_t, std::vector<std::uint32_t>> tiles_;
  /// (auxiliary image, the image it belongs to)
  std::vector<std::pair<std::uint32_t, std::uint32_t>> auxiliary_;
};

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

  /// The item of image `index`: 0 is the primary image, the others follow
  /// in file order.
  heif_item_id imageID(int index) const {
    heif_item_id primary = 0;
    if (heif_context_get_primary_image_ID(context_.get(), &primary).code != heif_error_Ok)
      throw ImageImportError::unreadable();
    std::vector<heif_item_id> ids(size_t(std::max(imageCount(), 0)));
    heif_context_get_list_of_top_level_image_IDs(context_.get(), ids.data(), int(ids.size()));
    std::stable_partition(ids.begin(), ids.end(), [&](heif_item_id id) { return id == primary; });
    if (index < 0 || index >= int(ids.size()))
      throw ImageImportError::unreadable();
    return ids[size_t(index)];
  }

  /// Image `index`, numbered as imageID numbers them.
  Handle image(int index) const {
    heif_image_handle* handle = nullptr;
    if (heif_context_get_image_handle(context_.get(), imageID(index), &handle).code !=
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
  // A grid or an overlay is decoded at the output size its own data gives,
  // whatever its size box says, and so is one that is the alpha or depth
  // image decoded with the picture; a coded picture at the size its
  // sequence parameters give. The size reported is the largest, for the
  // caller's limits to be checked against what decoding will allocate.
  const HEIFItemTable table(data_);
  const QSize derived = table.derivedOutput(file.imageID(index));
  QSize size =
      QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()))
          .expandedTo(derived);
  const QSize coded = table.codedOutput(file.imageID(index));
  if (std::int64_t(coded.width()) * coded.height() > std::int64_t(size.width()) * size.height())
    size = (coded.width() < coded.height()) == (size.width() < size.height()) ? coded
                                                                              : coded.transposed();
  ImageProperties properties;
  properties.pixelWidth = size.width();
  properties.pixelHeight = size.height();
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
