/*
 * Builds the Levels dialog and keeps its widgets in step with the session's open edit. A strip
 * drag, a label scrub or a typed number becomes a changed LevelRange, which writeRange puts into a
 * copy of the settings and hands to the LevelsController; the channel picker, Preview and Reset
 * send whole settings the same way. refresh then reads the edit back into the widgets, and it also
 * runs on controller, adjustment and document signals, so changes made elsewhere show up. While it
 * runs, refreshing_ keeps applyTyped from writing. The histogram and the strips store no levels
 * and read settings() whenever they paint.
 */
#include "ui/panels/LevelsSheet.h"

#include "model/adjustments/LevelsHistogram.h"
#include "model/document/CanvasDocument.h"
#include "platform/Localization.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/LevelsController.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/dialogs/RebindableShortcut.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Ordered like LevelsChannel: the picker's index is cast straight to a channel, and refresh looks
// titles up by channel value. The entries stay untranslated here and go through localized() where
// they are shown.
constexpr const char* channelTitles[] = {VELMORA_TR_NOOP("RGB"), VELMORA_TR_NOOP("Red"),
                                         VELMORA_TR_NOOP("Green"), VELMORA_TR_NOOP("Blue")};
/// Always-translated copies of the titles the model keeps in English.
[[maybe_unused]] constexpr const char* translatedTitles[] = {
    VELMORA_TR_NOOP("Black"), VELMORA_TR_NOOP("Gray"),
    VELMORA_TR_NOOP("White"), VELMORA_TR_NOOP("Contrast"),
    VELMORA_TR_NOOP("Color"), VELMORA_TR_NOOP("Color + neutral midtones")};

// What sets one number field apart. The limits and sensitivity steer label scrubbing and the
// limits also size the field; typed numbers are not checked against them but go through
// LevelRange::clamped.
struct FieldRow {
  const char* title;
  const char* name;
  double lower;
  double upper;
  int digits;
  double sensitivity;
};

// Must keep the order of LevelsSheet::Field, because makeField and refresh index this table with
// the enum's value.
constexpr FieldRow fieldRows[] = {
    {VELMORA_TR_NOOP("Input black"), "levelsInputblack", 0, 255, 0, 1},
    {VELMORA_TR_NOOP("Gamma"), "levelsGamma", 0.1, 9.99, 2, 0.01},
    {VELMORA_TR_NOOP("Input white"), "levelsInputwhite", 0, 255, 0, 1},
    {VELMORA_TR_NOOP("Output black"), "levelsOutputblack", 0, 255, 0, 1},
    {VELMORA_TR_NOOP("Output white"), "levelsOutputwhite", 0, 255, 0, 1},
};

// The return after the switch covers a value outside the four enumerators.
QColor channelColor(LevelsChannel channel) {
  switch (channel) {
  case LevelsChannel::rgb:
    return Qt::gray;
  case LevelsChannel::red:
    return Qt::red;
  case LevelsChannel::green:
    return Qt::green;
  case LevelsChannel::blue:
    return Qt::blue;
  }
  return Qt::gray;
}

// Scales the inherited font instead of fixing a size, so 10 points become 8.5, and takes its
// colour from a palette role so that it follows the theme.
QLabel* captionLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// The level from 0 to 255 at which a handle sits, the reverse of movedHandle. The handle numbers
// mean different things on the two strips, so `input` is tested first.
double handleValue(const LevelRange& range, bool input, int handle) {
  if (!input)
    return handle == 0 ? range.outputBlack : range.outputWhite;
  if (handle == 0)
    return range.black;
  if (handle == 2)
    return range.white;
  // The midtone handle has no stored level; its place follows from gamma. With black 0 and white
  // 200, gamma 1 puts it at 100, gamma 2 at 50, and a gamma near 0 moves it towards white.
  return range.black + (range.white - range.black) * std::exp2(-range.gamma);
}

} // namespace

