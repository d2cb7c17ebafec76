/*
 * Creates a tab's session and controller, and derives its title from the session's URL on each
 * call.
 */
#include "workspace/ProjectTab.h"

#include "session/core/EditorSession.h"
#include "workspace/ProjectController.h"

#include <QFileInfo>

namespace velmora {

ProjectTab::ProjectTab(QString defaultName)
    : id_(QUuid::createUuid()), session_(EditorSession::makeShared()),
      controller_(std::make_unique<ProjectController>(session_)),
      defaultName_(std::move(defaultName)) {}

// Defaulted here because unique_ptr needs the complete ProjectController to delete it.
ProjectTab::~ProjectTab() = default;

QString ProjectTab::title() const {
  const std::optional<QUrl>& url = session_->projectURL();
  if (!url)
    return defaultName_;
  const QString fileName = QFileInfo(url->path()).fileName();
  const qsizetype dot = fileName.lastIndexOf(u'.');
  // With no dot (-1) or only a leading one (0), the whole name stays: ".tess" gives ".tess".
  return dot > 0 ? fileName.left(dot) : fileName;
}

} // namespace velmora
