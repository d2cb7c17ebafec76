// FilterBottomBar: the last row of the filter dialog: Cancel, the filter's extra commands, progress
// and OK.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QResizeEvent;
class QProgressBar;
class QPushButton;

namespace velmora {

class FilterSheet;
struct FilterEdit;

/// Cancel (the user's Escape chord) cancels the pending edit; "Split to
/// Layers" (RGB split, not while an adjustment layer is re-edited) cancels
/// it and splits the active layer into channel layers; "Extract Depth"
/// (volumetric light) closes the filter and adds the depth layer; OK (the user's Return chord)
/// applies the edit (a value typed but not entered counts). The progress line shows "Applying…",
/// "Working…", "Getting depth…" or "Finding the subject…" after the first of its rules that holds,
/// or nothing. OK and Extract Depth are disabled while the depth is awaited, OK also for a slow
/// kind that is preparing or whose preview failed. Main thread only.
class FilterBottomBar : public QWidget {
  Q_OBJECT

public:
  explicit FilterBottomBar(FilterSheet& sheet, QWidget* parent = nullptr);

  /// The status text shown now; empty when the line is hidden.
  QString statusText() const;
  /// The depth the preview needs is being fetched.
  bool waitsForDepth() const;

  QPushButton& cancelButton() const { return *cancel_; }
  QPushButton& splitButton() const { return *split_; }
  QPushButton& extractDepthButton() const { return *extractDepth_; }
  QPushButton& okButton() const { return *ok_; }
  QLabel& statusLabel() const { return *status_; }

  /// Follows the session: visibility, enabled state and the status line.
  void refresh();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  /// Shows the status text beside its spinner when the bar has room for
  /// all of it next to the buttons' whole titles; else the spinner alone
  /// says it, the text as its tool tip.
  void fitStatusText();

  FilterSheet& sheet_;
  QPushButton* cancel_;
  QPushButton* split_;
  QProgressBar* spinner_;
  QLabel* status_;
  QPushButton* extractDepth_;
  QPushButton* ok_;
};

} // namespace velmora
