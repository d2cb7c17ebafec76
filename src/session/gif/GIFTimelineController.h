// GIFTimelineController: which frame each animated layer of a session shows, its playback and the
// frame commands.
#pragma once

#include "model/gif/GIFAnimation.h"
#include "model/gif/GIFFrameTiming.h"
#include "model/gif/GIFPlayback.h"
#include "model/gif/GIFStripThumbnail.h"
#include "model/gif/GIFTimelineFrame.h"
#include "session/gif/FrameDisplay.h"
#include "session/history/EditGroupObserver.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmora {

class CanvasFeedback;
class ImageImporterLane;
class LayerChoice;
class OpenEdits;
class ProjectBusy;
class SessionCore;

/// The frame an animated layer shows is session state, not document state:
/// choosing a frame records no undo step. One frame load is current at a
/// time: `gifFrameSelectionRequestID` names it, and a decode that finishes
/// after another choice, an edit or a reset is dropped unseen. The active
/// layer's timeline plays while its playing flag is set and it has at least
/// two frames. Main thread only.
class GIFTimelineController : public QObject, public FrameDisplay, public EditGroupObserver {
  Q_OBJECT

public:
  GIFTimelineController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                        CanvasFeedback& feedback, ProjectBusy& busy, QObject* parent = nullptr);
  ~GIFTimelineController() override;

  /// Timeline state of each animated layer shown. Notifies on every assignment.
  const QHash<QUuid, GIFLayerTimelineState>& gifTimelinesByLayerID() const {
    return gifTimelinesByLayerID_;
  }
  void setGifTimelinesByLayerID(QHash<QUuid, GIFLayerTimelineState> timelines);
  /// The newest request to load a GIF frame for editing.
  std::optional<QUuid> gifFrameSelectionRequestID;

  // ---- Timelines ----
  /// The active layer when it is animated and its source has frames.
  std::optional<QUuid> activeAnimatedLayerID() const;
  /// The active layer's frames in play order with their effective delays,
  /// edited frames showing their edited thumbnails.
  std::vector<GIFTimelineFrame> activeGIFFrames() const;
  /// `activeGIFFrames` as the timeline's strip shows them: each thumbnail
  /// turned, mirrored, stretched and cut as the canvas shows its frame
  /// (shownGIFThumbnail with the layer's own placement and the canvas). The
  /// same thumbnail objects come back while the frames, the geometry, the
  /// placement and the canvas stay; their pixels are drawn when first shown.
  std::vector<GIFTimelineFrame> activeGIFStripFrames() const;
  /// The frame commands and the timeline may change frames.
  bool canEditGIFFrames() const;
  /// The layer's timeline state: the stored one while it still matches the
  /// layer's animation (same source object and geometry, and its frame still
  /// shows the same file frame), else one derived from the layer and not
  /// stored. None for a layer without animation.
  std::optional<GIFLayerTimelineState> gifTimeline(const ImageLayer& layer) const override;
  /// The pixels to draw or export for the layer now: the edited pixels of the
  /// selected frame, else the frame shown, else the layer's own asset.
  std::optional<ImportedImage> displayedImage(const ImageLayer& layer) const override;
  /// The frame selected in the timeline of the document's layer `layerID`.
  std::optional<int> selectedFrameIndex(const QUuid& layerID) const override;
  /// Selects frame `frameIndex` in the layer's timeline when the animation
  /// shows it; loading its pixels is the frame loader's business.
  void selectTimelineFrame(int frameIndex, const ImageLayer& layer);

  // ---- Frame loading and playback (GIFFrameLoading.cpp) ----
  /// Shows frame `frameIndex` of the active animated layer: decodes it on
  /// the shared image importer and, when the layer still fits the result,
  /// makes it the frame the layer's timeline shows. Choosing the frame shown
  /// while nothing loads does nothing. A frame that cannot be read is
  /// reported in `importError`. The future finishes when the load has ended.
  QFuture<void> loadGIFFrame(int frameIndex);
  /// Ends the load `requestID` if it is still the current one.
  void finishGIFFrameLoad(const QUuid& requestID);
  /// Called before an edit takes a layer's pixels: stops its playback and,
  /// for the active layer, abandons a running frame load.
  void prepareGIFFrameForEditing(const QUuid& layerID);
  /// The timeline's play button: inverts playback of the active layer, which
  /// plays only with at least two frames in play order.
  void toggleGIFPlayback(const QUuid& layerID);
  void stopGIFPlayback(const QUuid& layerID);
  /// Forgets every layer's shown frame and ends any load (new canvas,
  /// restored snapshot, cleared document).
  void resetGIFTimelines();
  /// Brings the running playback in line with the active layer's timeline:
  /// starts it when the playing flag is set and there are at least two
  /// frames, restarts it when the layer, the flag, the frame list or the
  /// timing changed, and stops it otherwise. Each played position loads its
  /// frame only while that layer is still the active animated layer. Runs on
  /// every change of the document, the active layer and the timelines.
  void updatePlayback();
  /// A playback is running.
  bool isPlaybackRunning() const { return playback_.isRunning(); }
  /// While playing, the frame after the one shown has been rendered ahead
  /// and is shown the moment its time comes.
  bool isNextPlaybackFrameReady() const;

  // ---- Frame commands (GIFFrameCommands.cpp) ----
  /// "Change GIF Delays" of the active animated layer `layerID`: a valid
  /// timing whose overrides name frames in play, differing from the current.
  void changeGIFDelays(const GIFFrameTiming& timing, const QUuid& layerID);
  /// "Duplicate GIF Frame": shows frame `frameIndex`, then inserts a copy of
  /// it (a fresh frame index showing the same file frame, with its edited
  /// pixels and delay) right after it and selects the copy.
  QFuture<void> duplicateGIFFrame(int frameIndex, const QUuid& layerID);
  /// "Delete GIF Frame(s)": shows the frame that stays selected, then takes
  /// the frames out of play; at least one frame must remain.
  QFuture<void> deleteGIFFrames(const std::set<int>& frameIndices, const QUuid& layerID);

  /// Drops the timeline states whose source is gone.
  void editGroupClosed() override;

