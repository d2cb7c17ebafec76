// The layers panel's rows: order, folding, and the name and kind filters.
#include "model/document/CanvasDocument.h"
#include "model/layers/LayerType.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace test;

// A layer that layerType reports as text. That needs the text's image to be the one in the asset,
// which is why the image is taken from there; a test that gives the layer another asset afterwards
// gets an ordinary image layer.
ImageLayer textLayer(const char* name, std::optional<QUuid> parent = std::nullopt) {
  ImageLayer layer = pixelLayer(name, parent);
  layer.text = LayerText{};
  layer.text->image = layer.asset->image;
  return layer;
}

ImageLayer shapeLayer(const char* name, std::optional<QUuid> parent = std::nullopt) {
  ImageLayer layer = pixelLayer(name, parent);
  layer.shape = LayerShape{};
  return layer;
}

// Starts from a folder, so isGroup has to be cleared for the adjustment to decide the kind.
ImageLayer adjustmentLayer(const char* name, std::optional<QUuid> parent = std::nullopt) {
  ImageLayer layer = folderLayer(name, parent);
  layer.isGroup = false;
  layer.adjustment = LayerAdjustment{};
  return layer;
}

/// Rows as "name:depth", a "-" after the depth for a row shown hidden.
QString describe(const QList<LayerHierarchy::Entry>& rows, const CanvasDocument& document) {
  // The name is looked up in the document by the row's id, so each row must belong to a layer of
  // that document. A hidden row at depth 1 reads "Lamp:1-".
  QStringList parts;
  for (const LayerHierarchy::Entry& row : rows)
    parts.append(QStringLiteral("%1:%2%3")
                     .arg(document.layer(row.layer.id)->name)
                     .arg(row.depth)
                     .arg(row.visible ? "" : "-"));
  return parts.join(' ');
}

TEST(LayerRowsTest, TheKindOfALayerFollowsItsFields) {
  ImageLayer replacedText = textLayer("T");
  replacedText.asset = testAsset(10, 10);
  // The default text does not carry the asset's image, so it does not make this a text layer, and
  // the shape decides.
  ImageLayer replacedShapeText = shapeLayer("S");
  replacedShapeText.text = LayerText{};
  EXPECT_EQ(layerType(folderLayer("F")), LayerType::folder);
  EXPECT_EQ(layerType(adjustmentLayer("A")), LayerType::adjustment);
  EXPECT_EQ(layerType(textLayer("T")), LayerType::text);
  EXPECT_EQ(layerType(replacedText), LayerType::image);
  EXPECT_EQ(layerType(replacedShapeText), LayerType::shape);
  EXPECT_EQ(layerType(pixelLayer("P")), LayerType::image);
  EXPECT_EQ(layerTypeFromRawValue("adjustment"), LayerType::adjustment);
  // Raw names are matched with their case: "adjustment" is known, "Folder" is not.
  EXPECT_FALSE(layerTypeFromRawValue("Folder"));
  EXPECT_EQ(accessibilityIdentifier(LayerType::selected), "layerFilterSelected");
}

