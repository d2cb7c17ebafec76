// SheetDialog: a window-modal dialog that answers its host once, through a finish callback.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <utility>

namespace velmora {

/// A dialog shown as a sheet of its parent window that hands its host the
/// chosen `Options`, or none for "Cancel", exactly once: when it closes, or
/// with none when it is destroyed without closing. It deletes itself once
/// closed. The callback runs after the sheet has left the screen. Main thread
/// only.
template <typename Options> class SheetDialog : public QDialog {
public:
  using Finish = std::function<void(std::optional<Options>)>;

  SheetDialog(Finish finish, QWidget* parent) : QDialog(parent), finish_(std::move(finish)) {
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
  }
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
