/*
 * Mirrors the import controller's current request in a two-page sheet and sends back a single
 * answer. followRequest() runs once at construction and again on every change, copying the request
 * and refilling the widgets from the copy. Two flags steer the ending: `answered_` stops any
 * further answer, and `closed_` stops a second close. The ways out set them before calling
 * elsewhere, because such a call may come back into the sheet through the controller's signals.
 */
#include "ui/dialogs/PSDConversionSheet.h"

#include "platform/Localization.h"
#include "session/import/ImportController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

PSDConversionSheet::PSDConversionSheet(ImportController& imports, QWidget* parent)
    : SheetDialogBase(parent), imports_(&imports) {
  setObjectName(QStringLiteral("psdConversionSheet"));
  setWindowTitle(localized("Import Photoshop File"));
  setWindowModality(Qt::WindowModal);
  setMinimumSize(520, 360);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("title"));
  QFont titleFont = title_->font();
  titleFont.setBold(true);
  // Relative to the platform's own font: 10 points become 14.
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
  title_->setFont(titleFont);
  title_->setWordWrap(true);
  column->addWidget(title_);

  explanation_ = new QLabel(this);
  explanation_->setObjectName(QStringLiteral("explanation"));
  explanation_->setWordWrap(true);
  useSecondaryColor(explanation_);
  column->addWidget(explanation_);

  // The order of adding matters: the reading page is index 0 and the notes are index 1, as
  // followRequest() expects.
  pages_ = new QStackedWidget(this);
  pages_->setMinimumHeight(180);
  auto* reading = new QWidget(pages_);
  reading->setObjectName(QStringLiteral("reading"));
  auto* readingRow = new QHBoxLayout(reading);
  readingRow->setSpacing(10);
  readingRow->addStretch();
  reading_ = new QProgressBar(reading);
  reading_->setObjectName(QStringLiteral("readingProgress"));
  // An empty range makes QProgressBar show a busy indicator instead of a share.
  reading_->setRange(0, 0);
  reading_->setTextVisible(false);
  reading_->setMinimumWidth(160);
  readingRow->addWidget(reading_);
  auto* readingText = new QLabel(localized("Reading the Photoshop file…"), reading);
  useSecondaryColor(readingText);
  readingRow->addWidget(readingText);
  readingRow->addStretch();
  pages_->addWidget(reading);
  notes_ = new QListWidget(pages_);
  notes_->setObjectName(QStringLiteral("notes"));
  notes_->setSelectionMode(QAbstractItemView::NoSelection);
  notes_->setWordWrap(true);
  pages_->addWidget(notes_);
  column->addWidget(pages_, 1);

  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* cancel = new QPushButton(localized("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancel"));
  // Buttons in a QDialog are auto-default, so a focused Cancel would take over Return; this leaves
  // Return to the confirming button.
  cancel->setAutoDefault(false);
  confirm_ = new QPushButton(this);
  confirm_->setObjectName(QStringLiteral("confirm"));
  confirm_->setDefault(true);
  row->addWidget(cancel);
  row->addWidget(confirm_);
  column->addLayout(row);

  connect(cancel, &QPushButton::clicked, this, [this] { answer(false); });
  connect(confirm_, &QPushButton::clicked, this, [this] {
    if (!request_.isReading)
      answer(true);
  });
  connect(&imports, &ImportController::conversionRequestChanged, this,
          &PSDConversionSheet::followRequest);
  // The session closes the question, and with it the sheet.
  connect(&imports, &ImportController::showsConversionSheetChanged, this, [this] {
    // The question has been settled elsewhere, so the sheet is marked as answered and goes without
    // sending anything.
    if (imports_ && !imports_->showsConversionSheet()) {
      answered_ = true;
      closeQuietly();
    }
  });
  followRequest();
}

PSDConversionSheet::~PSDConversionSheet() {
  // Set first, so that a signal caused by the answer below can't close a dialog that is already
  // being destroyed.
  closed_ = true;
  // Gone while the question is still open: "Cancel".
  if (!answered_ && imports_ && imports_->showsConversionSheet())
    imports_->answerPSDConversion(false);
}

void PSDConversionSheet::followRequest() {
  // With no request the last one stays on show, so the text doesn't blank out while the sheet is
  // closing.
  if (!imports_ || !imports_->conversionRequest())
    return;
  request_ = *imports_->conversionRequest();
  title_->setText(request_.title);
  explanation_->setText(request_.isReading
                            ? localized("Reading the file to see what needs converting.")
                            : localized("Velmora will convert these Photoshop features. Nothing "
                                        "is applied until you continue."));
  confirm_->setText(request_.confirmTitle);
  confirm_->setEnabled(!request_.isReading);
  // The rows are rebuilt from scratch for every change, as a request carries its full list of
  // notes.
  notes_->clear();
  for (const PSDConversion& note : request_.conversions) {
    // Constructing the item with the list as its parent already appends it.
    auto* item = new QListWidgetItem(notes_);
    auto* cell = new QWidget(notes_);
    auto* cellColumn = new QVBoxLayout(cell);
    cellColumn->setContentsMargins(4, 4, 4, 4);
    cellColumn->setSpacing(4);
    auto* name = new QLabel(note.layerName, cell);
    // Layer names come from the file; by default QLabel would render one that looks like markup as
    // rich text.
    name->setTextFormat(Qt::PlainText);
    useHeadlineFont(name);
    auto* message = new QLabel(note.message, cell);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    cellColumn->addWidget(name);
    cellColumn->addWidget(message);
    // The list doesn't measure a widget set on an item, so the row needs the cell's size given to
    // it.
    item->setSizeHint(cell->sizeHint());
    notes_->setItemWidget(item, cell);
  }
  // Busy until the first layer is read, then the share done.
  if (request_.progress > 0) {
    reading_->setRange(0, 1000);
    // Counted in thousandths: 0.4256 becomes 426, and anything above 1 stops at 1000.
    reading_->setValue(int(std::lround(std::clamp(request_.progress, 0.0, 1.0) * 1000)));
  } else {
    reading_->setRange(0, 0);
  }
  pages_->setCurrentIndex(request_.isReading ? 0 : 1);
}

void PSDConversionSheet::answer(bool proceed) {
  if (answered_)
    return;
  // Set before the controller is told: if the answer makes it close the question at once, the
  // nested close finds the sheet answered, and the closeQuietly() below then returns early.
  answered_ = true;
  if (imports_)
    imports_->answerPSDConversion(proceed);
  closeQuietly();
}

// Escape and the window's close button both arrive here through QDialog, and count as Cancel
// unless an answer was already given.
void PSDConversionSheet::reject() {
  if (!answered_) {
    answer(false);
    return;
  }
  closeQuietly();
}

void PSDConversionSheet::closeQuietly() {
  if (closed_)
    return;
  closed_ = true;
  // Keeps the destructor from cancelling a question that is meant to stay open.
  answered_ = true;
  // The result is Rejected even after a confirmation, so callers can't learn the answer from it.
  // The qualified call bypasses any override of done().
  QDialog::done(Rejected);
}

} // namespace velmora
