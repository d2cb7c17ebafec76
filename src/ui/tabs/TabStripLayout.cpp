/*
 * Computes tab positions as plain numbers, without touching widgets. A layout is either one row
 * from 0 or a pill followed by the trailing tabs that fit. A drag starts from such a layout: begin
 * records where the other tabs stand once the dragged one is lifted out, the translation yields a
 * target place, and committedIndex turns that place into an index in the full order.
 */
#include "ui/tabs/TabStripLayout.h"

#include <algorithm>
#include <cmath>

namespace velmora {

using tabstrip::gap;

/// The widths of `ids` and the gaps between them.
static double rowWidth(const QList<QUuid>& ids, const QHash<QUuid, double>& widths) {
  double total = 0;
  for (const QUuid& id : ids)
    total += widths.value(id, 0);
  // Clamping to 0 keeps an empty list from counting a gap of -1.
  return total + gap * double(std::max<qsizetype>(ids.size() - 1, 0));
}

QList<ProjectTabSlot> TabStripLayout::placeSlots(const QList<QUuid>& ids,
                                                 const QHash<QUuid, double>& widths,
                                                 double startX) {
  QList<ProjectTabSlot> placed;
  double x = startX;
  for (const QUuid& id : ids) {
    const double width = widths.value(id, 0);
    placed.append({id, x, width});
    x += width + gap;
  }
  return placed;
}

TabStripLayout TabStripLayout::layout(const QList<QUuid>& ids, const QHash<QUuid, double>& widths,
                                      const QUuid& selectedID, double available,
                                      const PillWidth& pillWidth) {
  TabStripLayout result;
  if (ids.isEmpty())
    return result;
  if (available <= 0 || rowWidth(ids, widths) <= available) {
    result.tabSlots = placeSlots(ids, widths, 0);
    return result;
  }
  const auto count = int(ids.size());
  const auto fits = [&](const QList<QUuid>& visible, int hidden) {
    return pillWidth(hidden) + gap + rowWidth(visible, widths) <= available;
  };
  int shown = 1;
  // Tries the largest row first, since the pill's width depends on how many tabs hide. With four
  // 100-wide tabs, 330 available and a 50-wide pill, three need 50 + 6 + 312 = 368 and two need
  // 262, so two show. One tab shows even if it does not fit.
  for (int k = count - 1; k >= 2; --k)
    if (fits(ids.mid(count - k), count - k)) {
      shown = k;
      break;
    }
  result.hiddenIDs = ids.mid(0, count - shown);
  QList<QUuid> visible = ids.mid(count - shown);
  // With A and B hidden, C and D visible and A selected, the hidden list becomes B, C and the row
  // A, D. The selected tab may be wider than the one it replaces, so the row is measured again and
  // its neighbours hide one by one.
  if (result.hiddenIDs.contains(selectedID)) {
    result.hiddenIDs.removeOne(selectedID);
    result.hiddenIDs.append(visible.front());
    visible.front() = selectedID;
    while (visible.size() > 1 && !fits(visible, int(result.hiddenIDs.size())))
      result.hiddenIDs.append(visible.takeAt(1));
  }
  result.overflowX = 0;
  result.overflowWidth = pillWidth(int(result.hiddenIDs.size()));
  result.tabSlots = placeSlots(visible, widths, result.overflowWidth + gap);
  result.fitsAll = false;
  return result;
}

double TabStripLayout::rowEndX() const {
  if (!tabSlots.isEmpty())
    return tabSlots.back().x + tabSlots.back().width;
  return fitsAll ? 0 : overflowX + overflowWidth;
}

TabReorderState TabReorderState::begin(const QUuid& id, const TabStripLayout& layout,
                                       const QHash<QUuid, double>& widths) {
  TabReorderState state;
  state.id = id;
  state.widths = widths;
  for (const ProjectTabSlot& slot : layout.tabSlots)
    if (slot.id != id)
      state.others.append(slot.id);
  state.startX = layout.tabSlots.isEmpty() ? 0 : layout.tabSlots.front().x;
  // Packs the other tabs from the row's start as if the dragged tab were gone. The translation and
  // target place stay 0 here; offsetX reads both.
  double x = state.startX;
  for (const QUuid& other : state.others) {
    state.compactedX.insert(other, x);
    x += widths.value(other, 0) + gap;
  }
  state.originX = state.startX;
  for (const ProjectTabSlot& slot : layout.tabSlots)
    if (slot.id == id)
      state.originX = slot.x;
  return state;
}

int TabReorderState::nearestTargetIndex() const {
  // Each candidate is the x the dragged tab would take at that place, the final one being after
  // the last tab. Others 100 and 80 wide from 0 give 0, 106 and 192; a dragged x of 150 is nearest
  // to 192, so the result is 2.
  QList<double> candidates;
  for (const QUuid& other : others)
    candidates.append(compactedX.value(other, startX));
  if (others.isEmpty())
    candidates.append(startX);
  else
    candidates.append(compactedX.value(others.back(), startX) + widths.value(others.back(), 0) +
                      gap);
  const double x = originX + translation;
  int nearest = 0;
  for (int i = 1; i < candidates.size(); ++i)
    if (std::abs(candidates[i] - x) < std::abs(candidates[nearest] - x))
      nearest = i;
  return nearest;
}

double TabReorderState::offsetX(const ProjectTabSlot& slot, double rowWidth) const {
  // The outer max keeps the tab at startX or beyond, even when the row is narrower than the tab.
  if (slot.id == id)
    return std::min(std::max(startX, rowWidth - slot.width),
                    std::max(startX, originX + translation));
  const auto position = others.indexOf(slot.id);
  if (position < 0 || !compactedX.contains(slot.id))
    return slot.x;
  const double shift = position >= targetIndex ? widths.value(id, 0) + gap : 0;
  return compactedX.value(slot.id) + shift;
}

std::optional<int> TabReorderState::committedIndex(const QList<QUuid>& allIDs) const {
  const auto dragged = int(allIDs.indexOf(id));
  if (dragged < 0)
    return std::nullopt;
  int target = dragged;
  // The target place counts visible tabs only, so it is translated through the tab standing there;
  // past the end, the place after the last visible one is used.
  if (targetIndex >= 0 && targetIndex < others.size() && allIDs.contains(others[targetIndex])) {
    target = int(allIDs.indexOf(others[targetIndex]));
  } else if (!others.isEmpty()) {
    const auto last = int(allIDs.indexOf(others.back()));
    target = last < 0 ? dragged : last + 1;
  }
  // Taking the dragged tab out moves later tabs down by one. In A, B, C, D with B dragged in front
  // of D, the target 3 becomes 2, giving A, C, B, D.
  return dragged < target ? target - 1 : target;
}

} // namespace velmora
