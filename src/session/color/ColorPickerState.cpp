/*
 * Stores the picker's values and signals only when a value really differs from the one held.
 */
#include "session/color/ColorPickerState.h"

namespace velmora {

void ColorPickerState::setEditedText(std::optional<EditedText> value) {
  // Compared first, since the move below empties `value`.
  const bool same =
      editedText_.has_value() == value.has_value() &&
      (!value || (editedText_->draftID == value->draftID && editedText_->style == value->style));
  editedText_ = std::move(value);
  if (!same)
    emit editedTextChanged();
}

void ColorPickerState::setHsb(const PickerHSB& value) {
  if (hsb_ == value)
    return;
  hsb_ = value;
  emit hsbChanged();
}

} // namespace velmora
