// CameraRawControls: the develop panel of the Camera Raw Filter, a live view over the session's
// pending filter edit.
#pragma once

#include "model/adjustments/FilterSettings.h"
#include "model/cameraraw/CameraRawPanelState.h"
#include "ui/panels/cameraraw/CameraRawSliderRow.h"

#include <QGuiApplication>
#include <QList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <set>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmora {

class CameraRawScopeArea;
class CameraRawSectionView;
class CameraRawSwatchButton;
class CameraRawSymbolButton;
class CameraRawCurveGraph;
class GradeWheel;
class SegmentedPicker;
class EditorSession;
struct FilterEdit;

/// The develop panel: the scope area, then the ten sections in a scroll
/// view, each a header (disclosure, preview switch and reset while its
/// group is adjusted) over its body. It keeps no setting of its own: every
/// redraw reads the pending settings and the edit's panel state, and every
/// control writes a changed copy of the settings read at that moment, with
/// the edit's Preview flag, through the filter controller's
/// refreshFilterPreview, which clamps and stores it; with no edit open or
/// while it commits the write is dropped. Rows update in place when the
/// edit changes; nothing is rebuilt under a drag.
///
/// Alt is the key that shows clipped tones: a slider write of a row with a
/// clipping kind shows that view while Alt is held at that moment
/// (QGuiApplication::queryKeyboardModifiers), and any other write or a
/// reset clears it. While the panel is shown an application event filter
/// watches for Alt being released or the application losing the focus, and
/// then clears the clipping and sharpening-mask views and refreshes the
/// preview once. Main thread only; the session must outlive the panel.
class CameraRawControls : public QWidget {
  Q_OBJECT

public:
  /// The sections in display order.
  enum class Section {
    light,
    color,
    colorGrading,
    effects,
    curve,
    colorMixer,
    detail,
    optics,
    geometry,
    calibration
  };
  static constexpr int sectionCount = 10;
  static constexpr std::array<Section, sectionCount> sections = {
      Section::light,    Section::color,      Section::colorGrading, Section::effects,
      Section::curve,    Section::colorMixer, Section::detail,       Section::optics,
      Section::geometry, Section::calibration};

  /// The English title of a section ("Light" … "Calibration"), also the
  /// title of its group.
  static const char* title(Section section);
  static CameraRawGroup group(Section section);
  /// The section titled exactly `text`, else none.
  static std::optional<Section> sectionTitled(const QString& text);
  /// Whether `group`'s values differ from neutral as its header tells
  /// (a value that is not a number counts as adjusted).
  static bool isAdjusted(CameraRawGroup group, const CameraRawSettings& settings);

  explicit CameraRawControls(EditorSession& session, QWidget* parent = nullptr);
  ~CameraRawControls() override;

  EditorSession& session() const { return session_; }
  /// The pending camera-raw edit; null when none is open.
  FilterEdit* edit() const;

