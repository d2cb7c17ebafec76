#include "ui/shortcuts/AsciiKeyLayout.h"

#include "ui/shortcuts/ShortcutChord.h"

#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>

#include <xkbcommon/xkbcommon.h>

namespace velmora {

namespace {

bool isASCII(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() > 127)
      return false;
  return true;
}

struct ContextFree {
  void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct KeymapFree {
  void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
struct StateFree {
  void operator()(xkb_state* s) const { xkb_state_unref(s); }
};

class XkbKeyLayout final : public AsciiKeyLayout {
public:
  explicit XkbKeyLayout(std::unique_ptr<xkb_keymap, KeymapFree> keymap)
      : keymap_(std::move(keymap)), state_(xkb_state_new(keymap_.get())),
        shift_(xkb_keymap_mod_get_index(keymap_.get(), XKB_MOD_NAME_SHIFT)) {}

  bool valid() const { return state_ != nullptr; }

  QString asciiText(quint32 nativeScanCode, bool shift) const override {
    const xkb_keycode_t code = nativeScanCode;
    if (code < xkb_keymap_min_keycode(keymap_.get()) ||
        code > xkb_keymap_max_keycode(keymap_.get()))
      return {};
    const xkb_mod_mask_t mods = shift && shift_ != XKB_MOD_INVALID ? (1u << shift_) : 0;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap_.get());
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
      xkb_state_update_mask(state_.get(), mods, 0, 0, 0, 0, layout);
      char text[16] = {};
      const int length = xkb_state_key_get_utf8(state_.get(), code, text, sizeof text);
      if (length <= 0 || length >= static_cast<int>(sizeof text))
        continue;
      const QString typed = QString::fromUtf8(text, length);
      if (typed.size() == 1 && isASCII(typed) && typed.front().unicode() >= 0x20 &&
          typed.front().unicode() < 0x7F)
        return typed;
    }
    return {};
  }

private:
  std::unique_ptr<xkb_keymap, KeymapFree> keymap_;
  std::unique_ptr<xkb_state, StateFree> state_;
  xkb_mod_index_t shift_;
};

// The value of `name` in the system's keyboard configuration file.
QString systemKeyboardSetting(const char* name) {
  QFile file(QStringLiteral("/etc/default/keyboard"));
  if (file.size() > 65536 || !file.open(QIODevice::ReadOnly | QIODevice::Text))
    return {};
  const QRegularExpression line(
      QStringLiteral("^\\s*%1\\s*=\\s*\"?([^\"\\n]*)\"?\\s*$").arg(QLatin1String(name)),
      QRegularExpression::MultilineOption);
  const auto match = line.match(QString::fromUtf8(file.readAll()));
  return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

} // namespace

std::shared_ptr<const AsciiKeyLayout> AsciiKeyLayout::fromLayouts(const QString& layouts,
                                                                  const QString& variants) {
  std::unique_ptr<xkb_context, ContextFree> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!context)
    return nullptr;
  const QByteArray layout = layouts.toUtf8();
  const QByteArray variant = variants.toUtf8();
  xkb_rule_names names{};
  names.layout = layout.constData();
  names.variant = variant.constData();
  std::unique_ptr<xkb_keymap, KeymapFree> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap)
    return nullptr;
  auto made = std::make_shared<XkbKeyLayout>(std::move(keymap));
  if (!made->valid())
    return nullptr;
  return made;
}

std::shared_ptr<const AsciiKeyLayout> AsciiKeyLayout::current() {
  static const std::shared_ptr<const AsciiKeyLayout> layout = [] {
    QString layouts = qEnvironmentVariable("XKB_DEFAULT_LAYOUT");
    QString variants = qEnvironmentVariable("XKB_DEFAULT_VARIANT");
    if (layouts.isEmpty()) {
      layouts = systemKeyboardSetting("XKBLAYOUT");
      variants = systemKeyboardSetting("XKBVARIANT");
    }
    // XKB holds at most four layouts; U.S. English is the last resort.
    QStringList names = layouts.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList variantNames = variants.split(QLatin1Char(','));
    while (names.size() > 3)
      names.removeLast();
    while (variantNames.size() < names.size())
      variantNames.append(QString());
    variantNames = variantNames.mid(0, names.size());
    names.append(QStringLiteral("us"));
    variantNames.append(QString());
    if (auto made = fromLayouts(names.join(QLatin1Char(',')), variantNames.join(QLatin1Char(','))))
      return made;
    return fromLayouts(QStringLiteral("us"));
  }();
  return layout;
}

std::unique_ptr<QKeyEvent> asciiLayoutKeyEvent(const QKeyEvent& event,
                                               const AsciiKeyLayout* layout) {
  if (event.type() != QEvent::KeyPress || !layout)
    return nullptr;
  const int code = event.key();
  const bool nonASCIIKey = code > 127 && code < 0x01000000;
  if (!nonASCIIKey && isASCII(event.text()))
    return nullptr;
  const QString typed =
      layout->asciiText(event.nativeScanCode(), event.modifiers() & Qt::ShiftModifier);
  if (typed.isEmpty() || !isASCII(typed))
    return nullptr;
  return std::make_unique<QKeyEvent>(event.type(), ShortcutChord::qtKeyOf(typed), event.modifiers(),
                                     event.nativeScanCode(), event.nativeVirtualKey(),
                                     event.nativeModifiers(), typed, event.isAutoRepeat(), 1);
}

} // namespace velmora