signals:
  void gifTimelinesByLayerIDChanged();

private:
  /// The active layer when it is `layerID` and animated.
  const ImageLayer* activeAnimatedLayerWithID(const QUuid& layerID) const;
  /// Stores `state` as the timeline state of the layer `layerID`.
  void storeGIFTimeline(const QUuid& layerID, GIFLayerTimelineState state);
  void showLoadedFrame(const QUuid& layerID, const GIFAnimation& captured, int frameIndex,
                       int sourceFrame, ImportedImage frame);
  void reportUnreadableFrame(const QUuid& requestID, int frameIndex, const QString& message);
  bool frameCommandMayFinish(const QUuid& layerID, const GIFAnimation& read, int shown) const;
  QFuture<void> finishAfterFrameLoad(const QUuid& layerID, const GIFAnimation& read, int shown,
                                     std::function<void()> finish);
  void replaceAnimatedLayer(const ImageLayer& layer, const QString& name,
                            std::optional<int> selectFrame);
  void finishDuplicate(const QUuid& layerID, const GIFAnimation& read,
                       std::vector<GIFFrameReference> order, size_t position, int newIndex);
  void finishDelete(const QUuid& layerID, const GIFAnimation& read,
                    const std::set<int>& frameIndices, int shown);

  /// What a running playback plays: a change of any part restarts it.
  struct PlaybackKey {
    QUuid layerID;
    std::vector<GIFTimelineFrame> frames;
    GIFFrameTiming timing;
    friend bool operator==(const PlaybackKey&, const PlaybackKey&) = default;
  };
  std::optional<PlaybackKey> wantedPlayback() const;
  /// Shows the frame rendered ahead when it is `frameIndex` of the active
  /// layer `layerID`, it is ready, and a load could show it now; false
  /// leaves the frame to loadGIFFrame.
  bool showFrameAhead(const QUuid& layerID, int frameIndex);
  /// Starts rendering frame `frameIndex` of the active layer `layerID`, the
  /// one playback shows next, on the image importer.
  void renderFrameAhead(const QUuid& layerID, int frameIndex);

  SessionCore& core_;
  LayerChoice& layers_;
  OpenEdits& opens_;
  CanvasFeedback& feedback_;
  ProjectBusy& busy_;
  QHash<QUuid, GIFLayerTimelineState> gifTimelinesByLayerID_;
  GIFPlayback playback_;
  std::optional<PlaybackKey> playing_;
  /// The frame loads queued on the image importer: a load superseded by a
  /// newer one, an edit or a reset is skipped before it starts.
  std::shared_ptr<ImageImporterLane> gifFrameLoads_;
  /// The frame playback shows next, rendered while the one before shows, so
  /// that at its time it needs no round trip through the importer and the
  /// event loop, which a busy main thread or machine would make late.
  struct FrameAhead {
    QUuid layerID;
    int frameIndex = -1;
    GIFAnimation animation;
    QFuture<ImportedImage> rendered;
  };
  std::optional<FrameAhead> frameAhead_;
  /// The strip's thumbnails made last, for the showing they were made for,
  /// by the serial of the thumbnail each was made from and whether that is
  /// a file frame's.
  struct StripThumbnails {
    GIFFrameShowing showing;
    std::map<std::pair<std::uint64_t, bool>, PixelImage> shown;
  };
  mutable StripThumbnails stripThumbnails_;
};

} // namespace velmora
