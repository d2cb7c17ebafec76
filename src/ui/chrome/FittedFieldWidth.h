// fittedFieldWidth: the width a one-line text field needs to show a value whole.
#pragma once

class QLineEdit;
class QString;

namespace velmora {

/// The width at which `field`, with its font, style, frame and margins,
/// shows `widest` without cutting any character off, the text cursor
/// after it included. Main thread only.
int fittedFieldWidth(const QLineEdit& field, const QString& widest);

} // namespace velmora
