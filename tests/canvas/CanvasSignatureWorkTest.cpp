// The canvas's composite signature at scale: a signature kept through a memo prints what a fresh
// one prints while only the changed layers' parts are printed again, and the commands on one
// layer of a document of thousands of one-pixel layers cost work that grows with the layers at
// most linearly, printing only the changed layer, working out the drawing order once for each
// list of layers and redrawing only the tiles around a layer changed in place.
#include "canvas/CompositeSignature.h"

#include "CanvasFixtures.h"
#include "model/effects/ShadowEffect.h"
#include "model/layers/LayerOrder.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/tools/ToolSettingsController.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

/// Folder "group" with a mask holds "inner" and "clipped" (clipped to
/// "inner"); beside it "shadowed" with a drop shadow, "masked" with a mask
/// and a Curves layer "curves".
CanvasDocument memoDocument() {
  ImageLayer group = folderLayer("group");
  group.mask = LayerMask{testMaskAsset(100, 100), true, std::nullopt, true};
  ImageLayer shadowed = pixelLayer("shadowed", std::nullopt, 20, 20);
  shadowed.effects = LayerEffects();
  shadowed.effects->shadow = ShadowEffect();
  ImageLayer masked = pixelLayer("masked", std::nullopt, 40, 40);
  masked.mask = LayerMask{testMaskAsset(10, 10), true, std::nullopt, true};
  return testDocument({pixelLayer("bottom"), group, pixelLayer("inner", group.id, 5, 5),
                       clippedTo(pixelLayer("clipped", group.id, 6, 6), "inner"), shadowed, masked,
                       detailedCurvesLayer("curves")},
                      200, 200);
}

ImageLayer& layerNamed(CanvasDocument& document, const char* name) {
  for (qsizetype i = 0; i < document.layers.size(); ++i)
    if (document.layers[i].name == QLatin1String(name))
      return document.layers.edit(i);
  ADD_FAILURE() << "no layer " << name;
  return document.layers.edit(0);
}

void expectSameSignature(const CompositeSignature& kept, const CompositeSignature& fresh) {
  EXPECT_EQ(kept.frame, fresh.frame);
  EXPECT_EQ(kept.order, fresh.order);
  EXPECT_EQ(kept.layers, fresh.layers);
}

TEST(CanvasSignatureWorkTest, AMemoPrintsWhatAFreshSignaturePrintsAndOnlyTheChangedParts) {
  struct Change {
    const char* name;
    std::function<void(CanvasDocument&, CompositeDisplay&)> apply;
    /// The parts printed again: a heading, a layer's own pixels, a folder
    /// mask, an adjustment.
    std::uint64_t printed;
  };
  const Change changes[] = {
      {"nothing", [](CanvasDocument&, CompositeDisplay&) {}, 0},
      {"a rename", [](CanvasDocument& d, CompositeDisplay&) { layerNamed(d, "masked").name = "x"; },
       0},
      {"one layer's opacity",
       [](CanvasDocument& d, CompositeDisplay&) { layerNamed(d, "bottom").opacity = 0.5; }, 1},
      {"one layer moved",
       [](CanvasDocument& d, CompositeDisplay&) {
         layerNamed(d, "bottom").transform = placement(3, 4, 10, 10);
       },
       1},
      {"the layers reordered",
       [](CanvasDocument& d, CompositeDisplay&) { d.layers.move(0, d.layers.size() - 1); }, 0},
      // The clipped layer prints its source's pixels too, from the same part.
      {"a clipping source moved",
       [](CanvasDocument& d, CompositeDisplay&) {
         layerNamed(d, "inner").transform = placement(7, 7, 10, 10);
       },
       1},
      {"the folder's opacity, which its members show",
       [](CanvasDocument& d, CompositeDisplay&) { layerNamed(d, "group").opacity = 0.25; }, 2},
      {"the folder's mask switched off",
       [](CanvasDocument& d, CompositeDisplay&) { layerNamed(d, "group").mask->isEnabled = false; },
       1},
      {"a shadow's distance",
       [](CanvasDocument& d, CompositeDisplay&) {
         layerNamed(d, "shadowed").effects->shadow->distance += 3;
       },
       1},
      {"a mask's placement shown elsewhere",
       [](CanvasDocument& d, CompositeDisplay& display) {
         display.maskPlacements.insert(layerNamed(d, "masked").id, placement(41, 41, 10, 10));
       },
       1},
      {"a blend mode previewed",
       [](CanvasDocument& d, CompositeDisplay& display) {
         display.blendModes.insert(layerNamed(d, "masked").id, LayerBlendMode::screen);
       },
       1},
      {"a curve changed",
       [](CanvasDocument& d, CompositeDisplay&) {
         layerNamed(d, "curves").adjustment->curves->channels[0][3].y = 7;
       },
       1},
      {"a new picture",
       [](CanvasDocument& d, CompositeDisplay&) {
         layerNamed(d, "masked").asset = testAsset(10, 10);
       },
       1},
      {"a layer hidden",
       [](CanvasDocument& d, CompositeDisplay&) { layerNamed(d, "masked").isVisible = false; }, 0},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    CanvasDocument document = memoDocument();
    CompositeDisplay display;
    CompositeSignatureMemo memo;
    expectSameSignature(CompositeSignature::of(document, 1, display, nullptr, {}, &memo),
                        CompositeSignature::of(document, 1, display, nullptr));
    const std::uint64_t first = memo.printedParts();
    EXPECT_GE(first, std::uint64_t(document.layers.size()));
    change.apply(document, display);
    expectSameSignature(CompositeSignature::of(document, 1, display, nullptr, {}, &memo),
                        CompositeSignature::of(document, 1, display, nullptr));
    EXPECT_EQ(memo.printedParts() - first, change.printed);
  }
}

