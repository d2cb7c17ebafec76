// FilterSheet: the filter dialog, a live view over the session's pending filter edit.
#pragma once

#include "model/adjustments/FilterKind.h"
#include "model/adjustments/FilterSettings.h"
#include "model/tools/PaletteColor.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace velmora {

class EditorSession;
class FilterBottomBar;
class FilterColorWell;
class FilterSliderRow;
class SegmentedPicker;
struct FilterRowSpec;
struct FilterEdit;

/// A writable field of FilterSettings, possibly inside a nested value:
/// `[](FilterSettings& s) -> double& { return s.colorBalance.midCyanRed; }`,
/// or one item of a list found by a captured identity.
using DoubleField = std::function<double&(FilterSettings&)>;
using BoolField = bool& (*)(FilterSettings&);

/// The parameter panel of the session's one pending filter edit. It keeps no
/// parameter of its own: every redraw reads the pending settings
/// (`settings`), and every control writes a changed copy of the settings
/// read at that moment, with the edit's current Preview flag, through the
/// filter controller's refreshFilterPreview, which clamps and stores it and
/// renders a new preview. Under the section of the pending kind come the
/// Preview box, the last preview error, the "Limited to the selection"
/// note, a divider and the bottom bar. The row labels of the section share
/// one column as wide as the widest of them, at least 60 points. The whole
/// dialog is disabled while the edit is applied. While the session's colour
/// picker is open on a filter colour, every change of its colour is written
/// live into the pending settings. Main thread only; the session must
/// outlive the dialog.
class FilterSheet : public QWidget {
  Q_OBJECT

public:
  static constexpr int minimumLabelWidth = 60;

  explicit FilterSheet(EditorSession& session, QWidget* parent = nullptr);
  ~FilterSheet() override;

  EditorSession& session() const { return session_; }
  /// The pending edit; null when none is open.
  const FilterEdit* edit() const;
  /// The pending kind; none without an edit.
  std::optional<FilterKind> kind() const;
  /// A copy of the pending settings, or default ones without an edit.
  FilterSettings settings() const;
  double setting(DoubleField field) const;
  bool setting(BoolField field) const;

  // ---- Writing back ----
  /// Copies the settings, writes `value` into `field` and hands the copy
  /// to the session with the current Preview flag.
  void setSetting(DoubleField field, double value);
  void setSetting(BoolField field, bool value);
  /// As setSetting with round(value × scale) / scale, halves away from zero.
  void setRoundedSetting(DoubleField field, double value, double scale);
  /// The field's value, or its natural logarithm when `logarithmic`.
  double sliderPosition(DoubleField field, bool logarithmic) const;
  /// Writes exp(position) (logarithmic) or position, rounded by `scale`.
  void setFromSlider(DoubleField field, double position, bool logarithmic, double scale);
  /// Writes the field's value of a default FilterSettings.
  void resetSetting(DoubleField field);
  /// Copies the settings, lets `change` alter them (one field or one
  /// nested value) and hands the copy on as setSetting does.
  void changeSettings(const std::function<void(FilterSettings&)>& change);
  void setCurves(const CurvesSettings& curves);
  void setGradientMap(const GradientMapSettings& map);
  void setBackgroundQuality(BackgroundQuality quality);
  /// The pending edit's Preview flag; true without an edit.
  bool previewEnabled() const;
  /// Hands the settings unchanged with `on` as the Preview flag.
  void setPreviewEnabled(bool on);
  /// Opens the colour picker on the gradient map's highlights (true) or
  /// shadows colour.
  void pickGradientMapColor(bool highlights);
  /// Writes every number typed into a field of the section but not entered yet.
  void commitTypedFields();

