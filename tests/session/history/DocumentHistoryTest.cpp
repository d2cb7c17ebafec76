/*
 * Pins down the rules of the undo history. Nested begin and end calls form one step, which the
 * outermost end records if the document changed. A step keeps the document, active layer and
 * revision of both sides, and undo and redo move it between past and future while bringing the
 * matching revision back; comparing that revision with the saved one tells whether there are
 * unsaved changes. Entries are dropped oldest first when their number or the bytes they keep alive
 * exceed a limit, where images in use by the current document do not count. The last tests check
 * that slots hear of a change once the history is consistent, so that they can open groups of
 * their own.
 */
#include "session/history/DocumentHistory.h"

#include "session/PixelFixtures.h"
#include "session/SignalCounter.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

/// An 8-bit asset of w × h pixels (4 bytes each) without a thumbnail.
ImportedImage asset(int w, int h) {
  QImage pixels(w, h, QImage::Format_RGBA8888_Premultiplied);
  // QImage leaves new pixels uninitialised, so they get a defined value here.
  pixels.fill(Qt::transparent);
  // The null thumbnail adds no bytes, which keeps the sums below at width × height × 4.
  return {PixelImage(pixels), PixelImage(), "Layer", nullptr, std::nullopt};
}

CanvasDocument documentWith(LayerList layers) {
  return velmora::testing::documentOf(std::move(layers), 100, 100);
}

/// The document with its first layer renamed: a change that retains no pixels.
CanvasDocument renamed(CanvasDocument document, const QString& name) {
  // The document was taken by value, so the caller's copy keeps its old name. It needs at least
  // one layer.
  document.layers.edit(0).name = name;
  return document;
}

/// The document with the first layer's pixels replaced by a new w × h image.
CanvasDocument repainted(CanvasDocument document, int w, int h) {
  // The image is a new one even when the size stays the same, so the history counts old and new
  // separately. The byte limit test depends on this when it paints 32 × 32 over 32 × 32.
  document.layers.edit(0).asset = asset(w, h);
  return document;
}

/// Records one step named `name` from `before` to `after`.
void record(DocumentHistory& history, const QString& name, const CanvasDocument& before,
            const CanvasDocument& after) {
  history.begin(name, before, std::nullopt);
  history.end(after, std::nullopt);
}

} // namespace

// Negative limits are raised to 0, and a history without steps answers undo and redo with an empty
// result. The default byte limit is 256 × 1024 × 1024 = 268,435,456.
TEST(DocumentHistoryTest, NewHistoryIsCleanAndEmpty) {
  DocumentHistory history(-5, -1);
  EXPECT_EQ(history.entryLimit(), 0);
  EXPECT_EQ(history.retainedByteLimit(), 0);
  EXPECT_TRUE(history.past().isEmpty() && history.future().isEmpty());
  EXPECT_FALSE(history.hasUnsavedChanges());
  EXPECT_EQ(history.pendingName(), "Edit");
  EXPECT_EQ(history.depth(), 0);
  EXPECT_EQ(history.undoName(), "");
  EXPECT_EQ(history.redoName(), "");
  EXPECT_FALSE(history.undo());
  EXPECT_FALSE(history.redo());
  EXPECT_EQ(DocumentHistory().entryLimit(), 100);
  EXPECT_EQ(DocumentHistory().retainedByteLimit(), 268'435'456);
}

