#include "ui/LayersPanel.h"

#include "model/CanvasDocument.h"
#include "model/ImageLayer.h"
#include "platform/Localization.h"
#include "session/EditorSession.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace velmora {

LayersPanel::LayersPanel(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("layersPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(8);
  auto* title = new QLabel(localized("Layers"), this);
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  layout->addWidget(title);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(list_, 1);
  connect(&session_, &EditorSession::documentChanged, this, &LayersPanel::reload);
  reload();
}

QStringList LayersPanel::rowNames() const {
  QStringList names;
  for (int row = 0; row < list_->count(); ++row)
    names.append(list_->item(row)->text());
  return names;
}

void LayersPanel::reload() {
  list_->clear();
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return;
  for (auto it = document->layers.crbegin(); it != document->layers.crend(); ++it)
    list_->addItem(it->name);
}

} // namespace velmora