  // ---- Reading and writing ----
  /// A copy of the pending settings, or default ones without an edit.
  FilterSettings settings() const;
  double sliderValue(CameraRawField field) const;
  /// Shows the clipping view `clipping` when given and Alt is held now
  /// (none otherwise), then writes `value` unchanged into `field`;
  /// Temperature and Tint also set the white balance to Custom.
  void setSlider(CameraRawField field, std::optional<CameraRawClipping> clipping, double value);
  /// Clears the clipping view, then writes `value` as setSlider without a kind.
  void resetSlider(CameraRawField field, double value);
  /// Writes a detail value: the Masking slider (`followsOption`) shows the
  /// sharpening mask while Alt is held now; any other detail write ends it.
  /// The clipping view is left alone.
  void setDetail(CameraRawField field, bool followsOption, double value);
  /// Sets the upright mode; Off also ends guide drawing.
  void setUpright(CameraRawUprightMode mode);
  /// Starts or ends guide drawing on the canvas; the canvas redraws.
  void toggleGuideDrawing();
  /// Stores the curve page or point channel when an edit is open and it changes.
  void setCurvePage(CameraRawCurvePage page);
  void setCurveChannel(CameraRawPointChannel channel);
  /// Copies the tone curve, lets `change` alter it and writes it.
  void updateCurve(const std::function<void(CameraRawCurveSettings&)>& change);
  /// Stores `points` as the list of the channel shown now.
  void storeChannelPoints(const Curve& points);
  /// Moves split `index` (0 shadow, 1 dark, 2 light) to `value`, 2 from its neighbours.
  void setSplit(int index, double value);
  /// Turns the curve's targeted adjustment on or off; it ends the mixer's.
  void toggleCurveTargeting();
  /// Shows the grading page `page` (stored in the edit).
  void setGradingPage(CameraRawGradePage page);
  /// Writes one wheel's hue and saturation in one write.
  void setGradeWheel(CameraRawGradeWheel CameraRawGradingSettings::*wheel, double hue,
                     double saturation);
  /// Writes `value` into family `family` of the mixer's `component` list.
  void setBandValue(CameraRawMixerTab component, int family, double value);
  /// Lets `change` alter the selected picked colour, when one is selected, and writes.
  void updateSelectedPoint(const std::function<void(CameraRawPointColor&)>& change);
  /// Stores the mixer's page, component, family or selected picked colour
  /// when an edit is open and the value changes.
  void setMixerPage(CameraRawMixerPage page);
  void setMixerComponent(CameraRawMixerTab component);
  void setMixerFamily(int family);
  void setPointIndex(int index);
  /// Arms or disarms the point-colour eyedropper; the canvas redraws its pointer.
  void togglePointColorSampling();
  /// Turns the mixer's targeted adjustment on or off; it ends the curve's.
  void toggleMixerTargeting();
  /// Arms or disarms the defringe eyedropper; the canvas redraws its pointer.
  void toggleDefringe();
  /// Writes `value` into `field` and nothing else (no clipping view).
  void setPlain(CameraRawField field, double value);
  /// Copies the camera-raw settings, lets `change` alter them and writes them.
  void changeCameraRaw(const std::function<void(CameraRawSettings&)>& change);
  /// Switches `group` out of the preview, or back in.
  void showsSection(CameraRawGroup group);
  /// Resets `group` to its defaults and shows it again.
  void resetGroup(CameraRawGroup group);
  /// Custom keeps temperature and tint; Auto estimates them from the layer.
  void setWhiteBalance(CameraRawWhiteBalance mode);
  /// Arms or disarms the white-balance eyedropper; the canvas redraws its pointer.
  void toggleWhiteBalanceSampling();
  /// Flips the shadow (or highlight) clipping warning of the preview.
  void toggleClippingWarning(CameraRawClipping which);
  /// Shows the histogram or the vectorscope; no new preview.
  void setScopeMode(CameraRawScopeMode mode);

  // ---- The view ----
  bool isExpanded(Section section) const { return expanded_.count(section) > 0; }
  /// Shows or hides the body of `section`.
  void setExpanded(Section section, bool expanded);
  /// Reads everything again and shows it.
  void refresh();

