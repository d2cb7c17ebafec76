/*
 * Decodes big-endian descriptor bytes into a tree of DescriptorValue. The reads share one offset,
 * which readBytes checks against the data and moves forward. readItems and readItem call each
 * other for nested descriptors and lists, passing the depth down; on failure they may stop midway,
 * and the public entry points put the offset back. Contents that are not kept are still consumed
 * to the last byte, because an item carries no overall length by which to skip it. The functions
 * at the end look up values in a finished map.
 */
#include "io/psd/DescriptorReader.h"

#include "io/psd/EngineDataParser.h"

#include <QtEndian>

#include <bit>
#include <cmath>

namespace velmora {

namespace {

/// Runs `read` and puts the offset back when it yields nothing.
template <typename Read> auto restoring(std::int64_t& offset, Read&& read) {
  // The offset is held by reference, so everything the nested reads consumed is undone at once,
  // such as a key's length when its text is cut short.
  const std::int64_t start = offset;
  auto result = read();
  if (!result)
    offset = start;
  return result;
}

} // namespace

std::optional<QByteArrayView> DescriptorReader::readBytes(std::int64_t count) {
  // Written as a subtraction so that a huge count cannot overflow; the tests before it keep the
  // difference from going negative. The offset is tested because the constructor accepts any
  // value. A count of 0 at the very end succeeds with an empty view.
  if (count < 0 || offset_ < 0 || offset_ > data_.size() || count > data_.size() - offset_)
    return std::nullopt;
  const QByteArrayView bytes = data_.sliced(offset_, count);
  offset_ += count;
  return bytes;
}

std::optional<std::uint8_t> DescriptorReader::readByte() {
  const std::optional<QByteArrayView> bytes = readBytes(1);
  return bytes ? std::optional<std::uint8_t>(std::uint8_t((*bytes)[0])) : std::nullopt;
}

std::optional<std::uint16_t> DescriptorReader::readUInt16() {
  const std::optional<QByteArrayView> bytes = readBytes(2);
  return bytes ? std::optional<std::uint16_t>(qFromBigEndian<quint16>(bytes->data()))
               : std::nullopt;
}

std::optional<std::uint32_t> DescriptorReader::readUInt32() {
  const std::optional<QByteArrayView> bytes = readBytes(4);
  return bytes ? std::optional<std::uint32_t>(qFromBigEndian<quint32>(bytes->data()))
               : std::nullopt;
}

std::optional<std::uint64_t> DescriptorReader::readUInt64() {
  const std::optional<QByteArrayView> bytes = readBytes(8);
  return bytes ? std::optional<std::uint64_t>(qFromBigEndian<quint64>(bytes->data()))
               : std::nullopt;
}

std::optional<QString> DescriptorReader::readASCII(std::int64_t count) {
  return restoring(offset_, [&]() -> std::optional<QString> {
    const std::optional<QByteArrayView> bytes = readBytes(count);
    if (!bytes)
      return std::nullopt;
    for (const char c : *bytes)
      if (static_cast<unsigned char>(c) > 127)
        return std::nullopt;
    return QString::fromLatin1(*bytes);
  });
}

std::optional<QString> DescriptorReader::readFourCharCode() {
  return readASCII(4);
}

std::optional<QString> DescriptorReader::readKey() {
  return restoring(offset_, [&]() -> std::optional<QString> {
    const std::optional<std::uint32_t> length = readUInt32();
    if (!length || *length > maxKeyLength)
      return std::nullopt;
    // Length 0 announces a four-character code: 00 00 00 00 followed by Left is the key "Left", 8
    // bytes in all. Any other length counts the characters that follow.
    return readASCII(*length == 0 ? 4 : *length);
  });
}

std::optional<QString> DescriptorReader::readUnicodeString() {
  return restoring(offset_, [&]() -> std::optional<QString> {
    const std::optional<std::uint32_t> count = readUInt32();
    if (!count || *count > maxStringLength)
      return std::nullopt;
    // The count is in UTF-16 units, so 3 means 6 bytes. A zero unit included in the count stays in
    // the string.
    const std::optional<QByteArrayView> bytes = readBytes(2 * std::int64_t(*count));
    if (!bytes)
      return std::nullopt;
    return decodeUTF16BigEndian(*bytes);
  });
}

bool DescriptorReader::readReference() {
  const std::int64_t start = offset_;
  const auto fail = [&] {
    offset_ = start;
    return false;
  };
  const std::optional<std::uint32_t> count = readUInt32();
  if (!count || *count > maxItemCount)
    return fail();
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::optional<QString> type = readFourCharCode();
    if (!type)
      return fail();
    bool ok = true;
    // Each form must be consumed exactly, in byte order, or the next one would start at the wrong
    // place. The tests ask whether a read succeeded, so an empty name still passes.
    if (*type == QLatin1String("prop"))
      ok = readUnicodeString() && readKey() && readKey();
    else if (*type == QLatin1String("Clss"))
      ok = readUnicodeString() && readKey();
    else if (*type == QLatin1String("Enmr"))
      ok = readUnicodeString() && readKey() && readKey() && readKey();
    else if (*type == QLatin1String("rele"))
      ok = readUnicodeString() && readKey() && readUInt32();
    else if (*type == QLatin1String("Idnt") || *type == QLatin1String("indx"))
      ok = readUInt32().has_value();
    else if (*type == QLatin1String("name"))
      ok = readUnicodeString().has_value();
    else
      ok = false;
    if (!ok)
      return fail();
  }
  return true;
}

