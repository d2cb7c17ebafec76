// Scripted panels and alerts, and small projects, for the workspace tests.
#pragma once

#include "model/project/ProjectSnapshot.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "workspace/ExportEncoding.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectPrompts.h"

#include "../support/EventLoopWait.h"
#include "../support/PixelTestImages.h"
#include "../support/ProjectFixtures.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace velmora::test {

/// Answers every panel and alert from queues and records what was asked.
/// An empty queue answers with a cancel.
struct ScriptedPrompts : ProjectPrompts {
  std::deque<QStringList> openAnswers;
  std::deque<std::optional<QString>> saveAnswers;
  std::deque<SaveChoice> saveChoices;
  /// true: "Revert"; false: "Keep Mine".
  std::deque<bool> revertAnswers;

  QStringList asked;
  QStringList errors;

  // The document dialogs answer from these queues; an empty queue cancels.
  std::deque<std::optional<CanvasSizeOptions>> canvasSizeAnswers;
  std::deque<std::optional<ImageSizeOptions>> imageSizeAnswers;
  std::deque<std::optional<TrimOptions>> trimAnswers;
  /// Each grid sheet first previews these values in turn, then answers.
  std::vector<GridChoice> gridPreviews;
  std::deque<std::optional<GridChoice>> gridAnswers;
  /// What the last Image Size and Trim dialogs opened with.
  std::optional<ImageSizeSheetStart> imageSizeStart;
  std::optional<TrimOptions> trimStart;
  /// A sheet is on the window, as far as `hasAttachedSheet` tells.
  bool sheetAttached = false;
  /// While set, a dialog keeps its answer until `answerSheet` runs, and is
  /// attached meanwhile.
  bool holdsSheets = false;
  std::function<void()> heldSheet;

  /// Gives the held dialog its scripted answer.
  void answerSheet() {
    std::function<void()> answer = std::move(heldSheet);
    heldSheet = {};
    sheetAttached = false;
    if (answer)
      answer();
  }

  QStringList chooseProjectsToOpen(const QString& title, bool multiple) override {
    asked.append(QStringLiteral("open: %1%2").arg(title, multiple ? " (several)" : ""));
    return takeFront(openAnswers);
  }
  std::optional<QString> chooseProjectSaveLocation(const QString& title,
                                                   const QString& suggestedName) override {
    asked.append(QStringLiteral("save: %1 [%2]").arg(title, suggestedName));
    return takeFront(saveAnswers);
  }
  SaveChoice askSaveChanges(const QString& message, const QString&) override {
    asked.append(message);
    return takeFront(saveChoices, SaveChoice::cancel);
  }
  bool askRevertToDisk(const QString& message, const QString&) override {
    asked.append(message);
    return takeFront(revertAnswers);
  }
  void showError(const QString& title, const QString& message) override {
    errors.append(title + QStringLiteral(": ") + message);
  }

  // Exports.
  std::deque<std::optional<QString>> exportLocations;
  std::deque<std::optional<QString>> exportFolders;
  std::deque<bool> replaceAnswers;
  /// The format the Export As dialog confirms, encoded as the dialog opens
  /// with it otherwise; none cancels.
  std::deque<std::optional<ExportFormat>> sheetAnswers;
  /// What the last Export As dialog was opened with.
  std::optional<ExportSheetInput> sheetInput;
  QStringList notices;

  std::optional<QString> chooseExportLocation(const QString& title, const QString& suggestedName,
                                              const QString& extension) override {
    asked.append(QStringLiteral("export: %1 [%2] (%3)").arg(title, suggestedName, extension));
    return takeFront(exportLocations);
  }
  std::optional<QString> chooseExportFolder(const QString& title, const QString& message,
                                            const QString& prompt) override {
    asked.append(QStringLiteral("folder: %1 / %2 / %3").arg(title, message, prompt));
    return takeFront(exportFolders);
  }
  bool askReplace(const QString& message) override {
    asked.append(QStringLiteral("replace: ") + message);
    return takeFront(replaceAnswers);
  }
  void showNotice(const QString& message, const QString& informative) override {
    notices.append(message + QStringLiteral(" / ") + informative);
  }
  void beginExportSheet(const QString&, const ExportSheetInput& input, EditorSession&,
                        SheetFinish<ExportSheetResult> finish) override {
    asked.append(QStringLiteral("export as: ") + rawValue(input.initialFormat));
    sheetInput = input;
    const std::optional<ExportFormat> format = takeFront(sheetAnswers);
    if (!format)
      return finish(std::nullopt);
    ExportSettings settings = ExportEncoding::initialSettings(input);
    settings.format = *format;
    finish(ExportSheetResult{ExportEncoding::encode(input, settings).data, *format});
  }

