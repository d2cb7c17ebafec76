// Scripted panels and alerts, and small projects, for the workspace tests.
#pragma once

#include "model/ProjectSnapshot.h"
#include "session/EditorSession.h"
#include "workspace/ProjectPrompts.h"

#include "../support/PixelTestImages.h"
#include "../support/ProjectFixtures.h"

#include <QStringList>

#include <deque>

namespace velmora::test {

/// Answers every panel and alert from queues and records what was asked.
/// An empty queue answers with a cancel.
struct ScriptedPrompts : ProjectPrompts {
  std::deque<QStringList> openAnswers;
  std::deque<std::optional<QString>> saveAnswers;
  std::deque<SaveChoice> saveChoices;

  QStringList asked;
  QStringList errors;

  QStringList chooseProjectsToOpen(const QString& title, bool multiple) override {
    asked.append(QStringLiteral("open: %1%2").arg(title, multiple ? " (several)" : ""));
    if (openAnswers.empty())
      return {};
    QStringList answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
  }
  std::optional<QString> chooseProjectSaveLocation(const QString& title,
                                                   const QString& suggestedName) override {
    asked.append(QStringLiteral("save: %1 [%2]").arg(title, suggestedName));
    if (saveAnswers.empty())
      return std::nullopt;
    std::optional<QString> answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
  }
  SaveChoice askSaveChanges(const QString& message, const QString&) override {
    asked.append(message);
    if (saveChoices.empty())
      return SaveChoice::cancel;
    const SaveChoice answer = saveChoices.front();
    saveChoices.pop_front();
    return answer;
  }
  void showError(const QString& title, const QString& message) override {
    errors.append(title + QStringLiteral(": ") + message);
  }
};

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
  changed.layers[0].name = name;
  session.setDocument(std::move(changed));
  session.endEdit();
}

inline QString firstLayerName(const EditorSession& session) {
  return session.document() && !session.document()->layers.isEmpty()
             ? session.document()->layers[0].name
             : QString();
}

} // namespace velmora::test
