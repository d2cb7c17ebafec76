// SelectionAmountSheet: the dialog that asks by how many pixels to expand, contract or feather.
#pragma once

#include "session/selection/SelectionEditController.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace velmora {

class EditorSession;

/// The content of the selection-amount panel. The text typed lives here
/// until "OK" hands its amount to the session (which closes the panel and
/// changes the selection); "Cancel" or Escape closes the panel leaving the
/// remembered amounts and the selection as they were. Each opening starts
/// from the remembered amount of its operation. Main thread only.
class SelectionAmountSheet : public QWidget {
  Q_OBJECT

public:
  using Operation = SelectionEditController::SelectionAmountOperation;

  SelectionAmountSheet(EditorSession& session, Operation operation, QWidget* parent = nullptr);

  /// The largest amount of `operation`: 250 to feather, 500 otherwise.
  static int limit(Operation operation);
  /// `text` without surrounding white space as an optionally signed
  /// base-10 whole number within 1 … `limit`; none otherwise.
  static std::optional<int> parsedAmount(const QString& text, int limit);

  QLineEdit& field() const { return *field_; }
  QSlider& slider() const { return *slider_; }
  QLabel& hint() const { return *hint_; }
  QPushButton& okButton() const { return *ok_; }
  QPushButton& cancelButton() const { return *cancel_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  std::optional<int> amount() const;
  void setAmount(double value);
  void refresh();
  void accept();

  EditorSession& session_;
  Operation operation_;
  QLineEdit* field_;
  QSlider* slider_;
  QLabel* hint_;
  QPushButton* cancel_;
  QPushButton* ok_;
  bool refreshing_ = false;
};

} // namespace velmora
