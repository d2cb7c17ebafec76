/*
 * Checks that a project manifest comes back unchanged from its JSON bytes and that malformed input
 * is refused with a DecodingError. Tests that edit stored data pass a manifest through
 * storedForm(), change the resulting QJsonObject and hand it to fromJson(). The refusal test is a
 * table: each row names one edit, helper lambdas carry that edit down to a layer record or an
 * object nested in it, and one loop applies the rows to fresh copies.
 */
#include "model/project/ProjectManifest.h"

#include "support/ProjectFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace Qt::StringLiterals;
using test::everyKindManifest;

// Goes through the encoded bytes rather than building JSON by hand, so edits act on exactly what a
// saved manifest holds.
QJsonObject storedForm(const ProjectManifest& m) {
  return QJsonDocument::fromJson(m.encoded()).object();
}

TEST(ProjectManifestTest, EveryRecordKindReadsBackEqualAndEncodesToTheSameBytes) {
  const ProjectManifest manifest = everyKindManifest();
  const QByteArray bytes = manifest.encoded();
  // Equality alone would miss a field that the comparison skips; comparing bytes after a second
  // encoding catches it. The last check encodes the same manifest again, so the output must not
  // vary from call to call.
  EXPECT_EQ(ProjectManifest::decode(bytes), manifest);
  EXPECT_EQ(ProjectManifest::decode(bytes).encoded(), bytes);
  EXPECT_EQ(manifest.encoded(), bytes);
}

TEST(ProjectManifestTest, KeysAreSortedAndIdentifiersUpperCase) {
  const QString text = QString::fromUtf8(everyKindManifest().encoded());
  const qsizetype active = text.indexOf(u"\"activeLayerID\""_s);
  const qsizetype color = text.indexOf(u"\"colorSpace\""_s);
  const qsizetype width = text.indexOf(u"\"width\""_s);
  EXPECT_LT(active, color);
  EXPECT_LT(color, width);
  EXPECT_TRUE(text.contains(uuidText(test::projectID(7)) + u".frame-2.png"_s));
  const QString id = storedForm(everyKindManifest())[u"documentID"_s].toString();
  // An id already in upper case is unchanged by toUpper(). 36 characters are 32 hex digits and
  // four hyphens, which leaves no room for the braces QUuid::toString() adds by default.
  EXPECT_EQ(id, id.toUpper());
  EXPECT_EQ(id.size(), 36);
  EXPECT_TRUE(text.contains(u"\n    \""_s)) << "pretty-printed";
}

TEST(ProjectManifestTest, AbsentOptionalsAreLeftOutAndNullsReadAsAbsent) {
  ProjectManifest m = test::emptyManifest();
  m.resolution.reset();
  m.layers.append(test::pixelRecord(test::projectID(1), u"One"_s));
  QJsonObject o = storedForm(m);
  // An unset optional must leave no key at all, not a null, in the manifest and in its layer
  // records alike.
  EXPECT_FALSE(o.contains(u"resolution"_s));
  EXPECT_FALSE(o.contains(u"guides"_s));
  const QJsonObject record = o[u"layers"_s].toArray()[0].toObject();
  EXPECT_FALSE(record.contains(u"opacity"_s));
  EXPECT_FALSE(record.contains(u"maskFile"_s));

  // Reading is more lenient than writing: a null counts as an absent key and an unknown key is
  // skipped. The edited object must therefore decode to the very manifest it came from.
  QJsonObject withNulls = record;
  withNulls.insert(u"opacity"_s, QJsonValue::Null);
  withNulls.insert(u"parentID"_s, QJsonValue::Null);
  withNulls.insert(u"somethingNew"_s, u"ignored"_s);
  o.insert(u"layers"_s, QJsonArray{withNulls});
  o.insert(u"guides"_s, QJsonValue::Null);
  o.insert(u"futureKey"_s, 5);
  EXPECT_EQ(ProjectManifest::fromJson(o), m);
}