TEST(DocumentHistoryTest, UndoAndRedoAcrossNestedGroups) {
  DocumentHistory history;
  const CanvasDocument start = documentWith({makeBlankLayer("A", 10, 10)});
  const QUuid layerA = start.layers[0].id;
  const QUuid cleanRevision = history.revision();

  history.begin("Outer", start, layerA);
  // The name and document handed to an inner begin are not used: the step keeps "Outer" and the
  // unrenamed start.
  history.begin("Inner", renamed(start, "ignored"), std::nullopt);
  EXPECT_EQ(history.depth(), 2);
  EXPECT_FALSE(history.pendingDocument()) << "only while exactly one group is open";
  history.end(renamed(start, "B"), std::nullopt);
  EXPECT_TRUE(history.past().isEmpty()) << "an inner end records nothing";
  // The inner end brought the depth from 2 back to 1, so the document given to the outer begin is
  // visible again.
  ASSERT_TRUE(history.pendingDocument());
  EXPECT_EQ(*history.pendingDocument(), start);
  EXPECT_FALSE(history.undo()) << "refused inside a group";
  const CanvasDocument after = renamed(start, "C");
  // The outer end closes the step. It leads from start straight to "C"; the "B" passed to the
  // inner end leaves no trace.
  history.end(after, std::nullopt);

  ASSERT_EQ(history.past().size(), 1);
  EXPECT_EQ(history.undoName(), "Outer");
  // The name outlives the group, although nothing is pending any more.
  EXPECT_EQ(history.pendingName(), "Outer");
  EXPECT_FALSE(history.pending());
  EXPECT_NE(history.revision(), cleanRevision);
  EXPECT_EQ(history.past()[0].after.revision, history.revision());
  EXPECT_EQ(history.past()[0].before.revision, cleanRevision);

  const auto undone = history.undo();
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->document, start);
  EXPECT_EQ(undone->activeLayerID, layerA);
  // Undo brings back the earlier revision instead of making a new one, which is why the document
  // counts as saved again.
  EXPECT_EQ(history.revision(), cleanRevision);
  EXPECT_FALSE(history.hasUnsavedChanges());
  EXPECT_EQ(history.redoName(), "Outer");
  EXPECT_EQ(history.undoName(), "");

  const auto redone = history.redo();
  ASSERT_TRUE(redone);
  EXPECT_EQ(redone->document, after);
  // Redo hands back the active layer that was passed to the outer end, which was none, and not the
  // layerA of the begin.
  EXPECT_EQ(redone->activeLayerID, std::nullopt);
  EXPECT_TRUE(history.hasUnsavedChanges());
  EXPECT_EQ(history.past().size(), 1);
  EXPECT_TRUE(history.future().isEmpty());
}

TEST(DocumentHistoryTest, UnchangedGroupRecordsNothingAndKeepsRedo) {
  DocumentHistory history;
  const CanvasDocument start = documentWith({makeBlankLayer("A", 10, 10)});
  const CanvasDocument changed = renamed(start, "B");
  record(history, "Rename", start, changed);
  // Leaves one step to redo, which the unchanged group below must not discard.
  ASSERT_TRUE(history.undo());
  const QUuid revision = history.revision();

  SignalCounter pastSpy(&history, &DocumentHistory::pastChanged);
  // Both ends hold the same document, so there is no new revision, no entry and no signal about
  // the past.
  record(history, "Nothing", start, start);
  EXPECT_EQ(history.revision(), revision);
  EXPECT_EQ(history.future().size(), 1);
  EXPECT_EQ(pastSpy.count(), 0);
  ASSERT_TRUE(history.redo());
  EXPECT_EQ(history.undoName(), "Rename");

  ASSERT_TRUE(history.undo());
  record(history, "Other", start, renamed(start, "C"));
  EXPECT_TRUE(history.future().isEmpty()) << "a recorded change empties the redo stack";
  EXPECT_FALSE(history.redo());
}

// An end without a begin leaves the depth at 0 instead of taking it to -1, so a later group still
// starts from a correct count.
TEST(DocumentHistoryTest, UnmatchedEndChangesNothing) {
  DocumentHistory history;
  SignalCounter depthSpy(&history, &DocumentHistory::depthChanged);
  history.end(documentWith({}), std::nullopt);
  EXPECT_EQ(history.depth(), 0);
  EXPECT_EQ(depthSpy.count(), 0);
  EXPECT_TRUE(history.past().isEmpty());
}

TEST(DocumentHistoryTest, AppearingAndDisappearingDocuments) {
  DocumentHistory history;
  const CanvasDocument first = documentWith({makeBlankLayer("A", 10, 10)});
  record(history, "Rename", first, renamed(first, "B"));
  ASSERT_TRUE(history.undo());
  ASSERT_EQ(history.future().size(), 1);

  // A group that starts without a document forgets every step.
  const QUuid revision = history.revision();
  // There is no earlier document to go back to, so the redo step left by the undo above is cleared
  // and no new entry is made. The revision still changes, and the new document therefore counts as
  // unsaved.
  history.begin("New Canvas", std::nullopt, std::nullopt);
  history.end(first, std::nullopt);
  EXPECT_TRUE(history.past().isEmpty() && history.future().isEmpty());
  EXPECT_NE(history.revision(), revision);
  EXPECT_TRUE(history.hasUnsavedChanges());

  // A group that ends without one is a step that undo reverts.
  history.begin("Close", first, std::nullopt);
  history.end(std::nullopt, std::nullopt);
  ASSERT_EQ(history.past().size(), 1);
  EXPECT_FALSE(history.past()[0].after.document);
  const auto undone = history.undo();
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->document, first);

  // No document at either end records nothing.
  const QUuid before = history.revision();
  // Nothing differs between the two ends, so this is handled like an unchanged group and the
  // revision stays.
  history.begin("Nothing", std::nullopt, std::nullopt);
  history.end(std::nullopt, std::nullopt);
  EXPECT_EQ(history.revision(), before);
}

