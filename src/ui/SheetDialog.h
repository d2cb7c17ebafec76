// SheetDialog: a window-modal dialog that answers its host once, through a finish callback.
#pragma once

#include <QDialog>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

class QKeyEvent;
class QShowEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmora {

/// The layout every sheet shares, whatever it answers with. Main thread only.
class SheetDialogBase : public QDialog {
protected:
  explicit SheetDialogBase(QWidget* parent);

  /// Lays the sheet out as one column with 24 points of padding, `width`
  /// points wide and `spacing` points between its rows when given, that
  /// starts with `title` in large bold type.
  QVBoxLayout* addTitledColumn(const QString& title, int width = 0, int spacing = -1);
  /// Adds a grid of rows to `column`, each a label (English, shown
  /// localized) beside its field; the label is named after the field with
  /// "Label" added ("widthLabel").
  void addFieldRows(QVBoxLayout* column,
                    std::initializer_list<std::pair<const char*, QWidget*>> rows);
  /// Adds a sunken horizontal line to `column`.
  void addDivider(QVBoxLayout* column);
  /// Ends `column` with "Cancel" (named "cancel"), which rejects, then
  /// `besideCancel` if any, and at the right the default button `confirm`,
  /// named `confirmName`, which accepts. Cancel answers to the chord of
  /// "Cancel current canvas operation" (Escape unless rebound), the confirm
  /// button to that of "Apply current canvas operation" (Return unless
  /// rebound). Gives the confirm button.
  QPushButton* addAnswerButtons(QVBoxLayout* column, const QString& confirm,
                                const QString& confirmName, QPushButton* besideCancel = nullptr);
  /// Gives `cancel` and `confirm` the rebindable chords of Cancel and of the
  /// confirming button; from then on Escape and Return act only through
  /// them, never through the dialog's built-in keys.
  void useRebindableAnswers(QPushButton& cancel, QPushButton& confirm);
  /// Hands the text being typed into a number field to the field, as
  /// leaving it would, so that a chord pressed while typing answers with
  /// what is shown.
  void commitTypedNumbers();
  /// Closes a colour picker that one of the sheet's swatches opened,
  /// keeping the colour it shows.
  void finishColorPickers();

  /// The smaller type of notes and summaries.
  static void useCalloutFont(QWidget* widget);
  /// The dimmer text of notes and summaries.
  static void useSecondaryColor(QWidget* widget);
  /// `label` in orange when it states a broken limit, else in the
  /// secondary colour.
  static void showAsWarning(QLabel* label, bool warning);
  /// A bold section heading.
  static void useHeadlineFont(QWidget* widget);

  void keyPressEvent(QKeyEvent* event) override;
  /// A sheet hangs from the top edge of its window, centred across it, so
  /// that it opens in the same place whatever rows it shows this time.
  void showEvent(QShowEvent* event) override;

private:
  bool rebindableAnswers_ = false;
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
  /// Either way an open colour picker of the sheet closes first, keeping
  /// its colour.
  void done(int result) override {
    std::optional<Options> answer;
    if (result == Accepted) {
      commitTypedNumbers();
      if (!chosen())
        return;
    }
    finishColorPickers();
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
