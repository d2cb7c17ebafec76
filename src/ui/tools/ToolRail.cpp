#include "ui/ToolRail.h"

namespace velmora {

ToolRail::ToolRail(EditorSession& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("toolRail"));
  setFixedWidth(railWidth);
  setAutoFillBackground(true);
}

} // namespace velmora