TEST(DocumentHistoryTest, EntryLimitDropsOldestFirst) {
  DocumentHistory history;
  CanvasDocument document = documentWith({makeBlankLayer("A", 10, 10)});
  // Makes 101 steps, "Step 0" to "Step 100", against a limit of 100, so exactly the first one
  // falls out.
  for (int i = 0; i < 101; ++i) {
    const CanvasDocument next = renamed(document, QString::number(i));
    record(history, QString("Step %1").arg(i), document, next);
    document = next;
  }
  ASSERT_EQ(history.past().size(), 100);
  EXPECT_EQ(history.past().first().name, "Step 1");
  EXPECT_EQ(history.undoName(), "Step 100");

  DocumentHistory none(0, DocumentHistory::defaultRetainedByteLimit);
  record(none, "Gone", document, renamed(document, "x"));
  EXPECT_TRUE(none.past().isEmpty()) << "an entry limit of 0 keeps nothing";
  // The revision moves on even when the entry itself is dropped, so the change is still reported
  // as unsaved.
  EXPECT_TRUE(none.hasUnsavedChanges());
}

// Three images of different sizes and one untouched layer make it visible in the sum which images
// are counted and how often.
TEST(DocumentHistoryTest, RetainedBytesCountEachImageOnceAndNotTheCurrentOnes) {
  DocumentHistory history;
  // A big layer that no step touches and a small one that steps repaint.
  const CanvasDocument start =
      documentWith({makePixelLayer(asset(10, 10), 0, 0), makePixelLayer(asset(100, 100), 0, 0)});
  EXPECT_EQ(history.retainedBytes(start), 0);
  const CanvasDocument second = repainted(start, 20, 10);
  const CanvasDocument third = repainted(second, 30, 10);
  record(history, "One", start, second);
  // The 20 × 10 image is the result of the first step and the starting point of the second. It
  // sits in both entries but counts once.
  record(history, "Two", second, third);

  // The 10 × 10 and 20 × 10 images are kept alive by the history; the 30 × 10
  // and the untouched 100 × 100 image belong to the current document.
  EXPECT_EQ(history.retainedBytes(third), (10 * 10 + 20 * 10) * 4);
  ASSERT_TRUE(history.undo());
  // The document is now back at the 20 × 10 image, and the 30 × 10 one is held by the redo step:
  // (100 + 300) × 4 = 1600 bytes. Steps in the future count just like those in the past.
  EXPECT_EQ(history.retainedBytes(second), (10 * 10 + 30 * 10) * 4);
}

// Gives every kind of pixel data a layer can hold here its own size, so that a part left out or
// counted twice would change the sum.
TEST(DocumentHistoryTest, RetainedBytesCountMasksFramesAndGIFData) {
  DocumentHistory history;
  ImageLayer layer = makePixelLayer(asset(4, 4), 0, 0);
  layer.mask = LayerMask{asset(2, 2), true, std::nullopt, true};
  QImage thumbnail(3, 3, QImage::Format_RGBA8888_Premultiplied);
  GIFAnimation animation;
  animation.source = std::make_shared<GIFSource>(
      QByteArray(1000, 'g'), std::vector<GIFTimelineFrame>{{0, PixelImage(thumbnail), 0.1}}, 4, 4);
  animation.framePixels[0] = asset(5, 5);
  layer.gifAnimation = animation;
  ImportedImage deepAsset = asset(1, 1);
  // This format takes 8 bytes per pixel, hence 6 × 8 = 48 in the sum below.
  QImage deep(6, 1, QImage::Format_RGBA64_Premultiplied);
  deepAsset.deep = PixelImage(deep);
  // copy() gives this thumbnail pixel data of its own. The sum counts it apart from the GIF
  // frame's thumbnail, 36 bytes for each.
  deepAsset.thumbnail = PixelImage(thumbnail.copy());
  // Replaces the 4 × 4 asset the layer was made with, so those 64 bytes do not reach the document.
  layer.asset = deepAsset;
  const CanvasDocument start = documentWith({layer});

  // The step removes the layer: everything it held is retained.
  record(history, "Delete Layer", start, documentWith({}));
  // 4 + 36 + 48 for the asset, 16 for the mask, 100 for the edited frame and 1036 for the GIF make
  // 1240 bytes.
  const std::int64_t expected = 1 * 4 + 3 * 3 * 4 + 6 * 8 // asset image, thumbnail, deep
                                + 2 * 2 * 4               // mask
                                + 5 * 5 * 4               // edited frame
                                + 1000 + 3 * 3 * 4;       // GIF data and frame thumbnail
  EXPECT_EQ(history.retainedBytes(documentWith({})), expected);
  EXPECT_EQ(history.retainedBytes(start), 0) << "all of it is in use by that document";
}