std::optional<DescriptorMap> DescriptorReader::readDescriptor(bool versioned) {
  return restoring(offset_, [&]() -> std::optional<DescriptorMap> {
    if (versioned) {
      const std::optional<std::uint32_t> version = readUInt32();
      if (!version || *version != 16)
        return std::nullopt;
    }
    return readItems(0);
  });
}

std::optional<DescriptorMap> DescriptorReader::readItems(int depth) {
  // The outermost descriptor has depth 0, so depth 64 is still read and 65 fails.
  if (depth > maxDepth)
    return std::nullopt;
  // The name and class come before the items; both are dropped.
  if (!readUnicodeString() || !readKey())
    return std::nullopt;
  const std::optional<std::uint32_t> count = readUInt32();
  if (!count || *count > maxItemCount)
    return std::nullopt;
  DescriptorMap items;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::optional<QString> key = readKey();
    if (!key)
      return std::nullopt;
    const std::optional<QString> type = readFourCharCode();
    if (!type)
      return std::nullopt;
    std::optional<DescriptorValue> value = readItem(*type, depth);
    if (!value)
      return std::nullopt;
    // With a repeated key the later value replaces the earlier one.
    items.insert_or_assign(*key, *std::move(value));
  }
  return items;
}

std::optional<DescriptorValue> DescriptorReader::readItem(const QString& type) {
  return restoring(offset_, [&] { return readItem(type, 0); });
}

