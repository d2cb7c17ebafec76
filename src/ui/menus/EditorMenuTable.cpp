/*
 * Builds the editor's menus as one flat list of rows, each naming its menu by a path such as
 * "View/CMYK/Profile", with what a command runs and optional hooks for its title, tick,
 * visibility, entries and enabled state. The helpers at the top make and decorate rows;
 * editorMenuTable then adds them menu by menu. Rows keep no session: a hook gets a MenuContext
 * when it is called, so one table serves whichever project is passed in. What needs the
 * surrounding program goes through copies of MenuServices, whose callbacks are tested before they
 * are called.
 */
#include "ui/menus/EditorMenuTable.h"

#include "io/cmyk/CMYKProfile.h"
#include "model/adjustments/AdjustmentKind.h"
#include "model/document/CanvasDocument.h"
#include "model/effects/LayerEffectKind.h"
#include "model/layers/LayerAlignment.h"
#include "model/layers/LayerDistribution.h"
#include "platform/Localization.h"
#include "platform/Pasteboard.h"
#include "platform/UserError.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/HueSaturationController.h"
#include "session/adjustments/LevelsController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/history/DocumentHistory.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/LayerStackController.h"
#include "session/layers/MaskController.h"
#include "session/layers/MergeController.h"
#include "session/paint/PixelCommitController.h"
#include "session/paint/PixelFillController.h"
#include "session/selection/ClipboardController.h"
#include "session/selection/ColorRangeController.h"
#include "session/selection/PixelInvertController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/selection/SmartSelectionController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideController.h"
#include "session/view/ViewportController.h"
#include "ui/layers/LayerContextMenu.h"
#include "ui/overlays/NavigatorPreference.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "workspace/ExportFormat.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"
#include "workspace/RecentProjects.h"

#include <QFileInfo>
#include <QSettings>

