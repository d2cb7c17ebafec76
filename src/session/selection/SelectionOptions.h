// SelectionOptions: the selection tools' options, as other features of a session read them.
#pragma once

namespace velmora {

class SelectionOptions {
public:
  /// The option bar's antialias choice, given to every combined outline.
  virtual bool selectionAntialiased() const = 0;

protected:
  ~SelectionOptions() = default;
};

} // namespace velmora
