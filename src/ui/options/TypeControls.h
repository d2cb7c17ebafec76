// TypeControls: the type tool's option row: face, size, colour, alignment, tracking and leading.
#pragma once

#include "model/text/LayerTextStyle.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace velmora {

class EditorSession;
class TypeFontPicker;

/// Shows the session's current text style (the draft's, else the active
/// editable text's, else the defaults for new text) and hands every change
/// to one session command, which decides where it lands and whether it is
/// valid. Keeps no state of its own. While a draft is open it offers
/// "Cancel" and "Done", otherwise "Edit Text". Disabled without a document
/// or while the session is busy. While the colour picker is open, each
/// change of its colour by at least one 8-bit step colours the draft's
/// selection. Main thread only.
class TypeControls : public QWidget {
  Q_OBJECT

public:
  explicit TypeControls(EditorSession& session, QWidget* parent = nullptr);

  /// The face the picker shows: with a draft, the one face of its selection
  /// ("" when it mixes faces) or, at a caret, the face before it.
  static QString shownFontName(const EditorSession& session);
  /// The Leading field's text for a stored leading: rounded, or empty for
  /// automatic.
  static QString leadingText(double leading);
  /// A typed leading: trimmed and read with '.' as the decimal point in any
  /// locale; 0 (automatic) when empty or not a number.
  static double parsedLeading(const QString& text);

  TypeFontPicker& fontPicker() const { return *font_; }
  QLineEdit& sizeField() const { return *size_; }
  QLineEdit& trackingField() const { return *tracking_; }
  QLineEdit& leadingField() const { return *leading_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refresh();
  void applySize();
  void applyTracking();
  /// Gives the keyboard back once a control is done: to the open text, or
  /// else to the canvas.
  void returnKeyboard();
  /// The picker's colour rounded to 8 bits while it is open.
  void followPicker();

  EditorSession& session_;
  TypeFontPicker* font_;
  QLineEdit* size_;
  QLabel* unit_;
  QPushButton* swatch_;
  QToolButton* align_[3];
  QLabel* trackingLabel_;
  QLineEdit* tracking_;
  QLabel* leadingLabel_;
  QLineEdit* leading_;
  QPushButton* cancel_;
  QPushButton* done_;
  QPushButton* edit_;
  bool refreshing_ = false;
  std::optional<PaletteColor> pickerColor_;
  /// The open colour picker is the text's.
  bool picksTextColor_ = false;
  /// Follows the open picker's colour into the text; one picker at a time.
  QMetaObject::Connection pickerColorFollow_;
};

} // namespace velmora
