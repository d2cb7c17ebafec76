/*
 * Shows the session's open ColorRangeEdit and writes the user's changes back to it. Slider, text
 * field and label scrub all go through writeFuzziness(), which stores the value and asks for a new
 * preview. The edit's change signals lead back to refresh(), which sets every control from the
 * edit; refreshing_ is true meanwhile, so that the slider and check box do not write back what
 * they are being shown. watchEdit() moves the connections when the session opens, replaces or
 * drops its edit. Without an edit the controls show defaults.
 */
#include "ui/panels/ColorRangeSheet.h"

#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/selection/ColorRangeController.h"
#include "session/selection/ColorRangeEdit.h"
#include "session/selection/SelectionEditController.h"
#include "ui/chrome/BundledSymbol.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/dialogs/RebindableShortcut.h"
#include "ui/panels/SampleModeIcon.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double previewWidth = 292;
constexpr double previewHeight = 200;
constexpr double defaultFuzziness = 40;
constexpr int maxFuzziness = 200;

struct ModeRow {
  HueSampleMode mode;
  const char* name;
  const char* title;
  const char* help;
};

// Buttons appear in this order. The texts are only marked for translation here and pass through
// localized() when the buttons are built.
constexpr ModeRow modeRows[] = {
    {HueSampleMode::replace, "colorRangeSample", VELMORA_TR_NOOP("Sample"),
     VELMORA_TR_NOOP("Click the image to select that color")},
    {HueSampleMode::add, "colorRangeAdd", VELMORA_TR_NOOP("Add"),
     VELMORA_TR_NOOP("Click the image to add that color to the selection")},
    {HueSampleMode::remove, "colorRangeRemove", VELMORA_TR_NOOP("Remove"),
     VELMORA_TR_NOOP("Click the image to take that color out of the selection")},
};

} // namespace

/// The black box the preview is stretched over, with a faint white edge.
class ColorRangeSheet::PreviewBox : public QWidget {
public:
  explicit PreviewBox(ColorRangeSheet& sheet) : QWidget(&sheet), sheet_(sheet) {
    setObjectName(QStringLiteral("colorRangePreview"));
    // paintEvent() fills the whole box with black, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRectF box = rect();
    painter.fillRect(box, Qt::black);
    // Until there is an edit with a preview, the box stays black.
    if (const ColorRangeEdit* edit = sheet_.edit(); edit && !edit->preview().isNull()) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(box, edit->preview());
    }
    painter.setPen(QPen(QColor(255, 255, 255, 51), 1));
    // Moved in by half a pixel so that the one-pixel line falls inside the widget instead of
    // straddling its edge.
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
  }

private:
  ColorRangeSheet& sheet_;
};

// The largest size with the image's proportions that fits 292 by 200. For 4000 by 3000 the scales
// are 0.0667 by height and 0.073 by width; the smaller gives about 267 by 200. Small images are
// enlarged: 100 by 100 becomes 200 by 200. An empty size gets the full box.
QSizeF ColorRangeSheet::previewBoxSize(int width, int height) {
  if (width <= 0 || height <= 0)
    return QSizeF(previewWidth, previewHeight);
  const double scale = std::min(previewHeight / height, previewWidth / width);
  return QSizeF(width * scale, height * scale);
}

