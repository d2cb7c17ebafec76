// TrimSheet: the Trim dialog, which picks the background to cut away and the sides it may leave.
#pragma once

#include "io/import/ImageTrim.h"
#include "ui/SheetDialog.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QPushButton;

namespace velmora {

/// Answers with the chosen background, the four sides and tolerance 0; OK is
/// disabled while no side is on. Never looks at the document.
class TrimSheet : public SheetDialog<TrimOptions> {
  Q_OBJECT

public:
  /// Opens showing `start`'s background and sides.
  TrimSheet(const TrimOptions& start, Finish finish, QWidget* parent = nullptr);

protected:
  std::optional<TrimOptions> chosen() const override;

private:
  QButtonGroup* basedOn_;
  /// Top, bottom, left, right.
  std::array<QCheckBox*, 4> sides_;
  QPushButton* ok_;
};

} // namespace velmora
