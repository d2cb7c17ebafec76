/*
 * Holds the state of an open colour range edit and tells listeners when a part of it changes. The
 * preview is compared by image identity; the other setters store through assignChanged() and emit
 * their own signal when it reports a difference.
 */
#include "session/selection/ColorRangeEdit.h"

#include "session/core/Assign.h"

namespace velmora {

ColorRangeEdit::ColorRangeEdit(QImage image, std::optional<DocumentSelection> original,
                               QUuid documentID)
    : image_(std::move(image)), original_(std::move(original)), documentID_(documentID) {}

void ColorRangeEdit::setFuzziness(double value) {
  if (assignChanged(fuzziness_, value))
    emit fuzzinessChanged();
}

void ColorRangeEdit::setInvert(bool value) {
  if (assignChanged(invert_, value))
    emit invertChanged();
}

void ColorRangeEdit::setSampleMode(HueSampleMode value) {
  if (assignChanged(sampleMode_, value))
    emit sampleModeChanged();
}

void ColorRangeEdit::setHeld(std::optional<HueSampleMode> value) {
  if (assignChanged(held_, value))
    emit heldChanged();
}

// A shared copy of the stored image has the same key and stays silent, as does a null image set
// over a null one, since both keys are 0.
void ColorRangeEdit::setPreview(QImage value) {
  // Images are told apart by identity: a new preview always notifies.
  if (preview_.cacheKey() == value.cacheKey())
    return;
  preview_ = std::move(value);
  emit previewChanged();
}

void ColorRangeEdit::setInclude(std::vector<std::uint8_t> value) {
  if (assignChanged(include_, std::move(value)))
    emit includeChanged();
}

void ColorRangeEdit::setExclude(std::vector<std::uint8_t> value) {
  if (assignChanged(exclude_, std::move(value)))
    emit excludeChanged();
}

void ColorRangeEdit::setError(std::optional<QString> value) {
  if (assignChanged(error_, std::move(value)))
    emit errorChanged();
}

} // namespace velmora
