// NavigationToolHeader: the option row of the hand and zoom tools, with the zoom tool's percentage
// field.
#pragma once

#include "ui/options/OptionRow.h"

#include <QString>

#include <optional>

class QLabel;
class QLineEdit;

namespace velmora {

class ArrowStepping;
class EditorSession;
class NumericScrub;

/// The row names its tool ("Pan" for the hand, "Zoom" for the zoom tool)
/// and, for the zoom tool only, shows the canvas zoom as a percentage in a
/// field followed by a "%" label. A typed percentage is applied when the
/// field loses the focus (Return and Escape both leave it and hand the
/// keyboard back to the canvas); Up and Down step the typed value by one
/// point (ten with Shift) and apply it at once; dragging the "%" label
/// sideways changes the zoom by one point per point of travel. The zoom is
/// only ever changed through the viewport's `setZoom` about the view's
/// centre, never while the project is busy. The same row serves both tools
/// and follows a switch between them. Main thread only.
class NavigationToolHeader : public OptionRow {
  Q_OBJECT

public:
  static constexpr double lowestPercent = 0.1;
  static constexpr double highestPercent = 3200;

  explicit NavigationToolHeader(EditorSession& session, QWidget* parent = nullptr);

  QLineEdit& zoomField() const { return *field_; }
  QLabel& percentLabel() const { return *percent_; }
  /// The text the row itself last put into the field.
  const QString& displayedZoomText() const { return displayedZoomText_; }
  /// The zoom field has the keyboard focus.
  bool isEditingZoom() const { return editingZoom_; }

  /// Zoom `zoom` as the field shows it: zoom × 100 with two decimals, the
  /// trailing zeros (and a point left bare) removed; "33.33", "12.5", "100".
  static QString formattedZoom(double zoom);
  /// The percentage a typed text asks for: the text trimmed, every "%"
  /// removed, then read whole as a number with a point as the decimal
  /// separator (an exponent allowed); none unless that is a finite number
  /// above 0.
  static std::optional<double> typedPercentage(const QString& text);
  /// The value arrow keys step from for field text `text`: its digits and
  /// points read as a number, else `current`.
  static double steppingPercentage(const QString& text, double current);

  /// Writes the formatted zoom into the field and `displayedZoomText`.
  void refreshZoomText();
  /// Applies a typed text that differs from what the row last displayed,
  /// then reformats the field.
  void applyZoomText();
  /// Leaves the field (which applies its text) and asks the canvas to take
  /// the keyboard focus.
  void endZoomEditing();
  /// The viewport's zoom × 100.
  double zoomPercent() const;
  /// `steppingPercentage` of the field's text.
  double typedZoomPercent() const;
  /// Puts `percent`, limited to 0.1…3200, into the field and applies it.
  void setZoomPercent(double percent);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// A zoom change made elsewhere: reformats unless the user is typing.
  void zoomDidChange();
  void followTool();
  void refreshEnabled();
  void setEditingZoom(bool editing);

  EditorSession& session_;
  QLabel* title_;
  QWidget* zoomControls_;
  QLineEdit* field_;
  QLabel* percent_;
  ArrowStepping* stepping_;
  NumericScrub* scrub_;
  QString displayedZoomText_;
  bool editingZoom_ = false;
  double shownZoom_ = 0;
};

} // namespace velmora
