// The Layers panel at scale: in the editor window on a document of thousands of one-pixel
// layers, a command on one layer compares and remakes that layer's row alone, and working out
// the rows of the tree costs one pass over the layers.
#include "session/history/UndoController.h"
#include "session/layers/LayerCommandsController.h"
#include "support/EditorWindowFixture.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/LayersPanel.h"
#include "ui/layers/NativeLayerListCoordinator.h"

#include <functional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace test;

/// The paper and `count` one-pixel layers over it, bottom first.
CanvasDocument onePixelDotsDocument(int count) {
  LayerList layers;
  layers.append(pixelLayer("paper", std::nullopt, 0, 0, 60, 60));
  for (int i = 0; i < count; ++i) {
    ImageLayer dot = pixelLayer("dot", std::nullopt, i % 60, (i / 60) % 60, 1, 1);
    dot.id = QUuid::createUuid();
    dot.name = QStringLiteral("Dot %1").arg(i + 1);
    layers.append(std::move(dot));
  }
  CanvasDocument document = testDocument({}, 60, 60);
  document.id = QUuid::createUuid();
  document.layers = std::move(layers);
  return document;
}

/// The editor window shown on a document, with the panel's syncs counted.
struct DotsWindow {
  explicit DotsWindow(const CanvasDocument& document) {
    window.resize(1200, 800);
    window.show();
    session().setDocument(document);
    settle();
  }
  EditorSession& session() const { return workspace.selectedTab().session(); }
  LayersPanel& panel() const {
    for (LayersPanel* each : window.findChildren<LayersPanel*>())
      if (each->isVisible())
        return *each;
    ADD_FAILURE() << "no Layers panel shown";
    return *window.findChild<LayersPanel*>();
  }
  NativeLayerListCoordinator& rows() const { return panel().coordinator(); }
  /// Lets every queued sync land.
  void settle() const {
    waitUntil([&] { return !rows().hasPendingSync(); });
    runEventsFor(20);
  }
  /// Clicks the row of `layerID` in the list, as a user does.
  void clickRow(const QUuid& layerID) const {
    const QModelIndex index = rows().index(rows().rowOf(layerID));
    LayerTableView& list = panel().list();
    list.scrollTo(index);
    QApplication::processEvents();
    const QRect cell = list.visualRect(index);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(cell.left() + cell.width() * 2 / 3, cell.center().y()));
  }

  ProjectWorkspace workspace;
  EditorWindow window{workspace};
};

class LayersPanelWorkTest : public WindowTest {};

TEST_F(LayersPanelWorkTest, OneLayerCommandsRemakeOneRowAndWorkOutTheRowsLinearly) {
  struct Command {
    const char* name;
    std::function<void(const DotsWindow&, const QUuid& target)> run;
    /// Rows the command changes: compared and remade at most.
    std::uint64_t rows;
  };
  const Command commands[] = {
      {"select by a click", [](const DotsWindow& w, const QUuid& id) { w.clickRow(id); }, 0},
      {"hide",
       [](const DotsWindow& w, const QUuid& id) {
         w.session().layerCommands().toggleLayerVisibility(id);
       },
       1},
      {"rename",
       [](const DotsWindow& w, const QUuid& id) {
         w.session().layerCommands().renameLayer(id, QStringLiteral("Renamed"));
       },
       1},
      {"move up",
       [](const DotsWindow& w, const QUuid&) { w.session().layerCommands().reorderLayers(1); }, 2},
      {"undo", [](const DotsWindow& w, const QUuid&) { w.session().undoRedo().undo(); }, 2},
      {"redo", [](const DotsWindow& w, const QUuid&) { w.session().undoRedo().redo(); }, 2},
  };
  struct Work {
    NativeLayerListCoordinator::SyncWork sync;
    bool changedDocument = false;
  };
  // The commands in turn on one window, the middle layer active, each
  // after the one before (undo undoes the move, redo redoes it).
  const auto workAt = [&](int count) {
    std::vector<Work> works;
    const CanvasDocument start = onePixelDotsDocument(count);
    DotsWindow w(start);
    const QUuid middle = start.layers[count / 2].id;
    const QUuid other = start.layers[count / 3].id;
    w.session().layerSelection().selectLayers({other}, other);
    w.settle();
    for (const Command& command : commands) {
      const NativeLayerListCoordinator::SyncWork before = w.rows().syncWork();
      const std::optional<CanvasDocument> old = w.session().document();
      command.run(w, middle);
      w.settle();
      const NativeLayerListCoordinator::SyncWork after = w.rows().syncWork();
      works.push_back(
          {{after.syncs - before.syncs, after.rowsWorkedOut - before.rowsWorkedOut,
            after.rowsCompared - before.rowsCompared, after.cellsMade - before.cellsMade},
           old != w.session().document()});
    }
    EXPECT_EQ(w.session().layerSelection().activeLayerID(), middle);
    return works;
  };
  for (const int count : {1000, 3000}) {
    const std::vector<Work> works = workAt(count);
    for (std::size_t i = 0; i < std::size(commands); ++i) {
      const Command& command = commands[i];
      const Work& work = works[i];
      SCOPED_TRACE(std::string(command.name) + " at " + std::to_string(count));
      EXPECT_GE(work.sync.syncs, 1u) << "the panel followed the command";
      EXPECT_LE(work.sync.rowsCompared, command.rows) << "only the changed rows are compared";
      EXPECT_LE(work.sync.cellsMade, command.rows) << "only the changed rows are remade";
      // A sync works the rows out in one pass over the layers, or not at all.
      EXPECT_LE(work.sync.rowsWorkedOut, work.sync.syncs * std::uint64_t(count + 1));
      EXPECT_EQ(work.changedDocument, command.rows > 0);
    }
  }
}

} // namespace
} // namespace velmora
