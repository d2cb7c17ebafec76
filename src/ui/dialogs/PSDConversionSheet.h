// PSDConversionSheet: the sheet that says a Photoshop file is being read, then lists what its
// import converts.
#pragma once

#include "io/psd/PSDConversionRequest.h"
#include "session/import/ImportController.h"
#include "ui/SheetDialog.h"

#include <QPointer>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace velmora {

/// Shows the conversion question of one session (`conversionRequest`): while
/// the file is read, how far the reading has come (a busy indicator until
/// the first layer is read) and a disabled confirming button; then
/// one row per note, the layer's name above its message. Every way out
/// answers the session exactly once through answerPSDConversion: the
/// confirming button (Return) with true; "Cancel", Escape, closing the sheet
/// and destroying it while the question is still open with false. When the
/// session closes the question the sheet leaves without answering; so it
/// does through `closeQuietly` (its tab is no longer shown). It never
/// changes the document. Main thread only.
class PSDConversionSheet : public SheetDialogBase {
  Q_OBJECT

public:
  PSDConversionSheet(ImportController& imports, QWidget* parent = nullptr);
  ~PSDConversionSheet() override;

  /// Whom the sheet answers; null once that session is gone.
  const ImportController* imports() const { return imports_.data(); }
  /// The request shown.
  const PSDConversionRequest& request() const { return request_; }
  /// Leaves the screen without answering; the question stays open.
  void closeQuietly();

protected:
  void reject() override;

private:
  void followRequest();
  void answer(bool proceed);

  QPointer<ImportController> imports_;
  PSDConversionRequest request_;
  QLabel* title_;
  QLabel* explanation_;
  QStackedWidget* pages_;
  QListWidget* notes_;
  QProgressBar* reading_;
  QPushButton* confirm_;
  /// Answered, or closed: the sheet answers nothing more.
  bool answered_ = false;
  bool closed_ = false;
};

} // namespace velmora
