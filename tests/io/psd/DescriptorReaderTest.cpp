// Photoshop action descriptors: items, limits, references, nesting and the
// number and rectangle lookups.
#include "io/psd/DescriptorReader.h"
#include "support/PSDTestFile.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <bit>
#include <limits>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The cast keeps the bit pattern, so -1 becomes FF FF FF FF. The same four big-endian bytes also
// serve as counts and lengths in the tests below.
QByteArray longBytes(std::int32_t value) {
  QByteArray bytes;
  putBE32(bytes, std::uint32_t(value));
  return bytes;
}

/// An item: its key, type and value bytes.
QByteArray item(const QByteArray& itemKey, const QByteArray& type, const QByteArray& value) {
  return psdDescriptorKey(itemKey) + type + value;
}

/// A descriptor body (class name, class ID, count, items).
QByteArray body(const std::vector<QByteArray>& items, std::int64_t count = -1) {
  // A negative count writes the true number of items. Another value lets a test claim more items
  // than the bytes hold.
  QByteArray bytes = psdUnicodeName("") + psdDescriptorKey("null", true);
  putBE32(bytes, std::uint32_t(count < 0 ? std::int64_t(items.size()) : count));
  for (const QByteArray& i : items)
    bytes += i;
  return bytes;
}

// Puts the version in front of a body. A descriptor nested inside another has no version, so inner
// bodies are used without this step.
QByteArray versioned(const QByteArray& descriptorBody, std::uint32_t version = 16) {
  QByteArray bytes;
  putBE32(bytes, version);
  return bytes + descriptorBody;
}

// The argument true makes the reader expect the version that versioned writes first.
std::optional<DescriptorMap> read(const QByteArray& bytes) {
  return DescriptorReader(bytes).readDescriptor(true);
}

// Wraps one value in a complete descriptor, so that a value is tested through the same path as a
// file's. A failed read and a missing item both give nothing.
std::optional<DescriptorValue> only(const QByteArray& type, const QByteArray& value) {
  const std::optional<DescriptorMap> map = read(versioned(body({item("Item", type, value)})));
  if (!map || !map->contains("Item"))
    return std::nullopt;
  return map->at("Item");
}

} // namespace

