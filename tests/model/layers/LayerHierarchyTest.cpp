/*
 * Checks the rules of a layer tree that is stored as a flat list with parent ids: which lists are
 * accepted, in which order and depth its rows come out, which layers are drawable, what a record
 * takes from a layer, and which ids lie inside a folder. Test lists run bottom first and are built
 * from short names, with idOf giving the id that belongs to a name. Most checks go through records
 * grouped by parent, and the row test holds the index-based rows against those record-based
 * entries, so a change to one of the two walks has to be made in the other as well.
 */
#include "model/layers/LayerHierarchy.h"

#include "model/layers/LayerList.h"
#include "model/project/ProjectError.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora;
using namespace velmora::test;

// Turns the throwing validator into a yes or no, so table cases can compare it with a flag. A
// ProjectError with a case other than invalid still fails the test, and an exception of another
// type is not caught here.
static bool valid(const QList<ProjectLayerRecord>& records) {
  try {
    validateLayerHierarchy(records);
    return true;
  } catch (const ProjectError& error) {
    EXPECT_EQ(error.errorCase(), ProjectError::Case::invalid);
    return false;
  }
}

/// A layer with `ancestors` folders around it, outermost first.
static LayerList nestedIn(int ancestors, bool innermostIsFolder) {
  LayerList layers;
  // Empty for the first round, so F0 lands at the top level. Each later folder takes the id of the
  // one appended just before it.
  std::optional<QUuid> parent;
  for (int i = 0; i < ancestors; ++i) {
    const std::string name = "F" + std::to_string(i);
    layers.append(folderLayer(name.c_str(), parent));
    parent = layers.last().id;
  }
  // The list ends up with `ancestors` + 1 items, and the inner one is last. nestedIn(64, false)
  // gives F0 to F63 and then a pixel layer inside F63.
  layers.append(innermostIsFolder ? folderLayer("Inner", parent) : pixelLayer("Inner", parent));
  return layers;
}

