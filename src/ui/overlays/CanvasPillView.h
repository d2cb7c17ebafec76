// CanvasPillView: the small dark label with a close button that floats over the canvas while a
// viewing mode is on.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace velmora {

/// A pill 26 points high: an icon, a heading, a dimmer secondary text cut
/// at the tail beyond 220 points, and a close button, on black at 75 %
/// behind a faint white border. Its natural width is its contents'; the
/// close button runs the close action. Main thread only.
class CanvasPillView : public QWidget {
  Q_OBJECT

public:
  static constexpr int pillHeight = 26;
  static constexpr int widestName = 220;

  /// A pill with the icon `symbolName` ("rectangle.inset.filled",
  /// "printer", "exclamationmark.triangle"; an empty icon for any other
  /// name) whose close button is described by `closeDescription`, shows
  /// `closeToolTip` and runs `close`.
  CanvasPillView(const QString& symbolName, const QString& closeDescription,
                 const QString& closeToolTip, std::function<void()> close,
                 QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  const QString& detail() const { return detail_; }
  /// Shows `title` as the heading and `detail` as the secondary text; the
  /// pill takes its new natural width.
  void setTexts(const QString& title, const QString& detail);

  QLabel& heading() const { return *heading_; }
  QLabel& name() const { return *name_; }
  QToolButton& closeButton() const { return *closeButton_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  /// The white picture of a pill symbol `side` points square at device
  /// pixel ratio `ratio`; a null picture for an unknown name.
  static QPixmap symbolPixmap(const QString& name, int side, double ratio, bool bold = false);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void closeClicked();

  QString title_;
  QString detail_;
  QLabel* heading_;
  QLabel* name_;
  QToolButton* closeButton_;
  std::function<void()> close_;
};

} // namespace velmora
