// StatusStrip: the one-line strip along the bottom of the editor window.
#pragma once

#include <QWidget>

class QLabel;

namespace velmora {

class EditorSession;

/// The status strip of a session: the zoom as a percentage and the canvas
/// size while a document is open. 30 points high.
class StatusStrip : public QWidget {
  Q_OBJECT

public:
  static constexpr int stripHeight = 30;

  explicit StatusStrip(EditorSession& session, QWidget* parent = nullptr);

  /// "100%", "12.5%", "33.3%": the zoom in per cent with at most one
  /// fraction digit, in the current locale.
  static QString zoomText(double zoom);
  /// "4000 × 3000 px".
  static QString sizeText(int width, int height);

  QString zoomLabelText() const;
  QString sizeLabelText() const;

private:
  void reload();

  EditorSession& session_;
  QLabel* zoom_;
  QLabel* size_;
};

} // namespace velmora