TEST(LayerHierarchyTest, Validation) {
  ImageLayer folderWithPixels = folderLayer("F");
  folderWithPixels.asset = testAsset(2, 2);
  // The depth limit differs by kind. A pixel layer may have 64 ancestors and a folder 63, since a
  // member of that folder then has 64 itself. The four nestedIn cases sit on both sides of the two
  // limits.
  struct Case {
    const char* name;
    LayerList layers;
    bool valid;
  } cases[] = {
      {"empty", {}, true},
      {"plain tree", {folderLayer("F"), pixelLayer("A", idOf("F")), pixelLayer("B")}, true},
      {"repeated id", {pixelLayer("A"), pixelLayer("A")}, false},
      {"folder with an image file", {folderWithPixels}, false},
      {"missing parent", {pixelLayer("A", idOf("missing"))}, false},
      {"parent is no folder", {pixelLayer("A"), pixelLayer("B", idOf("A"))}, false},
      {"own parent", {folderLayer("A", idOf("A"))}, false},
      {"cycle of two", {folderLayer("A", idOf("B")), folderLayer("B", idOf("A"))}, false},
      {"layer with 64 ancestors", nestedIn(64, false), true},
      {"layer with 65 ancestors", nestedIn(65, false), false},
      {"folder with 63 ancestors", nestedIn(63, true), true},
      {"folder with 64 ancestors", nestedIn(64, true), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each list goes through the record validator and the layer-list check, which must give the
    // same answer.
    EXPECT_EQ(valid(layerRecords(c.layers)), c.valid);
    EXPECT_EQ(isValidLayerHierarchy(c.layers), c.valid);
  }
}

TEST(LayerHierarchyTest, TenThousandLayersValidate) {
  LayerList layers;
  for (int i = 0; i < 100; ++i) {
    const std::string folder = "F" + std::to_string(i);
    layers.append(folderLayer(folder.c_str()));
    for (int j = 0; j < 99; ++j) {
      const std::string name = folder + "-" + std::to_string(j);
      // Each outer round appends one folder and 99 members, 100 items in all, so folder i is at
      // index i * 100. For i = 2 that is index 200. Changing the inner count means changing this
      // factor too.
      layers.append(pixelLayer(name.c_str(), layers[i * 100].id));
    }
  }
  ASSERT_EQ(layers.size(), 10000);
  EXPECT_TRUE(isValidLayerHierarchy(layers));
}

TEST(LayerHierarchyTest, RowsComeTopFirstAndCollapsedFoldersHideTheirMembers) {
  const QUuid f = idOf("F"), g = idOf("G");
  const LayerList layers{pixelLayer("A"),    folderLayer("F"),
                         pixelLayer("B", f), hidden(folderLayer("G", f)),
                         pixelLayer("C", g), pixelLayer("D")};
  const auto records = LayerHierarchy::RecordsByParent::group(layerRecords(layers));
  // Writes a row as name:depth, with an h added when the row is not visible. C inside the hidden G
  // inside F becomes "C:2h".
  const auto rowText = [](const QList<LayerHierarchy::Entry>& rows) {
    QStringList parts;
    for (const auto& row : rows)
      parts.append(
          QStringLiteral("%1:%2%3").arg(row.layer.name).arg(row.depth).arg(row.visible ? "" : "h"));
    return parts.join(' ');
  };

  QList<LayerHierarchy::Entry> rows;
  // Top first reverses the siblings at each level, but a folder still comes before its members. C
  // is not hidden itself and gets its h from G.
  LayerHierarchy::entries(std::nullopt, 0, true, records, true, {}, rows);
  EXPECT_EQ(rowText(rows), "D:0 F:0 G:1h C:2h B:1 A:0");

  rows.clear();
  // With G collapsed its own row stays and C's row goes, which leaves five rows.
  LayerHierarchy::entries(std::nullopt, 0, true, records, false, {g}, rows);
  EXPECT_EQ(rowText(rows), "A:0 F:0 B:1 G:1h D:0");

  // One folder's subtree on its own, appended to what the output holds.
  LayerHierarchy::entries(f, 1, true, records, true, {}, rows);
  // The rows were not cleared, so the five from before are still there. F's subtree adds B, G and
  // C but not F itself, and depth 1 is passed in because these are members of a top-level folder.
  EXPECT_EQ(rows.size(), 5 + 3);

  QStringList drawn;
  // F and G are folders and C lies in a hidden one, so three of the six layers remain, bottom
  // first.
  for (const ProjectLayerRecord& record : LayerHierarchy::drawableRecords(layerRecords(layers)))
    drawn.append(record.name);
  EXPECT_EQ(drawn.join(' '), "A B D");
}

// The rows by index are the rows the records give, in every shape a list can take.
TEST(LayerHierarchyTest, LayerRowsAreTheRowsOfTheRecords) {
  const QUuid f = idOf("F"), g = idOf("G");
  const LayerList tree{pixelLayer("A"),    folderLayer("F"),
                       pixelLayer("B", f), hidden(folderLayer("G", f)),
                       pixelLayer("C", g), pixelLayer("D")};
  // Has the same id as the first F but another name, so a row that points at the wrong one of the
  // two fails the record comparison below.
  ImageLayer again = folderLayer("F");
  again.name = QStringLiteral("F again");
  struct Case {
    const char* name;
    LayerList layers;
    QSet<QUuid> collapsed;
  } cases[] = {
      {"empty", {}, {}},
      {"a tree", tree, {}},
      {"a tree, one folder collapsed", tree, {g}},
      {"a tree, every folder collapsed", tree, {f, g}},
      {"a member of a missing folder", {pixelLayer("A"), pixelLayer("B", idOf("missing"))}, {}},
      {"a folder id twice", {folderLayer("F"), pixelLayer("B", f), again}, {}},
      {"a folder inside itself", {folderLayer("F", f), pixelLayer("B", f)}, {}},
      {"70 folders deep", nestedIn(70, false), {}},
  };
  for (const auto& c : cases) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reversed ? ", top first" : ", bottom first"));
      QList<LayerHierarchy::Entry> entries;
      LayerHierarchy::entries(std::nullopt, 0, true,
                              LayerHierarchy::RecordsByParent::group(layerRecords(c.layers)),
                              reversed, c.collapsed, entries);
      const QList<LayerHierarchy::LayerRow> rows =
          LayerHierarchy::layerRows(c.layers, reversed, c.collapsed);
      // Must stop the test on a mismatch, because the loop below uses one index for both lists.
      ASSERT_EQ(rows.size(), entries.size());
      for (qsizetype i = 0; i < rows.size(); ++i) {
        // A row holds an index into the layer list where an entry holds a record, so the layer is
        // converted before the two are compared.
        EXPECT_EQ(ProjectLayerRecord(c.layers[rows[i].index]), entries[i].layer) << i;
        EXPECT_EQ(rows[i].depth, entries[i].depth) << i;
        EXPECT_EQ(rows[i].visible, entries[i].visible) << i;
      }
    }
  }
}