  CameraRawScopeArea& scopeArea() const { return *scope_; }
  CameraRawSectionView& sectionView(Section section) const {
    return *sectionViews_[std::size_t(section)];
  }
  /// The develop rows, in order of the sections and their bodies.
  const QList<CameraRawSliderRow*>& rows() const { return rows_; }
  /// The row named `key` (its field's name: "exposure", "grainAmount" …); null when none.
  CameraRawSliderRow* row(const QString& key) const;
  QComboBox& whiteBalancePicker() const { return *whiteBalance_; }
  CameraRawSymbolButton& whiteBalanceEyedropper() const { return *eyedropper_; }
  QLabel& eyedropperHint() const { return *hint_; }
  QComboBox& glowStylePicker() const { return *glowStyle_; }
  /// Detail's Luminance Detail / Contrast pair and Color Detail / Smoothness pair.
  QWidget& luminanceNoisePair() const { return *luminancePair_; }
  QWidget& colorNoisePair() const { return *colorPair_; }
  QComboBox& processPicker() const { return *process_; }
  QCheckBox& chromaticAberrationToggle() const { return *chromaticAberration_; }
  QCheckBox& lensProfileToggle() const { return *lensProfile_; }
  /// The lens-profile note and rows, shown while the profile is on.
  QWidget& lensProfileEntries() const { return *profileEntries_; }
  CameraRawSymbolButton& defringeEyedropper() const { return *defringe_; }
  QLabel& defringeHint() const { return *defringeHint_; }
  // Geometry.
  SegmentedPicker& uprightPicker() const { return *upright_; }
  QPushButton& drawGuidesButton() const { return *drawGuides_; }
  QLabel& guideNote() const { return *guideNote_; }
  QPushButton& clearGuidesButton() const { return *clearGuides_; }
  QComboBox& projectionPicker() const { return *projection_; }
  QCheckBox& constrainCropToggle() const { return *constrainCrop_; }

  // The tone curve.
  SegmentedPicker& curvePagePicker() const { return *curvePage_; }
  SegmentedPicker& curveChannelPicker() const { return *curveChannel_; }
  CameraRawCurveGraph& curveGraph() const { return *curveGraph_; }
  QLabel& curveReadout() const { return *curveReadout_; }
  QComboBox& curvePresetPicker() const { return *curvePreset_; }
  /// The rows "Highlights" … "Shadows" (0 … 3) and "Refine Saturation" (4).
  QWidget& curveRow(int row) const { return *curveRows_[std::size_t(row)].box; }
  QLabel& curveRowLabel(int row) const { return *curveRows_[std::size_t(row)].label; }
  CameraRawSlider& curveRowSlider(int row) const { return *curveRows_[std::size_t(row)].slider; }
  QLineEdit& curveRowField(int row) const { return *curveRows_[std::size_t(row)].field; }
  QPushButton& curveTargetButton() const { return *curveTarget_; }

  // Colour grading: columns 0 … 2 are the three-way page's, 3 the single wheel's.
  QComboBox& gradePagePicker() const { return *gradePage_; }
  QWidget& gradeThreeWay() const { return *threeWay_; }
  QWidget& gradeColumn(int column) const { return *gradeColumns_[std::size_t(column)].box; }
  QLabel& gradeCaption(int column) const { return *gradeColumns_[std::size_t(column)].caption; }
  GradeWheel& gradeWheel(int column) const { return *gradeColumns_[std::size_t(column)].wheel; }
  QLabel& gradeReadout(int column) const { return *gradeColumns_[std::size_t(column)].readout; }
  CameraRawSlider& gradeLuminance(int column) const {
    return *gradeColumns_[std::size_t(column)].luminance;
  }
  CameraRawSlider& blendingSlider() const { return *blending_; }
  CameraRawSlider& balanceSlider() const { return *balance_; }

