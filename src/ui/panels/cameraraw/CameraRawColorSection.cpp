// The Color section of the develop panel: the white-balance mode and eyedropper, temperature,
// tint, vibrance and saturation.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "platform/Localization.h"
#include "session/adjustments/FilterEdit.h"
#include "ui/panels/cameraraw/CameraRawSymbolButton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

// Runs once, from the constructor. It leaves whiteBalance_, eyedropper_ and hint_ set for
// refreshColorSection, which reads all three without checking for null.
void CameraRawControls::buildColorSection(QVBoxLayout& body) {
  QWidget* parent = body.parentWidget();
  const QString balanceHelp =
      localized("Auto balances the average color. Custom follows Temperature and Tint.");
  auto* balance = new QWidget(parent);
  balance->setObjectName(QStringLiteral("whiteBalanceRow"));
  auto* line = new QHBoxLayout(balance);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  auto* label = new QLabel(localized("White Balance"), balance);
  label->setMinimumWidth(CameraRawSliderRow::minimumLabelWidth);
  label->setToolTip(balanceHelp);
  line->addWidget(label);
  whiteBalance_ = new QComboBox(balance);
  whiteBalance_->setObjectName(QStringLiteral("whiteBalance"));
  // Custom has to be item 0 and Auto item 1: the handler below and refreshColorSection both rely
  // on these positions.
  whiteBalance_->addItem(localized("Custom"));
  whiteBalance_->addItem(localized("Auto"));
  whiteBalance_->setAccessibleName(localized("White Balance"));
  whiteBalance_->setToolTip(balanceHelp);
  // The activated signal follows a user's choice only, so when a refresh moves the picker to Auto
  // it does not start another automatic balance.
  connect(whiteBalance_, &QComboBox::activated, this, [this](int index) {
    setWhiteBalance(index == 1 ? CameraRawWhiteBalance::automatic : CameraRawWhiteBalance::custom);
  });
  line->addWidget(whiteBalance_, 1);
  // Begins in the muted ink of the idle state; refreshColorSection switches it to the highlight
  // colour while sampling is on.
  eyedropper_ = new CameraRawSymbolButton(QStringLiteral("eyedropper"),
                                          palette().color(QPalette::PlaceholderText), 16, balance);
  eyedropper_->setObjectName(QStringLiteral("whiteBalanceSelector"));
  eyedropper_->setToolTip(localized("Click a pixel that should be neutral."));
  eyedropper_->setAccessibleName(localized("White Balance Selector"));
  // The button holds no on or off state of its own. The click flips a flag in the filter edit, and
  // the refresh that follows shows the result.
  connect(eyedropper_, &QAbstractButton::clicked, this,
          &CameraRawControls::toggleWhiteBalanceSampling);
  line->addWidget(eyedropper_);
  body.addWidget(balance);

  hint_ = new QLabel(localized("Click the original layer. Click the eyedropper again to stop."),
                     parent);
  hint_->setObjectName(QStringLiteral("eyedropperHint"));
  hint_->setWordWrap(true);
  QFont caption = hint_->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  hint_->setFont(caption);
  hint_->setForegroundRole(QPalette::PlaceholderText);
  // Hidden from the start, because sampling is off until the eyedropper is clicked.
  hint_->hide();
  body.addWidget(hint_);

  using S = CameraRawSettings;
  using Track = CameraRawSlider::Track;
  // Each accessor is built from a pointer to its member. setSlider recognises temperature and tint
  // by the setting the accessor refers to, and switches the mode to Custom when either is changed
  // through it.
  const CameraRawRowSpec rows[] = {
      {"temperature", VELMORA_TR_NOOP("Temperature"),
       VELMORA_TR_NOOP("Shifts the picture from blue to yellow."), &cameraRawField<&S::temperature>,
       -100, 100, 1, 1, 0, std::nullopt, Track::temperature, 0, 0},
      {"tint", VELMORA_TR_NOOP("Tint"), VELMORA_TR_NOOP("Shifts the picture from green to mauve."),
       &cameraRawField<&S::tint>, -100, 100, 1, 1, 0, std::nullopt, Track::tint, 0, 0},
      {"vibrance", VELMORA_TR_NOOP("Vibrance"),
       VELMORA_TR_NOOP("Strengthens quiet colors more than colors that are already strong, and "
                       "protects skin tones."),
       &cameraRawField<&S::vibrance>, -100, 100, 1, 1, 0, std::nullopt, Track::chroma, 0, 0},
      {"saturation", VELMORA_TR_NOOP("Saturation"),
       VELMORA_TR_NOOP("Strengthens or weakens every color by the same amount."),
       &cameraRawField<&S::saturation>, -100, 100, 1, 1, 0, std::nullopt, Track::chroma, 0, 0},
  };
  // The rows appear in the order of the array, and addRow also registers each one for the general
  // refresh.
  for (const CameraRawRowSpec& spec : rows)
    addRow(body, spec);
}

void CameraRawControls::refreshColorSection(const FilterEdit* edit,
                                            const CameraRawSettings& settings) {
  // A mode other than automatic is shown as Custom.
  const int mode = settings.whiteBalance == CameraRawWhiteBalance::automatic ? 1 : 0;
  if (whiteBalance_->currentIndex() != mode)
    whiteBalance_->setCurrentIndex(mode);
  // Without an edit this is false, so the eyedropper goes back to its muted ink and the hint
  // disappears when the filter closes.
  const bool armed = edit && edit->samplesWhiteBalance;
  eyedropper_->setInk(armed ? palette().color(QPalette::Highlight)
                            : palette().color(QPalette::PlaceholderText));
  hint_->setVisible(armed);
}

} // namespace velmora
