// ShapeControls: the option bar of the shape tool.
#pragma once

#include "model/shapes/ShapeLineCap.h"
#include "model/shapes/ShapeLineStyle.h"

#include <QImage>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace velmora {

class EditorSession;

/// The row shown while the shape tool is chosen: the kind (Rectangle,
/// Ellipse, Line), a swatch of the fill colour (the foreground colour; a
/// click opens the colour picker on it), then for lines the width (scrubbed
/// label, slider up to 50, field up to 5000), dash style and cap, and for
/// rectangles the corner radius (slider up to 200, field up to 5000) and
/// "Smooth Corners". It keeps nothing of its own: each control reads the
/// session's shape settings and writes one back; the settings are taken by
/// the next shape drawn, never by existing layers. Choosing a kind drops a
/// shape being dragged out. Return in a field or Escape hands the keyboard
/// back to the canvas. Disabled while the session shows its busy indicator
/// or has no document. Main thread only.
class ShapeControls : public QWidget {
  Q_OBJECT

public:
  explicit ShapeControls(EditorSession& session, QWidget* parent = nullptr);

  /// The width a typed or stepped value stores: 4 when not finite, else
  /// clamped to 1 … 5000.
  static double storedLineWidth(double value);
  /// The radius a typed or stepped value stores: 0 when not finite, else
  /// clamped to 0 … 5000.
  static double storedCornerRadius(double value);
  /// A field's text read in the user's locale ("inf" and "nan" included);
  /// none when it is no number.
  static std::optional<double> parsedNumber(const QString& text);
  /// The pictures of the style and cap menus: drawn in black on first use
  /// under their name ("style.Dotted", "cap.Round"…), kept for the life of
  /// the process and shared by every bar.
  static QImage styleImage(ShapeLineStyle style);
  static QImage capImage(ShapeLineCap cap);
  /// How many pictures have been drawn so far.
  static int drawnImageCount();

  QLineEdit& widthField() const { return *width_; }
  QLineEdit& radiusField() const { return *radius_; }
  QSlider& widthSlider() const { return *widthSlider_; }
  QSlider& radiusSlider() const { return *radiusSlider_; }
  QCheckBox& smoothCorners() const { return *smooth_; }
  QComboBox& styleMenu() const { return *style_; }
  QComboBox& capMenu() const { return *cap_; }
  QPushButton& fillSwatch() const { return *swatch_; }
  QWidget& lineGroup() const { return *lineGroup_; }
  QWidget& rectangleGroup() const { return *rectangleGroup_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refresh();
  void setLineWidth(double value);
  void setCornerRadius(double value);
  void applyWidthField();
  void applyRadiusField();
  void focusCanvas();

  EditorSession& session_;
  QAbstractButton* kinds_[3];
  QPushButton* swatch_;
  QWidget* lineGroup_;
  QLabel* widthLabel_;
  QSlider* widthSlider_;
  QLineEdit* width_;
  QComboBox* style_;
  QComboBox* cap_;
  QWidget* rectangleGroup_;
  QLabel* radiusLabel_;
  QSlider* radiusSlider_;
  QLineEdit* radius_;
  QCheckBox* smooth_;
  bool refreshing_ = false;
};

} // namespace velmora