TEST(LayerHierarchyTest, RecordFromLayer) {
  ImageLayer layer = pixelLayer("A", idOf("F"), 1, 2, 3, 4);
  layer.opacity = 0.5;
  layer.maskSourceID = idOf("B");
  // The expected file names use the layer's id in upper case without braces, followed by an
  // extension.
  const QString idText = layer.id.toString(QUuid::WithoutBraces).toUpper();

  ProjectLayerRecord record(layer);
  EXPECT_EQ(record.id, layer.id);
  EXPECT_EQ(record.name, "A");
  EXPECT_EQ(record.transform, layer.transform);
  EXPECT_EQ(record.parentID, idOf("F"));
  EXPECT_EQ(record.isGroup, false);
  EXPECT_EQ(record.opacity, 0.5);
  EXPECT_EQ(record.blendMode, LayerBlendMode::normal);
  EXPECT_EQ(record.maskSourceID, idOf("B"));
  EXPECT_EQ(record.imageFile, idText + ".png");
  EXPECT_FALSE(record.maskFile || record.maskEnabled || record.maskPlacement || record.maskLinked);
  EXPECT_FALSE(record.shape || record.text || record.effects);

  // Half-float pixels are expected in an .exr file, while 16-bit integer pixels stay in a .png
  // like ordinary ones.
  QImage half(2, 2, QImage::Format_RGBA16FPx4_Premultiplied);
  QImage sixteen(2, 2, QImage::Format_RGBA64_Premultiplied);
  layer.asset->deep = PixelImage(half);
  EXPECT_EQ(ProjectLayerRecord(layer).imageFile, idText + ".exr");
  layer.asset->deep = PixelImage(sixteen);
  EXPECT_EQ(ProjectLayerRecord(layer).imageFile, idText + ".png");

  layer.mask = LayerMask{testMaskAsset(3, 4), false, placement(5, 6, 7, 8), false};
  record = ProjectLayerRecord(layer);
  EXPECT_EQ(record.maskFile, idText + ".mask.png");
  EXPECT_EQ(record.maskEnabled, false);
  EXPECT_EQ(record.maskPlacement, placement(5, 6, 7, 8));
  EXPECT_EQ(record.maskLinked, false);

  EXPECT_FALSE(ProjectLayerRecord(folderLayer("F")).imageFile);
  EXPECT_EQ(ProjectLayerRecord(folderLayer("F")).isGroup, true);
}

TEST(LayerHierarchyTest, Descendants) {
  const QUuid f = idOf("F"), g = idOf("G");
  const LayerList layers{folderLayer("F"), folderLayer("G", f), pixelLayer("A", g),
                         pixelLayer("B", f), pixelLayer("C")};
  EXPECT_EQ(layerIDsWithDescendants(layers, f), (QSet<QUuid>{idOf("G"), idOf("A"), idOf("B")}));
  EXPECT_TRUE(layerIDsWithDescendants(layers, idOf("C")).isEmpty());
  EXPECT_TRUE(layerIDsWithDescendants({}, f).isEmpty());
  // A malformed cycle still ends.
  const LayerList cycle{folderLayer("A", idOf("B")), folderLayer("B", idOf("A"))};
  // Both ids are in the result, A included: A lies in B, which lies in A. Without a cycle the
  // folder asked about is left out, as the first check shows.
  EXPECT_EQ(layerIDsWithDescendants(cycle, idOf("A")).size(), 2);

  // Several at once: what lies inside any of them; one listed inside
  // another is among the result, the outer one is not.
  struct Case {
    const char* name;
    QSet<QUuid> ids;
    QSet<QUuid> inside;
  } cases[] = {
      {"two folders, one inside the other", {f, g}, {g, idOf("A"), idOf("B")}},
      {"an inner folder and a layer beside", {g, idOf("C")}, {idOf("A")}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layerIDsWithDescendants(layers, c.ids), c.inside);
  }
  EXPECT_EQ(layerIDsWithDescendants(cycle, QSet<QUuid>{idOf("A"), idOf("B")}).size(), 2);
}
