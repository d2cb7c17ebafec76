// withUnitLabel: a number field followed by its unit ("px", "%", "°").
#pragma once

class QString;
class QWidget;

namespace velmora {

/// A row of `field`, unchanged, and then `unit` as plain text 2 points after
/// it, the two centred on each other. The unit is shown as given, in every
/// language, in the row's own font and colour; it may be empty. The row
/// takes `field` as its child and sizes to its two children.
QWidget* withUnitLabel(QWidget* field, const QString& unit, QWidget* parent = nullptr);

} // namespace velmora
