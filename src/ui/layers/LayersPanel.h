// LayersPanel: the column beside the canvas that shows and manages the active project's layers.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace velmora {

class EditorSession;
class LayerAppearanceControls;
class LayersFooter;
class LayerTableView;
class NativeLayerListCoordinator;

/// The layers panel of a session, laid out at the width it is given: the
/// header (title, name search, kind filter), the active layer's blend mode
/// and opacity, the layer list and the footer that adds layers, folders and
/// masks and deletes; in the list's
/// place "No layers yet" without layers and "No layers match the filter."
/// with a "Clear All" button when the filters leave no row. The search text
/// and the kinds are the session's, so they belong to the project's tab. A
/// row dragged out of the panel carries its layer id as a layer row
/// (ProjectWorkspace::layerRowType), for other tabs to copy.
class LayersPanel : public QWidget {
  Q_OBJECT

public:
  explicit LayersPanel(EditorSession& session, QWidget* parent = nullptr);
  ~LayersPanel() override;

  NativeLayerListCoordinator& coordinator() const { return *coordinator_; }
  LayerTableView& list() const { return *list_; }
  /// The blend and opacity controls of the active layer, made anew whenever
  /// the active layer changes.
  LayerAppearanceControls& appearance() const { return *appearance_; }
  LayersFooter& footer() const { return *footer_; }

  /// The names of the rows, top first, as of now.
  QStringList rowNames() const;
  /// The drag data of the row `row` (0 at the top): its layer id as UUID
  /// text under the layer-row type; null for no such row.
  QMimeData* rowDragData(int row) const;

  /// Whether the search field replaces the title.
  bool isSearching() const { return searching_; }
  void setSearching(bool searching);
  /// The texts of the empty state shown in place of the list; empty while
  /// the list shows.
  QString emptyTitle() const;
  QString emptyText() const;
  /// The kind menu as it opens now: its ticks follow the session's kind
  /// filter, and choosing a kind leaves it open.
  QMenu* makeKindMenu();

private:
  void refresh();
  void clearFilters();
  void replaceAppearance();

  EditorSession& session_;
  NativeLayerListCoordinator* coordinator_;
  QWidget* header_;
  QLabel* title_;
  QLineEdit* searchField_;
  QToolButton* searchButton_;
  QToolButton* filterButton_;
  QVBoxLayout* column_;
  LayerAppearanceControls* appearance_ = nullptr;
  QStackedWidget* stack_;
  LayersFooter* footer_;
  LayerTableView* list_;
  QWidget* empty_;
  QLabel* emptySymbol_;
  QLabel* emptyTitle_;
  QLabel* emptyText_;
  QPushButton* clearAll_;
  bool searching_ = false;
};

} // namespace velmora
