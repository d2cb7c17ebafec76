// PenInput: whether a tablet pen has been used in this run of the program.
#pragma once

#include <QObject>

class QEvent;

namespace velmora {

/// Publishes `seen`, which turns true at the first pen event of the run (a
/// pen coming into the tablet's proximity, a tablet event, or a mouse event
/// made by a pen) and stays true. Until then one application-wide event
/// filter looks at presses and drags; afterwards it is removed. Made at
/// launch, never released; main thread only.
class PenInput : public QObject {
  Q_OBJECT

public:
  static PenInput& shared();
  /// Watches the application's events until a pen is seen. The application
  /// keeps one for its whole run (shared()); one made apart starts unseen.
  PenInput();

  bool seen() const { return seen_; }
  bool isWatching() const { return watching_; }

  /// Whether `event` comes from a pen.
  static bool isPenEvent(const QEvent& event);
  /// Turns `seen` true once and stops watching.
  void markSeen();

signals:
  void seenChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool seen_ = false;
  bool watching_ = false;
};

} // namespace velmora
