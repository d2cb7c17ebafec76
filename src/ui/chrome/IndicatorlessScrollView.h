// IndicatorlessScrollView: vertical scrolling without scroll bars, border or background.
#pragma once

#include <QScrollArea>

namespace velmora {

/// Shows one content widget, always as wide as the visible area and as tall
/// as it wants to be (its size hint for that width), scrolled vertically by
/// the wheel or trackpad, with no scroll bar ever shown, no frame and no
/// background of its own. It offers vertical bounce only when the content
/// is more than one point taller than the visible area, and never a
/// horizontal one. Main thread only.
class IndicatorlessScrollView : public QScrollArea {
  Q_OBJECT

public:
  /// Takes `content` as its own.
  explicit IndicatorlessScrollView(QWidget* content, QWidget* parent = nullptr);

  QWidget& content() const { return *widget(); }
  /// Whether the content can scroll (and bounce) vertically.
  bool bouncesVertically() const { return bounces_; }
  /// Sizes the content to the visible width and its wanted height; called on
  /// every layout of the view and after the content changes.
  void resizeHost();

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool bounces_ = false;
};

} // namespace velmora
