// TextDraftEffects: the effects of a layer whose text is being typed, kept at the effects
// previews' scale and re-rendered where a keystroke changed the draft.
#pragma once

#include "model/effects/LayerEffects.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>

namespace velmora {

class EditorSession;
class LayerEffectsSurface;
struct CanvasDrafts;

/// Shows the text draft of an existing layer with active, valid effects as
/// the session's effects previews show the layer (EffectsPreviewCache::
/// renderPreview: reduced to their side limit): the draft reduced to the
/// previews' scale and its effects on a live surface (LayerEffectsSurface).
/// A render drawn from the one before (TextDraft::changedFrom) is reduced
/// again only in the rows its changed rows reach, and its effects only
/// where those rows' effects reach; any other change renders both anew. A
/// redraw with the draft as it was renders nothing. Main thread only.
class TextDraftEffects {
public:
  TextDraftEffects();
  ~TextDraftEffects();
  TextDraftEffects(const TextDraftEffects&) = delete;
  TextDraftEffects& operator=(const TextDraftEffects&) = delete;

  /// Sets `textEffects` of `drafts` (the session's drafts now) for their
  /// text draft; leaves it null without a draft of a layer with effects or
  /// when the render fails.
  void update(CanvasDrafts& drafts, const EditorSession& session);

  /// The surface of the draft's effects; null while none is kept.
  const LayerEffectsSurface* surface() const { return surface_.get(); }

private:
  void forget();

  /// What the surface was made for.
  std::uint64_t imageSerial_ = 0;
  QSize imageSize_;
  std::uint64_t maskSerial_ = 0;
  std::optional<LayerTransform> maskPlacement_;
  LayerTransform placement_;
  LayerEffects effects_;
  int sideLimit_ = 0;
  /// The draft at the previews' scale, written in place where it changes,
  /// and the layer's grey mask at that scale (null without one).
  QImage reduced_;
  QImage mask_;
  std::unique_ptr<LayerEffectsSurface> surface_;
  /// The surface could not be made for the draft as it is.
  bool failed_ = false;
};

} // namespace velmora
