// SegmentedPicker: a row of text buttons of which exactly one is chosen.
#pragma once

#include <QWidget>

class QButtonGroup;

namespace velmora {

/// Joined text buttons, one per title, checkable and exclusive, with ids
/// 0, 1, … in title order. The chosen one is filled with the highlight
/// colour and its text drawn in the highlighted text colour, so the choice
/// reads at a glance on the dark window. Main thread only.
class SegmentedPicker : public QWidget {
  Q_OBJECT

public:
  explicit SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);

  QButtonGroup& group() const { return *group_; }

private:
  QButtonGroup* group_;
};

} // namespace velmora
