#include "ui/panels/filter/FilterBottomBar.h"

#include "platform/Localization.h"
#include "render/filters/RimLighting.h"
#include "render/filters/VolumetricLighting.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerCommandsController.h"
#include "ui/chrome/ElidedLabel.h"
#include "ui/dialogs/RebindableShortcut.h"
#include "ui/panels/filter/FilterSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>

#include <QPushButton>
#include <algorithm>
#include <initializer_list>

namespace velmora {

namespace {

/// Remove Background and Content-Aware Fill: their preview is the result.
bool isSlow(FilterKind kind) {
  return commitsPreparedPreview(kind);
}

/// The kinds whose preview takes long enough on a large picture that the
/// bar shows it is being made.
bool showsPreviewWork(FilterKind kind) {
  return isSlow(kind) || kind == FilterKind::rgbSplit;
}

/// Whether the light filters already know the subject of the edit's preview
/// source, so a preparing preview is not finding it.
bool subjectCached(const FilterEdit& edit) {
  const PixelImage& source = edit.hdrPreviewPixels ? edit.hdrPreviewPixels : edit.previewPixels;
  if (!source)
    return false;
  if (edit.kind == FilterKind::rimLight)
    return RimLighting::holdsMask(source.serial());
  return VolumetricLighting::knowsSubject(source);
}

} // namespace

FilterBottomBar::FilterBottomBar(FilterSheet& sheet, QWidget* parent)
    : QWidget(parent), sheet_(sheet), cancel_(new QPushButton(localized("Cancel"), this)),
      split_(new QPushButton(localized("Split to Layers"), this)), spinner_(new QProgressBar(this)),
      status_(new ElidedLabel(this)),
      extractDepth_(new QPushButton(localized("Extract Depth"), this)),
      ok_(new QPushButton(localized("OK"), this)) {
  setObjectName(QStringLiteral("filterBottomBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  cancel_->setObjectName(QStringLiteral("filterCancel"));
  split_->setObjectName(QStringLiteral("filterSplit"));
  split_->setToolTip(localized(
      "Split the layer's original channels into four grayscale layers, Red, Green, Blue and "
      "Alpha, for Export As › Channel Pack. Color under fully transparent pixels can't be "
      "recovered"));
  spinner_->setObjectName(QStringLiteral("filterSpinner"));
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setFixedSize(32, 10);
  status_->setObjectName(QStringLiteral("filterStatus"));
  // The buttons keep their whole titles: on a narrow dialog the status line
  // is the one that gives way, ending in "…".
  for (QPushButton* button : {cancel_, split_, extractDepth_, ok_})
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  QFont callout = status_->font();
  callout.setPointSizeF(callout.pointSizeF() * 0.92);
  status_->setFont(callout);
  status_->setForegroundRole(QPalette::PlaceholderText);
  extractDepth_->setObjectName(QStringLiteral("filterExtractDepth"));
  extractDepth_->setToolTip(localized("Close the filter and add the depth the haze goes by as a "
                                      "new layer: white is near, black is far"));
  ok_->setObjectName(QStringLiteral("filterOK"));
  ok_->setDefault(true);
  ok_->setAutoDefault(true);

  row->addWidget(cancel_);
  row->addWidget(split_);
  row->addStretch(1);
  row->addWidget(spinner_);
  row->addWidget(status_);
  row->addWidget(extractDepth_);
  row->addWidget(ok_);

  EditorSession& session = sheet.session();
  QPointer<EditorSession> guarded(&session);
  connect(cancel_, &QPushButton::clicked, this, [guarded] {
    if (guarded)
      guarded->filters().cancelFilterEdit();
  });
  connect(split_, &QPushButton::clicked, this, [guarded] {
    if (!guarded)
      return;
    guarded->filters().cancelFilterEdit();
    guarded->layerCommands().splitChannels();
  });
  connect(extractDepth_, &QPushButton::clicked, this, [guarded] {
    if (guarded)
      guarded->filters().extractDepth();
  });
  connect(ok_, &QPushButton::clicked, this, [this, guarded] {
    // A value typed but not entered yet counts.
    sheet_.commitTypedFields();
    // The apply itself runs on the worker pool; the dialog follows the
    // edit's committing flag and is hidden when the edit closes.
    if (guarded)
      guarded->filters().commitFilterEdit();
  });
  rebindableKeyboardShortcut(*cancel_, cancelChord());
  rebindableKeyboardShortcut(*ok_, confirmChord());
  refresh();
}

bool FilterBottomBar::waitsForDepth() const {
  const FilterEdit* edit = sheet_.edit();
  if (!edit || edit->kind != FilterKind::volumetricLight)
    return false;
  return sheet_.session().adjustmentEdits().preparingDepth() ||
         (edit->preparing && !subjectCached(*edit));
}

QString FilterBottomBar::statusText() const {
  const FilterEdit* edit = sheet_.edit();
  if (!edit)
    return {};
  if (edit->committing)
    return localized("Applying…");
  if (edit->preparing && showsPreviewWork(edit->kind))
    return localized("Working…");
  if (edit->kind == FilterKind::volumetricLight &&
      sheet_.session().adjustmentEdits().preparingDepth())
    return localized("Getting depth…");
  if (edit->preparing &&
      (edit->kind == FilterKind::rimLight || edit->kind == FilterKind::volumetricLight) &&
      !subjectCached(*edit))
    return localized("Finding the subject…");
  return {};
}

void FilterBottomBar::refresh() {
  const FilterEdit* edit = sheet_.edit();
  const std::optional<FilterKind> kind = sheet_.kind();
  const bool reEditing = sheet_.session().adjustmentEdits().adjustmentOriginal().has_value();
  // While applying, the status takes the room of the button it could not take.
  split_->setVisible(kind == FilterKind::rgbSplit && !reEditing && !(edit && edit->committing));
  extractDepth_->setVisible(kind == FilterKind::volumetricLight);
  const bool waiting = waitsForDepth();
  extractDepth_->setEnabled(!waiting);
  const bool slowNotReady =
      edit && isSlow(edit->kind) && (edit->preparing || edit->previewError.has_value());
  ok_->setEnabled(!waiting && !slowNotReady);
  const QString text = statusText();
  status_->setText(text);
  spinner_->setToolTip(text);
  spinner_->setVisible(!text.isEmpty());
  fitStatusText();
}

void FilterBottomBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitStatusText();
}

void FilterBottomBar::fitStatusText() {
  if (status_->text().isEmpty()) {
    status_->hide();
    return;
  }
  // Not laid out yet: the room is known once the bar shows.
  if (!isVisible()) {
    status_->show();
    return;
  }
  const int spacing = std::max(layout()->spacing(), 0);
  int taken = 0;
  int items = 1; // the stretch between the buttons
  for (QWidget* item :
       std::initializer_list<QWidget*>{cancel_, split_, spinner_, extractDepth_, ok_})
    if (!item->isHidden()) {
      // The spinner's width is fixed; the buttons ask for their titles.
      const bool fixed = item->minimumWidth() == item->maximumWidth();
      taken += fixed ? item->minimumWidth() : item->sizeHint().width();
      ++items;
    }
  // With the text the row holds one more item and one more gap.
  const int room = width() - taken - items * spacing;
  status_->setVisible(room >= status_->sizeHint().width());
}

} // namespace velmora
