/*
 * Sits in front of a widget's key presses and lets the shortcut settings decide what becomes of
 * them: swallowed, passed on unchanged, or replaced by a translated press sent to the same widget.
 * While a replacement is being delivered, two file-level pointers link it to the typed press,
 * which originalOf returns.
 */
#include "ui/shortcuts/ShortcutKeyFilter.h"

#include "ui/shortcuts/ShortcutSettings.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace velmora {

/// The translated press being handed to a view and the press it stands for.
static const QEvent* deliveredReplacement = nullptr;
// Both pointers are borrowed and hold only during the sendEvent call in eventFilter, which
// restores the outer pair afterwards so that nested deliveries work.
static const QKeyEvent* deliveredOriginal = nullptr;

const QKeyEvent& ShortcutKeyFilter::originalOf(const QKeyEvent& event) {
  return &event == deliveredReplacement && deliveredOriginal ? *deliveredOriginal : event;
}

ShortcutKeyFilter* ShortcutKeyFilter::install(QWidget& view, Matcher matcher,
                                              const ShortcutSettings& settings) {
  // Reusing a matching filter keeps a repeated install from translating presses twice. A new one
  // is owned by the view.
  for (ShortcutKeyFilter* existing :
       view.findChildren<ShortcutKeyFilter*>(QString(), Qt::FindDirectChildrenOnly))
    if (existing->matcher_ == matcher && &existing->settings_ == &settings)
      return existing;
  return new ShortcutKeyFilter(view, matcher, settings);
}

ShortcutKeyFilter::ShortcutKeyFilter(QWidget& view, Matcher matcher,
                                     const ShortcutSettings& settings)
    : QObject(&view), matcher_(matcher), settings_(settings) {
  view.installEventFilter(this);
}

bool ShortcutKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  // The replacement passes through this same filter; without the flag it would be translated
  // again.
  if (delivering_ || event->type() != QEvent::KeyPress)
    return QObject::eventFilter(watched, event);
  const auto& key = static_cast<const QKeyEvent&>(*event);
  KeyMatch match = matcher_ == Matcher::canvas ? settings_.remapCanvasKeyEvent(key)
                                               : settings_.matchTextEditingKey(key);
  if (match.consumed) {
    event->accept();
    return true;
  }
  if (!match.replacement)
    return false;
  // The translated press is handled as if it had been typed.
  delivering_ = true;
  const QEvent* outerReplacement = deliveredReplacement;
  const QKeyEvent* outerOriginal = deliveredOriginal;
  deliveredReplacement = match.replacement.get();
  deliveredOriginal = &key;
  QCoreApplication::sendEvent(watched, match.replacement.get());
  deliveredReplacement = outerReplacement;
  deliveredOriginal = outerOriginal;
  delivering_ = false;
  event->setAccepted(match.replacement->isAccepted());
  return true;
}

} // namespace velmora
