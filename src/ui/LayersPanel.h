// LayersPanel: the panel at the right of the editor that lists the document's layers.
#pragma once

#include <QWidget>

class QListWidget;

namespace velmora {

class EditorSession;

/// The layers panel of a session, laid out at the width it is given: its
/// title and the layers from the top of the stack down. The rows follow the
/// document; the panel's editing takes its place in it as it is built.
class LayersPanel : public QWidget {
  Q_OBJECT

public:
  explicit LayersPanel(EditorSession& session, QWidget* parent = nullptr);

  /// The names of the rows, top first.
  QStringList rowNames() const;

private:
  void reload();

  EditorSession& session_;
  QListWidget* list_;
};

} // namespace velmora
