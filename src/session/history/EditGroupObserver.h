// EditGroupObserver: a feature that takes part in closing the outermost edit group.
#pragma once

namespace velmora {

struct CanvasDocument;

/// Told by the session's core when the outermost edit group closes.
class EditGroupObserver {
public:
  /// Before the history records the group: `before` is the document the
  /// group began with. The observer may still change the document.
  virtual void editGroupClosing(const CanvasDocument& before) { (void)before; }
  /// After every `endEdit`, once the history is up to date.
  virtual void editGroupClosed() {}

protected:
  ~EditGroupObserver() = default;
};

} // namespace velmora
