// ElidedLabel: one line of text that gives way to its neighbours, ending in "…" when cut.
#pragma once

#include <QLabel>

namespace velmora {

/// A label of one line that asks for its whole text's width but can be made
/// as narrow as nothing; a text that does not fit ends in an ellipsis, and
/// the whole text shows as its tool tip then.
class ElidedLabel : public QLabel {
  Q_OBJECT

public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
};

} // namespace velmora
