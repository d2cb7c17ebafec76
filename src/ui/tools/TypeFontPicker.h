// TypeFontPicker: the type tool's font face button and the font lookups behind its list.
#pragma once

#include "ui/floating/FontListPanel.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora {

/// A button showing the current face's PostScript name ("(Multiple)" while
/// the selected text mixes faces) that opens the searchable FontListPanel
/// below it instead of a menu. While the list is open, pointing at a face
/// previews it (`preview` with `show`); choosing one keeps it (`keep`, then
/// `choose` when it differs from the shown name); closing without a choice
/// reverts (`revert`). The faces the text showed when the list opened, the
/// faces chosen and those found by search stay listed with their families
/// while the picker lives, even when they are not installed. Main thread
/// only.
class TypeFontPicker : public QPushButton {
  Q_OBJECT

public:
  enum class PreviewStep { show, revert, keep };

  explicit TypeFontPicker(QWidget* parent = nullptr);
  ~TypeFontPicker() override;

  /// The shown face; empty shows "(Multiple)". Not changed while the list
  /// is open.
  void setFontName(const QString& name);
  const QString& fontName() const { return fontName_; }
  std::function<void(const QString&)> choose = [](const QString&) {};
  std::function<void(PreviewStep, const QString&)> preview = [](PreviewStep, const QString&) {};
  /// The list closed, with or without a choice, once the choice is applied.
  std::function<void()> finished = [] {};

  /// Opens the list, unless it is open or closed a quarter second ago (the
  /// click that closed it by taking the focus away must not reopen it).
  void openPanel();
  /// Closes an open list without a choice.
  void closePanel();
  FontListPanel* panel() const { return panel_; }
  const QSet<QString>& facesInUse() const { return facesInUse_; }

  /// The available names with every face in use and the members of its
  /// family, sorted by code point, once each.
  static QStringList fontListNames(const QStringList& available, const QSet<QString>& facesInUse);
  /// The PostScript names of the family named by the longest run of leading
  /// words of `query`, tried as typed and then with each word capitalised;
  /// empty when no leading words name a family.
  static QStringList familyFaces(const QString& query);
  /// A face's row font: `rowFont` of the installed face. Cached for the
  /// process.
  static std::optional<QFont> styledFontName(const QString& name);
  /// The font a row shows `name` in, given its installed `face`: the face
  /// itself when it is no symbol face and `draws` says it draws the name;
  /// none otherwise, and the row names it in the interface font.
  static std::optional<QFont>
  rowFont(std::optional<QFont> face, const QString& name,
          const std::function<bool(const QFont&, const QString&)>& draws = drawsText);
  /// Whether `font`'s own glyphs show `text`: every character but spaces is
  /// in the font and its glyph has an outline to draw.
  static bool drawsText(const QFont& font, const QString& text);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void panelClosed(const std::optional<QString>& choice);

  QString fontName_;
  QPointer<FontListPanel> panel_;
  QElapsedTimer closedAt_;
  QSet<QString> facesInUse_;
};

} // namespace velmora