ColorRangeSheet::ColorRangeSheet(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), preview_(new PreviewBox(*this)), hint_(new QLabel(this)),
      fuzzinessLabel_(new QLabel(localized("Fuzziness"), this)),
      slider_(new QSlider(Qt::Horizontal, this)), field_(new QLineEdit(this)),
      invert_(new QCheckBox(localized("Invert"), this)), error_(new QLabel(this)),
      cancel_(new QPushButton(localized("Cancel"), this)),
      ok_(new QPushButton(localized("OK"), this)) {
  setObjectName(QStringLiteral("colorRangeSheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* modes = new QHBoxLayout;
  modes->setSpacing(6);
  for (const ModeRow& row : modeRows) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(row.name));
    button->setAutoRaise(true);
    button->setFixedSize(24, 20);
    button->setIconSize(QSize(24, 20));
    button->setIcon(sampleModeIcon(row.mode, devicePixelRatioF()));
    button->setToolTip(localized(row.help));
    button->setAccessibleName(localized("%1 color").arg(localized(row.title)));
    // Looks the edit up at click time, because the one open when the button was made may have been
    // replaced since.
    connect(button, &QToolButton::clicked, this, [this, mode = row.mode] {
      if (ColorRangeEdit* open = edit())
        open->setSampleMode(mode);
    });
    // The mode's enum value is the index into modes_, and refresh() finds the button the same way.
    modes_[std::size_t(row.mode)] = button;
    modes->addWidget(button);
  }
  modes->addStretch(1);
  column->addLayout(modes);

  column->addWidget(preview_, 0, Qt::AlignHCenter);
  hint_->setObjectName(QStringLiteral("colorRangeHint"));
  hint_->setForegroundRole(QPalette::PlaceholderText);
  hint_->setWordWrap(true);
  column->addWidget(hint_);

  auto* fuzzinessRow = new QHBoxLayout;
  fuzzinessRow->setSpacing(10);
  const QString fuzzinessHelp =
      localized("How far a color may be from the picked ones and still be selected");
  fuzzinessLabel_->setToolTip(fuzzinessHelp);
  fuzzinessRow->addWidget(fuzzinessLabel_);
  // Reads and writes through the same functions as the rest of the sheet, so it follows whichever
  // edit is open and shows the default when there is none.
  new NumericScrub(
      *fuzzinessLabel_, [this] { return edit() ? edit()->fuzziness() : defaultFuzziness; },
      [this](double value) { writeFuzziness(value); },
      NumericScrub::Settings{1, 0, double(maxFuzziness), std::nullopt});
  slider_->setObjectName(QStringLiteral("fuzzinessSlider"));
  slider_->setRange(0, maxFuzziness);
  slider_->setToolTip(fuzzinessHelp);
  // refresh() also moves the slider. Without the guard, a fuzziness of 40.4 shown as 40 could be
  // written back to the edit as 40.
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    if (!refreshing_)
      writeFuzziness(value);
  });
  fuzzinessRow->addWidget(slider_, 1);
  field_->setObjectName(QStringLiteral("fuzzinessField"));
  field_->setAccessibleName(localized("Fuzziness"));
  field_->setToolTip(fuzzinessHelp);
  // Wide enough for 200, the largest value the field can show after clamping.
  fitFieldToValues(*field_, {QLocale().toString(200)}, 48);
  field_->setAlignment(Qt::AlignRight);
  // Comes on Return and when the field loses the focus.
  connect(field_, &QLineEdit::editingFinished, this, &ColorRangeSheet::applyField);
  fuzzinessRow->addWidget(field_);
  column->addLayout(fuzzinessRow);

  invert_->setObjectName(QStringLiteral("invertToggle"));
  invert_->setToolTip(
      localized("Select everything except those colors, such as all but a green screen"));
  connect(invert_, &QCheckBox::toggled, this, [this](bool on) {
    ColorRangeEdit* open = edit();
    if (refreshing_ || !open)
      return;
    open->setInvert(on);
    session_.colorRangeSelection().updateColorRangePreview();
  });
  column->addWidget(invert_);
  error_->setObjectName(QStringLiteral("colorRangeError"));
  error_->setWordWrap(true);
  QPalette orange = error_->palette();
  orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
  error_->setPalette(orange);
  column->addWidget(error_);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  ok_->setDefault(true);
  buttons->addWidget(ok_);
  column->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this,
          [this] { session_.colorRangeSelection().cancelColorRange(); });
  connect(ok_, &QPushButton::clicked, this, [this] {
    // A value typed but not yet entered counts.
    if (field_->isModified())
      applyField();
    session_.colorRangeSelection().commitColorRange();
  });
  rebindableKeyboardShortcut(*cancel_, cancelChord());
  rebindableKeyboardShortcut(*ok_, confirmChord());
  setFixedWidth(340);

  // An edit already open when the sheet is built sends no signal for it, hence the direct call to
  // watchEdit() as well.
  connect(&session.selectionEdits(), &SelectionEditController::colorRangeChanged, this,
          &ColorRangeSheet::watchEdit);
  watchEdit();
}

// Null while no color range is open. The session's controller holds the edit, so callers fetch it
// anew and check it.
ColorRangeEdit* ColorRangeSheet::edit() const {
  return session_.selectionEdits().colorRange().get();
}

