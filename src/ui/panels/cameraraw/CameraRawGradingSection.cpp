// The Color Grading section of the develop panel: the page picker, the three-way or single grade
// wheels with their readouts and luminance sliders, and Blending and Balance.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "platform/Localization.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "ui/panels/cameraraw/GradeWheel.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace velmora {

namespace {

using Page = CameraRawGradePage;
using G = CameraRawGradingSettings;

// One choice of the page picker. The member pointer tells which wheel a single-wheel page edits;
// it is null for Three-Way, which has no wheel of its own, and must not be used there.
struct PageEntry {
  Page page;
  const char* title;
  CameraRawGradeWheel G::*wheel;
};

// The position in this table is also the index in the combo box, since buildGradingSection adds
// the titles in this order. Three-Way stands first because refreshGradingSection falls back to
// index 0.
const PageEntry pageTable[] = {
    {Page::threeWay, VELMORA_TR_NOOP("Three-Way"), nullptr},
    {Page::shadows, VELMORA_TR_NOOP("Shadows"), &G::shadows},
    {Page::midtones, VELMORA_TR_NOOP("Midtones"), &G::midtones},
    {Page::highlights, VELMORA_TR_NOOP("Highlights"), &G::highlights},
    {Page::global, VELMORA_TR_NOOP("Global"), &G::global},
};

/// A number rounded half away from zero, for the readout.
long long whole(double v) {
  // llround has no defined result for NaN or infinity, so those show as 0.
  return std::isfinite(v) ? std::llround(v) : 0;
}

/// A slider row with a 78-point label.
CameraRawSlider* gradingRow(QVBoxLayout& body, const char* label, const char* help, double lower,
                            double upper) {
  auto* row = new QWidget(body.parentWidget());
  // The untranslated label in lowercase, so Blending is named blending in every language.
  row->setObjectName(QString::fromUtf8(label).toLower());
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* text = new QLabel(localized(label), row);
  text->setFixedWidth(78);
  text->setToolTip(localized(help));
  line->addWidget(text);
  auto* slider = new CameraRawSlider(row);
  slider->setRange(lower, upper);
  slider->setToolTip(localized(help));
  slider->setAccessibleName(localized(help));
  line->addWidget(slider, 1);
  body.addWidget(row);
  // The slider comes back without callbacks; the caller sets onChange and onReset.
  return slider;
}

} // namespace

// The page belongs to the edit's state and not to the settings. exchange stores the new page and
// returns the old one, so the lambda reports true only for a real change: Shadows to Midtones
// gives true, Shadows to Shadows false. The page is captured by reference, so the lambda must run
// before this method returns.
void CameraRawControls::setGradingPage(CameraRawGradePage page) {
  changeEditState([&](FilterEdit& e) { return std::exchange(e.cameraRawGradePage, page) != page; });
}

// Writes hue and saturation in a single change, because one drag position sets both. The wheel's
// luminance is left alone.
void CameraRawControls::setGradeWheel(CameraRawGradeWheel CameraRawGradingSettings::*wheel,
                                      double hue, double saturation) {
  changeCameraRaw([wheel, hue, saturation](CameraRawSettings& s) {
    (s.grading.*wheel).hue = hue;
    (s.grading.*wheel).saturation = saturation;
  });
}