TEST(CanvasSignatureWorkTest, TheDrawingOrderKeptIsTheDocumentsUntilItsLayersChange) {
  CanvasDocument document = memoDocument();
  DrawingOrderMemo memo;
  const auto expectOrderOf = [&](const CanvasDocument& shown) {
    EXPECT_EQ(memo.drawn(shown), shown.layersInDrawingOrder());
    EXPECT_EQ(memo.visible(shown), LayerOrder::resolve(shown.layers).visible);
  };
  expectOrderOf(document);
  EXPECT_EQ(memo.resolutions(), 1u);
  const CanvasDocument copy = document;
  expectOrderOf(copy);
  EXPECT_EQ(memo.resolutions(), 1u) << "a copy shares the list of layers";
  const std::function<void(CanvasDocument&)> changes[] = {
      [](CanvasDocument& d) { layerNamed(d, "group").isVisible = false; },
      [](CanvasDocument& d) { d.layers.move(0, 4); },
      [](CanvasDocument& d) { layerNamed(d, "inner").isVisible = false; },
      [](CanvasDocument& d) { d.layers.removeAt(2); },
  };
  std::uint64_t resolutions = memo.resolutions();
  for (const auto& change : changes) {
    change(document);
    expectOrderOf(document);
    EXPECT_EQ(memo.resolutions(), ++resolutions);
  }
}

TEST(CanvasSignatureWorkTest, AMemoLetsGoOfTheLayersGone) {
  CompositeSignatureMemo memo;
  LayerList many;
  for (int i = 0; i < 300; ++i)
    many.append(pixelLayer(QByteArray("dot " + QByteArray::number(i)).constData()));
  CompositeSignature::of(testDocument(many), 1, {}, nullptr, {}, &memo);
  EXPECT_EQ(memo.keptLayers(), 300);
  const CanvasDocument few = testDocument({pixelLayer("dot 0"), pixelLayer("dot 1")});
  expectSameSignature(CompositeSignature::of(few, 1, {}, nullptr, {}, &memo),
                      CompositeSignature::of(few, 1, {}, nullptr));
  EXPECT_EQ(memo.keptLayers(), 2);
}

/// A document of `count` layers of one pixel each over a 60 × 60 paper.
CanvasDocument dotsDocument(int count) {
  LayerList layers;
  ImageLayer paper = layerOf("paper", QRect(0, 0, 60, 60), 0xffffffff);
  layers.append(paper);
  for (int i = 0; i < count; ++i) {
    ImageLayer dot =
        layerOf("dot", QRect(i % 60, (i / 60) % 60, 1, 1), qRgba(i % 256, 80, 160, 255));
    dot.id = QUuid::createUuid();
    // As a Photoshop import leaves every layer: effects none of which is on.
    dot.effects = LayerEffects();
    layers.append(dot);
  }
  return documentOf(60, 60, std::move(layers));
}