TEST(DescriptorReaderTest, ItemTypesGiveTheirValues) {
  QByteArray tdtaLimit;
  putBE32(tdtaLimit, 8'000'000);
  // Numbers, text, enumerations and tdta keep their value: UntF loses its unit, enum keeps the
  // second key, and a zero at the end of a text stays part of it. The types bool, alis, type and
  // GlbC are read past and leave the number 0, even for a bool of 1. Where nothing is expected,
  // the one bad value makes the whole descriptor fail.
  struct Case {
    const char* name;
    QByteArray type;
    QByteArray value;
    std::optional<DescriptorValue> expected;
  } cases[] = {
      {"doub", "doub", psdDescriptorDouble(2.25), DescriptorValue::makeNumber(2.25)},
      {"UntF in pixels", "UntF", "#Pxl" + psdDescriptorDouble(12.5),
       DescriptorValue::makeNumber(12.5)},
      {"long FF FF FF FF", "long", longBytes(-1), DescriptorValue::makeNumber(-1)},
      {"comp all FF", "comp", QByteArray(8, '\xff'), DescriptorValue::makeNumber(-1)},
      {"bool 1", "bool", QByteArray(1, '\1'), DescriptorValue::makeNumber(0)},
      {"TEXT", "TEXT", psdUnicodeName(QStringLiteral(u"Hé\0")),
       DescriptorValue::makeText(QStringLiteral(u"Hé") + QChar(0))},
      {"TEXT of count 0", "TEXT", psdUnicodeName(""), DescriptorValue::makeText("")},
      {"enum", "enum", psdDescriptorKey("Ornt") + psdDescriptorKey("Hrzn"),
       DescriptorValue::makeEnumeration("Hrzn")},
      {"tdta", "tdta", longBytes(3) + "abc", DescriptorValue::makeData("abc")},
      {"alis", "alis", longBytes(2) + "ab", DescriptorValue::makeNumber(0)},
      {"type", "type", psdUnicodeName("Cls") + psdDescriptorKey("Clss", true),
       DescriptorValue::makeNumber(0)},
      {"GlbC", "GlbC", psdUnicodeName("Cls") + psdDescriptorKey("Clss", true),
       DescriptorValue::makeNumber(0)},
      {"an unknown type", "ObAr", longBytes(0), std::nullopt},
      {"a non-ASCII type", "\xff\xff\xff\xff", {}, std::nullopt},
      {"tdta over its limit", "tdta", longBytes(8'000'001) + QByteArray(16, 'x'), std::nullopt},
      {"tdta past the bytes", "tdta", longBytes(20) + "abc", std::nullopt},
      {"TEXT over its limit", "TEXT", longBytes(1'000'001), std::nullopt},
      {"TEXT with a lone surrogate", "TEXT", longBytes(1) + QByteArray("\xd8\x00", 2),
       std::nullopt},
      {"doub cut short", "doub", QByteArray(7, '\0'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(only(c.type, c.value), c.expected);
  }
  // tdta at its limit of 8,000,000 bytes.
  const std::optional<DescriptorValue> large =
      only("tdta", longBytes(8'000'000) + QByteArray(8'000'000, 'z'));
  ASSERT_TRUE(large.has_value());
  // The limit is inclusive: 8,000,000 bytes are kept, while the table above refuses a length of
  // 8,000,001.
  EXPECT_EQ(large->data.size(), 8'000'000);
}

TEST(DescriptorReaderTest, DescriptorsFailWholeAtTheirFirstProblem) {
  const QByteArray good = item("Nm  ", "long", longBytes(4));
  // The items field is the expected size of the map, absent where the read must fail. An item does
  // not record its own length, so an unknown type cannot be skipped, and the good item read before
  // it is given up too.
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<std::size_t> items;
  } cases[] = {
      {"version 16", versioned(body({good})), 1},
      {"version 15", versioned(body({good}), 15), std::nullopt},
      {"no items", versioned(body({})), 0},
      {"10001 items claimed", versioned(body({good}, 10001)), std::nullopt},
      {"more items claimed than present", versioned(body({good}, 2)), std::nullopt},
      {"last item of an unknown type", versioned(body({good, item("Bad ", "ObAr", {})})),
       std::nullopt},
      {"a key of length 10,001",
       versioned(body({longBytes(10001) + QByteArray(10001, 'k') + "long" + longBytes(1)})),
       std::nullopt},
      {"a non-ASCII key", versioned(body({item("K\xe9y", "long", longBytes(1))})), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DescriptorReader reader(c.bytes);
    const std::optional<DescriptorMap> map = reader.readDescriptor(true);
    ASSERT_EQ(map.has_value(), c.items.has_value());
    // After a failure the reader stands at offset 0 again, where it began, so a caller is not left
    // part-way through the bytes.
    if (map)
      EXPECT_EQ(map->size(), *c.items);
    else
      EXPECT_EQ(reader.offset(), 0);
  }
}

TEST(DescriptorReaderTest, KeysTheLaterItemAndNesting) {
  // A short-form key keeps its trailing space; a repeated key keeps the later value.
  const QByteArray bytes =
      versioned(body({psdDescriptorKey("Txt ", true) + "long" + longBytes(1),
                      item("Same", "long", longBytes(2)), item("Same", "long", longBytes(3))}));
  const std::optional<DescriptorMap> map = read(bytes);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->at("Txt ").number, 1);
  EXPECT_EQ(map->at("Same").number, 3);

  // A list whose third element is a descriptor holding a list.
  const QByteArray inner = body({item("In  ", "VlLs", longBytes(1) + "long" + longBytes(9))});
  // A list is a count followed by its elements, each a type and a value without a key. The Objc
  // element is a bare body, with no version before it.
  const QByteArray list =
      longBytes(3) + "long" + longBytes(1) + "TEXT" + psdUnicodeName("b") + "Objc" + inner;
  const std::optional<DescriptorValue> value = only("VlLs", list);
  ASSERT_TRUE(value.has_value());
  // The size is asserted first because the next line indexes the third element.
  ASSERT_EQ(value->list.size(), 3u);
  const DescriptorValue& third = value->list[2];
  ASSERT_EQ(third.kind, DescriptorValue::Kind::descriptor);
  EXPECT_EQ(third.descriptor.at("In  ").list.at(0), DescriptorValue::makeNumber(9));
}

TEST(DescriptorReaderTest, NestingDeeperThanItsLimitFailsWithoutExhaustingTheStack) {
  // Lists inside lists, 100,000 deep: read iteratively it would be a valid
  // tree; here it fails at the depth limit.
  QByteArray deep;
  // Each round adds a list of one element whose type is again a list, and the next round supplies
  // that element's content. The count of 0 after the loop closes the innermost list, so the bytes
  // are well formed and depth alone is the reason to refuse them.
  for (int i = 0; i < 100000; ++i)
    deep += longBytes(1) + "VlLs";
  deep += longBytes(0);
  EXPECT_FALSE(only("VlLs", deep).has_value());

  QByteArray shallow;
  for (int i = 0; i < 10; ++i)
    shallow += longBytes(1) + "VlLs";
  shallow += longBytes(0);
  // The same pattern with ten rounds, eleven lists in all, is accepted, which shows that the
  // refusal above comes from the depth and not from the way the bytes are built.
  EXPECT_TRUE(only("VlLs", shallow).has_value());
}

TEST(DescriptorReaderTest, ReferencesReadTheirFieldsAndRefuseUnknownTypes) {
  // A reference is a count followed by items, each a type and the fields belonging to that type.
  // In the case with two items, Idnt must take exactly its four bytes, or the type indx would not
  // be found after it. An unknown type has fields of unknown length and ends the read.
  struct Case {
    const char* name;
    QByteArray reference;
    bool accepted;
  } cases[] = {
      {"name", longBytes(1) + "name" + psdUnicodeName("Layer 1"), true},
      {"prop",
       longBytes(1) + "prop" + psdUnicodeName("") + psdDescriptorKey("Lyr ", true) +
           psdDescriptorKey("Nm  ", true),
       true},
      {"Enmr",
       longBytes(1) + "Enmr" + psdUnicodeName("") + psdDescriptorKey("a") + psdDescriptorKey("b") +
           psdDescriptorKey("c"),
       true},
      {"rele", longBytes(1) + "rele" + psdUnicodeName("") + psdDescriptorKey("a") + longBytes(2),
       true},
      {"Idnt and indx", longBytes(2) + "Idnt" + longBytes(1) + "indx" + longBytes(2), true},
      {"Clss", longBytes(1) + "Clss" + psdUnicodeName("") + psdDescriptorKey("a"), true},
      {"an unknown type", longBytes(1) + "what" + longBytes(1), false},
      {"10001 items", longBytes(10001), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<DescriptorValue> value = only("obj ", c.reference + "");
    EXPECT_EQ(value.has_value(), c.accepted);
  }
}

TEST(DescriptorValueTest, NumberAndRectangleLookups) {
  // Builds the map as a file would give it: the edges sit in a descriptor of their own under the
  // key bounds.
  const auto rect = [](std::vector<std::pair<QString, DescriptorValue>> items) {
    DescriptorMap inner(items.begin(), items.end());
    return DescriptorMap{{"bounds", DescriptorValue::makeDescriptor(inner)}};
  };
  const DescriptorValue n10 = DescriptorValue::makeNumber(10);
  const DescriptorValue n20 = DescriptorValue::makeNumber(20);
  const DescriptorValue n110 = DescriptorValue::makeNumber(110);
  const DescriptorValue n70 = DescriptorValue::makeNumber(70);
  const DescriptorValue inf = DescriptorValue::makeNumber(std::numeric_limits<double>::infinity());
  // Edges become a position and a size: 110 - 10 = 100 wide and 70 - 20 = 50 high. Swapped left
  // and right edges keep their sign, 10 - 110 = -100. An infinite or missing edge, or a value that
  // is not a descriptor, gives no rectangle.
  struct Case {
    const char* name;
    DescriptorMap map;
    std::optional<QRectF> expected;
  } cases[] = {
      {"Top without its space", rect({{"Left", n10}, {"Top", n20}, {"Rght", n110}, {"Btom", n70}}),
       QRectF(10, 20, 100, 50)},
      {"Top with its space", rect({{"Left", n10}, {"Top ", n20}, {"Rght", n110}, {"Btom", n70}}),
       QRectF(10, 20, 100, 50)},
      {"not normalised", rect({{"Left", n110}, {"Top ", n20}, {"Rght", n10}, {"Btom", n70}}),
       QRectF(110, 20, -100, 50)},
      {"Rght infinite", rect({{"Left", n10}, {"Top ", n20}, {"Rght", inf}, {"Btom", n70}}),
       std::nullopt},
      {"Rght missing", rect({{"Left", n10}, {"Top ", n20}, {"Btom", n70}}), std::nullopt},
      {"a list", DescriptorMap{{"bounds", DescriptorValue::makeList({n10})}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(descriptorRect("bounds", c.map), c.expected);
  }
  // An exact key holding a non-number is not retried trimmed.
  const DescriptorMap map{{"Sz  ", DescriptorValue::makeText("x")}, {"Sz", n10}};
  // The exact key is found first and holds text, so the result is empty although the trimmed key
  // holds 10.
  EXPECT_FALSE(descriptorNumber("Sz  ", map).has_value());
  // No key matches this spelling exactly, so the white space around it is trimmed and the number
  // under Sz is found.
  EXPECT_EQ(descriptorNumber(" Sz\t", map), 10);
}
