// ProjectPrompts: the panels and alerts the project file commands show.
#pragma once

#include "io/import/ImageTrim.h"
#include "model/document/CanvasResizer.h"
#include "model/pixels/ImageResizer.h"
#include "session/view/GridAppearance.h"
#include "session/view/LayoutGrid.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace velmora {

struct CanvasDocument;
class EditorSession;
struct ExportSheetInput;
struct ExportSheetResult;

/// The values the Image Size dialog opens with: the new size in pixels and
/// the resolution in pixels per inch (unrounded), the resolution the pixel
/// size belongs to, the lock and resample switches, the unit the sides are
/// shown in (one of `units`) and the resampling.
struct ImageSizeSheetStart {
  double width = 0;
  double height = 0;
  double resolution = 72;
  double lastResolution = 72;
  bool locked = true;
  bool resample = true;
  QString unit;
  LayerSampling sampling = LayerSampling::high;
  QStringList units;

  friend bool operator==(const ImageSizeSheetStart&, const ImageSizeSheetStart&) = default;
};

/// The window's open and save panels, its alerts and its document dialogs, as
/// the project commands ask for them. Panels and alerts are modal: the call
/// returns once the user has answered. Document dialogs are sheets: the call
/// returns at once and the answer comes through the finish callback. The
/// window implements it; tests answer from a script. Main thread only.
class ProjectPrompts {
public:
  /// The answer to "Save changes to …?".
  enum class SaveChoice { save, cancel, dontSave };

  virtual ~ProjectPrompts() = default;

  /// An open panel titled `title` (none: the panel's own) that chooses
  /// project packages (".tess"), several when `multiple`; empty when it is
  /// cancelled.
  virtual QStringList chooseProjectsToOpen(const QString& title, bool multiple) = 0;
  /// A save panel titled `title` for a project package, its name field set to
  /// `suggestedName`; the chosen path, none when it is cancelled.
  virtual std::optional<QString> chooseProjectSaveLocation(const QString& title,
                                                           const QString& suggestedName) = 0;
  /// The alert with the buttons "Save", "Cancel" and "Don’t Save".
  virtual SaveChoice askSaveChanges(const QString& message, const QString& informative) = 0;
  /// The alert with the buttons "Revert" and "Keep Mine" about a package
  /// another program changed; true for "Revert".
  virtual bool askRevertToDisk(const QString& message, const QString& informative) = 0;
  /// A warning alert with one "OK" button.
  virtual void showError(const QString& title, const QString& message) = 0;

  // ---- Document dialogs, begun as sheets of the window ----
  // Each returns at once; its finish callback is called exactly once, later,
  // with the chosen values or none for "Cancel". `title` is the sheet
  // window's title.
  template <typename Options> using SheetFinish = std::function<void(std::optional<Options>)>;
  using GridChoice = std::pair<LayoutGrid, GridAppearance>;

  /// A sheet is on the window now.
  virtual bool hasAttachedSheet() const = 0;
  /// The Canvas Size dialog, starting from `document`'s size; `session` gives
  /// its painting colours.
  virtual void beginCanvasSizeSheet(const QString& title, const CanvasDocument& document,
                                    EditorSession& session,
                                    SheetFinish<CanvasSizeOptions> finish) = 0;
  /// The Image Size dialog for `document`, opening with `start`.
  virtual void beginImageSizeSheet(const QString& title, const CanvasDocument& document,
                                   const ImageSizeSheetStart& start,
                                   SheetFinish<ImageSizeOptions> finish) = 0;
  /// The Trim dialog, opening with `start` (its tolerance is not shown).
  virtual void beginTrimSheet(const QString& title, const TrimOptions& start,
                              SheetFinish<TrimOptions> finish) = 0;
  /// The grid dialog, opening with `grid` and `appearance`; `preview` hears
  /// every change of the values shown.
  virtual void
  beginGridSettingsSheet(const QString& title, EditorSession& session, const LayoutGrid& grid,
                         const GridAppearance& appearance,
                         std::function<void(const LayoutGrid&, const GridAppearance&)> preview,
                         SheetFinish<GridChoice> finish) = 0;

  // Exports.

  /// A save panel titled `title` for one exported file, offering only files
  /// with the extension `extension` (without the dot), its name field set to
  /// `suggestedName`; it may create folders and asks itself before replacing
  /// a file. The chosen path, none when it is cancelled.
  virtual std::optional<QString> chooseExportLocation(const QString& title,
                                                      const QString& suggestedName,
                                                      const QString& extension) = 0;
  /// An open panel titled `title` that chooses one folder and may create
  /// folders, showing `message` and the accept button `prompt`; none when it
  /// is cancelled.
  virtual std::optional<QString> chooseExportFolder(const QString& title, const QString& message,
                                                    const QString& prompt) = 0;
  /// The alert with the buttons "Replace" and "Cancel"; true for "Replace".
  virtual bool askReplace(const QString& message) = 0;
  /// A notice with one "OK" button.
  virtual void showNotice(const QString& message, const QString& informative) = 0;
  /// The Export As dialog, begun as a sheet: the user picks a format and its
  /// options and sees the file it encodes; `finish` hears the bytes and
  /// format of that file on "Export…", none on "Cancel". `session` gives the
  /// CMYK profile and takes the View menu's zoom commands while it is shown.
  virtual void beginExportSheet(const QString& title, const ExportSheetInput& input,
                                EditorSession& session, SheetFinish<ExportSheetResult> finish) = 0;
};

} // namespace velmora