void CameraRawControls::buildGradingSection(QVBoxLayout& body) {
  QWidget* parent = body.parentWidget();
  gradePage_ = new QComboBox(parent);
  gradePage_->setObjectName(QStringLiteral("gradingPage"));
  gradePage_->setAccessibleName(localized("Grading"));
  gradePage_->setToolTip(localized("Three-Way shows shadows, midtones, and highlights. The other "
                                   "choices show one wheel."));
  for (const PageEntry& entry : pageTable)
    gradePage_->addItem(localized(entry.title));
  // The bounds are checked before the index is used on the table, since a combo box can report -1
  // for no item.
  connect(gradePage_, &QComboBox::activated, this, [this](int index) {
    if (!refreshing_ && index >= 0 && index < int(std::size(pageTable)))
      setGradingPage(pageTable[index].page);
  });
  body.addWidget(gradePage_, 0, Qt::AlignLeft);

  QFont captionFont = font();
  captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
  QFont readoutFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  readoutFont.setPointSizeF(font().pointSizeF() * 0.75);
  // Builds one column, from caption down to luminance slider, and records its parts in
  // gradeColumns_. The fonts are captured by reference because this lambda runs only during the
  // build; the callbacks stored in the widgets capture the index by value.
  const auto column = [&](QWidget* owner, int index, CameraRawGradeWheel G::*member) {
    GradeColumn& c = gradeColumns_[std::size_t(index)];
    c.member = member;
    c.box = new QWidget(owner);
    auto* stack = new QVBoxLayout(c.box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    c.caption = new QLabel(c.box);
    c.caption->setFont(captionFont);
    c.caption->setToolTip(
        localized("Drag inside the wheel. Angle sets hue, distance sets saturation."));
    stack->addWidget(c.caption, 0, Qt::AlignHCenter);
    c.wheel = new GradeWheel(c.box);
    c.wheel->setFixedSize(86, 86);
    c.wheel->setToolTip(localized("Drag to set hue and saturation. Double-click to reset this "
                                  "wheel."));
    // The member is looked up at the time of the drag and not captured now, because
    // refreshGradingSection points column 3 at another wheel when the page changes. On the
    // Midtones page a drag in that column must write to midtones, although it was built for
    // global.
    c.wheel->onSet = [this, index](double hue, double saturation) {
      setGradeWheel(gradeColumns_[std::size_t(index)].member, hue, saturation);
    };
    // Clears hue and saturation only. Luminance has its own reset on the slider below.
    c.wheel->onReset = [this, index] {
      setGradeWheel(gradeColumns_[std::size_t(index)].member, 0, 0);
    };
    stack->addWidget(c.wheel, 0, Qt::AlignHCenter);
    c.readout = new QLabel(c.box);
    c.readout->setFont(readoutFont);
    c.readout->setToolTip(localized("Hue and saturation of this wheel."));
    stack->addWidget(c.readout, 0, Qt::AlignHCenter);
    c.luminance = new CameraRawSlider(c.box);
    c.luminance->setRange(-100, 100);
    c.luminance->setFixedWidth(96);
    c.luminance->setToolTip(localized("Brightness added by this wheel."));
    c.luminance->setAccessibleName(localized("Brightness added by this wheel."));
    c.luminance->onChange = [this, index](double v) {
      // Copied into a local so that the change carries the member pointer itself and does not
      // depend on the column.
      const auto member = gradeColumns_[std::size_t(index)].member;
      changeCameraRaw([member, v](CameraRawSettings& s) { (s.grading.*member).luminance = v; });
    };
    c.luminance->onReset = [this, index] {
      const auto member = gradeColumns_[std::size_t(index)].member;
      changeCameraRaw([member](CameraRawSettings& s) { (s.grading.*member).luminance = 0; });
    };
    stack->addWidget(c.luminance, 0, Qt::AlignHCenter);
    return c.box;
  };
  threeWay_ = new QWidget(parent);
  threeWay_->setObjectName(QStringLiteral("threeWay"));
  auto* row = new QHBoxLayout(threeWay_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(30);
  row->addWidget(column(threeWay_, 0, &G::shadows));
  row->addWidget(column(threeWay_, 1, &G::midtones));
  row->addWidget(column(threeWay_, 2, &G::highlights));
  row->addStretch(1);
  body.addWidget(threeWay_);
  // These three captions never change, so they are set once. The caption of column 3 depends on
  // the page and is set during a refresh.
  gradeColumns_[0].caption->setText(localized("Shadows"));
  gradeColumns_[1].caption->setText(localized("Midtones"));
  gradeColumns_[2].caption->setText(localized("Highlights"));
  // One column serves the four single-wheel pages. It starts on global so that its member is valid
  // even before such a page is opened, because a refresh reads every column.
  QWidget* single = column(parent, 3, &G::global);
  single->setObjectName(QStringLiteral("singleWheel"));
  body.addWidget(single, 0, Qt::AlignLeft);

  blending_ =
      gradingRow(body, VELMORA_TR_NOOP("Blending"),
                 VELMORA_TR_NOOP("Controls how much the three tonal wheels overlap."), 0, 100);
  blending_->onChange = [this](double v) {
    changeCameraRaw([v](CameraRawSettings& s) { s.grading.blending = v; });
  };
  // Blending resets to 50, the middle of its 0 to 100 range. Balance below runs from -100 to 100
  // and resets to 0, also its middle.
  blending_->onReset = [this] {
    changeCameraRaw([](CameraRawSettings& s) { s.grading.blending = 50; });
  };
  balance_ =
      gradingRow(body, VELMORA_TR_NOOP("Balance"),
                 VELMORA_TR_NOOP("Shifts the wheels toward shadows or highlights."), -100, 100);
  balance_->onChange = [this](double v) {
    changeCameraRaw([v](CameraRawSettings& s) { s.grading.balance = v; });
  };
  balance_->onReset = [this] {
    changeCameraRaw([](CameraRawSettings& s) { s.grading.balance = 0; });
  };
}

void CameraRawControls::refreshGradingSection(const FilterEdit* edit,
                                              const CameraRawSettings& settings) {
  // Without an edit there is no stored page, so Three-Way is shown.
  const Page page = edit ? edit->cameraRawGradePage : Page::threeWay;
  int pageIndex = 0;
  for (int i = 0; i < int(std::size(pageTable)); ++i)
    if (pageTable[i].page == page)
      pageIndex = i;
  // setCurrentIndex does not send activated, so this does not come back as a page choice. The
  // comparison skips the call when nothing changed.
  if (gradePage_->currentIndex() != pageIndex)
    gradePage_->setCurrentIndex(pageIndex);
  const bool threeWay = page == Page::threeWay;
  threeWay_->setVisible(threeWay);
  GradeColumn& single = gradeColumns_[3];
  single.box->setVisible(!threeWay);
  // Must run before the loop below, which reads through the member. Three-Way is left out because
  // its table entry has a null wheel; the hidden column then keeps the wheel it last had.
  if (!threeWay) {
    single.member = pageTable[pageIndex].wheel;
    single.caption->setText(localized(pageTable[pageIndex].title));
  }
  // Hidden columns are updated as well, so switching pages never shows old values.
  for (GradeColumn& c : gradeColumns_) {
    const CameraRawGradeWheel& wheel = settings.grading.*(c.member);
    c.wheel->setValues(wheel.hue, wheel.saturation);
    // A hue of 215.4 and a saturation of 30.6 read as 215° and 31. Only the text is rounded; the
    // wheel receives the exact values.
    const QString text = localized("%1°  %2").arg(whole(wheel.hue)).arg(whole(wheel.saturation));
    if (c.readout->text() != text)
      c.readout->setText(text);
    c.luminance->setValue(wheel.luminance);
  }
  blending_->setValue(settings.grading.blending);
  balance_->setValue(settings.grading.balance);
}

} // namespace velmora