// Each case sets folds, search, kinds and selection on a fresh session and compares the rows as
// text. A hidden folder passes its state down: Lamp is not hidden itself, yet shows "-" because
// Dark is.
TEST(LayerRowsTest, RowsFollowTheTreeTheFoldsAndTheFilters) {
  ImageLayer replacedText = textLayer("Old text");
  replacedText.asset = testAsset(10, 10);
  const QUuid shapes = idOf("Shapes");
  const QUuid group = idOf("Group");
  const QUuid dark = idOf("Dark");
  // Listed from the bottom up, while rows come from the top down: Café is last here and first in
  // the rows. Within Group, Levels is above Title for the same reason.
  const LayerList layers = {
      pixelLayer("Blue sky"),
      folderLayer("Shapes"),
      shapeLayer("Circle", shapes),
      pixelLayer("Photo in shapes", shapes),
      hidden(folderLayer("Dark")),
      pixelLayer("Lamp", dark),
      folderLayer("Group"),
      textLayer("Title", group),
      adjustmentLayer("Levels", group),
      replacedText,
      pixelLayer("Café"),
  };
  struct Case {
    const char* name;
    QString search;
    // An empty set filters nothing. Several kinds add up: image with selected gives all images and
    // also the selected Circle.
    QSet<LayerType> kinds;
    QSet<QUuid> collapsed;
    // Changes the rows only when kinds holds LayerType::selected.
    QSet<QUuid> selected;
    QString rows;
  };
  // Search and kind must both match, but a matching folder brings members that match neither. With
  // "o" and folder, Group matches; Levels and Title have no "o" and come with it. "Old text" has
  // one but is no folder. A member shown without its folder keeps its depth, as "Lamp:1-" does
  // among the images.
  const Case cases[] = {
      {"whole tree, top first",
       {},
       {},
       {},
       {},
       "Café:0 Old text:0 Group:0 Levels:1 Title:1 Dark:0- Lamp:1- Shapes:0 Photo in shapes:1 "
       "Circle:1 Blue sky:0"},
      {"folded folder lists no members",
       {},
       {},
       {group},
       {},
       "Café:0 Old text:0 Group:0 Dark:0- Lamp:1- Shapes:0 Photo in shapes:1 Circle:1 Blue sky:0"},
      {"folds are ignored while searching",
       "  ",
       {},
       {group},
       {},
       "Café:0 Old text:0 Group:0 Levels:1 Title:1 Dark:0- Lamp:1- Shapes:0 Photo in shapes:1 "
       "Circle:1 Blue sky:0"},
      {"trimmed, lower-cased search", " SKY\t", {}, {}, {}, "Blue sky:0"},
      {"accents are not folded", "cafe", {}, {}, {}, ""},
      {"replaced text is no text", {}, {LayerType::text}, {}, {}, "Title:1"},
      {"a folder brings its members",
       {},
       {LayerType::folder},
       {},
       {},
       "Group:0 Levels:1 Title:1 Dark:0- Lamp:1- Shapes:0 Photo in shapes:1 Circle:1"},
      {"an image inside a shape folder stands alone",
       {},
       {LayerType::image},
       {group},
       {},
       "Café:0 Old text:0 Lamp:1- Photo in shapes:1 Blue sky:0"},
      {"images and the selection",
       {},
       {LayerType::image, LayerType::selected},
       {},
       {idOf("Circle")},
       "Café:0 Old text:0 Lamp:1- Photo in shapes:1 Circle:1 Blue sky:0"},
      {"selected with nothing selected", {}, {LayerType::selected}, {}, {}, ""},
      {"search and kind together", "o", {LayerType::folder}, {}, {}, "Group:0 Levels:1 Title:1"},
      {"adjustments", {}, {LayerType::adjustment}, {}, {}, "Levels:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    session.setDocument(testDocument(layers));
    LayerSelectionController& selection = session.layerSelection();
    // Selecting comes before folding, because selectLayers unfolds the folders around the selected
    // layers and would undo folds set earlier.
    selection.selectLayers(c.selected, std::nullopt);
    selection.setCollapsedGroupIDs(c.collapsed);
    selection.setLayerSearchText(c.search);
    selection.setLayerTypeFilter(c.kinds);
    // The search counts as filtering by its raw text. Two spaces match every layer once trimmed,
    // yet still make a filter, so the folded Group shows its members.
    EXPECT_EQ(selection.isFilteringLayers(), !c.search.isEmpty() || !c.kinds.isEmpty());
    EXPECT_EQ(describe(selection.visibleLayerRows(), *session.document()), c.rows);
  }
}

// A session without a document and one with an empty document both give an empty list.
TEST(LayerRowsTest, NoDocumentOrNoLayersGiveNoRows) {
  EditorSession session;
  EXPECT_TRUE(session.layerSelection().visibleLayerRows().isEmpty());
  session.setDocument(testDocument({}));
  EXPECT_TRUE(session.layerSelection().visibleLayerRows().isEmpty());
}

TEST(LayerRowsTest, FoldingComesBackWhenTheFiltersAreCleared) {
  EditorSession session;
  session.setDocument(testDocument({folderLayer("F"), pixelLayer("In", idOf("F"))}));
  LayerSelectionController& selection = session.layerSelection();
  selection.setCollapsedGroupIDs({idOf("F")});
  EXPECT_EQ(selection.visibleLayerRows().size(), 1);
  // The search ignores the fold: In gets its row although its folder F is folded and has no row
  // itself.
  selection.setLayerSearchText("i");
  EXPECT_EQ(selection.visibleLayerRows().size(), 1) << "only In matches; F does not";
  selection.setLayerSearchText("f");
  EXPECT_EQ(selection.visibleLayerRows().size(), 2) << "the matching folder shows open";
  // Filtering shows folders open without touching the set of folded ids, so clearing the text
  // brings back the single row of F.
  selection.setLayerSearchText({});
  EXPECT_EQ(selection.visibleLayerRows().size(), 1);
}

// Nests 66 folders, at depths 0 to 65, one deeper than rows are given for. The deepest gets no
// row, which leaves 65.
TEST(LayerRowsTest, LayersBelowSixtyFourFoldersHaveNoRow) {
  LayerList layers;
  std::optional<QUuid> parent;
  std::vector<std::string> names;
  for (int depth = 0; depth <= 65; ++depth)
    names.push_back("Level " + std::to_string(depth));
  for (int depth = 0; depth <= 65; ++depth) {
    ImageLayer folder = folderLayer(names[depth].c_str(), parent);
    layers.append(folder);
    // Each folder becomes the parent of the next, so the depth grows by one per step.
    parent = folder.id;
  }
  EditorSession session;
  session.setDocument(testDocument(layers));
  EXPECT_EQ(session.layerSelection().visibleLayerRows().size(), 65) << "depths 0 … 64";
  // Every layer here is a folder and passes the filter, so the missing row shows that the depth
  // limit also holds while filtering.
  session.layerSelection().setLayerTypeFilter({LayerType::folder});
  EXPECT_EQ(session.layerSelection().visibleLayerRows().size(), 65);
}

} // namespace
} // namespace velmora