  // ---- Building sections ----
  /// A slider row of `spec` appended to the section being built.
  FilterSliderRow* sliderRow(const FilterRowSpec& spec);
  /// A check box titled `label` bound to `field`, with `help` as tooltip.
  QCheckBox* checkBox(const char* label, BoolField field, const char* help = nullptr);
  /// A picker row: `title` as plain text at its natural width, then a
  /// segmented picker of `options` (English titles) showing option
  /// `chosen()` and calling `choose` with the option the user picks;
  /// `help` is the picker's tooltip.
  SegmentedPicker* pickerRow(const char* title, std::initializer_list<const char*> options,
                             std::function<int()> chosen, std::function<void(int)> choose,
                             const char* help = nullptr);
  /// A menu picker row: `title` as plain text at its natural width, then a
  /// pop-up button listing `options` (English titles), a divider before
  /// each option index in `dividersBefore`; it shows option `chosen()` and
  /// calls `choose` with the option the user picks.
  QComboBox* menuRow(const char* title, const QList<const char*>& options,
                     std::function<int()> chosen, std::function<void(int)> choose,
                     const char* help = nullptr, const QList<int>& dividersBefore = {});
  /// Hides the title text of a picker row: the picker stands alone, its
  /// title still its accessible name.
  void hidePickerTitle(SegmentedPicker& picker);
  /// The two-way picker over a Bool field: the first option stands for false.
  SegmentedPicker* pickerRow(const char* title, const char* whenFalse, const char* whenTrue,
                             BoolField field, const char* help = nullptr);
  /// A colour well showing `color` of the settings on each redraw, with
  /// the English `help` as tooltip, that runs `open` (the session's opener
  /// of the colour picker on that colour) when clicked. The caller places it.
  FilterColorWell* colorWell(const char* help,
                             std::function<PaletteColor(const FilterSettings&)> color,
                             std::function<void()> open);
  /// A heading of the section (headline font).
  QLabel* heading(const char* text);
  /// A wrapping caption in the secondary colour.
  QLabel* caption(const char* text);
  /// A wrapping text in the dialog's font, in the primary colour or, for an
  /// instruction, the secondary one; never cut short.
  QLabel* paragraph(const char* text, bool instruction = false);
  /// `item` of the section is shown only while `shown` holds for the
  /// pending settings, decided on every redraw. Its controls keep following
  /// the settings while hidden; the label column counts shown rows only.
  void showWhen(QWidget& item, bool (*shown)(const FilterSettings&));
  /// The section is laid out anew whenever `layout` of the pending settings
  /// changes (say, the identities of a list's items); set while building.
  void rebuildWhen(QString (*layout)(const FilterSettings&));
  /// The column the section is built into (spacing 16).
  QVBoxLayout& sectionColumn() const { return *sectionColumn_; }
  /// Puts `label` in the label column: its natural width takes part in the
  /// column's width, and it is given that width.
  void addToLabelColumn(QLabel& label);
  /// Width of the label column now.
  int labelWidth() const { return labelWidth_; }

  /// True while the controls are being set from the settings: their change
  /// signals are then not the user's and write nothing.
  bool isRedrawing() const { return redrawing_; }
  /// Reads everything again: emits `redraw` for the section's controls and
  /// updates the tail and the bottom bar.
  void redrawNow();

  QWidget& section() const { return *section_; }
  QCheckBox& previewToggle() const { return *preview_; }
  QLabel& previewErrorLabel() const { return *previewError_; }
  QLabel& selectionNote() const { return *selectionNote_; }
  FilterBottomBar& bottomBar() const { return *bottomBar_; }
  /// The slider rows of the section, in order.
  const QList<FilterSliderRow*>& rows() const { return rows_; }

  /// Width of the dialog for `kind` (none: no pending edit).
  static int widthFor(std::optional<FilterKind> kind);

signals:
  /// Every control of the section re-reads its value.
  void redraw();

private:
  void write(const FilterSettings& changed);
  /// Lays the section out for the pending kind and layout; true when it did.
  bool buildSection();
  void refitLabelColumn();
  /// Shows the items whose condition holds; true when any changed.
  bool applyConditions();
  void followPicker();
  void pickerColorMoved();
  std::optional<PaletteColor> pickerColor() const;
  /// The floating panel takes the size the dialog now asks for.
  void refitPanel();
  /// The section's height: what it asks for, or less with a scroll bar when
  /// that would run the panel below the screen's bottom.
  void fitSectionHeight();

  EditorSession& session_;
  QVBoxLayout* column_;
  QScrollArea* sectionScroll_ = nullptr;
  QWidget* section_ = nullptr;
  QVBoxLayout* sectionColumn_ = nullptr;
  std::optional<std::optional<FilterKind>> builtFor_;
  QString (*layout_)(const FilterSettings&) = nullptr;
  QString builtLayout_;
  QList<FilterSliderRow*> rows_;
  QList<QPointer<QLabel>> labelColumn_;
  QList<std::pair<QPointer<QWidget>, bool (*)(const FilterSettings&)>> conditions_;
  int labelWidth_ = minimumLabelWidth;
  QCheckBox* preview_;
  QLabel* previewError_;
  QLabel* selectionNote_;
  FilterBottomBar* bottomBar_;
  bool redrawing_ = false;
  QMetaObject::Connection hsbConnection_;
  std::optional<PaletteColor> seenPickerColor_;
};

} // namespace velmora
