/*
 * Draws a button with the current face name and runs the life of the font list it opens. openPanel
 * gathers the names and wires the panel's callbacks; pointing at a row goes straight to `preview`,
 * while a close goes through panelClosed, which ends the preview, takes over the choice and calls
 * `finished` last. A non-null panel_ means the list is open. The static functions below decide
 * which names are listed and which font each row may use.
 */
#include "ui/tools/TypeFontPicker.h"

#include "platform/Localization.h"
#include "render/text/FontCatalog.h"
#include "ui/floating/FontListPanel.h"

#include <QFontDatabase>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace velmora {

TypeFontPicker::TypeFontPicker(QWidget* parent) : QPushButton(parent) {
  setObjectName(QStringLiteral("typeFontPicker"));
  setAccessibleName(QStringLiteral("Font"));
  setToolTip(localized("Font face, including bold and italic variants"));
  setFixedWidth(210);
  // Left presses open the list in mousePressEvent and never reach QPushButton, so this serves the
  // keyboard and click().
  connect(this, &QPushButton::clicked, this, [this] { openPanel(); });
}

TypeFontPicker::~TypeFontPicker() {
  // The panel is handed the window, not this button, so an open list is closed here while the
  // members panelClosed uses still exist.
  closePanel();
}

void TypeFontPicker::setFontName(const QString& name) {
  // panelClosed compares the choice with fontName_, so the name has to stay the one the list
  // opened with, whatever face is being previewed.
  if (panel_)
    return;
  fontName_ = name;
  update();
}

void TypeFontPicker::mousePressEvent(QMouseEvent* event) {
  if (isEnabled() && event->button() == Qt::LeftButton) {
    openPanel();
    event->accept();
    return;
  }
  QPushButton::mousePressEvent(event);
}

void TypeFontPicker::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString shown = fontName_.isEmpty() ? localized("(Multiple)") : fontName_;
  option.text = fontMetrics().elidedText(shown, Qt::ElideRight, width() - 28);
  painter.drawControl(QStyle::CE_PushButton, option);
}

void TypeFontPicker::openPanel() {
  if (panel_ || !isEnabled() || !window())
    return;
  // closedAt_ is invalid until a list has closed, so the first opening is not held back.
  if (closedAt_.isValid() && closedAt_.elapsed() <= 250)
    return;
  // Added before the names are gathered, so the current face is listed even when it is not
  // installed.
  if (!fontName_.isEmpty())
    facesInUse_.insert(fontName_);
  const QStringList names = fontListNames(FontCatalog::postScriptNames(), facesInUse_);
  auto* panel = new FontListPanel(names, fontName_, &TypeFontPicker::styledFontName,
                                  &TypeFontPicker::familyFaces, window());
  panel->setAttribute(Qt::WA_DeleteOnClose, false);
  panel_ = panel;
  // The callbacks hold a guarded pointer, so a panel that outlives the button calls nothing.
  QPointer<TypeFontPicker> self(this);
  panel->onHighlight = [self](const QString& name) {
    if (self)
      self->preview(PreviewStep::show, name);
  };
  panel->onFound = [self](const QStringList& found) {
    if (self)
      for (const QString& name : found)
        self->facesInUse_.insert(name);
  };
  panel->onClose = [self](const std::optional<QString>& choice) {
    if (self)
      self->panelClosed(choice);
  };
  panel->show(QRect(mapTo(window(), QPoint(0, 0)), size()), *window());
}

void TypeFontPicker::closePanel() {
  if (panel_)
    panel_->close(std::nullopt);
}

void TypeFontPicker::panelClosed(const std::optional<QString>& choice) {
  if (FontListPanel* panel = panel_) {
    // Cleared before the callbacks below, so that they can call setFontName and have it take
    // effect. The panel is deleted later because this runs inside its own onClose.
    panel_ = nullptr;
    panel->deleteLater();
  }
  closedAt_.start();
  if (!choice) {
    preview(PreviewStep::revert, QString());
  } else {
    preview(PreviewStep::keep, *choice);
    facesInUse_.insert(*choice);
    if (*choice != fontName_) {
      fontName_ = *choice;
      update();
      choose(*choice);
    }
  }
  // A copy is called, so a handler that replaces `finished` does not destroy the function it is
  // running in.
  const std::function<void()> report = finished;
  report();
}

QStringList TypeFontPicker::fontListNames(const QStringList& available,
                                          const QSet<QString>& facesInUse) {
  QStringList names = available;
  for (const QString& face : facesInUse) {
    if (face.isEmpty())
      continue;
    names.append(face);
    names.append(FontCatalog::familyMemberNames(face));
  }
  // std::unique drops only neighbouring repeats, so the sort has to come first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

QStringList TypeFontPicker::familyFaces(const QString& query) {
  const QStringList words =
      query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  // For "old serif bold" this tries "old serif bold", "Old Serif Bold", "old serif", "Old Serif",
  // "old" and "Old", and stops at the first that names a family. A blank query has no words and
  // skips the loop.
  for (qsizetype n = words.size(); n >= 1; --n) {
    const QStringList leading = words.mid(0, n);
    QStringList faces = FontCatalog::familyFaces(leading.join(u' '));
    if (faces.isEmpty()) {
      QStringList capitalised;
      for (const QString& word : leading)
        capitalised.append(word.left(1).toUpper() + word.mid(1).toLower());
      faces = FontCatalog::familyFaces(capitalised.join(u' '));
    }
    if (!faces.isEmpty())
      return faces;
  }
  return {};
}

std::optional<QFont> TypeFontPicker::styledFontName(const QString& name) {
  // A refusal is stored as well as a font, so the glyph checks run once per name.
  static QHash<QString, std::optional<QFont>> cache;
  if (const auto found = cache.constFind(name); found != cache.constEnd())
    return *found;
  const std::optional<QFont> styled = rowFont(FontCatalog::installedFont(name, 13), name);
  cache.insert(name, styled);
  return styled;
}

std::optional<QFont>
TypeFontPicker::rowFont(std::optional<QFont> face, const QString& name,
                        const std::function<bool(const QFont&, const QString&)>& draws) {
  if (!face)
    return std::nullopt;
  // A symbol face answers for letters with its pictures, which would make
  // its name unreadable.
  const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(face->family());
  if (systems.contains(QFontDatabase::Symbol) && !systems.contains(QFontDatabase::Latin))
    return std::nullopt;
  // A face can claim the letters of its name and draw nothing for them.
  if (!draws(*face, name))
    return std::nullopt;
  return face;
}

bool TypeFontPicker::drawsText(const QFont& font, const QString& text) {
  // A QFont may borrow glyphs from other fonts when it draws; the raw font answers for this face
  // alone.
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid())
    return false;
  // Going by code points keeps a surrogate pair together as one character. Text that is empty or
  // all spaces passes with any valid font.
  for (const char32_t scalar : text.toUcs4()) {
    if (QChar::isSpace(scalar))
      continue;
    if (!raw.supportsCharacter(scalar))
      return false;
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&scalar, 1));
    // Glyph 0 is the font's missing-character glyph, and an empty box means nothing would be
    // drawn; spaces are skipped above because theirs is empty by nature.
    if (glyphs.isEmpty() || glyphs.front() == 0 || raw.boundingRect(glyphs.front()).isEmpty())
      return false;
  }
  return true;
}

} // namespace velmora