/// The histogram of the current channel, drawn as one path of 256 bars.
class LevelsSheet::HistogramView : public QWidget {
public:
  explicit HistogramView(LevelsSheet& sheet) : QWidget(&sheet), sheet_(sheet) {
    setFixedHeight(150);
    setToolTip(localized("Linear histogram with automatic vertical scaling. Tall spikes may "
                         "extend beyond the graph; all tones from 0 to 255 remain included."));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 64));
    const LevelsSettings settings = sheet_.settings();
    const std::shared_ptr<LevelsEdit>& edit = sheet_.session_.adjustmentEdits().levels();
    const std::size_t index = std::size_t(settings.channel);
    // Without an edit, or before this channel has bins, 256 zeros stand in, which leave
    // histogramPath nothing positive to draw, so just the backdrop shows.
    const std::vector<double> bins = edit && index < edit->histogram.size()
                                         ? edit->histogram[index]
                                         : std::vector<double>(256, 0.0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(histogramPath(bins, size()), channelColor(settings.channel));
  }

private:
  LevelsSheet& sheet_;
};

/// A strip of triangle handles under the histogram or the output gradient.
class LevelsSheet::HandleStrip : public QWidget {
public:
  HandleStrip(LevelsSheet& sheet, bool input) : QWidget(&sheet), sheet_(sheet), input_(input) {
    setFixedHeight(20);
    setObjectName(input ? QStringLiteral("levelsInput") : QStringLiteral("levelsOutput"));
  }
  int handleCount() const { return input_ ? 3 : 2; }
  /// The centre of handle `handle`, in strip points.
  double centre(int handle) const {
    const LevelRange range = currentRange();
    // Level 51 on a 400-point strip lies at 51 / 255 * 400 = 80. Levels 0 and 255 fall exactly on
    // the strip's edges, so half of such a triangle is cut off.
    return handleValue(range, input_, handle) / 255 * width();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int handle = 0; handle < handleCount(); ++handle) {
      const double x = centre(handle);
      QPainterPath triangle;
      triangle.moveTo(x, 3);
      triangle.lineTo(x + 6, 15);
      triangle.lineTo(x - 6, 15);
      triangle.closeSubpath();
      // The first handle is black and the last white, so gray appears only on the input strip, for
      // the midtone.
      const QColor fill = handle == 0                   ? Qt::black
                          : handle == handleCount() - 1 ? Qt::white
                                                        : Qt::gray;
      painter.setPen(QPen(Qt::gray, 0.5));
      painter.setBrush(fill);
      painter.drawPath(triangle);
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    grabbed_ = -1;
    // Half of the 22-point frame, then the smallest distance found so far. With handles at 100 and
    // 108, a press at 103 takes the first: its distance 3 becomes the limit and the second's 5
    // fails.
    double best = 11;
    // The nearest handle whose 22-point frame holds the press; on a tie the later one, drawn on
    // top.
    for (int handle = 0; handle < handleCount(); ++handle) {
      const double distance = std::abs(event->position().x() - centre(handle));
      if (distance <= best) {
        best = distance;
        grabbed_ = handle;
      }
    }
    // The grabbed handle jumps to the pointer at once, before any movement. A press out of reach
    // leaves grabbed_ at -1 and changes nothing.
    if (grabbed_ >= 0)
      moveTo(event->position().x());
  }
  // A drag may run past the strip's ends, since movedHandle holds the level to 0 to 255. The test
  // ignores drags that began away from a handle.
  void mouseMoveEvent(QMouseEvent* event) override {
    if (grabbed_ >= 0)
      moveTo(event->position().x());
  }
  void mouseReleaseEvent(QMouseEvent*) override { grabbed_ = -1; }

private:
  // settings() supplies four ranges, so the neutral fallback is reached only by a channel value
  // beyond them.
  LevelRange currentRange() const {
    const LevelsSettings settings = sheet_.settings();
    const std::size_t index = std::size_t(settings.channel);
    return index < settings.ranges.size() ? settings.ranges[index] : LevelRange{};
  }
  // Starts from the range as it stands now, not as it was at the press, so each move builds on the
  // values last stored in the edit.
  void moveTo(double x) {
    sheet_.writeRange(movedHandle(currentRange(), input_, grabbed_, x, width()));
  }

  LevelsSheet& sheet_;
  bool input_;
  // The handle being dragged, or -1 between drags.
  int grabbed_ = -1;
};

