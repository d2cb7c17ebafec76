// SessionComposite: the display state of an editing session as the CPU composite honours it.
#pragma once

#include "model/pixels/ImportedImage.h"
#include "model/transform/LayerTransform.h"
#include "render/composite/CompositeDisplay.h"

#include <optional>

namespace velmora {

class EditorSession;
struct ImageLayer;

/// The placement to draw `layer` with now: while a transform edit that does
/// not move a mask is open, the edit's live placement for the layer (the
/// draft for the edited layer, or a group member's original placement
/// carried from the group's box to the draft); else, while a filter preview
/// of the layer is shown with a prepared image and placement, that
/// placement; else the layer's own transform. Main thread only.
LayerTransform displayedTransform(const EditorSession& session, const ImageLayer& layer);

/// The prepared preview drawn in place of `layer`'s pixels while an open
/// Levels, Hue/Saturation or filter edit of that layer shows one; none
/// otherwise.
std::optional<ImportedImage> editPreviewImage(const EditorSession& session,
                                              const ImageLayer& layer);

/// What `session` shows differently from its document's own values, for
/// renderDocumentComposite: displayed placements, mask placements, the
/// blend-mode hover and the shown frames of animated layers. Empty without a
/// document. Main thread only; the value may then go to any thread.
CompositeDisplay compositeDisplay(const EditorSession& session);

} // namespace velmora