TEST(DocumentHistoryTest, ByteLimitDropsOldestFirst) {
  // Each 32 × 32 image is 4096 bytes; the limit holds two of them.
  DocumentHistory history(100, 8192);
  CanvasDocument document = documentWith({makePixelLayer(asset(32, 32), 0, 0)});
  // Every step keeps the image it painted over. After "Paint 2" three old images would make 12,288
  // bytes, so "Paint 0" goes; after "Paint 3" it is the turn of "Paint 1".
  for (int i = 0; i < 4; ++i) {
    const CanvasDocument next = repainted(document, 32, 32);
    record(history, QString("Paint %1").arg(i), document, next);
    document = next;
  }
  ASSERT_EQ(history.past().size(), 2);
  EXPECT_EQ(history.past()[0].name, "Paint 2");
  // Exactly 8192 bytes are still allowed; entries go when the limit is exceeded, not when it is
  // reached.
  EXPECT_EQ(history.retainedBytes(document), 8192);

  // After an undo the bytes are measured against the restored document: the
  // added layer's image now counts too, and the oldest past entry goes while
  // the redo step stays.
  DocumentHistory small(100, 8192);
  const CanvasDocument a = documentWith({makePixelLayer(asset(32, 32), 0, 0)});
  const CanvasDocument b = repainted(a, 32, 32);
  CanvasDocument c = b;
  c.layers.append(makePixelLayer(asset(32, 33), 0, 0));
  record(small, "Paint", a, b);
  record(small, "Add Layer", b, c);
  ASSERT_EQ(small.past().size(), 2);
  // Measured against c, just the image of a is kept alive by the history, since c still uses the
  // other two.
  EXPECT_EQ(small.retainedBytes(c), 4096);
  // With b current, the image of a (4096) and the added layer's image (32 × 33 × 4 = 4224) make
  // 8320 bytes, which is over 8192. Dropping "Paint" leaves the 4224 of the redo step.
  ASSERT_TRUE(small.undo());
  ASSERT_TRUE(small.past().isEmpty());
  ASSERT_EQ(small.future().size(), 1);
  EXPECT_EQ(small.redoName(), "Add Layer");
  EXPECT_EQ(small.retainedBytes(b), 32 * 33 * 4);

  // A single step whose images alone exceed the limit cannot be kept.
  DocumentHistory tiny(100, 100);
  // After this step the image of a alone takes 4096 bytes against a limit of 100, so even the
  // newest entry is dropped.
  record(tiny, "Paint", a, b);
  EXPECT_TRUE(tiny.past().isEmpty());
}

TEST(DocumentHistoryTest, SavedRevisionFollowsUndoAndRedo) {
  DocumentHistory history;
  const CanvasDocument start = documentWith({makeBlankLayer("A", 10, 10)});
  const CanvasDocument saved = renamed(start, "Saved");
  record(history, "Rename", start, saved);
  // Marks the state after the first step as saved. From here on, undo and redo can enter and leave
  // that state in both directions.
  history.setSavedRevision(history.revision());
  EXPECT_FALSE(history.hasUnsavedChanges());

  record(history, "Rename", saved, renamed(saved, "Later"));
  EXPECT_TRUE(history.hasUnsavedChanges());
  ASSERT_TRUE(history.undo());
  EXPECT_FALSE(history.hasUnsavedChanges());
  ASSERT_TRUE(history.redo());
  EXPECT_TRUE(history.hasUnsavedChanges());
  ASSERT_TRUE(history.undo());
  ASSERT_TRUE(history.undo());
  EXPECT_TRUE(history.hasUnsavedChanges()) << "before the saved state is unsaved too";

  // Without a saved revision there is nothing the current one could match, so the history reports
  // unsaved changes.
  history.setSavedRevision(std::nullopt);
  EXPECT_TRUE(history.hasUnsavedChanges());
}

