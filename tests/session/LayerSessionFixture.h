// A session opened on a small layer tree, for the layer command tests.
#pragma once

#include "model/transform/TransformEdit.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace velmora::test {

/// A free transform of the layer named `layer` to `draft`.
inline TransformEdit transformOf(const char* layer, const LayerTransform& draft) {
  TransformEdit edit;
  edit.layerID = idOf(layer);
  edit.draft = draft;
  return edit;
}

/// A session on a document of `layers` with `selected` selected and
/// `active` (or the first of them) active.
struct LayerSession {
  EditorSession session;

  explicit LayerSession(LayerList layers, int width = 1000, int height = 800) {
    session.setDocument(testDocument(std::move(layers), width, height));
  }

  void select(std::initializer_list<const char*> names, const char* active = nullptr) {
    QSet<QUuid> ids;
    for (const char* name : names)
      ids.insert(idOf(name));
    session.layerSelection().setActiveLayerID(active         ? std::optional(idOf(active))
                                              : names.size() ? std::optional(idOf(*names.begin()))
                                                             : std::nullopt);
    session.layerSelection().setSelectedLayerIDs(ids);
  }

  const ImageLayer& layer(const char* name) const {
    const ImageLayer* found = session.document()->layer(idOf(name));
    EXPECT_TRUE(found) << name;
    return *found;
  }

  LayerList layers() const { return session.document()->layers; }

  /// The names of the recorded undo steps, oldest first.
  std::string undoNames() const {
    QStringList names;
    for (const DocumentHistory::Entry& entry : session.history().past())
      names.append(entry.name);
    return names.join(", ").toStdString();
  }

  /// Undoes the last step as the Undo command does.
  void undo() {
    ASSERT_TRUE(session.undoRedo().canUndo());
    session.undoRedo().undo();
  }
};

} // namespace velmora::test