namespace velmora {

namespace {

using Kind = MenuCommand::Kind;
using Context = const MenuContext&;
// Modifier bits, joined with | into one value: cmd | shift asks for both keys, and 0, as for the
// plain F of the canvas, asks for none.
constexpr int cmd = ShortcutChord::command;
constexpr int opt = ShortcutChord::option;
constexpr int shift = ShortcutChord::shift;

ShortcutChord chord(char16_t key, int modifiers) {
  return ShortcutChord(key, modifiers);
}

// The hooks keep their defaults until a caller sets them. The context arrives as const, but its
// session is a reference, so a command can still change the session through it.
MenuCommand item(const char* menu, const char* title, std::function<void(Context)> run) {
  MenuCommand made;
  made.menu = QString::fromUtf8(menu);
  made.title = title;
  made.run = std::move(run);
  return made;
}

// Separates the rows added before and after it under the same path, so moving a row across a
// divider puts it in another group.
MenuCommand divider(const char* menu) {
  MenuCommand made;
  made.kind = Kind::divider;
  made.menu = QString::fromUtf8(menu);
  return made;
}

// Rows that belong inside carry this row's menu and title joined by a slash: submenu("View",
// "CMYK") is filled by the rows of "View/CMYK". A change of the title has to be made in those
// paths too.
MenuCommand submenu(const char* menu, const char* title) {
  MenuCommand made;
  made.kind = Kind::submenu;
  made.menu = QString::fromUtf8(menu);
  made.title = title;
  return made;
}

// Returns a reference to the very row it was given, usually a temporary of the caller. The result
// must be moved into a variable or the table within the same expression; a reference kept longer
// would dangle.
MenuCommand&& withShortcut(MenuCommand&& made, ShortcutChord defaultChord) {
  made.shortcut = std::move(defaultChord);
  return std::move(made);
}

// Hands its row through like withShortcut, so the two nest in either order. A second call on the
// same row replaces the first condition and does not add to it.
MenuCommand&& enabledWhen(MenuCommand&& made, std::function<bool(Context)> enabled) {
  made.enabled = std::move(enabled);
  return std::move(made);
}

bool canRunFileCommands(Context c) {
  return c.controller.canRunFileCommands();
}

// An empty tab has no document, so Save, the exports and the size dialogs stay disabled there even
// while file commands may run.
bool hasDocumentAndRuns(Context c) {
  return c.session.document().has_value() && c.controller.canRunFileCommands();
}

bool hasDocument(Context c) {
  return c.session.document().has_value();
}

// E0 of the Layer menu: a transform edit is open or no edit may begin.
bool layerEditBlocked(Context c) {
  return c.session.transform().transformEdit().has_value() || !c.session.canBeginEdit();
}

// The document is an optional too, so it is tested before its selection is read; no document
// counts as no selection.
bool hasSelection(Context c) {
  return c.session.document() && c.session.document()->selection.has_value();
}

/// The kinds of the New Adjustment Layer submenu in its order: the colour
/// adjustments, then the filter layers.
/// A filter and its menu title.
struct FilterMenuEntry {
  FilterKind kind;
  const char* title;
};

/// The Filter menu's two groups: the kinds that back filter layers, in the
/// order of the New Adjustment Layer submenu, then the filters alone.
constexpr FilterMenuEntry filterLayerMenuFilters[] = {
    {FilterKind::gaussianBlur, VELMORA_TR_NOOP("Gaussian Blur…")},
    {FilterKind::motionBlur, VELMORA_TR_NOOP("Motion Blur…")},
    {FilterKind::progressiveBlur, VELMORA_TR_NOOP("Progressive Blur…")},
    {FilterKind::sharpen, VELMORA_TR_NOOP("Sharpen…")},
    {FilterKind::reduceNoise, VELMORA_TR_NOOP("Reduce Noise…")},
    {FilterKind::addNoise, VELMORA_TR_NOOP("Add Noise…")},
    {FilterKind::vignette, VELMORA_TR_NOOP("Vignette…")},
    {FilterKind::bloomGlow, VELMORA_TR_NOOP("Bloom / Glow…")},
    {FilterKind::rgbSplit, VELMORA_TR_NOOP("RGB Split…")},
    {FilterKind::lensEffects, VELMORA_TR_NOOP("Lens Effects…")},
    {FilterKind::tonalContrast, VELMORA_TR_NOOP("Tonal Contrast…")},
};
// No kind listed here has a counterpart in newAdjustmentMenuKinds: these filters are offered for
// the active layer but not as adjustment layers.
constexpr FilterMenuEntry otherMenuFilters[] = {
    {FilterKind::dither, VELMORA_TR_NOOP("Dither…")},
    {FilterKind::scanlines, VELMORA_TR_NOOP("Scanlines…")},
    {FilterKind::volumetricLight, VELMORA_TR_NOOP("Volumetric Light…")},
    {FilterKind::rimLight, VELMORA_TR_NOOP("Rim Light…")},
    {FilterKind::lensCorrection, VELMORA_TR_NOOP("Lens Correction…")},
    {FilterKind::cameraRaw, VELMORA_TR_NOOP("Camera Raw Filter…")},
    {FilterKind::removeBackground, VELMORA_TR_NOOP("Remove Background…")},
};
/// The colour filters of the Image menu.
constexpr FilterMenuEntry imageMenuFilters[] = {
    {FilterKind::blackWhite, VELMORA_TR_NOOP("Black & White…")},
    {FilterKind::colorBalance, VELMORA_TR_NOOP("Color Balance…")},
    {FilterKind::exposure, VELMORA_TR_NOOP("Exposure…")},
    {FilterKind::gradientMap, VELMORA_TR_NOOP("Gradient Map…")},
    {FilterKind::grain, VELMORA_TR_NOOP("Grain…")},
};

/// The item that opens the filter edit of `entry` on the active layer;
/// disabled while the filter cannot start there (or has no renderer yet).
MenuCommand filterItem(const char* menu, const FilterMenuEntry& entry) {
  // Copied out so that the two closures hold the kind itself. For Curves and Content-Aware Fill
  // the entry is a temporary that dies with the calling expression, and a captured reference to it
  // would dangle.
  const FilterKind kind = entry.kind;
  return enabledWhen(
      item(menu, entry.title, [kind](Context c) { c.session.filters().beginFilter(kind); }),
      [kind](Context c) { return c.session.filters().canStart(kind); });
}

// The order is the submenu's order. The table loop puts a divider in front of gaussianBlur, which
// splits the list into the nine colour adjustments before it and the eleven filter kinds from it
// on; a new colour adjustment therefore has to go before gaussianBlur, or it lands in the filter
// group.
constexpr AdjustmentKind newAdjustmentMenuKinds[] = {
    AdjustmentKind::curves,       AdjustmentKind::levels,        AdjustmentKind::hsv,
    AdjustmentKind::blackWhite,   AdjustmentKind::colorBalance,  AdjustmentKind::exposure,
    AdjustmentKind::gradientMap,  AdjustmentKind::grain,         AdjustmentKind::invert,
    AdjustmentKind::gaussianBlur, AdjustmentKind::motionBlur,    AdjustmentKind::progressiveBlur,
    AdjustmentKind::sharpen,      AdjustmentKind::reduceNoise,   AdjustmentKind::addNoise,
    AdjustmentKind::vignette,     AdjustmentKind::bloomGlow,     AdjustmentKind::rgbSplit,
    AdjustmentKind::lensEffects,  AdjustmentKind::tonalContrast,
};

// E1: E0, or there is no active layer.
bool layerCommandBlocked(Context c) {
  return layerEditBlocked(c) || !c.session.layerSelection().activeLayer();
}

// The View menu's zoom commands go to a dialog's preview while one is shown.
void zoom(Context c, ViewportController::PreviewZoomCommand command) {
  // Runs one zoom command on whichever surface is in front. A set previewZoom hook takes the
  // command whole and the canvas zoom stays as it was, so a dialog has to clear the hook again for
  // the menu to reach the canvas.
  ViewportController& viewport = c.session.viewport();
  if (viewport.previewZoom) {
    viewport.previewZoom(command);
    return;
  }
  // Tested only after the preview had its turn, since a preview does not depend on this check; the
  // canvas has nothing to zoom without a document.
  if (!c.session.document())
    return;
  using Z = ViewportController::PreviewZoomCommand;
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a command is added.
  switch (command) {
  case Z::fit:
    viewport.zoomToFit();
    break;
  case Z::actual:
    // A factor, not a percentage: 1 is the canvas at its own size.
    viewport.setZoom(1);
    break;
  case Z::zoomIn:
    viewport.stepZoom(1);
    break;
  case Z::zoomOut:
    viewport.stepZoom(-1);
    break;
  }
}

// The delete item's title, in the order the command chooses.
QString deleteTitle(Context c) {
  // Has to test the same things in the same order as deleteActiveItem, or the menu would name one
  // thing and delete another. With a mask selected and two layers selected, the mask test fails on
  // the count, the title is "Delete Layers", and the command deletes the layers.
  const EditorSession& s = c.session;
  // A selected effect wins over the mask and the layers, and its own title is put into the text.
  if (const auto effect = s.effects().validEffectSelection())
    return localized("Delete %1").arg(title(effect->kind));
  const ImageLayer* active = s.layerSelection().activeLayer();
  const auto selected = s.layerSelection().selectedLayerIDs().size();
  if (s.layerSelection().isMaskSelected() && active && active->mask && selected < 2)
    return localized("Delete Layer Mask");
  // Zero selected layers also gives the singular, so the row has a sensible name while it is
  // disabled.
  return selected < 2 ? localized("Delete Layer") : localized("Delete Layers");
}

// Deletes the narrowest thing selected: first an effect, then the mask of a single layer, then the
// selected layers. Each case returns, so one command never removes two kinds of thing.
void deleteActiveItem(Context c) {
  EditorSession& s = c.session;
  if (s.effects().validEffectSelection()) {
    s.effects().removeEffect();
    return;
  }
  // The mask flag alone is not enough: the active layer may be missing or have no mask, and then
  // the command falls through to the layers.
  const ImageLayer* active = s.layerSelection().activeLayer();
  if (s.layerSelection().isMaskSelected() && active && active->mask &&
      s.layerSelection().selectedLayerIDs().size() < 2) {
    s.masks().deleteLayerMask();
    return;
  }
  s.layerCommands().deleteSelectedLayers();
}

// Gives the bare "Undo" or "Redo" when the command goes to text, when the history's depth is not 0
// or when there is no step to name. Otherwise the step's name fills the placeholder: a step named
// "Move Layer" turns "Undo %1" into "Undo Move Layer".
QString historyTitle(const char* plain, const char* named, bool routesToText,
                     const DocumentHistory& history, bool undo) {
  if (routesToText || history.depth() != 0)
    return localized(plain);
  // Undo looks at the past steps and Redo at the future ones; the name is read only when that list
  // has an entry.
  const bool has = undo ? !history.past().isEmpty() : !history.future().isEmpty();
  if (!has)
    return localized(plain);
  return localized(named).arg(undo ? history.undoName() : history.redoName());
}

void loadProfile(Context c, const MenuServices& services) {
  // A missing chooser and a cancelled one both end as an empty path, and the proof profile stays
  // as it is.
  const QString path = services.chooseProfileFile ? services.chooseProfileFile() : QString();
  if (path.isEmpty())
    return;
  ViewportController& viewport = c.session.viewport();
  // The profile is copied into the program's folder before it is named the
  // one in use; a copy that fails says why and leaves everything as it was.
  try {
    // The import runs before setProofProfile is entered, so an exception from it leaves the
    // viewport untouched. Only UserError is turned into a message; other exceptions travel on to
    // the caller.
    viewport.setProofProfile(CMYKProfile::importFile(path, viewport.profileLocations));
  } catch (const UserError& error) {
    c.session.imports().setImportError(error.message());
  }
}

} // namespace

// True as soon as one of these states holds: a text draft, the Levels edit, a busy project, the
// new-document or import dialog, a layer being renamed, or a persistent transform. A transform
// edit that is not persistent does not count, so Undo still reaches the document then. The history
// items read this for their title, their enabled state and their action, which keeps the three in
// agreement.
bool historyMenuRoutesToText(const EditorSession& s) {
  const std::optional<TransformEdit>& transform = s.transform().transformEdit();
  return s.textDrafts().textDraft() || s.adjustmentEdits().levels() ||
         s.busyState().isProjectBusy() || s.imports().showsNewDocument() ||
         s.imports().showsImporter() || s.layerSelection().renamingLayerID() ||
         (transform && transform->persistent);
}

// True while a filter, Hue/Saturation, adjustment layer or effects edit is open; Undo and Redo are
// then disabled. The Levels edit is not in this list because historyMenuRoutesToText already
// catches it and keeps the items enabled for text.
bool floatingPanelEditIsOpen(const EditorSession& s) {
  const AdjustmentEditController& adjustments = s.adjustmentEdits();
  return adjustments.filterEdit() || adjustments.hueSaturation() ||
         adjustments.adjustmentEditingID() || s.effects().effectsEditing();
}

// Makes the whole table once; whatever can change later is behind a closure that is asked again.
// The closures copy `services`, because the parameter is a reference that may be gone when a
// command runs. Callbacks set in the caller's object after this call are therefore not seen by the
// rows.
std::vector<MenuCommand> editorMenuTable(const MenuServices& services) {
  std::vector<MenuCommand> t;
  // Takes over the row and appends it, so the order of the calls below is the order of the table.
  const auto add = [&t](MenuCommand&& row) { t.push_back(std::move(row)); };

  // ---- The application menu ----
  {
    // A desktop has no hiding of a whole program: the window goes to the
    // task bar instead. Hiding the other programs and showing them all
    // again have no counterpart and are left out.
    MenuCommand hide = withShortcut(item("Velmora", "Hide Velmora",
                                         [services](Context) {
                                           // Like the other service callbacks, this one may be
                                           // unset; the item then does nothing.
                                           if (services.minimize)
                                             services.minimize();
                                         }),
                                    chord('h', cmd | opt));
    // Option is part of this chord because H with the command key alone belongs to Show Transform
    // Controls in the View menu.
    add(std::move(hide));
  }
  add(item("Velmora", "Check for Updates…", [services](Context) {
    if (services.checkForUpdates)
      services.checkForUpdates();
  }));
  {
    MenuCommand language = submenu("Velmora", "Language");
    // Runs each time the entries are wanted, so the tick follows a language chosen since the table
    // was made.
    language.entries = [services](Context) {
      std::vector<DynamicMenuItem> entries;
      // Without a settings store the system language counts as the current one and gets the tick.
      const AppLanguage current = services.languageSettings
                                      ? AppLanguageSetting::current(*services.languageSettings)
                                      : AppLanguage::system;
      // The loop's language is copied into each entry; the loop variable is gone by the time an
      // entry is chosen.
      for (const AppLanguage language : allAppLanguages())
        entries.push_back({menuTitle(language), language == current, [services, language] {
                             if (services.chooseLanguage)
                               services.chooseLanguage(language);
                           }});
      return entries;
    };
    add(std::move(language));
  }

  // ---- File ----
  add(enabledWhen(
      withShortcut(item("File", "New Canvas…", [](Context c) { c.controller.newCanvas(); }),
                   chord('n', cmd)),
      canRunFileCommands));
  add(enabledWhen(withShortcut(item("File", "Open Project…",
                                    [](Context c) { c.controller.openProject(std::nullopt); }),
                               chord('o', cmd)),
                  canRunFileCommands));
  // The chosen files go to the workspace and not to the controller of the current tab. The item
  // has no enabled condition of its own, and a cancelled chooser gives an empty list, which is
  // dropped here.
  add(item("File", "Open…", [services](Context c) {
    const QList<QUrl> urls = services.chooseFiles ? services.chooseFiles() : QList<QUrl>();
    if (!urls.isEmpty())
      c.workspace.open(urls);
  }));
  {
    // The condition sits on the submenu row itself; the project entries below carry none of their
    // own.
    MenuCommand recent = enabledWhen(submenu("File", "Open Recent"), canRunFileCommands);
    // The list is read when the entries are made, so projects opened since the table was built
    // appear. Without a recent-projects object there are no entries, and only the fixed rows added
    // below remain.
    recent.entries = [recentProjects = services.recent](Context c) {
      std::vector<DynamicMenuItem> entries;
      if (!recentProjects)
        return entries;
      // A plain pointer, since the context is only valid during this call. The entries must not be
      // run after the tab that owns this controller is gone.
      ProjectController* controller = &c.controller;
      for (const QUrl& url : recentProjects->urls()) {
        const QString path = url.toLocalFile();
        // Shows the file name without its folder and last suffix: "plan.v2.abc" is listed as
        // "plan.v2". Two projects with equal names in different folders look alike, but each entry
        // opens its own captured path. The empty optional means the entry has no tick state,
        // unlike the languages and profiles.
        entries.push_back({QFileInfo(path).completeBaseName(), std::nullopt,
                           [controller, path] { controller->openProject(path); }});
      }
      return entries;
    };
    add(std::move(recent));
  }
  // This divider and Clear Menu are fixed rows under the path of a submenu whose other entries are
  // made on demand.
  add(divider("File/Open Recent"));
  add(enabledWhen(item("File/Open Recent", "Clear Menu",
                       [recentProjects = services.recent](Context) {
                         if (recentProjects)
                           recentProjects->clear();
                       }),
                  [recentProjects = services.recent](Context) {
                    // Greyed out when there is nothing to clear, which includes having no
                    // recent-projects object at all.
                    return recentProjects && !recentProjects->urls().isEmpty();
                  }));
  // Only raises the session's importer flag; while that flag is set, historyMenuRoutesToText sends
  // Undo and Redo to text.
  add(enabledWhen(
      item("File", "Import…", [](Context c) { c.session.imports().setShowsImporter(true); }),
      [](Context c) {
        // Import has its own condition in place of canRunFileCommands. It does not ask for a
        // document, so a picture can be brought into an empty tab.
        const EditorSession& s = c.session;
        return !s.adjustmentEdits().levels() && !s.busyState().showsBusy() &&
               !s.imports().isImporting() && !s.imports().showsNewDocument();
      }));
  add(enabledWhen(item("File", "Copy Layers from Project…",
                       [](Context c) { c.controller.copyLayersFromProjectFile(std::nullopt); }),
                  canRunFileCommands));
  // The flag is the only difference between the two save rows: false for Save, true for Save As.
  add(enabledWhen(
      withShortcut(item("File", "Save", [](Context c) { c.controller.saveFromMenu(false); }),
                   chord('s', cmd)),
      hasDocumentAndRuns));
  add(enabledWhen(
      withShortcut(item("File", "Save As…", [](Context c) { c.controller.saveFromMenu(true); }),
                   chord('s', cmd | shift)),
      hasDocumentAndRuns));
  add(divider("File"));
  // S serves three rows, told apart by their modifiers: Save without extra keys, Save As with
  // Shift, JPEG export with Option and Shift. A new default chord has to be checked against the
  // whole table in this way.
  add(enabledWhen(withShortcut(item("File", "Export JPEG…",
                                    [](Context c) { c.controller.exportAs(ExportFormat::jpeg); }),
                               chord('s', cmd | opt | shift)),
                  hasDocumentAndRuns));
  add(enabledWhen(
      withShortcut(item("File", "Export PNG…", [](Context c) { c.controller.exportPNG(); }),
                   chord('e', cmd | shift)),
      hasDocumentAndRuns));
  // Passes no format, where the JPEG row above passes one.
  add(enabledWhen(withShortcut(item("File", "Export As…",
                                    [](Context c) { c.controller.exportAs(std::nullopt); }),
                               chord('w', cmd | opt | shift)),
                  hasDocumentAndRuns));
  {
    MenuCommand layers = enabledWhen(
        item("File", "Export Layer as PNG…",
             [](Context c) {
               // The export is a hook that the session's import controller holds, and it may be
               // unset. It is tested here as well as in the enabled condition, so running the row
               // without the hook does nothing.
               if (c.session.imports().exportsLayers)
                 c.session.imports().exportsLayers();
             }),
        [](Context c) { return hasDocumentAndRuns(c) && bool(c.session.imports().exportsLayers); });
    // The plural starts at two selected layers; none or one gives the singular, which is also the
    // row's fixed title.
    layers.dynamicTitle = [](Context c) {
      return c.session.layerSelection().selectedLayerIDs().size() >= 2
                 ? localized("Export Layers as PNGs…")
                 : localized("Export Layer as PNG…");
    };
    add(std::move(layers));
  }
  add(divider("File"));
  // Closes the tab of the context passed in, looked up by its id; whether that tab may close is
  // left to the workspace.
  add(enabledWhen(withShortcut(item("File", "Close Project",
                                    [](Context c) { c.workspace.closeTab(c.tab.id()); }),
                               chord('w', cmd)),
                  canRunFileCommands));
  add(divider("File"));
  {
    MenuCommand quit = item("File", "Quit Velmora", [services](Context) {
      if (services.quit)
        services.quit();
    });
    // Set as a fixed key sequence and not through withShortcut, so this row has no default chord
    // like the others have.
    quit.fixedShortcut = QKeySequence(Qt::CTRL | Qt::Key_Q);
    // The role lets Qt place the item where the platform expects it, which on macOS is the
    // application menu.
    quit.role = QAction::QuitRole;
    add(std::move(quit));
  }

  // ---- Edit ----
  const auto historyItem = [&services](const char* plain, const char* named, ShortcutChord key,
                                       bool undo) {
    MenuCommand made = withShortcut(item("Edit", plain,
                                         [services, undo](Context c) {
                                           // Decided when the command runs, not when the menu was
                                           // shown, and the return keeps the document's history
                                           // untouched even if there is no sendToText callback.
                                           if (historyMenuRoutesToText(c.session)) {
                                             if (services.sendToText)
                                               services.sendToText(undo);
                                             return;
                                           }
                                           if (undo)
                                             c.session.undoRedo().undo();
                                           else
                                             c.session.undoRedo().redo();
                                         }),
                                    std::move(key));
    made.dynamicTitle = [plain, named, undo](Context c) {
      return historyTitle(plain, named, historyMenuRoutesToText(c.session), c.session.history(),
                          undo);
    };
    // While the command goes to text the item stays enabled whatever the document's history holds,
    // because that history says nothing about what the text can undo. Otherwise there must be a
    // step in that direction and no floating panel edit open.
    made.enabled = [undo](Context c) {
      if (historyMenuRoutesToText(c.session))
        return true;
      const bool can = undo ? c.session.undoRedo().canUndo() : c.session.undoRedo().canRedo();
      return can && !floatingPanelEditIsOpen(c.session);
    };
    return made;
  };
  add(historyItem("Undo", VELMORA_TR_NOOP("Undo %1"), chord('z', cmd), true));
  add(historyItem("Redo", VELMORA_TR_NOOP("Redo %1"), chord('z', cmd | shift), false));
  add(divider("Edit"));
  // The pasteboard and fill items act on the text being edited while there
  // is some, as their keys do in text.
  const auto inText = [services](TextCommand command) {
    if (!(services.editsText && services.editsText()))
      return false;
    if (services.editText)
      services.editText(command);
    return true;
  };
  // Cut and Copy carry no enabled condition, since they serve text as well as the canvas; which
  // one is meant is settled when they run.
  add(withShortcut(item("Edit", "Cut",
                        [inText](Context c) {
                          if (!inText(TextCommand::cut))
                            c.session.clipboard().cut();
                        }),
                   chord('x', cmd)));
  add(withShortcut(item("Edit", "Copy",
                        [inText](Context c) {
                          if (!inText(TextCommand::copy))
                            c.session.clipboard().copy();
                        }),
                   chord('c', cmd)));
  // Has no text branch, so it copies from the canvas even while text is being edited.
  add(enabledWhen(withShortcut(item("Edit", "Copy Merged",
                                    [](Context c) { c.session.clipboard().copyMerged(); }),
                               chord('c', cmd | shift)),
                  [](Context c) { return c.session.clipboard().canCopyMerged(); }));
  // Tries the possible targets in a fixed order and stops at the first that takes the paste: an
  // empty tab, the text being edited, layers copied in the program, a picture on the pasteboard,
  // and last a beep.
  add(withShortcut(item("Edit", "Paste",
                        [inText](Context c) {
                          ClipboardController& clipboard = c.session.clipboard();
                          // An empty tab takes a pasted picture even from a text field.
                          if (clipboard.canPasteAsNewDocument()) {
                            clipboard.pasteAsNewDocument();
                            return;
                          }
                          // The || matters: the workspace is asked to paste copied layers only
                          // when no text took the command. The pasteboard's change count goes
                          // along with the request, and a true result ends the paste before the
                          // picture is looked at.
                          if (inText(TextCommand::paste) ||
                              c.workspace.pasteCopiedLayers(clipboard.pasteboard->changeCount()))
                            return;
                          // Reached only when nothing above took the paste. The beep is a hook too
                          // and may be unset, in which case the command ends silently.
                          if (clipboard.canPasteImage())
                            clipboard.paste();
                          else if (clipboard.beep)
                            clipboard.beep();
                        }),
                   chord('v', cmd)));
  add(divider("Edit"));
  {
    MenuCommand shortcuts = item("Edit", "Keyboard Shortcuts…", [services](Context) {
      if (services.shortcuts)
        services.shortcuts->showEditor();
    });
    // Lets Qt treat the item as the preferences command, which macOS shows in the application
    // menu.
    shortcuts.role = QAction::PreferencesRole;
    add(std::move(shortcuts));
  }
  // Shared by both fill rows, so the foreground and background fills are enabled and disabled
  // together.
  const auto canFill = [](Context c) { return c.session.pixelFills().canFill(); };
  add(enabledWhen(withShortcut(item("Edit", "Fill with Foreground Color",
                                    [inText](Context c) {
                                      // In text these keys delete: Option with Delete removes the
                                      // word before the cursor, and the next row's chord removes
                                      // back to the start of the line. The flag passed to the fill
                                      // is false for the foreground colour and true for the
                                      // background colour.
                                      if (!inText(TextCommand::deleteWordBackward))
                                        c.session.pixelFills().fillWithPaletteColor(false);
                                    }),
                               chord(ShortcutChord::deleteKey, opt)),
                  canFill));
  add(enabledWhen(withShortcut(item("Edit", "Fill with Background Color",
                                    [inText](Context c) {
                                      if (!inText(TextCommand::deleteToLineStart))
                                        c.session.pixelFills().fillWithPaletteColor(true);
                                    }),
                               chord(ShortcutChord::deleteKey, cmd)),
                  canFill));
  // Goes by its own test and not by canFill, because clearing is bound to the selected pixels.
  add(enabledWhen(item("Edit", "Clear Selection Pixels",
                       [](Context c) { c.session.pixelFills().clearSelectedPixels(); }),
                  [](Context c) { return c.session.pixelFills().canClearSelectedPixels(); }));
  // The entry is written in place because this filter is listed in the Edit menu and not in one of
  // the filter groups; filterItem keeps only what it needs of it.
  add(withShortcut(
      filterItem("Edit", {FilterKind::contentAwareFill, VELMORA_TR_NOOP("Content-Aware Fill…")}),
      chord(ShortcutChord::deleteKey, shift)));

  // ---- View ----
  add(withShortcut(item("View", "Search Commands…",
                        [services](Context c) {
                          // Passes the whole context on, so the palette works on the same session
                          // and tab as the menu that opened it.
                          if (services.toggleCommandPalette)
                            services.toggleCommandPalette(c);
                        }),
                   chord('f', cmd)));
  {
    // Despite the title this toggles the viewport's canvas-only mode; no window state is set here.
    // CanvasOnlyEscape is the other way out of the mode.
    MenuCommand fullscreen = enabledWhen(item("View", "Toggle Fullscreen",
                                              [](Context c) {
                                                ViewportController& v = c.session.viewport();
                                                v.setCanvasOnly(!v.canvasOnly());
                                              }),
                                         [](Context c) { return c.session.canToggleCanvasOnly(); });
    fullscreen.checked = [](Context c) { return c.session.viewport().canvasOnly(); };
    // A bare F would collide with typing, so it is kept apart from the ordinary shortcut as a
    // chord for the canvas.
    fullscreen.canvasShortcut = chord('f', 0);
    add(std::move(fullscreen));
  }
  add(divider("View"));
  using Z = ViewportController::PreviewZoomCommand;
  // Fit and Actual Pixels work while text is being edited; Zoom In and Zoom Out below do nothing
  // then.
  add(enabledWhen(
      withShortcut(item("View", "Fit Canvas", [](Context c) { zoom(c, Z::fit); }), chord('0', cmd)),
      hasDocument));
  add(enabledWhen(withShortcut(item("View", "Actual Pixels", [](Context c) { zoom(c, Z::actual); }),
                               chord('1', cmd)),
                  hasDocument));
  add(enabledWhen(withShortcut(item("View", "Zoom In",
                                    [services](Context c) {
                                      // Skips the zoom while text is being edited. The row stays
                                      // enabled all the same, since its condition looks only at
                                      // the document.
                                      if (!(services.editsText && services.editsText()))
                                        zoom(c, Z::zoomIn);
                                    }),
                               chord('=', cmd)),
                  hasDocument));
  add(enabledWhen(withShortcut(item("View", "Zoom Out",
                                    [services](Context c) {
                                      if (!(services.editsText && services.editsText()))
                                        zoom(c, Z::zoomOut);
                                    }),
                               chord('-', cmd)),
                  hasDocument));
  {
    // The navigator switch is kept in the program's settings and not in a session, so it holds for
    // all projects alike. Without a settings store the command changes nothing.
    MenuCommand navigator = item("View", "Navigator (300% and above)", [services](Context) {
      if (services.settings)
        NavigatorPreference::shared().setOn(*services.settings,
                                            !NavigatorPreference::isOn(services.settings));
    });
    navigator.checked = [services](Context) {
      // Read from the settings each time, the same source the toggle above inverts, so the tick
      // cannot drift from the stored value.
      return NavigatorPreference::isOn(services.settings);
    };
    add(std::move(navigator));
  }
  {
    // Toggles only the viewport's flag; the 800% in the title is not tested here, and the item can
    // be ticked at a lower zoom.
    MenuCommand grid = item("View", "Pixel Grid (800% and above)", [](Context c) {
      ViewportController& v = c.session.viewport();
      v.setShowsPixelGrid(!v.showsPixelGrid());
    });
    grid.checked = [](Context c) { return c.session.viewport().showsPixelGrid(); };
    add(std::move(grid));
  }
  {
    // The move tool's transform box; with any other tool the canvas extras
    // (the selection's edges and the guides).
    const auto isMove = [](Context c) {
      return c.session.toolSettings().tool() == NavigationTool::move;
    };
    // One row with two meanings, chosen by the current tool. The title, the tick and the action
    // each ask isMove again, so all three switch together when the tool changes; an edit to one of
    // them has to keep that test.
    MenuCommand controls = enabledWhen(
        withShortcut(item("View", "Show Transform Controls",
                          [isMove](Context c) {
                            ToolSettingsController& tools = c.session.toolSettings();
                            if (isMove(c))
                              tools.setShowsTransformControls(!tools.showsTransformControls());
                            else
                              c.session.setShowsExtras(!c.session.showsExtras());
                          }),
                     chord('h', cmd)),
        hasDocument);
    controls.dynamicTitle = [isMove](Context c) {
      return isMove(c) ? localized("Show Transform Controls") : localized("Show Extras");
    };
    controls.checked = [isMove](Context c) {
      return isMove(c) ? c.session.toolSettings().showsTransformControls()
                       : c.session.showsExtras();
    };
    add(std::move(controls));
  }
  add(divider("View"));
  add(submenu("View", "CMYK"));
  {
    // Proof Colors and Gamut Warning are separate flags of the viewport, so either can be on
    // without the other.
    MenuCommand proof = enabledWhen(item("View/CMYK", "Proof Colors",
                                         [](Context c) {
                                           ViewportController& v = c.session.viewport();
                                           v.setProofsColors(!v.proofsColors());
                                         }),
                                    hasDocument);
    // A name that is clear outside the menu, where the "CMYK" of the path above it is not there to
    // explain "Proof Colors".
    proof.shortcutTitle = "CMYK Proof Colors";
    proof.checked = [](Context c) { return c.session.viewport().proofsColors(); };
    add(std::move(proof));
    MenuCommand gamut = enabledWhen(item("View/CMYK", "Gamut Warning",
                                         [](Context c) {
                                           ViewportController& v = c.session.viewport();
                                           v.setShowsGamutWarning(!v.showsGamutWarning());
                                         }),
                                    hasDocument);
    gamut.shortcutTitle = "CMYK Gamut Warning";
    gamut.checked = [](Context c) { return c.session.viewport().showsGamutWarning(); };
    add(std::move(gamut));
  }
  add(divider("View/CMYK"));
  {
    MenuCommand profiles = submenu("View/CMYK", "Profile");
    profiles.entries = [](Context c) {
      // Kept as a plain pointer by the entries below, which must therefore not be run after this
      // session's viewport is gone.
      ViewportController* viewport = &c.session.viewport();
      // The viewport's own proof profile comes first; only when it has none is the stored choice
      // asked for. Either may be absent, and then no entry is ticked.
      const std::optional<CMYKProfile> current =
          viewport->proofProfile() ? viewport->proofProfile()
                                   : CMYKProfile::selected(viewport->profileLocations);
      std::vector<DynamicMenuItem> entries;
      for (const CMYKProfile& profile : CMYKProfile::available(viewport->profileLocations)) {
        // Profiles are matched by name, not by identity, because the list is built anew for each
        // call.
        const bool isCurrent = current && current->name() == profile.name();
        // Choosing the ticked profile does nothing, so it is not set a second time. The entry
        // holds its own copy of the profile, as the list it came from is a temporary.
        entries.push_back({profile.name(), isCurrent, [viewport, profile, isCurrent] {
                             if (!isCurrent)
                               viewport->setProofProfile(profile);
                           }});
      }
      return entries;
    };
    add(std::move(profiles));
  }
  add(divider("View/CMYK/Profile"));
  // Sits below the listed profiles under the same path; after a successful load the new profile is
  // the viewport's proof profile and gets the tick the next time the entries are made.
  add(item("View/CMYK/Profile", "Load Profile…",
           [services](Context c) { loadProfile(c, services); }));
  // ---- Show and snap ----
  add(divider("View"));
  add(submenu("View", "Show"));
  {
    // The document grid of the tool settings, not the pixel grid further up, which belongs to the
    // viewport.
    MenuCommand grid = enabledWhen(withShortcut(item("View/Show", "Grid",
                                                     [](Context c) {
                                                       ToolSettingsController& t =
                                                           c.session.toolSettings();
                                                       t.setShowsGrid(!t.showsGrid());
                                                     }),
                                                chord('\'', cmd)),
                                   hasDocument);
    grid.checked = [](Context c) { return c.session.toolSettings().showsGrid(); };
    add(std::move(grid));
    // Guides count as shown only when they are on and the extras do not hide them. Suppose they
    // are on but hidden with the extras: this gives false, the row is unticked, and choosing it
    // calls setGuidesVisible(true). Inverting guidesOn alone would have switched them off instead.
    const auto guidesShown = [](Context c) {
      const ToolSettingsController& t = c.session.toolSettings();
      return t.guidesOn() && !t.extrasHideGuides();
    };
    MenuCommand guides =
        enabledWhen(withShortcut(item("View/Show", "Guides",
                                      [guidesShown](Context c) {
                                        c.session.toolSettings().setGuidesVisible(!guidesShown(c));
                                      }),
                                 chord(';', cmd)),
                    hasDocument);
    guides.checked = guidesShown;
    add(std::move(guides));
  }
  // A command with a dialog, so it goes to the project controller and has no tick, unlike the
  // toggles around it.
  add(enabledWhen(item("View", "Grid Settings…", [](Context c) { c.controller.gridSettings(); }),
                  hasDocument));
  {
    MenuCommand rulers = enabledWhen(withShortcut(item("View", "Rulers",
                                                       [](Context c) {
                                                         ViewportController& v =
                                                             c.session.viewport();
                                                         v.setShowsRulers(!v.showsRulers());
                                                       }),
                                                  chord('r', cmd)),
                                     hasDocument);
    rulers.checked = [](Context c) { return c.session.viewport().showsRulers(); };
    add(std::move(rulers));
  }
  add(divider("View"));
  {
    // The semicolon key serves three rows: alone with the command key it shows the guides, with
    // Shift it toggles snapping and with Option it locks the guides.
    MenuCommand snap = enabledWhen(withShortcut(item("View", "Snap",
                                                     [](Context c) {
                                                       ToolSettingsController& t =
                                                           c.session.toolSettings();
                                                       t.setSnapEnabled(!t.snapEnabled());
                                                     }),
                                                chord(';', cmd | shift)),
                                   hasDocument);
    snap.checked = [](Context c) { return c.session.toolSettings().snapEnabled(); };
    add(std::move(snap));
  }
  add(submenu("View", "Snap To"));
  {
    // Ties a title to the getter and setter of one setting. The two member pointers of an entry
    // must belong to the same setting, because the row reads with one and writes the inverse with
    // the other.
    struct Target {
      const char* title;
      bool (ToolSettingsController::*get)() const;
      void (ToolSettingsController::*set)(bool);
    };
    constexpr Target targets[] = {
        {VELMORA_TR_NOOP("Guides"), &ToolSettingsController::snapToGuides,
         &ToolSettingsController::setSnapToGuides},
        {VELMORA_TR_NOOP("Grid"), &ToolSettingsController::snapToGrid,
         &ToolSettingsController::setSnapToGrid},
        {VELMORA_TR_NOOP("Layers"), &ToolSettingsController::snapToLayers,
         &ToolSettingsController::setSnapToLayers},
        {VELMORA_TR_NOOP("Document Bounds"), &ToolSettingsController::snapToDocumentBounds,
         &ToolSettingsController::setSnapToDocumentBounds},
    };
    // These rows change only their own target and are not disabled while Snap is off, so the
    // targets can be set up beforehand.
    for (const Target& target : targets) {
      // Each closure captures a copy of the entry; the array is local to this block and no longer
      // exists when a row is run.
      MenuCommand row = enabledWhen(item("View/Snap To", target.title,
                                         [target](Context c) {
                                           ToolSettingsController& t = c.session.toolSettings();
                                           (t.*target.set)(!(t.*target.get)());
                                         }),
                                    hasDocument);
      row.checked = [target](Context c) { return (c.session.toolSettings().*target.get)(); };
      add(std::move(row));
    }
  }
  add(divider("View"));
  {
    MenuCommand lock = enabledWhen(withShortcut(item("View", "Lock Guides",
                                                     [](Context c) {
                                                       ToolSettingsController& t =
                                                           c.session.toolSettings();
                                                       t.setLocksGuides(!t.locksGuides());
                                                     }),
                                                chord(';', cmd | opt)),
                                   hasDocument);
    lock.checked = [](Context c) { return c.session.toolSettings().locksGuides(); };
    add(std::move(lock));
  }
  // Enabled for any open document, also for one without guides.
  add(enabledWhen(
      item("View", "Clear Guides", [](Context c) { GuideController::of(c.session).clearGuides(); }),
      hasDocument));

  // ---- Select ----
  {
    // A text field with the keyboard takes the command first.
    MenuCommand all =
        withShortcut(item("Select", "All",
                          [services](Context c) {
                            // The callback tells by its result whether a text field took the
                            // command; only when it did not, or is unset, is the whole canvas
                            // selected.
                            if (services.selectAllInText && services.selectAllInText())
                              return;
                            c.session.selection().selectAll();
                          }),
                     chord('a', cmd));
    // "All" means little without the name of its menu, so the shortcut name spells it out.
    all.shortcutTitle = "Select All";
    add(std::move(all));
  }
  // Deselect and Inverse share this test: there must be a selection to change, no transform edit
  // may be open, and the session must allow an edit.
  const auto selectionChangeBlocked = [](Context c) {
    return !hasSelection(c) || layerEditBlocked(c);
  };
  add(enabledWhen(
      withShortcut(item("Select", "Deselect", [](Context c) { c.session.selection().deselect(); }),
                   chord('d', cmd)),
      [selectionChangeBlocked](Context c) { return !selectionChangeBlocked(c); }));
  {
    MenuCommand inverse =
        enabledWhen(withShortcut(item("Select", "Inverse",
                                      [](Context c) { c.session.selection().inverseSelection(); }),
                                 chord('i', cmd | shift)),
                    [selectionChangeBlocked](Context c) { return !selectionChangeBlocked(c); });
    inverse.shortcutTitle = "Inverse Selection";
    add(std::move(inverse));
  }
  // The loads replace the selection, whatever mode the selection tools are in.
  add(enabledWhen(item("Select", "Layer's Pixels",
                       [](Context c) {
                         // The id is tested again on running, so the command is harmless when no
                         // layer is active.
                         if (const auto id = c.session.layerSelection().activeLayerID())
                           c.session.selection().loadLayerSelection(*id, SelectionMode::replace);
                       }),
                  [](Context c) {
                    const ImageLayer* active = c.session.layerSelection().activeLayer();
                    return active && active->asset && !layerEditBlocked(c);
                  }));
  {
    MenuCommand subject = enabledWhen(
        withShortcut(item("Select", "Subject",
                          [](Context c) {
                            // Passes the replace mode explicitly, like the two load commands
                            // around it.
                            c.session.smartSelection().selectSubject(SelectionMode::replace);
                          }),
                     chord('a', cmd | opt)),
        [](Context c) { return c.session.smartSelection().canSelectSubject(); });
    subject.shortcutTitle = "Select Subject";
    add(std::move(subject));
    add(enabledWhen(
        item("Select", "Color Range…",
             [](Context c) { c.session.colorRangeSelection().beginColorRange(); }),
        [](Context c) { return c.session.colorRangeSelection().canBeginColorRange(); }));
  }
  // The counterpart of Layer's Pixels for masks: the same guards, but it is the active layer's
  // mask that must exist, and an asset is not asked for.
  add(enabledWhen(item("Select", "Mask's Black Areas",
                       [](Context c) {
                         if (const auto id = c.session.layerSelection().activeLayerID())
                           c.session.selection().loadMaskSelection(*id, SelectionMode::replace);
                       }),
                  [](Context c) {
                    const ImageLayer* active = c.session.layerSelection().activeLayer();
                    return active && active->mask && !layerEditBlocked(c);
                  }));
  add(divider("Select"));
  using Amount = SelectionEditController::SelectionAmountOperation;
  // Adds a row for one of the three amount operations. Choosing it only records the operation in
  // the selection edit controller; no amount is passed here, hence the ellipsis in the titles.
  // `add` is captured by reference, which is fine since the helper is used only while the table is
  // built.
  const auto amountItem = [&add](const char* title, Amount operation) {
    add(enabledWhen(item("Select", title,
                         [operation](Context c) {
                           // Tests again what the enabled condition tests, so a call that gets
                           // past a stale enabled state does not set the operation.
                           if (c.session.selection().canRefineSelection())
                             c.session.selectionEdits().setSelectionAmountOperation(operation);
                         }),
                    [](Context c) { return c.session.selection().canRefineSelection(); }));
  };
  amountItem(VELMORA_TR_NOOP("Expand…"), Amount::expand);
  amountItem(VELMORA_TR_NOOP("Contract…"), Amount::contract);
  amountItem(VELMORA_TR_NOOP("Feather…"), Amount::feather);

  // ---- Image ----
  add(withShortcut(filterItem("Image", {FilterKind::curves, VELMORA_TR_NOOP("Curves…")}),
                   chord('m', cmd)));
  add(enabledWhen(withShortcut(item("Image", "Levels…",
                                    [](Context c) { c.session.levelsAdjustment().beginLevels(); }),
                               chord('l', cmd)),
                  [](Context c) { return c.session.levelsAdjustment().canBeginLevels(); }));
  // Unlike Curves and Levels, whose controllers say whether they can start, this row asks the
  // session whether the layer's pixels can be edited.
  add(enabledWhen(withShortcut(item("Image", "Hue/Saturation…",
                                    [](Context c) { c.session.hueSaturationEdits().begin(); }),
                               chord('u', cmd)),
                  [](Context c) { return c.session.canEditLayerPixels(false); }));
  for (const FilterMenuEntry& entry : imageMenuFilters)
    add(filterItem("Image", entry));
  {
    // The controller chooses the title shown in the menu, as the command can act on pixels or on a
    // mask. The shortcut name is fixed and so has to mention both.
    MenuCommand invert = enabledWhen(
        withShortcut(item("Image", "Invert", [](Context c) { c.session.pixelInvert().invert(); }),
                     chord('i', cmd)),
        [](Context c) { return c.session.pixelInvert().canInvert(); });
    invert.shortcutTitle = "Invert Pixels / Mask";
    invert.dynamicTitle = [](Context c) { return c.session.pixelInvert().title(); };
    add(std::move(invert));
  }
  add(divider("Image"));
  // The size dialogs and Trim belong to the project controller and use the same condition as Save,
  // so they are disabled whenever file commands may not run.
  add(enabledWhen(
      withShortcut(item("Image", "Canvas Size…", [](Context c) { c.controller.canvasSize(); }),
                   chord('c', cmd | opt)),
      hasDocumentAndRuns));
  add(enabledWhen(
      withShortcut(item("Image", "Image Size…", [](Context c) { c.controller.imageSize(); }),
                   chord('i', cmd | opt)),
      hasDocumentAndRuns));
  add(enabledWhen(item("Image", "Trim…", [](Context c) { c.controller.trim(); }),
                  hasDocumentAndRuns));
  add(divider("Image"));
  {
    // Turning or mirroring the whole canvas waits while a transform runs.
    const auto canTurn = [](Context c) {
      // The first two tests are those of layerEditBlocked; the document is asked for in addition,
      // so that an empty tab offers nothing to turn.
      return !c.session.transform().transformEdit() && c.session.canBeginEdit() && hasDocument(c);
    };
    // In the two rotations the flag means clockwise; in the two flips below, true means
    // horizontal.
    add(enabledWhen(item("Image", "Rotate Canvas 90° Clockwise",
                         [](Context c) { c.session.transform().rotateCanvas90(true); }),
                    canTurn));
    add(enabledWhen(item("Image", "Rotate Canvas 90° Counterclockwise",
                         [](Context c) { c.session.transform().rotateCanvas90(false); }),
                    canTurn));
    add(enabledWhen(item("Image", "Flip Canvas Horizontal",
                         [](Context c) { c.session.transform().flipCanvas(true); }),
                    canTurn));
    add(enabledWhen(item("Image", "Flip Canvas Vertical",
                         [](Context c) { c.session.transform().flipCanvas(false); }),
                    canTurn));
  }

  // ---- Filter ----
  {
    // Repeats what the session remembers as the last filter. The filter controller decides whether
    // it can run again on the current layer, so the title may name a filter while the row is
    // disabled.
    MenuCommand last =
        enabledWhen(withShortcut(item("Filter", "Last Filter",
                                      [](Context c) { c.session.filters().repeatLastFilter(); }),
                                 chord('f', cmd | ShortcutChord::control)),
                    [](Context c) { return c.session.filters().canRepeatLastFilter(); });
    last.dynamicTitle = [](Context c) {
      const std::optional<FilterKind>& kind = c.session.adjustmentEdits().lastFilter();
      if (!kind)
        return localized("Last Filter");
      // The filter's title serves as the translation key. Ampersands are doubled after the name is
      // put in, because Qt menus take a single one as the mark of an access key: "Black & White"
      // becomes "Black && White" and is shown with one ampersand.
      return localized(VELMORA_TR_NOOP("Last Filter: %1"))
          .arg(localized(title(*kind).toUtf8().constData()))
          .replace(u'&', QStringLiteral("&&"));
    };
    add(std::move(last));
  }
  add(divider("Filter"));
  // The two filter loops differ only in their list; the divider between them keeps the filters
  // that also exist as adjustment layers apart from the rest.
  for (const FilterMenuEntry& entry : filterLayerMenuFilters)
    add(filterItem("Filter", entry));
  add(divider("Filter"));
  for (const FilterMenuEntry& entry : otherMenuFilters)
    add(filterItem("Filter", entry));

  // ---- Layer ----
  add(enabledWhen(submenu("Layer", "New Adjustment Layer"),
                  [](Context c) { return !layerEditBlocked(c) && hasDocument(c); }));
  for (const AdjustmentKind kind : newAdjustmentMenuKinds) {
    // Starts the second group exactly where the list of kinds reaches its first filter.
    if (kind == AdjustmentKind::gaussianBlur)
      add(divider("Layer/New Adjustment Layer"));
    // There is no fixed title: the dynamic one below is made from the kind, so the titles are kept
    // in one place, with the kinds.
    MenuCommand adjustment = item("Layer/New Adjustment Layer", nullptr, [kind](Context c) {
      c.session.adjustmentEdits().addAdjustmentLayer(kind);
    });
    adjustment.dynamicTitle = [kind](Context) {
      // Invert has no settings to open, so no ellipsis; "&" is shown as itself.
      const QString title = localized(adjustmentKindTitle(kind).toUtf8().constData());
      // Works on a copy because replace changes the string it is called on. For a kind titled
      // "Black & White" the result is "Black && White…", and for Invert the bare title.
      return QString(title).replace(u'&', QStringLiteral("&&")) +
             (kind == AdjustmentKind::invert ? QString() : QStringLiteral("…"));
    };
    add(std::move(adjustment));
  }
  // Reopens the active adjustment layer's settings in the editor of its kind
  // (none for Invert or a kind whose editor is not there).
  add(enabledWhen(item("Layer", "Edit Adjustment…",
                       [](Context c) {
                         if (const auto id = c.session.layerSelection().activeLayerID())
                           c.session.adjustmentEdits().requestAdjustmentEdit(*id);
                       }),
                  [](Context c) {
                    // The id is tested before it is dereferenced; with no active layer the row is
                    // disabled without asking the controller.
                    const auto id = c.session.layerSelection().activeLayerID();
                    return id && c.session.adjustmentEdits().canRequestAdjustmentEdit(*id);
                  }));
  add(divider("Layer"));
  {
    // With pixels selected the selection is lifted and transformed,
    // otherwise the layers; either stays open until applied or cancelled.
    MenuCommand transform = enabledWhen(withShortcut(item("Layer", "Transform Selection",
                                                          [](Context c) {
                                                            TransformController& transform =
                                                                c.session.transform();
                                                            // When both transforms are possible the selection
                                                            // wins. The title below makes the same test, so the
                                                            // row names what the command will do; when neither
                                                            // is possible it reads "Transform Layer" and is
                                                            // disabled.
                                                            if (transform.canTransformSelection())
                                                              transform.transformSelection();
                                                            else
                                                              transform.beginTransform(true);
                                                          }),
                                                     chord('t', cmd)),
                                        [](Context c) {
                                          return c.session.transform().canTransformSelection() ||
                                                 c.session.transform().canBeginTransform();
                                        });
    transform.dynamicTitle = [](Context c) {
      return c.session.transform().canTransformSelection() ? localized("Transform Selection")
                                                           : localized("Transform Layer");
    };
    add(std::move(transform));
  }
  {
    // The clipboard controller supplies the action, the condition and the title together, because
    // the command either duplicates layers or makes a layer from a copy, depending on the
    // session's state.
    MenuCommand duplicate = enabledWhen(
        withShortcut(item("Layer", "Duplicate Layer",
                          [](Context c) { c.session.clipboard().duplicateOrLayerViaCopy(); }),
                     chord('j', cmd)),
        [](Context c) { return c.session.clipboard().canDuplicateOrLayerViaCopy(); });
    duplicate.dynamicTitle = [](Context c) { return c.session.clipboard().duplicateTitle(); };
    add(std::move(duplicate));
  }
  add(divider("Layer"));
  {
    // One row both sets and releases the clipping; the mask controller's title says which of them
    // comes next, and the fixed title is only one of the two.
    MenuCommand clipping =
        enabledWhen(withShortcut(item("Layer", "Create Clipping Mask",
                                      [](Context c) { c.session.masks().setClipping(); }),
                                 chord('g', cmd | opt)),
                    [](Context c) { return c.session.masks().canToggleClippingMask(); });
    clipping.dynamicTitle = [](Context c) { return c.session.masks().clippingCommandTitle(); };
    add(std::move(clipping));
  }
  add(divider("Layer"));
  // Needs no active layer, only that a layer edit may begin; Ungroup asks the layer stack instead,
  // since it depends on what is selected.
  add(enabledWhen(withShortcut(item("Layer", "Group Selected Layers",
                                    [](Context c) { c.session.layerStack().groupLayers(); }),
                               chord('g', cmd)),
                  [](Context c) { return !layerEditBlocked(c); }));
  add(enabledWhen(withShortcut(item("Layer", "Ungroup Layers",
                                    [](Context c) { c.session.layerStack().ungroupLayers(); }),
                               chord('g', cmd | shift)),
                  [](Context c) { return c.session.layerStack().canUngroupLayers(); }));
  add(enabledWhen(item("Layer", "Move Out of Folder",
                       [](Context c) { c.session.layerStack().moveOutOfFolder(); }),
                  [](Context c) {
                    // Only a layer with a parent folder can move out of one.
                    const ImageLayer* active = c.session.layerSelection().activeLayer();
                    return !layerEditBlocked(c) && active && active->parentID;
                  }));
  add(enabledWhen(withShortcut(item("Layer", "New Blank Layer",
                                    [](Context c) { c.session.layerCommands().addBlankLayer(); }),
                               chord('n', cmd | shift)),
                  [](Context c) { return !layerEditBlocked(c); }));
  // Only marks the layer as being renamed; the layers list starts the editing of the name when it
  // sees the mark. As long as the mark is set, historyMenuRoutesToText sends Undo and Redo to the
  // text.
  add(enabledWhen(item("Layer", "Rename Layer…",
                       [](Context c) {
                         if (const std::optional<QUuid>& active =
                                 c.session.layerSelection().activeLayerID())
                           c.session.layerSelection().setRenamingLayerID(*active);
                       }),
                  [](Context c) { return !layerCommandBlocked(c); }));
  {
    // Hides or shows depending on the selected layers; the title comes from the controller that
    // does the toggling, so the two agree.
    MenuCommand visibility = enabledWhen(
        item("Layer", "Hide Layer",
             [](Context c) { c.session.layerCommands().toggleSelectedLayersVisibility(); }),
        [](Context c) { return !layerCommandBlocked(c); });
    visibility.dynamicTitle = [](Context c) {
      return c.session.layerCommands().visibilityToggleTitle();
    };
    add(std::move(visibility));
  }
  add(divider("Layer"));
  // The argument is a direction, 1 for up and -1 for down. The condition asks with the same
  // number, so a layer at the top can still be moved down while Move Layer Up is disabled.
  add(enabledWhen(withShortcut(item("Layer", "Move Layer Up",
                                    [](Context c) { c.session.layerCommands().reorderLayers(1); }),
                               chord(']', cmd)),
                  [](Context c) { return c.session.layerCommands().canReorderLayers(1); }));
  add(enabledWhen(withShortcut(item("Layer", "Move Layer Down",
                                    [](Context c) { c.session.layerCommands().reorderLayers(-1); }),
                               chord('[', cmd)),
                  [](Context c) { return c.session.layerCommands().canReorderLayers(-1); }));
  {
    MenuCommand merge =
        enabledWhen(withShortcut(item("Layer", "Merge Down",
                                      [](Context c) { c.session.merge().mergeLayers(); }),
                                 chord('e', cmd)),
                    [](Context c) { return c.session.merge().mergePlan().has_value(); });
    merge.dynamicTitle = [](Context c) { return c.session.merge().mergeCommandTitle(); };
    add(std::move(merge));
  }
  {
    MenuCommand sixteen =
        enabledWhen(item("Layer", "Convert to 16-Bit",
                         [](Context c) { c.session.pixelCommit().convertBitDepth(true); }),
                    [](Context c) { return c.session.pixelCommit().canConvertToSixteenBit(); });
    // The two conversions share one place in the menu. If only the step to 8 bits is possible,
    // this row is hidden and the other shown; if neither is possible, this one stays, disabled, so
    // that the place is not empty; if both are, both rows show.
    sixteen.visible = [](Context c) {
      return c.session.pixelCommit().canConvertToSixteenBit() ||
             !c.session.pixelCommit().canConvertToEightBit();
    };
    add(std::move(sixteen));
    // Needs no enabled condition, because it is visible only while it can run.
    MenuCommand eight = item("Layer", "Convert to 8-Bit",
                             [](Context c) { c.session.pixelCommit().convertBitDepth(false); });
    eight.visible = [](Context c) { return c.session.pixelCommit().canConvertToEightBit(); };
    add(std::move(eight));
  }
  add(divider("Layer"));
  // These flips turn the layers and ask whether a layer transform may begin, unlike the canvas
  // flips of the Image menu, which turn the whole document.
  add(enabledWhen(item("Layer", "Flip Layer Horizontal",
                       [](Context c) { c.session.transform().flipLayers(true); }),
                  [](Context c) { return c.session.transform().canBeginTransform(); }));
  add(enabledWhen(item("Layer", "Flip Layer Vertical",
                       [](Context c) { c.session.transform().flipLayers(false); }),
                  [](Context c) { return c.session.transform().canBeginTransform(); }));
  add(enabledWhen(submenu("Layer", "Align"),
                  [](Context c) { return c.session.layerStack().canArrangeLayers(); }));
  // A row for each alignment the model lists, in its order; a new alignment appears here without a
  // change to the table. The submenu row above holds the condition for all of them.
  for (const LayerAlignment alignment : allLayerAlignments) {
    MenuCommand align = item("Layer/Align", nullptr, [alignment](Context c) {
      c.session.layerStack().alignLayers(alignment);
    });
    align.dynamicTitle = [alignment](Context) { return layerAlignmentTitle(alignment); };
    add(std::move(align));
  }
  // Distributing evens out what lies between the two outermost layers, so it takes at least three:
  // with two selected, Align is offered but Distribute is not.
  add(enabledWhen(submenu("Layer", "Distribute"), [](Context c) {
    return c.session.layerStack().canArrangeLayers() &&
           c.session.layerSelection().selectedLayerIDs().size() >= 3;
  }));
  // Built like the alignment rows: no fixed title, the value captured by copy, and the condition
  // left to the submenu row.
  for (const LayerDistribution distribution : allLayerDistributions) {
    MenuCommand distribute = item("Layer/Distribute", nullptr, [distribution](Context c) {
      c.session.layerStack().distributeLayers(distribution);
    });
    distribute.dynamicTitle = [distribution](Context) {
      return layerDistributionTitle(distribution);
    };
    add(std::move(distribute));
  }
  add(divider("Layer"));
  {
    // The condition asks for an active layer whatever is to be deleted, so a selected effect or
    // mask can be deleted from here only while a layer is active and edits are allowed.
    MenuCommand remove = enabledWhen(item("Layer", "Delete Layer", deleteActiveItem),
                                     [](Context c) { return !layerCommandBlocked(c); });
    // The fixed title is just the plain case; this one follows the selection and must stay in step
    // with deleteActiveItem.
    remove.dynamicTitle = deleteTitle;
    add(std::move(remove));
  }
  return t;
}

} // namespace velmora