/// Drags the brush across the paper, as a user's stroke, and lets it commit.
void strokeThePaper(EditorSession& session, CanvasView& view) {
  const QUuid paper = session.document()->layers[0].id;
  session.layerSelection().selectLayers({paper}, paper);
  session.toolSettings().setTool(NavigationTool::brush);
  const QPointF from = view.rect().center() - QPointF(20, 0);
  const QPointF to = view.rect().center() + QPointF(20, 0);
  const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
  };
  mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (int step = 1; step <= 4; ++step)
    mouse(QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

/// The signature work one command costs on a shown canvas over `count`
/// one-pixel layers, the middle one selected beforehand.
struct CommandWork {
  CanvasView::SignatureWork work;
  bool changedDocument = false;
};

TEST(CanvasSignatureWorkTest, OneLayerCommandsPrintOneLayerAndVisitEntriesLinearly) {
  struct Command {
    const char* name;
    std::function<void(EditorSession&, CanvasView&, const QUuid&)> run;
    /// The parts the command may print again at most, whatever the count.
    std::uint64_t printed;
    /// The times the drawing order may be worked out at most: once for
    /// each list of layers the command leaves, never once per refresh.
    std::uint64_t resolutions;
    /// Whether the command may composite the whole picture again rather
    /// than the tiles around the changed layer.
    bool whole = false;
  };
  const Command commands[] = {
      {"select",
       [](EditorSession& s, CanvasView&, const QUuid&) {
         const QUuid other = s.document()->layers[1].id;
         s.layerSelection().selectLayers({other}, other);
       },
       0, 0},
      {"hide",
       [](EditorSession& s, CanvasView&, const QUuid& id) {
         s.layerCommands().toggleLayerVisibility(id);
       },
       0, 1},
      {"rename",
       [](EditorSession& s, CanvasView&, const QUuid& id) {
         s.layerCommands().renameLayer(id, QStringLiteral("Renamed"));
       },
       0, 1},
      {"opacity",
       [](EditorSession& s, CanvasView&, const QUuid&) {
         s.opacityBlend().beginOpacityEdit();
         s.opacityBlend().setActiveLayerOpacity(0.4);
         s.opacityBlend().endOpacityEdit();
       },
       1, 1},
      {"move up",
       [](EditorSession& s, CanvasView&, const QUuid&) { s.layerCommands().reorderLayers(1); }, 0,
       1, true},
      {"hide, then undo",
       [](EditorSession& s, CanvasView&, const QUuid& id) {
         s.layerCommands().toggleLayerVisibility(id);
         s.undoRedo().undo();
       },
       0, 2},
      {"opacity, undo and redo",
       [](EditorSession& s, CanvasView&, const QUuid&) {
         s.opacityBlend().beginOpacityEdit();
         s.opacityBlend().setActiveLayerOpacity(0.4);
         s.opacityBlend().endOpacityEdit();
         s.undoRedo().undo();
         s.undoRedo().redo();
       },
       3, 3},
      // Each dab prints nothing (the painted layer is transient), the commit one part.
      {"a stroke's commit",
       [](EditorSession& s, CanvasView& view, const QUuid&) { strokeThePaper(s, view); }, 2, 1},
  };
  // Every command in turn on one canvas, each from the same document with
  // the middle layer selected.
  const auto workAt = [&](int count) {
    std::vector<CommandWork> works;
    EditorSession session;
    const CanvasDocument start = dotsDocument(count);
    session.setDocument(start);
    ShownCanvas shown(session);
    const QUuid middle = start.layers[count / 2].id;
    for (const Command& command : commands) {
      session.setDocument(start);
      session.toolSettings().setTool(NavigationTool::move);
      session.layerSelection().selectLayers({middle}, middle);
      EXPECT_TRUE(shown.waitForPicture());
      const CanvasView::SignatureWork before = shown.view.signatureWork();
      const std::optional<CanvasDocument> old = session.document();
      command.run(session, shown.view, middle);
      EXPECT_TRUE(shown.waitForPicture());
      const CanvasView::SignatureWork after = shown.view.signatureWork();
      works.push_back(
          {{after.printedParts - before.printedParts, after.testedEntries - before.testedEntries,
            after.orderResolutions - before.orderResolutions,
            after.wholeComposites - before.wholeComposites},
           old != session.document()});
    }
    return works;
  };
  const std::vector<CommandWork> small = workAt(1000);
  const std::vector<CommandWork> large = workAt(3000);
  for (std::size_t i = 0; i < std::size(commands); ++i) {
    const Command& command = commands[i];
    SCOPED_TRACE(command.name);
    EXPECT_LE(small[i].work.printedParts, command.printed);
    EXPECT_LE(large[i].work.printedParts, command.printed)
        << "only the changed layer is printed again";
    // A signature is made again, and looked through, only for a new list of layers.
    if (large[i].changedDocument)
      EXPECT_GT(large[i].work.testedEntries, 0u);
    for (const CommandWork& each : {small[i], large[i]}) {
      EXPECT_LE(each.work.orderResolutions, command.resolutions);
      if (!command.whole)
        EXPECT_EQ(each.work.wholeComposites, 0u) << "the tiles around the layer are redrawn";
    }
    // Three times the layers: three times the entries looked through
    // (a pass over all the layers after each layer would be nine).
    EXPECT_LE(large[i].work.testedEntries, small[i].work.testedEntries * 7 / 2)
        << small[i].work.testedEntries << " then " << large[i].work.testedEntries;
    if (command.printed > 0)
      EXPECT_TRUE(large[i].changedDocument);
  }
}

} // namespace
