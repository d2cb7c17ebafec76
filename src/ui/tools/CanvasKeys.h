// CanvasKeys: the canvas's key handling, acting by the rows of the shortcut table.
#pragma once

class QKeyEvent;

namespace velmora {

class CanvasView;
class EditorSession;

/// What a key press does on the canvas. The press arrives as its built-in
/// chord (ShortcutKeyFilter translated the user's rebinding in front of the
/// view, and swallowed a built-in chord whose command moved away); it is
/// matched to a row of the shortcut table and acted on by the row, so no
/// key is written here. In order: a zoom chord of the "Zoom In" and
/// "Zoom Out" menu rows (while they keep their built-in chords); Shift with
/// Delete or Backspace starts Content-Aware Fill when it can run and does
/// nothing otherwise; Escape ends a pointer drag; with Levels open, Escape
/// cancels it and every other key but the temporary hand is passed up; a
/// running stroke swallows every key, Escape dropping it unless the project
/// is busy; Escape drops a shape draft; while an outline is drawn (a lasso
/// or a marquee) Escape drops it, Return closes it and Delete takes its
/// last point back, and the arrows are passed up; Escape
/// drops a pending gradient (Return applies it),
/// the crop rectangle with the crop tool and a guide being dragged; Return
/// (or keypad Enter) ends a free transform; the temporary hand engages on
/// its key; the brush-size rows step the tip and the opacity-digit rows set
/// an opacity; the tool rows choose tools (see performToolKey). A step whose
/// operation the session does not offer yet passes its key up, as does
/// anything with Ctrl, Alt or Meta that is no zoom chord. Main thread only.
class CanvasKeys {
public:
  /// Makes this the key handling of `canvas`.
  static void install(CanvasView& canvas);
  /// Acts on `event` for `canvas`; true when the key was taken, false when
  /// it goes up to the window.
  static bool keyPress(CanvasView& canvas, const QKeyEvent& event);
  /// The zoom chords: Ctrl with the key of "Zoom In" (Shift may be held,
  /// keypad plus too) steps the zoom in, Ctrl with the key of "Zoom Out"
  /// (keypad minus too, not with Shift) out, each only while its menu row
  /// keeps its built-in chord; nothing without a document. True when the
  /// zoom was stepped.
  static bool zoomKey(EditorSession& session, const QKeyEvent& event);
  /// Shift with the key of "Zoom In" or "Zoom Out" ("+" and "_" on most
  /// layouts) cycles the active layer's blend mode forward or backward.
  /// True when the key was one of them.
  static bool blendCycleKey(EditorSession& session, const QKeyEvent& event);
  /// The keys of "Decrease brush size" and "Increase brush size" step the
  /// brush diameter while a painting tool is chosen, with Shift the brush
  /// hardness. True when the key was one of them.
  static bool brushTipKey(EditorSession& session, const QKeyEvent& event);
  /// The key of an "Opacity digit" row types that digit (at the session
  /// clock's time) while the tool takes opacity digits. True when it did.
  static bool opacityDigitKey(EditorSession& session, const QKeyEvent& event);
  /// The "Nudge" rows move the selection's outline by 1 or 10 pixels as one
  /// "Move Selection" step while a selection tool is chosen. True when they did.
  static bool selectionNudgeKey(EditorSession& session, const QKeyEvent& event);
  /// The same rows move what the move tool transforms, as one "Transform
  /// Layer(s)" step, or inside an open transform only its draft. True when
  /// they did.
  static bool transformNudgeKey(EditorSession& session, const QKeyEvent& event);
  /// The "Move selected pixels" rows (Ctrl with an arrow, Shift for 10)
  /// move the selected pixels of the active layer as one "Move Pixels" step,
  /// whatever the tool, while a selection with area exists and no outline is
  /// being drawn; a move that cannot start beeps. True when the key was one
  /// of them and acted on.
  static bool pixelNudgeKey(EditorSession& session, const QKeyEvent& event);
};

} // namespace velmora
