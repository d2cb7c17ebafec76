// ToolKeys: the tool keys of the canvas and the layer table, read from the shortcut table.
#pragma once

class QKeyEvent;

namespace velmora {

class EditorSession;

/// Acts on a key press as one of the tool rows of the shortcut table's
/// "Canvas & Layers" group: the row whose built-in chord is the key (the
/// user's rebinding has already been translated in front of the view, see
/// ShortcutKeyFilter) selects its tool through the session, the swap and
/// reset rows exchange or reset the painting colours, the brush and
/// eraser rows also set the brush mode, Shift with the shape tool's key
/// cycles the shape kind while the shape tool is chosen, and the tool-mode
/// row steps the current tool's mode (only without any modifier and without
/// a text draft). The marquee, magic and lasso keys ignore auto-repeats of a
/// held key. Shift may be held with every other key; Ctrl, Alt or Meta make
/// no tool key. True when the key was one of these rows (also when the
/// session refused the switch, and for an ignored auto-repeat); false for
/// any other key, which the view passes on. Main thread only.
bool performToolKey(EditorSession& session, const QKeyEvent& event);

} // namespace velmora
