/*
 * Answers from a widget's class alone whether it takes typed text, for a given widget or for the
 * one QApplication reports as focused.
 */
#include "ui/chrome/TextEditing.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace velmora {

bool isTextEditing(const QWidget* focus) {
  if (!focus)
    return false;
  // A combo box counts only while editable, as one that isn't merely picks from its list.
  if (const auto* combo = qobject_cast<const QComboBox*>(focus))
    return combo->isEditable();
  return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus) ||
         qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus);
}

bool isEditingText() {
  return isTextEditing(QApplication::focusWidget());
}

} // namespace velmora
