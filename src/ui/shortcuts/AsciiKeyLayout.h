// AsciiKeyLayout: what a physical key types on the user's ASCII-capable keyboard layout.
#pragma once

#include <QString>

#include <memory>

class QKeyEvent;

namespace velmora {

/// Translates a physical key (the native scan code of a key event, an XKB
/// keycode on X11 and Wayland) to the text it types on an ASCII-capable
/// layout, so that single-letter keys find their commands while a layout
/// with other letters (Cyrillic, Greek, …) is active.
class AsciiKeyLayout {
public:
  virtual ~AsciiKeyLayout() = default;

  /// The text the key types, with Shift held or not, on the first of the
  /// layouts that gives ASCII for it; empty when none does.
  virtual QString asciiText(quint32 nativeScanCode, bool shift) const = 0;

  /// The layouts the desktop is set up with (XKB_DEFAULT_LAYOUT, else the
  /// system's keyboard configuration) followed by U.S. English, compiled
  /// once; none when the keyboard data cannot be compiled.
  static std::shared_ptr<const AsciiKeyLayout> current();

  /// The comma-separated XKB `layouts` with their `variants`; none when they
  /// cannot be compiled.
  static std::shared_ptr<const AsciiKeyLayout> fromLayouts(const QString& layouts,
                                                           const QString& variants = {});
};

/// A key-down event whose key or text is not ASCII, re-typed through
/// `layout`: the same type, modifiers, scan code and repeat flag, with the key
/// and text the ASCII layout gives. None (keep the event) for key-up events,
/// ASCII keys, a missing layout or a key the layout has no ASCII text for.
std::unique_ptr<QKeyEvent> asciiLayoutKeyEvent(const QKeyEvent& event,
                                               const AsciiKeyLayout* layout);

} // namespace velmora
