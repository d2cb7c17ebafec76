// Localized user-facing text, looked up by its English text.
#pragma once

#include <QString>

namespace velmora {

/// The user-facing text for `english` in the current interface language. The
/// English text is the key of the translation tables; an untranslated text
/// comes back as given.
QString localized(const char* english);

/// The text stored under `key` in the translation tables, or `english` when
/// the tables have no entry (used where a text is keyed by a name rather than
/// by its English words, such as "layer.background").
QString localized(const char* key, const char* english);

} // namespace velmora

/// Marks a string literal for the translation tables without translating it.
#define VELMORA_TR_NOOP(text) text