TEST(ProjectManifestTest, GIFRecordWithoutListsReadsAsHavingNone) {
  const QJsonObject o{{u"sourceFile"_s, u"A.gif"_s}, {u"selectedFrameIndex"_s, 0}};
  const ProjectGIFRecord record = ProjectGIFRecord::fromJson(o);
  EXPECT_TRUE(record.framePixels.empty());
  EXPECT_TRUE(record.deletedFrameIndices.empty());
  // The two sides differ on purpose here: missing lists read as empty, but empty lists are still
  // written as arrays. Only the optional timing is left out.
  const QJsonObject written = record.toJson();
  EXPECT_TRUE(written[u"framePixels"_s].isArray());
  EXPECT_TRUE(written[u"deletedFrameIndices"_s].isArray());
  EXPECT_FALSE(written.contains(u"timing"_s));
}

TEST(ProjectManifestTest, TimingRecordListsOverridesInOrderAndALaterEntryWins) {
  GIFFrameTiming timing;
  // Index 5 is given before index 1, so finding 1 at the front of the record shows that the
  // entries are listed by frame index.
  timing.frameDelays = {{5, 0.5}, {1, 0.2}};
  const ProjectGIFTimingRecord record(timing);
  ASSERT_EQ(record.frameDelays.size(), 2u);
  EXPECT_EQ(record.frameDelays[0].index, 1);
  EXPECT_EQ(record.frameTiming(), timing);

  ProjectGIFTimingRecord twice;
  // Duplicate indices are legal in a stored record. Entries apply in list order, so frame 3 ends
  // with 0.7 and not 0.2.
  twice.frameDelays = {{3, 0.2}, {3, 0.7}};
  EXPECT_EQ(twice.frameTiming().frameDelays.at(3), 0.7);
}

// Each case changes the stored form of everyKindManifest() so that it must
// not decode.
struct BadValue {
  const char* name;
  // Edits the stored manifest in place, starting from its top-level object.
  std::function<void(QJsonObject&)> change;
};

QJsonObject& recordAt(QJsonObject& manifest, QJsonArray& layers, int index,
                      const std::function<void(QJsonObject&)>& change) {
  // QJsonArray and QJsonObject hand out copies through toObject() and toArray(). The changed
  // record has to be put back into the array and the array back into the manifest, or the edit
  // would be lost and the case would decode normally.
  QJsonObject record = layers[index].toObject();
  change(record);
  layers[index] = record;
  manifest[u"layers"_s] = layers;
  return manifest;
}

