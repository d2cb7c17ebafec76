// fittedFieldWidth: the width a one-line text field needs to show a value whole.
#pragma once

#include <QStringList>

#include <functional>

class QLineEdit;
class QString;

namespace velmora {

/// The width at which `field`, with its font, style, frame and margins,
/// shows `widest` without cutting any character off, the text cursor
/// after it included. Main thread only.
int fittedFieldWidth(const QLineEdit& field, const QString& widest);

/// Gives `field` the fixed width that shows the widest of `values` whole,
/// and no less than `least`, and fits it again whenever its font or style
/// changes. A number field passes the longest texts its range shows (both
/// ends, the widest fraction). Main thread only.
void fitFieldToValues(QLineEdit& field, QStringList values, int least = 0);

/// The texts, through `shown`, of the numbers of `lower` … `upper` that a
/// field showing at most `decimals` fraction digits shows widest: both ends
/// and, with fraction digits, the numbers one last digit inside them.
QStringList rangeEndTexts(double lower, double upper, int decimals,
                          const std::function<QString(double)>& shown);

} // namespace velmora
