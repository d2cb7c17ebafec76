// SheetDialog: a window-modal dialog that answers its host once, through a finish callback.
#pragma once

#include <QDialog>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

class QPushButton;
class QVBoxLayout;

namespace velmora {

/// The layout every sheet shares, whatever it answers with. Main thread only.
class SheetDialogBase : public QDialog {
protected:
  explicit SheetDialogBase(QWidget* parent);

  /// Lays the sheet out as one column that starts with `title` in large bold
  /// type.
  QVBoxLayout* addTitledColumn(const QString& title);
  /// Adds a grid of rows to `column`, each a label (English, shown
  /// localized) beside its field; the label is named after the field with
  /// "Label" added ("widthLabel").
  void addFieldRows(QVBoxLayout* column,
                    std::initializer_list<std::pair<const char*, QWidget*>> rows);
  /// Adds a sunken horizontal line to `column`.
  void addDivider(QVBoxLayout* column);
  /// Ends `column` with "Cancel", which rejects, then `besideCancel` if any,
  /// and at the right the default button `confirm`, named `confirmName`,
  /// which accepts. Gives the confirm button.
  QPushButton* addAnswerButtons(QVBoxLayout* column, const QString& confirm,
                                const QString& confirmName, QPushButton* besideCancel = nullptr);
};

/// A dialog shown as a sheet of its parent window that hands its host the
/// chosen `Options`, or none for "Cancel", exactly once: when it closes, or
/// with none when it is destroyed without closing. It deletes itself once
/// closed. The callback runs after the sheet has left the screen. Main thread
/// only.
template <typename Options> class SheetDialog : public SheetDialogBase {
public:
  using Finish = std::function<void(std::optional<Options>)>;

  SheetDialog(Finish finish, QWidget* parent)
      : SheetDialogBase(parent), finish_(std::move(finish)) {}
  ~SheetDialog() override {
    if (finish_)
      std::exchange(finish_, {})(std::nullopt);
  }

  /// Accepting answers with `chosen`, and is refused while it gives none.
  void done(int result) override {
    std::optional<Options> answer;
    if (result == Accepted) {
      answer = chosen();
      if (!answer)
        return;
    }
    Finish finish = std::exchange(finish_, {});
    QDialog::done(result);
    if (finish)
      finish(std::move(answer));
  }

protected:
  /// The values OK answers with; none while they are not valid.
  virtual std::optional<Options> chosen() const = 0;

private:
  Finish finish_;
};

} // namespace velmora