// Builds the column from top to bottom, then connects the signals. The final refresh touches
// widgets from the whole column, so it has to come after all of them exist.
LevelsSheet::LevelsSheet(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("levelsSheet"));
  setFixedWidth(440);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* channelRow = new QHBoxLayout;
  channelRow->addWidget(new QLabel(localized("Channel"), this));
  channel_ = new QComboBox(this);
  channel_->setObjectName(QStringLiteral("levelsChannel"));
  channel_->setFixedWidth(180);
  for (const char* title : channelTitles)
    channel_->addItem(localized(title));
  channelRow->addWidget(channel_);
  channelRow->addStretch(1);
  column->addLayout(channelRow);

  auto* histogramBlock = new QVBoxLayout;
  histogramBlock->setSpacing(0);
  histogram_ = new HistogramView(*this);
  histogram_->setObjectName(QStringLiteral("levelsHistogram"));
  // A child of the histogram and not part of a layout, so it floats over the graph; refresh
  // therefore has to size it itself.
  loading_ = captionLabel(localized("Loading histogram…"), histogram_);
  loading_->move(8, 8);
  inputStrip_ = new HandleStrip(*this, true);
  histogramBlock->addWidget(histogram_);
  histogramBlock->addWidget(inputStrip_);
  column->addLayout(histogramBlock);

  // Builds one labelled field and files both widgets under its Field value. The handlers capture
  // `which` by value because they run long after this call has returned.
  const auto makeField = [this](Field which, QHBoxLayout* row) {
    const FieldRow& spec = fieldRows[std::size_t(which)];
    auto* box = new QVBoxLayout;
    box->setSpacing(5);
    QLabel* label = captionLabel(localized(spec.title), this);
    auto* field = new QLineEdit(this);
    field->setObjectName(QString::fromLatin1(spec.name));
    field->setAccessibleName(localized(spec.title));
    // The formatter uses the same locale and digits as refresh, so the width is worked out from
    // text in the form the field will show.
    fitFieldToValues(
        *field,
        rangeEndTexts(spec.lower, spec.upper, spec.digits,
                      [&spec](double v) { return QLocale().toString(v, 'f', spec.digits); }),
        80);
    field->setAlignment(Qt::AlignRight);
    // Scrubbing reads through fieldValue and writes through writeField, the same route typing
    // takes, so both act on the channel shown at that moment.
    new NumericScrub(
        *label, [this, which] { return fieldValue(which); },
        [this, which](double value) { writeField(which, value); },
        NumericScrub::Settings{spec.sensitivity, spec.lower, spec.upper, std::nullopt});
    // Fires on Return and also when the field loses focus, so applyTyped must cope with text
    // nobody changed.
    connect(field, &QLineEdit::editingFinished, this, [this, which] { applyTyped(which); });
    box->addWidget(label);
    box->addWidget(field);
    row->addLayout(box);
    labels_[std::size_t(which)] = label;
    fields_[std::size_t(which)] = field;
  };
  auto* inputs = new QHBoxLayout;
  makeField(Field::inputBlack, inputs);
  inputs->addStretch(1);
  makeField(Field::gamma, inputs);
  inputs->addStretch(1);
  makeField(Field::inputWhite, inputs);
  column->addLayout(inputs);

  auto* outputBlock = new QVBoxLayout;
  outputBlock->setSpacing(0);
  auto* gradient = new QFrame(this);
  gradient->setFixedHeight(14);
  gradient->setStyleSheet(QStringLiteral(
      "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 black, stop:1 white);"));
  outputStrip_ = new HandleStrip(*this, false);
  outputBlock->addWidget(gradient);
  outputBlock->addWidget(outputStrip_);
  column->addLayout(outputBlock);
  auto* outputs = new QHBoxLayout;
  makeField(Field::outputBlack, outputs);
  outputs->addStretch(1);
  makeField(Field::outputWhite, outputs);
  column->addLayout(outputs);

  auto* sampleRow = new QHBoxLayout;
  sampleRow->addWidget(captionLabel(localized("Sample"), this));
  for (const LevelsSample sample : allLevelsSamples) {
    auto* button = new QToolButton(this);
    // The object name uses the untranslated title and so stays the same in every language, unlike
    // the button's text.
    button->setObjectName(QStringLiteral("levelsSample") +
                          QString::fromLatin1(levelsSampleTitle(sample)));
    button->setText(localized(levelsSampleTitle(sample)));
    button->setCheckable(true);
    connect(button, &QToolButton::clicked, this, [this, sample] {
      // A click on the armed eyedropper disarms it, and a click on another one switches to that.
      // Without an edit nothing is armed.
      if (const std::shared_ptr<LevelsEdit>& edit = session_.adjustmentEdits().levels())
        session_.levelsAdjustment().setSampleMode(
            edit->sampleMode == sample ? std::nullopt : std::optional(sample));
      ViewportController& viewport = session_.viewport();
      viewport.setBrushRevision(viewport.brushRevision() + 1);
      // Qt has already toggled the clicked button by itself; refresh sets all three again from the
      // edit, so at most one stays checked.
      refresh();
    });
    samples_[std::size_t(sample)] = button;
    sampleRow->addWidget(button);
  }
  sampleRow->addStretch(1);
  column->addLayout(sampleRow);
  hint_ = captionLabel(QString(), this);
  hint_->setWordWrap(true);
  column->addWidget(hint_);

  auto* autoBlock = new QVBoxLayout;
  autoBlock->setSpacing(6);
  autoBlock->addWidget(captionLabel(localized("Auto"), this));
  auto* autoRow = new QHBoxLayout;
  for (const LevelsAuto method : allLevelsAutos) {
    auto* button = new QPushButton(localized(levelsAutoTitle(method)), this);
    button->setObjectName(QStringLiteral("levelsAuto%1").arg(int(method)));
    // Does not call refresh, unlike the handlers for Preview, Reset and the channel; the sheet
    // follows through the signals connected at the end of the constructor.
    connect(button, &QPushButton::clicked, this,
            [this, method] { session_.levelsAdjustment().applyAutoLevels(method); });
    autos_[std::size_t(method)] = button;
    autoRow->addWidget(button);
  }
  autoRow->addStretch(1);
  autoBlock->addLayout(autoRow);
  column->addLayout(autoBlock);

  auto* previewRow = new QHBoxLayout;
  preview_ = new QCheckBox(localized("Preview"), this);
  preview_->setObjectName(QStringLiteral("levelsPreview"));
  reset_ = new QPushButton(localized("Reset"), this);
  reset_->setObjectName(QStringLiteral("levelsReset"));
  previewRow->addWidget(preview_);
  previewRow->addStretch(1);
  previewRow->addWidget(reset_);
  column->addLayout(previewRow);
  // clicked is not emitted by setChecked, so refresh can set the box without coming back here. The
  // settings are sent unchanged with the new flag.
  connect(preview_, &QCheckBox::clicked, this, [this](bool on) {
    session_.levelsAdjustment().updateLevels(settings(), on);
    refresh();
  });
  rebindableKeyboardShortcut(*preview_, ShortcutChord('p', ShortcutChord::option));
  // Disarms the eyedropper, then sends default settings for all channels, not just the shown one.
  // The channel choice is part of those settings and returns to its default too, while Preview is
  // kept.
  connect(reset_, &QPushButton::clicked, this, [this] {
    session_.levelsAdjustment().setSampleMode(std::nullopt);
    session_.levelsAdjustment().updateLevels(LevelsSettings{}, preview());
    refresh();
  });

  caption_ = captionLabel(QString(), this);
  caption_->setObjectName(QStringLiteral("levelsCaption"));
  column->addWidget(caption_);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);

  auto* buttons = new QHBoxLayout;
  cancel_ = new QPushButton(localized("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("levelsCancel"));
  progress_ = new QProgressBar(this);
  // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage.
  progress_->setRange(0, 0);
  progress_->setFixedWidth(60);
  progress_->setTextVisible(false);
  ok_ = new QPushButton(localized("OK"), this);
  ok_->setObjectName(QStringLiteral("levelsOK"));
  ok_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  buttons->addWidget(progress_);
  buttons->addWidget(ok_);
  column->addLayout(buttons);
  // Neither Cancel nor OK closes the sheet here; they only tell the controller to end the edit.
  connect(cancel_, &QPushButton::clicked, this,
          [this] { session_.levelsAdjustment().cancelLevels(); });
  connect(ok_, &QPushButton::clicked, this, [this] { session_.levelsAdjustment().commitLevels(); });
  rebindableKeyboardShortcut(*cancel_, cancelChord());
  rebindableKeyboardShortcut(*ok_, confirmChord());

  // activated reports user choices only, so setCurrentIndex in refresh does not trigger it. The
  // whole settings are sent, which keeps the ranges of the other channels.
  connect(channel_, &QComboBox::activated, this, [this](int index) {
    LevelsSettings changed = settings();
    changed.channel = LevelsChannel(std::clamp(index, 0, 3));
    session_.levelsAdjustment().updateLevels(changed, preview());
    refresh();
  });
  connect(&session.levelsAdjustment(), &LevelsController::levelsEditChanged, this,
          &LevelsSheet::refresh);
  // The caption depends on the adjustment original and on the document's selection, so these two
  // signals must refresh the sheet as well.
  connect(&session.adjustmentEdits(), &AdjustmentEditController::adjustmentOriginalChanged, this,
          &LevelsSheet::refresh);
  connect(&session, &EditorSession::documentChanged, this, &LevelsSheet::refresh);
  refresh();
}

// Returns a copy, so editing it changes nothing until it goes through updateLevels. Padding to
// four ranges lets callers index by any of the four channels even when the edit holds fewer.
LevelsSettings LevelsSheet::settings() const {
  const std::shared_ptr<LevelsEdit>& edit = session_.adjustmentEdits().levels();
  LevelsSettings shown = edit ? edit->settings : LevelsSettings{};
  shown.ranges.resize(4);
  return shown;
}

bool LevelsSheet::preview() const {
  const std::shared_ptr<LevelsEdit>& edit = session_.adjustmentEdits().levels();
  return edit ? edit->preview : true;
}

// Turns a pointer position into a level and then into the field that handle controls. The input
// ends keep at least one level between them, while the output ends are not ordered here, so output
// black may be dragged past output white.
LevelRange LevelsSheet::movedHandle(LevelRange range, bool input, int handle, double x,
                                    double width) {
  double level = width > 0 ? x / width * 255 : 0;
  // NaN needs its own test because it fails every comparison and would pass through std::clamp.
  level = std::isnan(level) ? 0 : std::clamp(level, 0.0, 255.0);
  const double rounded = std::round(level);
  if (!input) {
    (handle == 0 ? range.outputBlack : range.outputWhite) = rounded;
    return range.clamped();
  }
  if (handle == 0) {
    // With white at 200, dragging black to 230 stops at 199.
    range.black = std::min(rounded, range.white - 1);
  } else if (handle == 2) {
    range.white = std::max(rounded, range.black + 1);
  } else {
    // Undoes handleValue's formula, using the unrounded level so that gamma moves smoothly. With
    // black 0 and white 200, level 50 gives t = 0.25 and gamma 2.
    const double t = (level - range.black) / (range.white - range.black);
    // Keeps the logarithm finite at both ends: t below 0.001, negative or NaN gives a gamma of
    // about 9.97, and t is capped at 0.999 so that gamma stays above 0.
    range.gamma = t >= 0.001 ? -std::log2(std::min(t, 0.999)) : -std::log2(0.001);
  }
  return range.clamped();
}

// Stores the raw value first and clamps the finished range afterwards, so the limits are applied
// to all five values together.
LevelRange LevelsSheet::withField(LevelRange range, Field field, double value) {
  switch (field) {
  case Field::inputBlack:
    range.black = value;
    break;
  case Field::gamma:
    range.gamma = value;
    break;
  case Field::inputWhite:
    range.white = value;
    break;
  case Field::outputBlack:
    range.outputBlack = value;
    break;
  case Field::outputWhite:
    range.outputWhite = value;
    break;
  }
  return range.clamped();
}

QPainterPath LevelsSheet::histogramPath(const std::vector<double>& bins, QSizeF size) {
  QPainterPath path;
  const double ceiling = histogramDisplayCeiling(bins);
  // Written as a negation so that a NaN ceiling also ends here, before the division below.
  if (!(ceiling > 0))
    return path;
  const double w = size.width();
  const double h = size.height();
  // Each bar is 1/256 of the width whatever the count, so fewer bins leave the right side empty
  // and extra bins are dropped.
  const std::size_t count = std::min<std::size_t>(bins.size(), 256);
  for (std::size_t i = 0; i < count; ++i) {
    const double v = bins[i] / ceiling;
    // With a ceiling of 200 and a height of 150, a bin of 50 gives 37.5 and a bin of 400 is cut at
    // 150. Negative and NaN bins get no height.
    const double height = v >= 0 ? h * std::min(v, 1.0) : 0;
    // y grows downwards, so a bar starts at h - height to stand on the bottom edge.
    path.addRect(QRectF(w * double(i) / 256, h - height, w / 256 + 0.1, height));
  }
  return path;
}

double LevelsSheet::fieldValue(Field which) const {
  const LevelsSettings shown = settings();
  const LevelRange& range = shown.ranges[std::size_t(shown.channel)];
  switch (which) {
  case Field::inputBlack:
    return range.black;
  case Field::gamma:
    return range.gamma;
  case Field::inputWhite:
    return range.white;
  case Field::outputBlack:
    return range.outputBlack;
  case Field::outputWhite:
    return range.outputWhite;
  }
  return 0;
}

// Drags, scrubs and typed values all end here. Only the shown channel's range is replaced; the
// other channels and the Preview flag are sent back as they were.
void LevelsSheet::writeRange(const LevelRange& range) {
  LevelsSettings changed = settings();
  changed.ranges[std::size_t(changed.channel)] = range.clamped();
  session_.levelsAdjustment().updateLevels(changed, preview());
  refresh();
}

void LevelsSheet::writeField(Field which, double value) {
  const LevelsSettings shown = settings();
  writeRange(withField(shown.ranges[std::size_t(shown.channel)], which, value));
}

void LevelsSheet::applyTyped(Field which) {
  // refresh can disable the sheet, which may take focus from a field and fire editingFinished
  // halfway through; writing then would start a second refresh inside the first.
  if (refreshing_)
    return;
  bool ok = false;
  // Reads the number in the user's locale, so "1,5" is 1.5 where the comma is the decimal sign.
  // Text that does not parse writes nothing.
  const double typed = QLocale().toDouble(field(which).text().trimmed(), &ok);
  if (ok && typed != fieldValue(which))
    writeField(which, typed);
  // Runs even when nothing was written, so a field that has lost focus gets its proper form back:
  // "1.5" becomes "1.50" for gamma, and unreadable text gives way to the current value.
  refresh();
}

void LevelsSheet::refresh() {
  refreshing_ = true;
  const std::shared_ptr<LevelsEdit>& edit = session_.adjustmentEdits().levels();
  const LevelsSettings shown = settings();
  const LevelsChannel channel = shown.channel;
  // Only a running commit locks the sheet; without an edit it stays enabled and shows neutral
  // values.
  setEnabled(!edit || !edit->committing);
  channel_->setCurrentIndex(int(channel));
  const QString channelTitle = localized(channelTitles[std::size_t(channel)]);
  histogram_->setAccessibleName(localized("Original %1 histogram").arg(channelTitle));
  loading_->setVisible(!edit || !edit->histogramReady);
  loading_->adjustSize();
  const QLocale locale;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    QLineEdit* field = fields_[i];
    // Leaves half-typed text alone when a signal triggers a refresh. A field that has focus but
    // was not typed in still follows the edit.
    if (field->hasFocus() && field->isModified())
      continue;
    field->setText(locale.toString(fieldValue(Field(i)), 'f', fieldRows[i].digits));
    field->setModified(false);
  }
  const std::optional<LevelsSample> armed = edit ? edit->sampleMode : std::optional<LevelsSample>();
  // An empty `armed` equals no sample, so with nothing armed all three buttons are unchecked.
  for (const LevelsSample sample : allLevelsSamples)
    samples_[std::size_t(sample)]->setChecked(armed == sample);
  hint_->setVisible(armed.has_value());
  if (armed)
    hint_->setText(localized("Click the original layer to set %1. Click the eyedropper again "
                             "to stop.")
                       .arg(localized(levelsSampleTitle(*armed)).toLower()));
  // The automatic methods stay disabled until the edit's histogram is ready.
  for (QPushButton* button : autos_)
    button->setEnabled(edit && edit->histogramReady);
  preview_->setChecked(preview());
  const std::optional<CanvasDocument>& document = session_.document();
  // The adjustment original is tested first, so its caption wins even when the document has a
  // selection.
  caption_->setText(session_.adjustmentEdits().adjustmentOriginal()
                        ? localized("Underlying pixels · alpha-weighted histogram")
                    : document && document->selection
                        ? localized("Original pixels · selection and alpha-weighted histogram")
                        : localized("Original pixels · alpha-weighted histogram"));
  progress_->setVisible(edit && edit->committing);
  // These three paint from settings() and hold no copy, so they need a repaint request to show new
  // values.
  histogram_->update();
  inputStrip_->update();
  outputStrip_->update();
  refreshing_ = false;
}

} // namespace velmora
