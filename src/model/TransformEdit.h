// TransformEdit: the free transform in progress on a session.
#pragma once

namespace velmora {

/// The running free transform. A persistent edit stays open across commands
/// (the transform tool's handles); a non-persistent one ends with its drag.
/// The placement fields arrive with the free-transform commands.
struct TransformEdit {
  bool persistent = false;
};

} // namespace velmora
