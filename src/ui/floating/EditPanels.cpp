/*
 * Turns changes in the session's edit state into floating panels. Each panel reaction compares the
 * session's present value with the one last seen, returns when nothing relevant changed, and
 * otherwise stores the new value and either dismisses the panel or sets its onClose and presents
 * fresh content. Content comes from the replaceable makers in EditPanelContents, with a
 * placeholder when there is none. Closing works the other way round: onClose cancels the edit in
 * the session. The remaining reactions end orphaned effect edits, request canvas focus and run the
 * import dialog.
 */
#include "ui/floating/EditPanels.h"

#include "canvas/CanvasView.h"
#include "io/import/ImageImporter.h"
#include "model/document/CanvasDocument.h"
#include "model/effects/LayerEffects.h"
#include "platform/Localization.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/import/ImportController.h"
#include "session/selection/ColorRangeController.h"
#include "session/view/ViewportController.h"
#include "ui/dialogs/RebindableShortcut.h"
#include "ui/options/SelectionAmountSheet.h"
#include "ui/panels/ColorRangeSheet.h"
#include "ui/panels/EffectsSheet.h"
#include "ui/panels/HueSaturationSheet.h"
#include "ui/panels/LevelsSheet.h"
#include "ui/panels/filter/FilterSheet.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

static const QString editPanelKey = QStringLiteral("editPanel");

// The makers are filled in once, on the first call. The reference is to the one shared object and
// is not const, so replacing a maker affects every panel presented afterwards, while panels
// already open keep their content. An empty maker is allowed: the reactions test it before the
// call and fall back to the placeholder.
EditPanelContents& EditPanelContents::shared() {
  static EditPanelContents contents = [] {
    EditPanelContents made;
    made.effects = [](EditorSession& session, LayerEffectKind kind) -> QWidget* {
      return new EffectsSheet(session, kind);
    };
    made.colorRange = [](EditorSession& session) -> QWidget* {
      return new ColorRangeSheet(session);
    };
    made.levels = [](EditorSession& session) -> QWidget* { return new LevelsSheet(session); };
    made.hueSaturation = [](EditorSession& session) -> QWidget* {
      return new HueSaturationSheet(session);
    };
    made.filter = [](EditorSession& session) -> QWidget* { return new FilterSheet(session); };
    made.selectionAmount = [](EditorSession& session,
                              SelectionEditController::SelectionAmountOperation operation) {
      return new SelectionAmountSheet(session, operation);
    };
    return made;
  }();
  return contents;
}

/// The panel's content from `make`, or a placeholder naming the edit.
static QWidget* contentOr(QWidget* made, const QString& title) {
  if (made)
    return made;
  // Built without a parent, so whoever receives the widget has to take it over.
  auto* placeholder = new QWidget;
  placeholder->setObjectName(QStringLiteral("editPanelPlaceholder"));
  auto* layout = new QVBoxLayout(placeholder);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->addWidget(new QLabel(title, placeholder));
  placeholder->setMinimumSize(260, 80);
  return placeholder;
}

/// The panel's content for an edit that reopens an adjustment layer: the
/// dialog from `make`, or, until that dialog exists, the placeholder with
/// Cancel (Escape) putting the layer's settings back and OK (Return) keeping
/// them as they are now.
static QWidget* reEditContentOr(QWidget* made, const QString& title, EditorSession& session) {
  // The buttons are added only when both hold: there is no dialog and an adjustment layer is being
  // edited again. A placeholder for a new edit has no buttons and is ended by closing its panel.
  if (made || !session.adjustmentEdits().adjustmentEditingID())
    return contentOr(made, title);
  QWidget* placeholder = contentOr(nullptr, title);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(localized("Cancel"), placeholder);
  cancel->setObjectName(QStringLiteral("adjustmentCancel"));
  auto* ok = new QPushButton(localized("OK"), placeholder);
  ok->setObjectName(QStringLiteral("adjustmentOK"));
  ok->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  // The cast relies on contentOr having given its placeholder a QVBoxLayout, which it does when
  // passed null. Changing the layout there means changing this line too.
  static_cast<QVBoxLayout*>(placeholder->layout())->addLayout(buttons);
  // The placeholder is the context of both connections, so they end with it, but the session may
  // go first; the guarded pointer then turns a click into nothing.
  QPointer<EditorSession> guarded(&session);
  QObject::connect(cancel, &QPushButton::clicked, placeholder, [guarded] {
    if (guarded)
      guarded->adjustmentEdits().endAdjustmentEditing(false);
  });
  QObject::connect(ok, &QPushButton::clicked, placeholder, [guarded] {
    if (guarded)
      guarded->adjustmentEdits().endAdjustmentEditing(true);
  });
  rebindableKeyboardShortcut(*cancel, cancelChord());
  rebindableKeyboardShortcut(*ok, confirmChord());
  return placeholder;
}

