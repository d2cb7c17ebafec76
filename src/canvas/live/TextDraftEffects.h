// TextDraftEffects: the effects of a layer whose text is being typed, rendered at the effects
// previews' scale once per change of the draft.
#pragma once

#include "model/effects/LayerEffects.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <cstdint>
#include <optional>

namespace velmora {

class EditorSession;
struct CanvasDrafts;

/// Renders the text draft of an existing layer with active, valid effects
/// through the session's effects previews (EffectsPreviewCache::renderNow:
/// reduced to their side limit) and keeps the result while the draft's
/// image, the effects, the layer's mask and the side limit stay, so a
/// keystroke costs one render at preview scale and a redraw none. Main
/// thread only.
class TextDraftEffects {
public:
  /// Sets `textEffects` of `drafts` (the session's drafts now) for their
  /// text draft; leaves it null without a draft of a layer with effects or
  /// when the render fails.
  void update(CanvasDrafts& drafts, const EditorSession& session);

private:
  std::uint64_t imageSerial_ = 0;
  std::uint64_t maskSerial_ = 0;
  std::optional<LayerTransform> maskPlacement_;
  LayerTransform placement_;
  LayerEffects effects_;
  int sideLimit_ = 0;
  PixelImage rendered_;
  double inset_ = 0;
};

} // namespace velmora
