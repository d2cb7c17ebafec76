/*
 * Turns the develop panel's pages, tabs, channels and scopes into their titles, and builds the
 * help texts for a group's header buttons. The page titles are fixed literals, while the help
 * texts pass through localized() and take the group's name from the title() overload for
 * CameraRawGroup.
 */
#include "model/cameraraw/CameraRawPanelState.h"

#include "platform/Localization.h"

namespace velmora {

QString title(CameraRawCurvePage value) {
  return value == CameraRawCurvePage::point ? QStringLiteral("Point")
                                            : QStringLiteral("Parametric");
}

QString title(CameraRawPointChannel value) {
  switch (value) {
  case CameraRawPointChannel::red:
    return QStringLiteral("Red");
  case CameraRawPointChannel::green:
    return QStringLiteral("Green");
  case CameraRawPointChannel::blue:
    return QStringLiteral("Blue");
  // Covers rgb and also a value outside the enumerators, so a string comes back in each case.
  default:
    return QStringLiteral("RGB");
  }
}

QString title(CameraRawMixerPage value) {
  switch (value) {
  case CameraRawMixerPage::color:
    return QStringLiteral("Color");
  case CameraRawMixerPage::point:
    return QStringLiteral("Point Color");
  default:
    return QStringLiteral("HSL");
  }
}

QString title(CameraRawMixerTab value) {
  switch (value) {
  case CameraRawMixerTab::saturation:
    return QStringLiteral("Saturation");
  case CameraRawMixerTab::luminance:
    return QStringLiteral("Luminance");
  default:
    return QStringLiteral("Hue");
  }
}

QString title(CameraRawGradePage value) {
  switch (value) {
  case CameraRawGradePage::shadows:
    return QStringLiteral("Shadows");
  case CameraRawGradePage::midtones:
    return QStringLiteral("Midtones");
  case CameraRawGradePage::highlights:
    return QStringLiteral("Highlights");
  case CameraRawGradePage::global:
    return QStringLiteral("Global");
  default:
    return QStringLiteral("Three-Way");
  }
}

QString title(CameraRawScopeMode value) {
  return value == CameraRawScopeMode::vectorscope ? QStringLiteral("Vectorscope")
                                                  : QStringLiteral("Histogram");
}

// The text names what a click will do, not the present state: a shown Light group gives "Hide
// Light in the preview". The pieces are localized separately, so their spaces belong to the lookup
// keys.
QString showGroupHelp(CameraRawGroup group, bool shown) {
  return (shown ? localized("Hide ") : localized("Show ")) + title(group) +
         localized(" in the preview");
}

QString resetGroupHelp(CameraRawGroup group) {
  return localized("Reset ") + title(group) + localized(" to its defaults");
}

} // namespace velmora