  /// The first answer of `queue`, taken from it; `fallback` when it is empty.
  template <typename T> static T takeFront(std::deque<T>& queue, T fallback = T{}) {
    if (queue.empty())
      return fallback;
    T answer = std::move(queue.front());
    queue.pop_front();
    return answer;
  }

  bool hasAttachedSheet() const override { return sheetAttached; }
  void beginCanvasSizeSheet(const QString& title, const CanvasDocument&, EditorSession&,
                            SheetFinish<CanvasSizeOptions> finish) override {
    begin(title, canvasSizeAnswers, std::move(finish));
  }
  void beginImageSizeSheet(const QString& title, const CanvasDocument&,
                           const ImageSizeSheetStart& start,
                           SheetFinish<ImageSizeOptions> finish) override {
    imageSizeStart = start;
    begin(title, imageSizeAnswers, std::move(finish));
  }
  void beginTrimSheet(const QString& title, const TrimOptions& start,
                      SheetFinish<TrimOptions> finish) override {
    trimStart = start;
    begin(title, trimAnswers, std::move(finish));
  }
  void beginGridSettingsSheet(const QString& title, EditorSession&, const LayoutGrid&,
                              const GridAppearance&,
                              std::function<void(const LayoutGrid&, const GridAppearance&)> preview,
                              SheetFinish<GridChoice> finish) override {
    for (const GridChoice& shown : gridPreviews)
      preview(shown.first, shown.second);
    begin(title, gridAnswers, std::move(finish));
  }

private:
  template <typename Options>
  void begin(const QString& title, std::deque<std::optional<Options>>& answers,
             SheetFinish<Options> finish) {
    asked.append(QStringLiteral("sheet: ") + title);
    std::optional<Options> answer = takeFront(answers);
    if (!holdsSheets) {
      finish(answer);
      return;
    }
    sheetAttached = true;
    heldSheet = [finish = std::move(finish), answer] { finish(answer); };
  }
};

/// One controller alone over its own session, answering from scripted
/// prompts, with a private folder.
struct LoneController {
  QTemporaryDir dir;
  ScriptedPrompts prompts;
  std::shared_ptr<EditorSession> session = EditorSession::makeShared();
  ProjectController controller{session};

  LoneController() { controller.setPrompts(&prompts); }
  bool isBusy() const { return session->busyState().isProjectBusy(); }
};

/// Runs `command`, handing it a done callback, until that is called, and
/// gives its answer.
template <typename Command> bool runToEnd(Command command) {
  std::optional<bool> answer;
  command([&answer](bool result) { answer = result; });
  EXPECT_TRUE(waitUntil([&answer] { return answer.has_value(); }));
  return answer.value_or(false);
}

/// A 4 × 4 project with one opaque layer named `name`.
inline ProjectSnapshot smallProject(const QString& name, int seed = 1) {
  ProjectSnapshot s;
  s.manifest = emptyManifest();
  s.manifest.layers.append(pixelRecord(projectID(1), name));
  s.manifest.activeLayerID = projectID(1);
  const QImage image = eightBitImage(4, 4, [seed](int x, int y) {
    return Pixel8{std::uint8_t(x * 40 + seed), std::uint8_t(y * 50), std::uint8_t(seed), 255};
  });
  s.images.insert(projectID(1),
                  {PixelImage(image), PixelImage(image), name, nullptr, std::nullopt});
  return s;
}

/// Renames the first layer in one recorded edit.
inline void renameFirstLayer(EditorSession& session, const QString& name) {
  session.beginEdit(QStringLiteral("Rename Layer"));
  CanvasDocument changed = *session.document();
  changed.layers.edit(0).name = name;
  session.setDocument(std::move(changed));
  session.endEdit();
}

inline QString firstLayerName(const EditorSession& session) {
  return session.document() && !session.document()->layers.isEmpty()
             ? session.document()->layers[0].name
             : QString();
}

} // namespace velmora::test
