// isTextEditing: whether the keyboard focus is in a place where text is typed.
#pragma once

class QWidget;

namespace velmora {

/// True when `focus` is a widget the user types text into: a line edit, a
/// spin box or its field, a text or plain-text editor, an editable combo
/// box. False for none.
bool isTextEditing(const QWidget* focus);

/// `isTextEditing` of the application's focus widget.
bool isEditingText();

} // namespace velmora