// The last seen values start from the session as it is now, so an edit already open gets no panel
// until it has ended and another begins. The six controllers are children of this object, and this
// object is a child of the editor, which therefore deletes them all.
EditPanels::EditPanels(EditorSession& session, QWidget& editor)
    : QObject(&editor), session_(&session), editor_(editor),
      levels_(
          new FloatingPanelController(QStringLiteral("levelsPanel"), &editor, editPanelKey, this)),
      adjustment_(new FloatingPanelController(QStringLiteral("adjustmentPanel"), &editor,
                                              editPanelKey, this)),
      selectionAmount_(new FloatingPanelController(QStringLiteral("selectionAmountPanel"), &editor,
                                                   editPanelKey, this)),
      colorRange_(new FloatingPanelController(QStringLiteral("colorRangePanel"), &editor,
                                              editPanelKey, this)),
      filter_(
          new FloatingPanelController(QStringLiteral("filterPanel"), &editor, editPanelKey, this)),
      effects_(
          new FloatingPanelController(QStringLiteral("effectsPanel"), &editor, editPanelKey, this)),
      levelsAbsent_(!session.adjustmentEdits().levels()),
      colorRangeAbsent_(!session.selectionEdits().colorRange()),
      hueSaturationAbsent_(!session.adjustmentEdits().hueSaturation()),
      effectsEditing_(session.effects().effectsEditing()),
      selectionAmountOperation_(session.selectionEdits().selectionAmountOperation()),
      filterHidden_(!session.adjustmentEdits().filterEdit() ||
                    session.adjustmentEdits().filterEdit()->repeating),
      documentAbsent_(!session.document()) {
  AdjustmentEditController& adjustments = session.adjustmentEdits();
  SelectionEditController& selections = session.selectionEdits();
  connect(&adjustments, &AdjustmentEditController::levelsChanged, this,
          &EditPanels::levelsReaction);
  connect(&selections, &SelectionEditController::colorRangeChanged, this,
          &EditPanels::colorRangeReaction);
  connect(&adjustments, &AdjustmentEditController::hueSaturationChanged, this,
          &EditPanels::hueSaturationReaction);
  connect(&session.effects(), &EffectsController::effectsEditingChanged, this,
          &EditPanels::effectsReaction);
  // documentChanged is connected twice. Qt calls slots in the order they were connected, so an
  // effect edit that lost its layer is ended before documentReaction looks at the document.
  connect(&session, &EditorSession::documentChanged, this, &EditPanels::checkEffectEdit);
  connect(&selections, &SelectionEditController::selectionAmountOperationChanged, this,
          &EditPanels::selectionAmountReaction);
  connect(&adjustments, &AdjustmentEditController::filterEditChanged, this,
          &EditPanels::filterReaction);
  connect(&session, &EditorSession::documentChanged, this, &EditPanels::documentReaction);
  connect(&session.imports(), &ImportController::showsImporterChanged, this,
          &EditPanels::importerReaction);
}

// The controllers are still alive here, because QObject deletes its children only after this body
// has run. Clearing onClose first means that a panel closing during that deletion can't cancel an
// edit in the session.
EditPanels::~EditPanels() {
  // The editor goes: no panel is left to answer for its edit.
  for (FloatingPanelController* each :
       {levels_, adjustment_, selectionAmount_, colorRange_, filter_, effects_})
    each->onClose = nullptr;
  // The dialog's parent is the editor's window, not this object, so it has to be deleted by hand.
  // The pointer is null when no dialog is open, and deleting null does nothing.
  delete importer_.data();
}

QFileDialog* EditPanels::importer() const {
  return importer_.data();
}

// These names repeat the ones given to the controllers in the constructor, and the two places have
// to change together or a lookup by name finds no panel. The filter's name stands after the switch
// so that every path returns a value.
QString EditPanels::identifierOf(CanvasPanel panel) {
  switch (panel) {
  case CanvasPanel::levels:
    return QStringLiteral("levelsPanel");
  case CanvasPanel::colorRange:
    return QStringLiteral("colorRangePanel");
  case CanvasPanel::adjustment:
    return QStringLiteral("adjustmentPanel");
  case CanvasPanel::filter:
    break;
  }
  return QStringLiteral("filterPanel");
}

QString
EditPanels::selectionAmountTitle(SelectionEditController::SelectionAmountOperation operation) {
  using Operation = SelectionEditController::SelectionAmountOperation;
  // The word is translated by itself and then put into the translated pattern, so expand gives
  // "Expand Selection" in English. An operation other than expand or contract takes the feather
  // wording.
  const QString word = operation == Operation::expand     ? localized("Expand")
                       : operation == Operation::contract ? localized("Contract")
                                                          : localized("Feather");
  return localized("%1 Selection").arg(word);
}

