// CopiedLayer: the session's record of its last copy of layers.
#pragma once

#include <QList>
#include <QUuid>

namespace velmora {

/// The layers the copy command put on the clipboard: their ids in copy
/// order, and the clipboard's change count right after the copy wrote it. A
/// later paste trusts the record only while the count is still that value.
struct CopiedLayer {
  QList<QUuid> ids;
  int changeCount = 0;
};

} // namespace velmora
