// ICC profiles built in code for the CMYK tests, so they need no system files.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::testing {

/// A CMYK output profile (Lab PCS, tables both ways) whose gamut is sRGB with
/// its chroma scaled by `chroma`: greys survive the round trip, saturated
/// colours such as pure blue come back duller. `description` goes into the
/// description tag; an empty one leaves a description of spaces only.
QByteArray makeCMYKProfile(const QString& description, double chroma = 0.7);

/// An sRGB display profile.
QByteArray makeRGBProfile();

/// A grey profile.
QByteArray makeGreyProfile();

/// `profile` with the content of its PCS-to-device table overwritten, so lcms2
/// still opens it and lists its tables but cannot build a transform into it.
QByteArray withBrokenOutputTable(const QByteArray& profile);

} // namespace velmora::testing