// Connects to a new edit once and lets go of the previous one, whose signals would otherwise keep
// refreshing the sheet. refresh() runs even when the edit is the same or gone, which returns the
// controls to their defaults in the latter case.
void ColorRangeSheet::watchEdit() {
  ColorRangeEdit* open = edit();
  if (open != watched_) {
    if (watched_)
      disconnect(watched_, nullptr, this, nullptr);
    watched_ = open;
    if (open)
      for (const auto signal : {&ColorRangeEdit::fuzzinessChanged, &ColorRangeEdit::invertChanged,
                                &ColorRangeEdit::sampleModeChanged, &ColorRangeEdit::heldChanged,
                                &ColorRangeEdit::previewChanged, &ColorRangeEdit::includeChanged,
                                &ColorRangeEdit::errorChanged})
        connect(open, signal, this, &ColorRangeSheet::refresh);
  }
  refresh();
}

void ColorRangeSheet::refresh() {
  refreshing_ = true;
  const ColorRangeEdit* open = edit();
  // The lit button follows effectiveMode(), not the last click, and heldChanged is among the
  // signals that lead here. With no edit the empty optional equals no mode, so no button is lit.
  const std::optional<HueSampleMode> effective =
      open ? std::optional(open->effectiveMode()) : std::nullopt;
  const QColor accent = palette().color(QPalette::Highlight);
  for (const ModeRow& row : modeRows) {
    QToolButton* button = modes_[std::size_t(row.mode)];
    const bool lit = effective == row.mode;
    button->setProperty("lit", lit);
    button->setStyleSheet(lit ? QStringLiteral("QToolButton { border: none; border-radius: 4px; "
                                               "background: rgba(%1, %2, %3, 64); }")
                                    .arg(accent.red())
                                    .arg(accent.green())
                                    .arg(accent.blue())
                              : QStringLiteral("QToolButton { border: none; }"));
  }
  const QSizeF box =
      open ? previewBoxSize(open->image().width(), open->image().height()) : previewBoxSize(0, 0);
  // Keeps very long images visible: 10000 by 10 scales to 292 by 0.29, which would round to a
  // height of 0.
  preview_->setFixedSize(std::max(1, int(std::lround(box.width()))),
                         std::max(1, int(std::lround(box.height()))));
  preview_->update();
  hint_->setText(open && !open->include().empty()
                     ? localized("Shift-click adds a color, Alt-click takes one away.")
                     : localized("Click the image to pick the color to select."));
  const double fuzziness = open ? open->fuzziness() : defaultFuzziness;
  slider_->setValue(int(std::lround(fuzziness)));
  // Leaves a half-typed number alone, since a new preview can trigger a refresh in the middle of
  // typing. In other cases the field shows the edit's value.
  if (!field_->hasFocus() || !field_->isModified()) {
    field_->setText(QLocale().toString(fuzziness, 'f', 0));
    field_->setModified(false);
  }
  invert_->setChecked(open && open->invert());
  error_->setVisible(open && open->error());
  error_->setText(open && open->error() ? *open->error() : QString());
  refreshing_ = false;
}

// Rounds first, then clamps to 0 to 200: 37.5 becomes 38 and 250.6 becomes 200. Infinite and NaN
// values are refused, as clamping would let NaN through. An unchanged value returns early and
// starts no new preview.
void ColorRangeSheet::writeFuzziness(double value) {
  ColorRangeEdit* open = edit();
  if (!open || !std::isfinite(value))
    return;
  const double rounded = std::clamp(std::round(value), 0.0, double(maxFuzziness));
  if (rounded == open->fuzziness())
    return;
  open->setFuzziness(rounded);
  session_.colorRangeSelection().updateColorRangePreview();
}

// Reads the number in the user's locale. Text that is no number writes nothing, and the closing
// refresh puts the edit's value back.
void ColorRangeSheet::applyField() {
  bool ok = false;
  const double typed = QLocale().toDouble(field_->text().trimmed(), &ok);
  // Must come before any refresh, which would otherwise keep the typed text while the field has
  // the focus.
  field_->setModified(false);
  if (ok)
    writeFuzziness(typed);
  // Needed even when nothing was written: with the edit at 200, a typed 250 clamps to the same
  // value, and only this call turns the text back to 200.
  refresh();
}

} // namespace velmora