void EditPanels::levelsReaction() {
  const bool absent = !session_->adjustmentEdits().levels();
  // Only the step between no edit and an edit counts. A change of the values within an open Levels
  // edit stops here, so its dialog is not rebuilt under the user's hands.
  if (absent == levelsAbsent_)
    return;
  // Stored before the panel is touched, so that a nested call for the same state ends at the
  // comparison above. The other panel reactions keep this order too.
  levelsAbsent_ = absent;
  if (absent) {
    levels_->dismiss();
    return;
  }
  // Set before the panel is presented, so closing it can cancel the edit from the start. The
  // callback holds a guarded copy of the session pointer and not this object, and does nothing
  // once the session is gone.
  levels_->onClose = [session = session_] {
    if (session)
      session->adjustmentEdits().cancelLevels();
  };
  const auto& make = EditPanelContents::shared().levels;
  levels_->present(
      reEditContentOr(make ? make(*session_) : nullptr, localized("Levels"), *session_),
      localized("Levels"), FloatingPanelPlacement::automatic);
}

void EditPanels::colorRangeReaction() {
  const bool absent = !session_->selectionEdits().colorRange();
  if (absent == colorRangeAbsent_)
    return;
  colorRangeAbsent_ = absent;
  if (absent) {
    colorRange_->dismiss();
    return;
  }
  // Color Range is cancelled through its own controller, although its state is read from
  // selectionEdits.
  colorRange_->onClose = [session = session_] {
    if (session)
      session->colorRangeSelection().cancelColorRange();
  };
  const auto& make = EditPanelContents::shared().colorRange;
  // This edit reopens no adjustment layer, so it takes the plain placeholder without Cancel and
  // OK.
  colorRange_->present(contentOr(make ? make(*session_) : nullptr, localized("Color Range")),
                       localized("Color Range"), FloatingPanelPlacement::automatic);
}

void EditPanels::hueSaturationReaction() {
  const bool absent = !session_->adjustmentEdits().hueSaturation();
  if (absent == hueSaturationAbsent_)
    return;
  hueSaturationAbsent_ = absent;
  if (absent) {
    adjustment_->dismiss();
    return;
  }
  // Hue/Saturation is the edit shown in the panel named "adjustmentPanel"; otherwise this follows
  // the steps of levelsReaction.
  adjustment_->onClose = [session = session_] {
    if (session)
      session->adjustmentEdits().cancelHueSaturation();
  };
  const auto& make = EditPanelContents::shared().hueSaturation;
  adjustment_->present(
      reEditContentOr(make ? make(*session_) : nullptr, localized("Hue/Saturation"), *session_),
      localized("Hue/Saturation"), FloatingPanelPlacement::automatic);
}

void EditPanels::effectsReaction() {
  const std::optional<LayerEffectSelection> editing = session_->effects().effectsEditing();
  // The whole selection is compared, not just its presence. Going straight from one effect to
  // another, or to the same effect on another layer, therefore presents new content without a
  // dismissal in between.
  if (editing == effectsEditing_)
    return;
  effectsEditing_ = editing;
  if (!editing) {
    effects_->dismiss();
    return;
  }
  effects_->onClose = [session = session_] {
    if (session)
      session->effects().endEffectEdit(false);
  };
  const auto& make = EditPanelContents::shared().effects;
  // The title serves as the key of the translation. The temporary byte array lives to the end of
  // the full expression, so the pointer stays valid during the call.
  const QString name = localized(title(editing->kind).toUtf8().constData());
  effects_->present(contentOr(make ? make(*session_, editing->kind) : nullptr, name), name,
                    FloatingPanelPlacement::automatic);
}

// Runs at every document change and does nothing while the edited layer still carries the effect.
// A missing layer, a layer without effects and a layer lacking just this kind all count as gone.
void EditPanels::checkEffectEdit() {
  EffectsController& effects = session_->effects();
  const std::optional<LayerEffectSelection> editing = effects.effectsEditing();
  if (!editing)
    return;
  if (const ImageLayer* layer = session_->documentLayer(editing->layerID))
    if (layer->effects && layer->effects->contains(editing->kind))
      return;
  // The layer or its effect went away (a deletion, an undo): the edit ends
  // without putting anything back.
  ColorPickerController& picking = session_->colorPicking();
  // A color picker aimed at an effect would outlive its target, so it is finished before the edit
  // is cleared. A picker with another target is left open.
  if (const auto& picker = picking.colorPicker(); picker && picker->target.effectKind())
    picking.finishColorPicker(false);
  // effectsReaction watches this value and dismisses the panel once it is empty.
  effects.setEffectsEditing(std::nullopt);
  effects.setEffectsEditingOriginal(std::nullopt);
}

