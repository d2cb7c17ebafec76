// ImageSizeSheet: the Image Size dialog, which picks a new pixel size, resolution and resampling.
#pragma once

#include "model/pixels/ImageResizer.h"
#include "ui/SheetDialog.h"
#include "ui/chrome/NumericScrub.h"
#include "workspace/ProjectPrompts.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace velmora {

struct CanvasDocument;

/// Holds the new size in pixels and the resolution unrounded; the sides are
/// shown and typed in the chosen unit. With Resample off the pixel size stays
/// the document's and a typed print size sets the resolution instead.
/// "Resize" answers, only while the values are valid (sides rounded to
/// 1 … 30000, with Resample on at most 200,000,000 pixels, resolution
/// 1 … 9600), with the rounded size, the resolution and the sampling.
class ImageSizeSheet : public SheetDialog<ImageSizeOptions> {
  Q_OBJECT

public:
  ImageSizeSheet(const CanvasDocument& document, const ImageSizeSheetStart& start, Finish finish,
                 QWidget* parent = nullptr);

  /// The values as they stand.
  const ImageSizeSheetStart& state() const { return state_; }
  bool isValid() const;
  /// Takes `value`, typed in the shown unit, for the width (or the height).
  void enterSide(double value, bool isWidth);
  /// Takes a new resolution; with Resample on in a print unit the pixel size
  /// follows it.
  void enterResolution(double value);
  void setResample(bool on);
  void setUnit(const QString& unit);
  /// How dragging the width or height label scrubs it: one pixel in the
  /// shown unit per point with Resample on (0.01, or 0.0254 in centimetres,
  /// with it off), whole shown units, within the sizes the limits allow;
  /// nothing while the unit is not usable.
  NumericScrub::Settings sideScrub(bool isWidth) const;
  /// The resolution label's scrub: 1 per point, whole numbers, 1 … 9600.
  static NumericScrub::Settings resolutionScrub();

protected:
  std::optional<ImageSizeOptions> chosen() const override;

private:
  /// The pixel value `pixels` of one axis in the shown unit.
  double shown(double pixels, bool isWidth) const;
  bool unitIsUsable() const;
  void showState();

  int documentWidth_;
  int documentHeight_;
  ImageSizeSheetStart state_;
  bool showing_ = false;
  QComboBox* units_;
  QDoubleSpinBox* width_;
  QDoubleSpinBox* height_;
  QCheckBox* locked_;
  QDoubleSpinBox* resolution_;
  QCheckBox* resample_;
  QComboBox* sampling_;
  QWidget* samplingRow_;
  QLabel* note_;
  QLabel* result_;
  QPushButton* resize_;
  QLabel* widthLabel_ = nullptr;
  QLabel* heightLabel_ = nullptr;
  NumericScrub* widthScrub_ = nullptr;
  NumericScrub* heightScrub_ = nullptr;
};

} // namespace velmora
