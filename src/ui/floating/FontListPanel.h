// FontListPanel: the type tool's drop-down list of font names, with search and live preview.
#pragma once

#include <QFont>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QListView;
class QToolButton;

namespace velmora {

class FontListModel;

/// A borderless list opened below (or above) an anchor, such as the font
/// picker's button: a search field over a one-column list of names, each
/// shown in the style the caller gives it (its own face). Typing filters
/// the names (every word, anywhere, ignoring case and accents) and may add
/// names the caller's lookup finds; the pointer and the arrow keys
/// highlight a row and report it (`onHighlight`, for a live preview);
/// Return or a click chooses; Escape empties the search, then closes; a
/// click elsewhere closes. `onClose` is told the choice, or nothing, exactly
/// once. A panel serves one opening. Main thread only.
class FontListPanel : public QWidget {
  Q_OBJECT

public:
  static constexpr int width = 300;
  static constexpr int height = 420;

  /// `names` sorted ascending; `selected` is the current name; `styledName`
  /// gives a row's font (none: the plain font); `lookup` gives the names of
  /// an installed family the search text names (TypeFontPicker).
  FontListPanel(QStringList names, QString selected,
                std::function<std::optional<QFont>(const QString&)> styledName,
                std::function<QStringList(const QString&)> lookup, QWidget* parent = nullptr);
  ~FontListPanel() override;

  std::function<void(const QString&)> onHighlight;
  std::function<void(const QStringList&)> onFound;
  std::function<void(const std::optional<QString>&)> onClose;

  /// Where the list opens for `anchor` on a screen whose visible area is
  /// `visible` (none: the anchor grown by 1000 points), in screen
  /// coordinates: at least 300 wide, below the anchor unless the room there
  /// is under 240 points and less than above, at most 440 tall.
  static QRect frameFor(const QRect& anchor, std::optional<QRect> visible);
  /// Whether `name` holds every word of `query` (already folded).
  static bool matches(const QString& foldedName, const QStringList& foldedWords);
  /// `text` without accents, case folded.
  static QString folded(const QString& text);

  /// Opens at `anchor`, a rectangle of `window`'s coordinates.
  void show(const QRect& anchor, QWidget& window);
  /// Closes once and reports `choice`.
  void close(std::optional<QString> choice);

  const QStringList& names() const { return names_; }
  const QStringList& shown() const { return shown_; }
  /// The highlighted row; -1 for none.
  int selectedRow() const;
  QLineEdit& searchField() const { return *search_; }
  QToolButton& clearButton() const { return *clear_; }
  QListView& list() const { return *list_; }

  void applyFilter(const QString& text);
  /// Highlights `row` (when it is a row) and reports it.
  void highlight(int row, bool scroll);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void reloadRows();
  void selectOnly(int row);

  QStringList names_;
  QStringList foldedNames_;
  QStringList shown_;
  QString selected_;
  std::function<std::optional<QFont>(const QString&)> styledName_;
  std::function<QStringList(const QString&)> lookup_;
  QLineEdit* search_;
  QToolButton* clear_;
  QListView* list_;
  FontListModel* model_;
  bool closing_ = false;
};

} // namespace velmora
