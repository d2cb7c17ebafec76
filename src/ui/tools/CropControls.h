// CropControls: the option bar of the crop tool.
#pragma once

#include <QWidget>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class EditorSession;

/// The row shown while the crop tool is chosen: "Crop", the ratio menu
/// (presets, the canvas's own ratio, a custom ratio typed into a popup),
/// the rectangle's size while there is one, then "Cancel" and "Apply
/// Crop". It keeps nothing of its own but the custom text: a choice sets
/// the session's ratio choice and fits the rectangle to it. Disabled while
/// the session shows its busy indicator or has no document. Main thread
/// only; the session must outlive it.
class CropControls : public QWidget {
  Q_OBJECT

public:
  explicit CropControls(EditorSession& session, QWidget* parent = nullptr);

  /// The text a custom ratio is stored as: the pieces around ":" trimmed,
  /// empty ones dropped, "," read as ".", joined by ":" again.
  static QString normalizedRatio(const QString& text);

  QComboBox& ratioMenu() const { return *ratio_; }
  QLabel& sizeLabel() const { return *size_; }
  QPushButton& cancelButton() const { return *cancel_; }
  QPushButton& applyButton() const { return *apply_; }
  /// The custom-ratio popup; null until first opened.
  QFrame* customRatioForm() const { return form_; }
  QLineEdit* customRatioField() const { return field_; }
  QPushButton* customRatioApply() const { return formApply_; }
  QLabel* customRatioWarning() const { return warning_; }

private:
  /// Fills the menu: the preset groups, a custom choice made earlier, "Custom…".
  void fillMenu();
  void refresh();
  void chooseRatio(const QString& value);
  void openCustomRatio();
  void applyCustomRatio();
  void refreshCustomRatio();

  EditorSession& session_;
  QComboBox* ratio_;
  QLabel* size_;
  QPushButton* cancel_;
  QPushButton* apply_;
  QFrame* form_ = nullptr;
  QLineEdit* field_ = nullptr;
  QPushButton* formApply_ = nullptr;
  QLabel* warning_ = nullptr;
  QString customRatio_ = QStringLiteral("4:5");
  bool filling_ = false;
};

} // namespace velmora
