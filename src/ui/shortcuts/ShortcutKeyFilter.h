// ShortcutKeyFilter: applies the user's shortcut overrides in front of a view's own key handling.
#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace velmora {

class ShortcutSettings;

/// Watches one view's key presses and passes each through a matcher of the
/// shortcut settings before the view sees it: a rebound chord reaches the
/// view as its command's built-in chord, a chord whose command moved away is
/// swallowed. The view's key handling stays written for the built-in chords.
/// Made a child of the view, so it lives as long as the view.
class ShortcutKeyFilter : public QObject {
  Q_OBJECT

public:
  enum class Matcher {
    /// The canvas and the layer table: tool and canvas keys, re-typed
    /// through the ASCII layout.
    canvas,
    /// The canvas text editor: the text-editing keys and Cancel.
    textEditing,
  };

  /// Installs a filter on `view`.
  static ShortcutKeyFilter* install(QWidget& view, Matcher matcher,
                                    const ShortcutSettings& settings);

  /// The press the user typed for `event`: while a filter hands a view the
  /// translated press, the original one (whose key is the key physically
  /// held); `event` itself otherwise.
  static const QKeyEvent& originalOf(const QKeyEvent& event);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  ShortcutKeyFilter(QWidget& view, Matcher matcher, const ShortcutSettings& settings);

  Matcher matcher_;
  const ShortcutSettings& settings_;
  bool delivering_ = false;
};

} // namespace velmora
