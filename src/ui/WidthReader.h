// WidthReader: reports the width of a widget whenever it changes.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace velmora {

/// Watches `watched` and calls `report` with its width in points each time
/// the width changes. A hidden widget is not laid out, so its last width
/// stays reported. Main thread only; owned by the watched widget.
class WidthReader : public QObject {
  Q_OBJECT

public:
  WidthReader(QWidget& watched, std::function<void(double)> report);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::function<void(double)> report_;
  int reported_ = -1;
};

} // namespace velmora