// Reset closes both open groups at once, clears the steps and takes a new revision that counts as
// saved. Code that still holds an open group may call end afterwards without harm to the new
// state.
TEST(DocumentHistoryTest, ResetDuringAnOpenGroup) {
  DocumentHistory history;
  const CanvasDocument start = documentWith({makeBlankLayer("A", 10, 10)});
  record(history, "Rename", start, renamed(start, "B"));
  const QUuid revision = history.revision();
  history.begin("Open", start, std::nullopt);
  history.begin("Nested", start, std::nullopt);

  SignalCounter revisionSpy(&history, &DocumentHistory::revisionChanged);
  history.reset();
  EXPECT_EQ(history.depth(), 0);
  EXPECT_FALSE(history.pending());
  EXPECT_TRUE(history.past().isEmpty() && history.future().isEmpty());
  EXPECT_NE(history.revision(), revision);
  // The revision is announced once, however many groups were open.
  EXPECT_EQ(revisionSpy.count(), 1);
  EXPECT_FALSE(history.hasUnsavedChanges());
  // The name of the outer group remains after the reset, though nothing is pending.
  EXPECT_EQ(history.pendingName(), "Open");

  history.end(renamed(start, "C"), std::nullopt);
  EXPECT_TRUE(history.past().isEmpty()) << "the group's later end is ignored";
  EXPECT_EQ(history.depth(), 0);
}

// A slot that reacts to a history signal by opening and closing a group of
// its own must see the operation complete, and its group must not swallow or
// split the step that was being recorded.
TEST(DocumentHistoryTest, SignalsGoOutOnlyAfterTheStateIsFinal) {
  struct Case {
    const char* name;
    void (DocumentHistory::*signal)();
  } cases[] = {
      {"depthChanged", &DocumentHistory::depthChanged},
      {"pendingChanged", &DocumentHistory::pendingChanged},
      {"pendingNameChanged", &DocumentHistory::pendingNameChanged},
      {"pastChanged", &DocumentHistory::pastChanged},
      {"futureChanged", &DocumentHistory::futureChanged},
      {"revisionChanged", &DocumentHistory::revisionChanged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentHistory history;
    const CanvasDocument start = documentWith({makeBlankLayer("A", 10, 10)});
    // Recording and undoing a step leaves something to redo. The rename below then clears it,
    // which gives futureChanged a reason to fire.
    record(history, "Paint", start, repainted(start, 2, 2));
    history.undo();
    ASSERT_EQ(history.future().size(), 1);

    // Follows the document as the caller would hold it, so the slot's group begins and ends with
    // the same value and should record nothing.
    CanvasDocument current = start;
    bool reacting = false;
    int reactions = 0;
    QObject::connect(&history, c.signal, [&] {
      // The slot's own group emits signals too; without this guard it would call itself again
      // without end.
      if (reacting)
        return;
      reacting = true;
      ++reactions;
      // What a panel does when the history changes: a no-op edit.
      history.begin("Panel", current, std::nullopt);
      history.end(current, std::nullopt);
      reacting = false;
    });
    history.begin("Rename", start, std::nullopt);
    // Updated before the end call, because slots run inside it and must pass the document that is
    // current by then.
    current = renamed(start, "B");
    history.end(current, std::nullopt);

    // Shows that the signal was emitted at all; otherwise the checks below would prove nothing
    // about it.
    EXPECT_GT(reactions, 0);
    EXPECT_EQ(history.depth(), 0);
    ASSERT_EQ(history.past().size(), 1);
    EXPECT_EQ(history.past().last().name, "Rename");
    EXPECT_EQ(history.past().last().after.document, current);
    EXPECT_TRUE(history.future().isEmpty()) << "the redo step is gone before anyone hears";
    EXPECT_TRUE(history.hasUnsavedChanges());
  }
}

TEST(DocumentHistoryTest, AnEditBegunFromASignalIsItsOwnStep) {
  DocumentHistory history;
  const CanvasDocument start = documentWith({makeBlankLayer("A", 10, 10)});
  const CanvasDocument first = renamed(start, "B");
  const CanvasDocument second = renamed(first, "C");
  bool once = true;
  QObject::connect(&history, &DocumentHistory::pastChanged, [&] {
    // The follow-up step changes the past as well and so reenters this slot; the flag keeps it to
    // one extra step.
    if (!once)
      return;
    once = false;
    // By the time the slot runs, the first group is fully closed, so the record call below opens a
    // group at the outermost level and becomes a separate entry.
    EXPECT_EQ(history.depth(), 0);
    EXPECT_FALSE(history.pending());
    record(history, "Follow-up", first, second);
  });
  record(history, "Rename", start, first);

  ASSERT_EQ(history.past().size(), 2);
  EXPECT_EQ(history.past()[0].name, "Rename");
  EXPECT_EQ(history.past()[1].name, "Follow-up");
  // The first undo takes back the follow-up and lands on the result of the rename; the second
  // returns to the start.
  EXPECT_EQ(history.undo()->document, first);
  EXPECT_EQ(history.undo()->document, start);
}
