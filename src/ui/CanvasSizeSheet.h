// CanvasSizeSheet: the Canvas Size dialog, which picks a new canvas size, anchor and extension
// colour.
#pragma once

#include "model/document/CanvasResizer.h"
#include "model/document/CanvasSizeDraft.h"
#include "model/tools/PaletteColor.h"
#include "ui/SheetDialog.h"
#include "ui/chrome/NumericScrub.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace velmora {

struct CanvasDocument;
class DialogColorSwatch;
class EditorSession;

/// Edits a `CanvasSizeDraft` that opens at the document's size, in pixels,
/// absolute and unlocked, with the centre anchor and a transparent extension.
/// It shows the current size and its memory, and the new size with its
/// memory or the limit it breaks. OK answers, only while the draft is valid,
/// with the rounded size, the anchor, the fill (none for a transparent
/// extension) and no content offset. Never changes the document.
class CanvasSizeSheet : public SheetDialog<CanvasSizeOptions> {
  Q_OBJECT

public:
  /// The extension choices, in the order the picker lists them (English).
  static const QStringList& extensionChoices();
  /// The anchors' names in anchor order, top left to bottom right (English).
  static const std::array<const char*, 9>& anchorNames();
  /// `bytes` as a memory size counted in units of 1024 bytes.
  static QString memoryText(qint64 bytes);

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

  /// Row × 3 + column of the point of the old canvas that stays fixed.
  int anchor() const { return anchor_; }
  void setAnchor(int anchor);
  /// The colour the "Custom" extension fills with.
  const PaletteColor& customColor() const { return customColor_; }
  /// The text that stands in for the new size: the size and its memory, or
  /// the limit message.
  QString summaryText() const;

protected:
  std::optional<CanvasSizeOptions> chosen() const override;

private:
  void showDraft();
  void showAnchor();
  QWidget* buildAnchorSection();
  /// The fill of the chosen extension; none for a transparent one.
  std::optional<CanvasExtensionColor> extensionFill() const;

  CanvasSizeDraft draft_;
  PaletteColor foreground_;
  PaletteColor background_;
  PaletteColor customColor_{1, 1, 1};
  int anchor_ = 4;
  bool showing_ = false;
  QComboBox* units_;
  QDoubleSpinBox* width_;
  QDoubleSpinBox* height_;
  QCheckBox* relative_;
  QCheckBox* locked_;
  QLabel* summary_;
  std::array<QToolButton*, 9> anchorButtons_{};
  QLabel* anchorName_ = nullptr;
  QComboBox* extension_;
  QWidget* customRow_;
  DialogColorSwatch* customSwatch_;
  QPushButton* ok_;
  NumericScrub* widthScrub_ = nullptr;
  NumericScrub* heightScrub_ = nullptr;
};

} // namespace velmora
