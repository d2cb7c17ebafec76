// StatusStrip: the one-line strip along the bottom of the editor window.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace velmora {

class EditorSession;

/// The status strip of a session, 30 points high. On the left, the state
/// of the document: its zoom, canvas size, the size of the selection and
/// its colour space, or "Ready when you are" without a document. On the
/// right, what the program is busy with ("Working…", "Importing images…"
/// beside a small busy indicator) or else how to use the active tool.
/// Rebuilt whenever one of the session properties it shows changes.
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
  /// The texts shown on the left, in order: the zoom, size, selection and
  /// colour space with a document, else the ready text.
  QStringList leftTexts() const;
  /// The text on the right: the busy text or the tool hint.
  QString rightText() const;
  /// The busy indicator shows.
  bool showsBusyIndicator() const;

protected:
  void changeEvent(QEvent* event) override;

private:
  void reload();

  EditorSession& session_;
  QLabel* ready_;
  QLabel* zoom_;
  QLabel* size_;
  QLabel* selection_;
  QLabel* colorSpace_;
  QProgressBar* busy_;
  QLabel* right_;
};

} // namespace velmora
