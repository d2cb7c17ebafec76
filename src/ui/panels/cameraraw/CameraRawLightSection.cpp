// The Light section of the develop panel: exposure and the five tone rows.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "platform/Localization.h"

#include <QVBoxLayout>

namespace velmora {

// Works from a table: each entry joins a key, texts and limits with an accessor made from a member
// pointer. The accessors share one type, so pairing a label with the wrong member would still
// compile.
void CameraRawControls::buildLightSection(QVBoxLayout& body) {
  using S = CameraRawSettings;
  using Track = CameraRawSlider::Track;
  // Wrapped in std::optional because contrast passes std::nullopt instead. The choice has to agree
  // with the help text: exposure, highlights and whites mention clipped highlights, shadows and
  // blacks mention clipped shadows.
  const auto highlights = std::optional(CameraRawClipping::highlights);
  const auto shadows = std::optional(CameraRawClipping::shadows);
  // Exposure runs from -5 to 5 in steps of 0.01, the other rows from -100 to 100 in steps of 1.
  // The final 0 is the reset value.
  const CameraRawRowSpec rows[] = {
      {"exposure", VELMORA_TR_NOOP("Exposure"),
       VELMORA_TR_NOOP("Brightens or darkens the whole picture, in stops of light. Hold Alt to "
                       "see clipped highlights."),
       &cameraRawField<&S::exposure>, -5, 5, 0.01, 100, 2, highlights, Track::plain, 0, 0},
      {"contrast", VELMORA_TR_NOOP("Contrast"),
       VELMORA_TR_NOOP("Makes light and dark tones more or less different, mostly around the "
                       "middle."),
       &cameraRawField<&S::contrast>, -100, 100, 1, 1, 0, std::nullopt, Track::plain, 0, 0},
      {"highlights", VELMORA_TR_NOOP("Highlights"),
       VELMORA_TR_NOOP("Adjusts the bright parts of the picture. Hold Alt to see clipped "
                       "highlights."),
       &cameraRawField<&S::highlights>, -100, 100, 1, 1, 0, highlights, Track::plain, 0, 0},
      {"shadows", VELMORA_TR_NOOP("Shadows"),
       VELMORA_TR_NOOP("Adjusts the dark parts of the picture. Hold Alt to see clipped shadows."),
       &cameraRawField<&S::shadows>, -100, 100, 1, 1, 0, shadows, Track::plain, 0, 0},
      {"whites", VELMORA_TR_NOOP("Whites"),
       VELMORA_TR_NOOP("Sets the brightest point. Hold Alt to see clipped highlights."),
       &cameraRawField<&S::whites>, -100, 100, 1, 1, 0, highlights, Track::plain, 0, 0},
      {"blacks", VELMORA_TR_NOOP("Blacks"),
       VELMORA_TR_NOOP("Sets the darkest point. Hold Alt to see clipped shadows."),
       &cameraRawField<&S::blacks>, -100, 100, 1, 1, 0, shadows, Track::plain, 0, 0},
  };
  // Rows are added in table order, so moving an entry moves its slider.
  for (const CameraRawRowSpec& spec : rows)
    addRow(body, spec);
}

} // namespace velmora
