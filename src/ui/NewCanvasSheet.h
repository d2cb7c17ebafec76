// NewCanvasSheet: the new-canvas form an empty project shows in the middle of its canvas area.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QToolButton;

namespace velmora {

class EditorSession;

/// The unit both sides are typed in.
enum class NewCanvasUnit { pixels, inches, centimeters, millimeters };
/// How a new canvas starts.
enum class NewCanvasBackground { transparent, white, black };

/// A preset size; its title is shown as it is, never translated.
struct CanvasPreset {
  QString title;
  int width = 0;
  int height = 0;

  /// The three groups of the preset menu, in order.
  static const std::vector<std::vector<CanvasPreset>>& groups();
  /// Every preset, group after group.
  static const std::vector<CanvasPreset>& all();

  friend bool operator==(const CanvasPreset&, const CanvasPreset&) = default;
};

/// Shown over the canvas of a project without a document, for as long as it
/// has none: the width and height of a new canvas typed in pixels, inches,
/// centimetres or millimetres, its resolution (72 or 300 per inch) and its
/// background (transparent, white or black), preset sizes and the size of a
/// picture on the clipboard; or a project opened or pictures imported
/// instead. Each time it is made it starts at 1920 × 1080 pixels, 72 per
/// inch, transparent. Disabled while the project imports or is busy. Main
/// thread only.
class NewCanvasSheet : public QWidget {
  Q_OBJECT

public:
  /// `import` asks for pictures to import into this project.
  NewCanvasSheet(EditorSession& session, std::function<void()> import, QWidget* parent = nullptr);

  /// Makes the canvas (width, height, background colour or none, resolution);
  /// unset, the session makes it itself.
  std::function<void(int, int, std::optional<QColor>, double)> onCreate;
  /// Opens a project instead; unset, "Open project" does nothing.
  std::function<void()> onOpen;
  /// Leaves the form as its project tab's × does; unset, leaving does
  /// nothing.
  std::function<void()> onDismiss;

  /// The pixel count that `text` stands for in `unit` at `resolution`: a
  /// whole number from 1 to 30000, or none.
  static std::optional<int> parsePixels(const QString& text, NewCanvasUnit unit, double resolution);
  /// `pixels` as the field shows it in `unit`: plain digits, or a print size
  /// with at most two fraction digits and "." whatever the locale.
  static QString formatPixels(int pixels, NewCanvasUnit unit, double resolution);
  /// The size of the first PNG or TIFF picture of `data` whose sides are
  /// within 1 … 30000 (its header only is read; sides swapped for a picture
  /// turned a quarter); none without one.
  static std::optional<QSize> clipboardImagePixelSize(const QMimeData* data);
  /// The unit's abbreviation after each field ("px", "in", "cm", "mm").
  static QString abbreviation(NewCanvasUnit unit);

  QString widthText() const;
  QString heightText() const;
  void setTexts(const QString& width, const QString& height);
  NewCanvasUnit unit() const { return unit_; }
  double resolution() const { return resolution_; }
  NewCanvasBackground background() const { return background_; }
  /// Both sides convert.
  bool isValid() const;
  /// Shows `width` × `height` pixels in the current unit.
  void applySize(int width, int height);
  /// Changes the unit, showing a valid size again in the new unit.
  void changeUnit(NewCanvasUnit unit);
  /// The next unit, background or resolution, as their pills switch them.
  void cycleUnit();
  void cycleBackground();
  void cycleResolution();
  /// The preset the sides match, if any.
  std::optional<CanvasPreset> matchingPreset() const;
  /// The resolution pill's tool tip.
  QString resolutionHelp() const;
  /// The validation message; empty while the sides are valid.
  QString validationMessage() const;
  /// Makes the canvas of the sides, background and resolution shown.
  void create();
  /// Escape (the chord of "Cancel current canvas operation") while the
  /// focus is in the form: `onDismiss`.
  void dismiss();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void reload();
  /// Takes the size of a picture on the clipboard, once per form.
  void suggestInitialSize();

  EditorSession& session_;
  QLineEdit* width_;
  QLineEdit* height_;
  QLabel* widthUnit_;
  QLabel* heightUnit_;
  QToolButton* presets_;
  QPushButton* backgroundPill_;
  QPushButton* unitPill_;
  QPushButton* resolutionPill_;
  QLabel* message_;
  QPushButton* create_;
  NewCanvasUnit unit_ = NewCanvasUnit::pixels;
  double resolution_ = 72;
  NewCanvasBackground background_ = NewCanvasBackground::transparent;
  bool suggestedClipboardSize_ = false;
};

} // namespace velmora
