// TabStripLayout: where the project tab strip puts its tabs, its overflow pill and a dragged tab.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmora {

/// The strip's fixed measures, in points.
namespace tabstrip {
/// Between neighbouring tabs, after the pill and before the new-tab slot.
inline constexpr double gap = 6;
inline constexpr double stripHeight = 34;
/// Height of tabs, pill and new-tab slot, and their offset below the strip's top.
inline constexpr double itemHeight = 28;
inline constexpr double itemTop = 3;
inline constexpr double narrowestTitle = 35;
inline constexpr double widestTitle = 155;
/// Added to a title for the unsaved-changes dot and its spacing.
inline constexpr double unsavedAllowance = 10;
/// Added to the title of a tab with / without a close button.
inline constexpr double closableInsets = 40;
inline constexpr double plainInsets = 22;
/// The pill beyond its label: left inset, gap, chevron, right inset.
inline constexpr double pillInsets = 11 + 4 + 10 + 11;
/// Horizontal movement before a tab drag starts reordering.
inline constexpr double reorderThreshold = 3;
inline constexpr int dragPollMilliseconds = 100;
inline constexpr int settleMilliseconds = 150;
} // namespace tabstrip

/// One visible tab: its left edge from the strip's left edge and its width.
struct ProjectTabSlot {
  QUuid id;
  double x = 0;
  double width = 0;
  bool operator==(const ProjectTabSlot&) const = default;
};

/// A horizontal drag on a tab, reported to the strip: the translation in
/// points since the press, positive to the right.
struct TabDragPhase {
  enum class Kind { changed, ended };
  Kind kind = Kind::changed;
  double translation = 0;
};

/// The tabs the strip places in a given width. When they do not all fit,
/// the leading tabs hide behind the overflow pill at the row's start.
struct TabStripLayout {
  /// The visible tabs, left to right.
  QList<ProjectTabSlot> tabSlots;
  /// The hidden tabs, in strip order except for the swaps that keep the
  /// selected tab visible.
  QList<QUuid> hiddenIDs;
  double overflowX = 0;
  /// The pill's width; 0 when nothing is hidden.
  double overflowWidth = 0;
  bool fitsAll = true;

  /// The pill's width for a number of hidden tabs.
  using PillWidth = std::function<double(int hidden)>;

  /// Each of `ids` in turn from `startX`, each `gap` after the one before;
  /// an id without a width is 0 wide.
  static QList<ProjectTabSlot> placeSlots(const QList<QUuid>& ids,
                                          const QHash<QUuid, double>& widths, double startX);
  /// Lays out `ids` (workspace order) with `widths` in `available` points.
  /// All fit from 0 when there is room or the width is not measured yet
  /// (≤ 0). Otherwise the last k tabs show after the pill, k as large as
  /// fits (at least 2 when two fit, else 1); a hidden selected tab takes the
  /// first visible place, the tab there goes to the end of the hidden list,
  /// and the tabs after the selected one hide until the row fits again.
  static TabStripLayout layout(const QList<QUuid>& ids, const QHash<QUuid, double>& widths,
                               const QUuid& selectedID, double available,
                               const PillWidth& pillWidth);

  /// The right end of the row: the last slot's end; without slots 0, or the
  /// pill's end when it shows.
  double rowEndX() const;
};

/// A tab being dragged sideways to a new place among the visible tabs.
struct TabReorderState {
  QUuid id;
  /// The other visible tabs, left to right.
  QList<QUuid> others;
  /// Every tab's width when the drag began.
  QHash<QUuid, double> widths;
  /// Where each of `others` stands with the dragged tab taken out.
  QHash<QUuid, double> compactedX;
  /// The first visible slot's x when the drag began.
  double startX = 0;
  /// The dragged tab's x when the drag began.
  double originX = 0;
  double translation = 0;
  /// The insertion place among `others`, 0 … others.size().
  int targetIndex = 0;

  /// The state for dragging `id` in `layout` of tabs `widths` wide.
  static TabReorderState begin(const QUuid& id, const TabStripLayout& layout,
                               const QHash<QUuid, double>& widths);
  /// The place among `others` nearest the dragged tab's current x; the lower
  /// one on equal distance.
  int nearestTargetIndex() const;
  /// Where the tab of `slot` is drawn in a row `rowWidth` wide during the
  /// drag: the dragged tab follows the pointer within the row, the tabs from
  /// the target place on make room for it.
  double offsetX(const ProjectTabSlot& slot, double rowWidth) const;
  /// The index in `allIDs` (the workspace order, hidden tabs included) the
  /// dragged tab moves to, for ProjectWorkspace::moveTab; none when it is
  /// no longer there.
  std::optional<int> committedIndex(const QList<QUuid>& allIDs) const;
};

} // namespace velmora