  // The colour mixer.
  SegmentedPicker& mixerPagePicker() const { return *mixerPage_; }
  SegmentedPicker& mixerComponentPicker() const { return *mixerTab_; }
  QWidget& mixerPage(CameraRawMixerPage page) const { return *mixerPages_[std::size_t(page)]; }
  /// The HSL page's row of family `family` (0 … 7).
  QLabel& mixerBandLabel(int family) const { return *bandRows_[std::size_t(family)].label; }
  CameraRawSlider& mixerBandSlider(int family) const {
    return *bandRows_[std::size_t(family)].slider;
  }
  QLineEdit& mixerBandField(int family) const { return *bandRows_[std::size_t(family)].field; }
  CameraRawSwatchButton& familySwatch(int family) const {
    return *familySwatches_[std::size_t(family)];
  }
  /// The Color page's slider of `component` for the chosen family.
  CameraRawSlider& familySlider(CameraRawMixerTab component) const {
    return *familySliders_[std::size_t(component)];
  }
  CameraRawSymbolButton& pointColorEyedropper() const { return *pointEyedropper_; }
  CameraRawSwatchButton& pointSwatch(int index) const {
    return *pointSwatches_[std::size_t(index)];
  }
  /// The swatch that readies the next picked colour to be added.
  CameraRawSwatchButton& addPointSwatch() const { return *addPoint_; }
  /// The rows of the selected picked colour, shown while one is selected.
  QWidget& pointColorRows() const { return *pointRows_; }
  /// Hue Shift … Luminance Range, in order.
  CameraRawSlider& pointSlider(int row) const { return *pointSliders_[std::size_t(row)]; }
  QCheckBox& visualizeRangeToggle() const { return *visualize_; }
  QPushButton& mixerTargetButton() const { return *mixerTarget_; }

  /// The Low and High sliders of the purple (0) and green (1) hue ranges.
  CameraRawSlider& hueRangeSlider(int range, bool high) const {
    return *hueSliders_[std::size_t(range * 2 + (high ? 1 : 0))].slider;
  }
  QLabel& processNote() const { return *processNote_; }
  QComboBox& vignetteStylePicker() const { return *vignetteStyle_; }

  /// Application event filters that panels hold now.
  static int installedMonitors();

  /// The modifier keys held now, read at every slider write; tests stand
  /// in their own.
  std::function<Qt::KeyboardModifiers()> heldModifiers = &QGuiApplication::queryKeyboardModifiers;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void write(const FilterSettings& changed);
  /// Writes panel state (a page, channel or selection) into the open edit
  /// through `change`, which says whether it changed anything, announces a
  /// change to the session, and redraws.
  void changeEditState(const std::function<bool(FilterEdit&)>& change);
  bool previewFlag() const;
  /// Alt was released or the focus left: the Alt-held views end.
  void optionReleased();
  void installMonitor();
  void removeMonitor();

  // The section bodies (one file each).
  void buildLightSection(QVBoxLayout& body);
  void buildColorSection(QVBoxLayout& body);
  void buildEffectsSection(QVBoxLayout& body);
  void buildDetailSection(QVBoxLayout& body);
  void buildCalibrationSection(QVBoxLayout& body);
  void buildOpticsSection(QVBoxLayout& body);
  void buildMixerSection(QVBoxLayout& body);
  void buildGradingSection(QVBoxLayout& body);
  void buildCurveSection(QVBoxLayout& body);
  void buildGeometrySection(QVBoxLayout& body);
  void refreshGeometrySection(const FilterEdit* edit, const CameraRawSettings& settings);
  void refreshCurveSection(const FilterEdit* edit, const CameraRawSettings& settings);
  /// Draws a Targeted Adjustment button on or off.
  static void showTargeting(QPushButton& button, bool on);
  void refreshGradingSection(const FilterEdit* edit, const CameraRawSettings& settings);
  void refreshMixerSection(const FilterEdit* edit, const CameraRawSettings& settings);
  void refreshOpticsSection(const FilterEdit* edit, const CameraRawSettings& settings);
  void refreshDetailSection(const CameraRawSettings& settings);
  void refreshCalibrationSection(const CameraRawSettings& settings);
  /// A sub-heading in the subheadline font, named after its English text.
  static QLabel* subheading(QVBoxLayout& body, const char* text);
  CameraRawSliderRow* addRow(QVBoxLayout& body, const CameraRawRowSpec& spec);
  QComboBox* stylePicker(QVBoxLayout& body, const char* key, QStringList titles, const char* help,
                         std::function<void(int)> choose);
  void refreshColorSection(const FilterEdit* edit, const CameraRawSettings& settings);

