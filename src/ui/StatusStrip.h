// StatusStrip: the one-line strip along the bottom of the editor window.
#pragma once

#include <QWidget>

#include <QPointer>

class QLabel;
class QProgressBar;

namespace velmora {

class CanvasView;
class EditorSession;

/// The status strip of a session, 30 points high. On the left, the state
/// of the document: its zoom, canvas size, the size of the selection and
/// its colour space, or "Ready when you are" without a document. On the
/// right, what the program is busy with ("Working…", "Importing images…"
/// beside a small busy indicator) or else how to use the active tool; a
/// project held only by a dialog waiting for the user's answer is not
/// "Working…". An import that has ended stays "Importing images…" until the
/// canvas it follows shows the imported picture.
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
  /// Keeps the import's progress showing after an import until `canvas`
  /// shows the picture it brought.
  void followPicture(CanvasView& canvas);

protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void reload();
  void importingChanged();

  EditorSession& session_;
  QLabel* ready_;
  QLabel* zoom_;
  QLabel* size_;
  QLabel* selection_;
  QLabel* colorSpace_;
  QProgressBar* busy_;
  QLabel* right_;
  QPointer<CanvasView> canvas_;
  /// An import ended and its picture is not on the canvas yet.
  bool awaitingPicture_ = false;
};

} // namespace velmora