std::optional<DescriptorValue> DescriptorReader::readItem(const QString& type, int depth) {
  const auto is = [&](const char* code) { return type == QLatin1String(code); };
  if (is("doub")) {
    const std::optional<std::uint64_t> bits = readUInt64();
    return bits ? std::optional(DescriptorValue::makeNumber(std::bit_cast<double>(*bits)))
                : std::nullopt;
  }
  if (is("UntF")) {
    // The unit is dropped, so 50 percent and 50 pixels both come out as 50.
    if (!readFourCharCode())
      return std::nullopt;
    const std::optional<std::uint64_t> bits = readUInt64();
    return bits ? std::optional(DescriptorValue::makeNumber(std::bit_cast<double>(*bits)))
                : std::nullopt;
  }
  if (is("long")) {
    const std::optional<std::uint32_t> value = readUInt32();
    // The cast to signed comes before the widening to double: FF FF FF FF becomes -1, not
    // 4294967295.
    return value ? std::optional(DescriptorValue::makeNumber(std::int32_t(*value))) : std::nullopt;
  }
  if (is("comp")) {
    const std::optional<std::uint64_t> value = readUInt64();
    return value ? std::optional(DescriptorValue::makeNumber(double(std::int64_t(*value))))
                 : std::nullopt;
  }
  if (is("bool"))
    return readByte() ? std::optional(DescriptorValue::makeNumber(0)) : std::nullopt;
  if (is("TEXT")) {
    std::optional<QString> text = readUnicodeString();
    return text ? std::optional(DescriptorValue::makeText(*std::move(text))) : std::nullopt;
  }
  if (is("enum")) {
    // The first key names the enumeration's type and is dropped; the second is the chosen value.
    if (!readKey())
      return std::nullopt;
    std::optional<QString> value = readKey();
    return value ? std::optional(DescriptorValue::makeEnumeration(*std::move(value)))
                 : std::nullopt;
  }
  if (is("tdta") || is("alis")) {
    const std::optional<std::uint32_t> length = readUInt32();
    if (!length || *length > maxDataLength)
      return std::nullopt;
    const std::optional<QByteArrayView> bytes = readBytes(*length);
    if (!bytes)
      return std::nullopt;
    // Raw data is copied, so it outlives the caller's bytes; the bytes of an alis item are dropped
    // and leave the number 0.
    return is("tdta") ? DescriptorValue::makeData(bytes->toByteArray())
                      : DescriptorValue::makeNumber(0);
  }
  if (is("Objc") || is("GlbO")) {
    std::optional<DescriptorMap> items = readItems(depth + 1);
    return items ? std::optional(DescriptorValue::makeDescriptor(*std::move(items))) : std::nullopt;
  }
  if (is("VlLs")) {
    // Tested here because elements go through readItem, which has no general depth test; lists
    // nested in lists would otherwise recurse without limit. A descriptor in a list sits two
    // levels below the descriptor that holds the list.
    if (depth + 1 > maxDepth)
      return std::nullopt;
    const std::optional<std::uint32_t> count = readUInt32();
    if (!count || *count > maxItemCount)
      return std::nullopt;
    std::vector<DescriptorValue> items;
    for (std::uint32_t i = 0; i < *count; ++i) {
      const std::optional<QString> itemType = readFourCharCode();
      if (!itemType)
        return std::nullopt;
      std::optional<DescriptorValue> item = readItem(*itemType, depth + 1);
      if (!item)
        return std::nullopt;
      items.push_back(*std::move(item));
    }
    return DescriptorValue::makeList(std::move(items));
  }
  // Reading moves past the reference; the 0 only marks its place, and descriptorNumber cannot tell
  // it from a stored zero.
  if (is("obj "))
    return readReference() ? std::optional(DescriptorValue::makeNumber(0)) : std::nullopt;
  if (is("type") || is("GlbC"))
    return readUnicodeString() && readKey() ? std::optional(DescriptorValue::makeNumber(0))
                                            : std::nullopt;
  // An unknown type has no known length, so nothing after it could be located and the whole
  // descriptor fails.
  return std::nullopt;
}

std::optional<double> descriptorNumber(const QString& key, const DescriptorMap& descriptor) {
  auto found = descriptor.find(key);
  if (found == descriptor.end()) {
    // The requested key is trimmed, not the stored ones: "Top " falls back to "Top", but "Top"
    // does not find "Top ". An exact key with a value of another kind gives none, without this
    // second search.
    qsizetype first = 0;
    qsizetype last = key.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (first < last && blank(key[first]))
      ++first;
    while (last > first && blank(key[last - 1]))
      --last;
    found = descriptor.find(key.mid(first, last - first));
  }
  if (found == descriptor.end() || found->second.kind != DescriptorValue::Kind::number)
    return std::nullopt;
  return found->second.number;
}

std::optional<QRectF> descriptorRect(const QString& key, const DescriptorMap& descriptor) {
  const auto found = descriptor.find(key);
  if (found == descriptor.end() || found->second.kind != DescriptorValue::Kind::descriptor)
    return std::nullopt;
  const DescriptorMap& rect = found->second.descriptor;
  const std::optional<double> left = descriptorNumber(QStringLiteral("Left"), rect);
  const std::optional<double> top = descriptorNumber(QStringLiteral("Top "), rect);
  const std::optional<double> right = descriptorNumber(QStringLiteral("Rght"), rect);
  const std::optional<double> bottom = descriptorNumber(QStringLiteral("Btom"), rect);
  if (!left || !top || !right || !bottom)
    return std::nullopt;
  // Any bit pattern is accepted for a stored double, so NaN and infinity have to be rejected here.
  for (const double v : {*left, *top, *right, *bottom})
    if (!std::isfinite(v))
      return std::nullopt;
  // The differences may be negative: Left 10 and Rght 4 give a width of -6.
  return QRectF(*left, *top, *right - *left, *bottom - *top);
}

} // namespace velmora