  EditorSession& session_;
  std::set<Section> expanded_ = {Section::light, Section::color, Section::colorGrading};
  bool monitoring_ = false;
  CameraRawScopeArea* scope_;
  QScrollArea* scroll_;
  std::array<CameraRawSectionView*, sectionCount> sectionViews_{};
  QList<CameraRawSliderRow*> rows_;
  QComboBox* whiteBalance_ = nullptr;
  CameraRawSymbolButton* eyedropper_ = nullptr;
  QLabel* hint_ = nullptr;
  QComboBox* glowStyle_ = nullptr;
  QComboBox* vignetteStyle_ = nullptr;
  QWidget* luminancePair_ = nullptr;
  QWidget* colorPair_ = nullptr;
  QComboBox* process_ = nullptr;
  QCheckBox* chromaticAberration_ = nullptr;
  QCheckBox* lensProfile_ = nullptr;
  QWidget* profileEntries_ = nullptr;
  CameraRawSymbolButton* defringe_ = nullptr;
  QLabel* defringeHint_ = nullptr;
  struct HueSlider {
    CameraRawSlider* slider = nullptr;
    CameraRawField field = nullptr;
  };
  std::array<HueSlider, 4> hueSliders_{};
  SegmentedPicker* upright_ = nullptr;
  QPushButton* drawGuides_ = nullptr;
  QLabel* guideNote_ = nullptr;
  QPushButton* clearGuides_ = nullptr;
  QComboBox* projection_ = nullptr;
  QCheckBox* constrainCrop_ = nullptr;
  SegmentedPicker* curvePage_ = nullptr;
  SegmentedPicker* curveChannel_ = nullptr;
  CameraRawCurveGraph* curveGraph_ = nullptr;
  QLabel* curveReadout_ = nullptr;
  QComboBox* curvePreset_ = nullptr;
  struct CurveRow {
    QWidget* box = nullptr;
    QLabel* label = nullptr;
    CameraRawSlider* slider = nullptr;
    QLineEdit* field = nullptr;
    double CameraRawCurveSettings::*member = nullptr;
  };
  std::array<CurveRow, 5> curveRows_{};
  QPushButton* curveTarget_ = nullptr;
  std::optional<CameraRawPointChannel> shownCurveChannel_;
  QComboBox* gradePage_ = nullptr;
  QWidget* threeWay_ = nullptr;
  struct GradeColumn {
    QWidget* box = nullptr;
    QLabel* caption = nullptr;
    GradeWheel* wheel = nullptr;
    QLabel* readout = nullptr;
    CameraRawSlider* luminance = nullptr;
    CameraRawGradeWheel CameraRawGradingSettings::*member = nullptr;
  };
  std::array<GradeColumn, 4> gradeColumns_{};
  CameraRawSlider* blending_ = nullptr;
  CameraRawSlider* balance_ = nullptr;
  SegmentedPicker* mixerPage_ = nullptr;
  SegmentedPicker* mixerTab_ = nullptr;
  std::array<QWidget*, 3> mixerPages_{};
  struct BandRow {
    QLabel* label = nullptr;
    CameraRawSlider* slider = nullptr;
    QLineEdit* field = nullptr;
  };
  std::array<BandRow, 8> bandRows_{};
  std::array<CameraRawSwatchButton*, 8> familySwatches_{};
  std::array<CameraRawSlider*, 3> familySliders_{};
  CameraRawSymbolButton* pointEyedropper_ = nullptr;
  std::array<CameraRawSwatchButton*, 8> pointSwatches_{};
  CameraRawSwatchButton* addPoint_ = nullptr;
  QWidget* pointRows_ = nullptr;
  std::array<CameraRawSlider*, 6> pointSliders_{};
  QCheckBox* visualize_ = nullptr;
  QPushButton* mixerTarget_ = nullptr;
  QLabel* processNote_ = nullptr;
  bool refreshing_ = false;
};

} // namespace velmora
