/*
 * Turns a picker target into a localized window title by testing its cases in turn and returning
 * at the first match.
 */
#include "session/color/ColorPickerTarget.h"

#include "platform/Localization.h"

namespace velmora {

QString ColorPickerTarget::windowTitle() const {
  if (const Palette* p = as<Palette>())
    return p->background ? localized("Color Picker (Background Color)")
                         : localized("Color Picker (Foreground Color)");
  if (const Effect* e = as<Effect>())
    return localized("Color Picker (%1 Color)").arg(title(e->kind));
  if (const GradientMap* g = as<GradientMap>())
    return g->highlights ? localized("Color Picker (Gradient Map Highlights)")
                         : localized("Color Picker (Gradient Map Shadows)");
  // Lights are numbered from 1 for the user, so index 0 reads "Light 1". The index is widened to
  // qint64 before the addition, so the largest int cannot overflow.
  if (const RimLight* r = as<RimLight>())
    return localized("Color Picker (Light %1)").arg(qint64(r->index) + 1);
  if (const Dither* d = as<Dither>())
    return d->light ? localized("Color Picker (Light Color)")
                    : localized("Color Picker (Dark Color)");
  if (as<Text>())
    return localized("Color Picker (Text Color)");
  if (const Dialog* d = as<Dialog>())
    return localized("Color Picker (%1)").arg(d->title);
  if (as<Vignette>())
    return localized("Color Picker (Vignette Color)");
  // Only the volumetric light is left here; it shares its title with the dither's light colour.
  return localized("Color Picker (Light Color)");
}

} // namespace velmora