TEST(ProjectManifestTest, MissingKeysAndWrongTypesDoNotDecode) {
  // The returned closure runs later, in the loop over the cases, so it holds index and change by
  // value.
  const auto onRecord = [](int index, std::function<void(QJsonObject&)> change) {
    return [index, change](QJsonObject& m) {
      QJsonArray layers = m[u"layers"_s].toArray();
      recordAt(m, layers, index, change);
    };
  };
  // Goes one level deeper than onRecord. The index must point at a record that really has the key:
  // toObject() on a missing value gives an empty object, and the case would then fail for a reason
  // other than the one it names.
  const auto onNested = [&](int index, const QString& key,
                            std::function<void(QJsonObject&)> change) {
    return onRecord(index, [key, change](QJsonObject& r) {
      QJsonObject nested = r[key].toObject();
      change(nested);
      r[key] = nested;
    });
  };
  // One edit a row, so a failure points at one rule. The rows cover missing keys, wrong JSON types
  // and enum strings that must match the stored spelling, such as "multiply" for a blend mode. The
  // indices follow the layer order of everyKindManifest(): 2 holds text, 3 a shape, 4 an
  // adjustment and 6 a GIF.
  const BadValue cases[] = {
      {"version not whole", [](QJsonObject& m) { m[u"version"_s] = 21.5; }},
      {"version as text", [](QJsonObject& m) { m[u"version"_s] = u"21"_s; }},
      {"no documentID", [](QJsonObject& m) { m.remove(u"documentID"_s); }},
      {"documentID not an id", [](QJsonObject& m) { m[u"documentID"_s] = u"document"_s; }},
      {"layers not an array", [](QJsonObject& m) { m[u"layers"_s] = 3; }},
      {"guide axis unknown",
       [](QJsonObject& m) {
         // The same copy, change and write back as in recordAt, for a guide.
         QJsonArray guides = m[u"guides"_s].toArray();
         QJsonObject g = guides[0].toObject();
         g[u"axis"_s] = u"diagonal"_s;
         guides[0] = g;
         m[u"guides"_s] = guides;
       }},
      {"opacity as text", onRecord(1, [](QJsonObject& r) { r[u"opacity"_s] = u"x"_s; })},
      {"isVisible as number", onRecord(1, [](QJsonObject& r) { r[u"isVisible"_s] = 1; })},
      {"no transform", onRecord(1, [](QJsonObject& r) { r.remove(u"transform"_s); })},
      {"blend mode case name",
       onRecord(1, [](QJsonObject& r) { r[u"blendMode"_s] = u"multiply"_s; })},
      {"parentID not an id", onRecord(1, [](QJsonObject& r) { r[u"parentID"_s] = u"{x}"_s; })},
      {"text without leading",
       onNested(2, u"text"_s, [](QJsonObject& t) { t.remove(u"leading"_s); })},
      {"text alignment unknown",
       onNested(2, u"text"_s, [](QJsonObject& t) { t[u"alignment"_s] = u"left"_s; })},
      {"shape without cornerRadius",
       onNested(3, u"shape"_s, [](QJsonObject& s) { s.remove(u"cornerRadius"_s); })},
      {"shape line cap unknown",
       onNested(3, u"shape"_s, [](QJsonObject& s) { s[u"lineCap"_s] = u"Butt"_s; })},
      {"adjustment kind as case name",
       onNested(4, u"adjustment"_s, [](QJsonObject& a) { a[u"kind"_s] = u"grain"_s; })},
      {"grain seed negative", onNested(4, u"adjustment"_s,
                                       [](QJsonObject& a) {
                                         // The seed sits two objects below the record, so this
                                         // level is unpacked and written back by hand.
                                         QJsonObject g = a[u"grainSettings"_s].toObject();
                                         g[u"seed"_s] = -1;
                                         a[u"grainSettings"_s] = g;
                                       })},
      {"gif without sourceFile",
       onNested(6, u"gif"_s, [](QJsonObject& g) { g.remove(u"sourceFile"_s); })},
      {"gif deleted index as text",
       onNested(6, u"gif"_s,
                [](QJsonObject& g) { g[u"deletedFrameIndices"_s] = QJsonArray{u"1"_s}; })},
      {"gif timing without frameDelays", onNested(6, u"gif"_s,
                                                  [](QJsonObject& g) {
                                                    QJsonObject t = g[u"timing"_s].toObject();
                                                    t.remove(u"frameDelays"_s);
                                                    g[u"timing"_s] = t;
                                                  })},
      {"gif timing mode unknown", onNested(6, u"gif"_s,
                                           [](QJsonObject& g) {
                                             QJsonObject t = g[u"timing"_s].toObject();
                                             t[u"mode"_s] = u"uniform"_s;
                                             g[u"timing"_s] = t;
                                           })},
  };
  for (const BadValue& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row because change alters it in place; a shared object would carry
    // earlier faults into later rows.
    QJsonObject o = storedForm(everyKindManifest());
    c.change(o);
    EXPECT_THROW(ProjectManifest::fromJson(o), DecodingError);
  }
}

TEST(ProjectManifestTest, BytesThatAreNotAnObjectDoNotDecode) {
  // The last input is a well-formed object, yet it fails because required keys such as documentID
  // are missing. The others are broken JSON or hold no object at the top.
  for (const char* bytes : {"", "[]", "{", "null", "{\"format\": 1}"}) {
    SCOPED_TRACE(bytes);
    EXPECT_THROW(ProjectManifest::decode(QByteArray(bytes)), DecodingError);
  }
}

} // namespace
} // namespace velmora
