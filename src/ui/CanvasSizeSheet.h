// CanvasSizeSheet: the Canvas Size dialog, which picks a new canvas size, anchor and extension
// colour.
#pragma once

#include "model/CanvasResizer.h"
#include "model/CanvasSizeDraft.h"
#include "model/PaletteColor.h"
#include "ui/SheetDialog.h"
#include "ui/chrome/NumericScrub.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace velmora {

struct CanvasDocument;
class EditorSession;

/// Edits a `CanvasSizeDraft` that opens at the document's size, in pixels,
/// absolute and unlocked, with the centre anchor and a transparent extension.
/// OK answers, only while the draft is valid, with the rounded size, the
/// anchor, the fill (none for a transparent extension) and no content offset.
/// Never changes the document.
class CanvasSizeSheet : public SheetDialog<CanvasSizeOptions> {
  Q_OBJECT

public:
  /// The extension choices, in the order the picker lists them.
  static const QStringList& extensionChoices();

  CanvasSizeSheet(const CanvasDocument& document, EditorSession& session, Finish finish,
                  QWidget* parent = nullptr);

  const CanvasSizeDraft& draft() const { return draft_; }
  /// The side as the fields show it: in the chosen unit, relative to the
  /// opening size when the draft is relative.
  double displayedValue(bool isWidth) const;
  /// How dragging the side's label scrubs it: one pixel in the shown unit
  /// per point, whole shown units, and a range that keeps both sides within
  /// 1 … 30000 pixels (at the opening proportion while the ratio is locked).
  NumericScrub::Settings sideScrub(bool isWidth) const;
  /// Takes `value`, in the shown unit, for one side.
  void enterSide(double value, bool isWidth);

protected:
  std::optional<CanvasSizeOptions> chosen() const override;

private:
  void showDraft();

  CanvasSizeDraft draft_;
  PaletteColor foreground_;
  PaletteColor background_;
  PaletteColor customColor_{1, 1, 1};
  bool showing_ = false;
  QComboBox* units_;
  QDoubleSpinBox* width_;
  QDoubleSpinBox* height_;
  QCheckBox* relative_;
  QCheckBox* locked_;
  QLabel* summary_;
  QButtonGroup* anchors_;
  QLabel* anchorName_;
  QComboBox* extension_;
  QPushButton* customSwatch_;
  QPushButton* ok_;
  NumericScrub* widthScrub_ = nullptr;
  NumericScrub* heightScrub_ = nullptr;
};

} // namespace velmora