void EditPanels::selectionAmountReaction() {
  const auto operation = session_->selectionEdits().selectionAmountOperation();
  // Compares the operation itself, so switching from Expand to Contract while the panel is open
  // presents it again with the new title and content.
  if (operation == selectionAmountOperation_)
    return;
  selectionAmountOperation_ = operation;
  if (!operation) {
    selectionAmount_->dismiss();
    return;
  }
  selectionAmount_->onClose = [session = session_] {
    if (!session)
      return;
    // If the operation is already gone, the edit has ended and the close only lets waiting file
    // requests go on. If it is still set, the user closed the panel, and clearing it is what
    // cancels the edit.
    if (!session->selectionEdits().selectionAmountOperation())
      session->busyState().resumeFileRequestsIfIdle();
    else
      session->selectionEdits().setSelectionAmountOperation(std::nullopt);
  };
  const auto& make = EditPanelContents::shared().selectionAmount;
  const QString name = selectionAmountTitle(*operation);
  selectionAmount_->present(contentOr(make ? make(*session_, *operation) : nullptr, name), name,
                            FloatingPanelPlacement::automatic);
}

void EditPanels::filterReaction() {
  const auto& edit = session_->adjustmentEdits().filterEdit();
  // A repeated filter has an edit but needs no input, so it counts as hidden just like having no
  // edit. Should repeating be switched off while the edit stays, the panel appears at that point.
  const bool hidden = !edit || edit->repeating;
  if (hidden == filterHidden_)
    return;
  filterHidden_ = hidden;
  if (hidden) {
    filter_->dismiss();
    return;
  }
  filter_->onClose = [session = session_] {
    if (session)
      session->adjustmentEdits().cancelFilterEdit();
  };
  const QString name =
      edit ? localized(title(edit->kind).toUtf8().constData()) : localized("Filter");
  const auto placement = edit && edit->kind == FilterKind::cameraRaw
                             ? FloatingPanelPlacement::dockedToMainWindowRight
                             : FloatingPanelPlacement::automatic;
  const auto& make = EditPanelContents::shared().filter;
  filter_->present(reEditContentOr(make ? make(*session_) : nullptr, name, *session_), name,
                   placement);
}

void EditPanels::documentReaction() {
  const bool absent = !session_->document();
  // Only the arrival of a document after there was none passes on to the focus request; replacing
  // one document directly with another does not.
  if (absent == documentAbsent_)
    return;
  documentAbsent_ = absent;
  if (absent)
    return;
  ViewportController& viewport = session_->viewport();
  // The request is a counter, so adding one makes each request a new value, for instance 4 to 5,
  // where a flag already set would show no change.
  viewport.setCanvasFocusRequest(viewport.canvasFocusRequest() + 1);
}

void EditPanels::importerReaction() {
  ImportController& imports = session_->imports();
  if (!imports.showsImporter()) {
    // reject makes the dialog emit finished with a rejected result, so the handler below does the
    // clearing up and imports nothing.
    if (importer_)
      importer_->reject();
    return;
  }
  // A dialog is already open, so a repeated signal must not create a second one.
  if (importer_)
    return;
  QStringList patterns;
  for (const QString& extension : ImageImporter::importableExtensions())
    patterns.append(QStringLiteral("*.") + extension);
  importer_ = new QFileDialog(editor_.window(), localized("Import"));
  importer_->setObjectName(QStringLiteral("importPanel"));
  importer_->setAttribute(Qt::WA_DeleteOnClose);
  importer_->setFileMode(QFileDialog::ExistingFiles);
  // With the extensions png and jpg this gives "Images (*.png *.jpg)", the form in which Qt reads
  // a label and its patterns.
  importer_->setNameFilter(localized("Images") + QStringLiteral(" (") + patterns.join(u' ') +
                           QStringLiteral(")"));
  QPointer<EditorSession> session = session_;
  connect(importer_, &QFileDialog::finished, this, [this, session](int result) {
    // The chosen files are read first, since the next line gives up the dialog. The pointer must
    // be empty before setShowsImporter(false), so that an importerReaction started by it finds
    // nothing to reject.
    const QList<QUrl> urls = importer_ ? importer_->selectedUrls() : QList<QUrl>();
    importer_.clear();
    if (!session)
      return;
    session->imports().setShowsImporter(false);
    // A cancelled panel is silent.
    if (result == QDialog::Accepted && !urls.isEmpty())
      session->imports().importImages(urls);
  });
  // open returns at once and makes the dialog modal to its window; the result arrives through
  // finished.
  importer_->open();
}

} // namespace velmora
