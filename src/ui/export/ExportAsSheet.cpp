/*
 * Runs the Export As dialog: the user picks a format, size and options, sees the encoded result,
 * and confirms it. The choices live in members; a control's handler stores its choice and calls
 * refresh, which writes the state back into the controls. refresh then compares settings() with
 * the settings of the last requested run and, if they differ, schedules a new encoding after a
 * short pause. The encoding runs on the image exporter with a stop token, and its result comes
 * back through a future watcher to finishEncode, which keeps it and refreshes again. Counters for
 * encodings and playbacks let late callbacks recognise that they are outdated. An animated GIF
 * result is also played in the preview, frame by frame.
 */
#include "ui/export/ExportAsSheet.h"

#include "io/gif/GIFExporter.h"
#include "model/export/ExportError.h"
#include "model/export/ExportRaster.h"
#include "model/gif/GIFExportSchedule.h"
#include "model/project/ProjectSnapshot.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "platform/UserError.h"
#include "platform/WorkerPools.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "ui/chrome/ElidedLabel.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/export/ExportPreviewZoom.h"
#include "ui/export/JPEGPreview.h"
#include "ui/shortcuts/ShortcutSettings.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmora {

using namespace std::chrono_literals;

/// The pause between a change of the settings and the encoding it starts.
static constexpr Clock::Instant encodePause = 200ms;

/// The GIF exporter's worker, which decodes the frames the preview plays.
static QThreadPool& gifPreviewPool() {
  // Made on first use and not deleted, so it outlives the sheets that use it. With one thread the
  // frames are decoded one after another, and the expiry timeout of -1 keeps that thread alive
  // between frames.
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    made->setMaxThreadCount(1);
    made->setExpiryTimeout(-1);
    addWorkerPool(*made);
    return made;
  }();
  return *pool;
}

/// `value` in the locale's decimal style with at most two fraction digits.
static QString decimalText(double value) {
  // Two digits are written first and trailing zeros are cut afterwards: 612 pixels at 72 DPI give
  // 8.5, written "8.50" and shortened to "8.5".
  QString text = QLocale().toString(std::round(value * 100) / 100, 'f', 2);
  const QChar point = QLocale().decimalPoint().front();
  if (text.contains(point)) {
    while (text.endsWith(u'0'))
      text.chop(1);
    // A whole number loses its decimal point too: "3.00" becomes "3." in the loop and "3" here.
    if (text.endsWith(point))
      text.chop(1);
  }
  return text;
}

/// A whole number in the locale's digits without grouping.
static QString integerText(qint64 value) {
  QLocale locale;
  // Without this, 12000 would read "12,000" in an English locale, which the size fields should
  // neither show nor measure.
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value);
}

/// A byte count as a file size: bytes, then KB, MB and GB of 1000.
static QString byteCountText(qint64 bytes) {
  // The limits are tested on the unrounded count, so 1,500 bytes read "2 KB" and 999,600 bytes
  // read "1000 KB", while 1,000,000 bytes switch to "1.0 MB".
  if (bytes < 1000)
    return bytes == 1 ? localized("1 byte") : localized("%1 bytes").arg(integerText(bytes));
  if (bytes < 1'000'000)
    return localized("%1 KB").arg(integerText(std::llround(bytes / 1e3)));
  if (bytes < 1'000'000'000)
    return localized("%1 MB").arg(QLocale().toString(bytes / 1e6, 'f', 1));
  return localized("%1 GB").arg(QLocale().toString(bytes / 1e9, 'f', 2));
}

// Turns a caught exception into the text of the error line by rethrowing it and choosing by type.
// A UserError brings its own message; other exceptions fall through to the general encoding
// message. The pointer must not be null, so callers pass std::current_exception() from inside a
// catch block.
static QString errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const UserError& userError) {
    return userError.message();
  } catch (...) {
  }
  return ExportError::messageFor(ExportError::Case::encode);
}

// name() gives the colour as #rrggbb without its alpha, so the swatch is opaque. Equal minimum and
// maximum sizes hold the button's content at 32 by 16 pixels.
static QString swatchStyle(const QColor& color) {
  return QStringLiteral("QPushButton { background: %1; border: 1px solid black; border-radius: 4px;"
                        " min-width: 32px; max-width: 32px; min-height: 16px; max-height: 16px;"
                        " padding: 0; }")
      .arg(color.name());
}

/// The look of the format buttons of `type`: one frame and padding whether
/// chosen or not, the chosen one filled with the accent.
static QString formatButtonStyle(const QString& type) {
  // The single arg() call fills both places of %1, so the plain and the checked rule apply to the
  // same widget class.
  return QStringLiteral("%1 { border: 1px solid palette(mid); border-radius: 4px; "
                        "padding: 3px 8px; } "
                        "%1:checked { background: palette(highlight); "
                        "color: palette(highlighted-text); border-color: palette(highlight); }")
      .arg(type);
}

/// A pair of checkable buttons drawn as one segmented control.
static QWidget* segmented(QWidget* parent, QPushButton* first, QPushButton* second) {
  // Takes over two buttons made without a parent. No button group keeps them exclusive: a click
  // toggles just the clicked one, so the click handlers connected by the caller must end in
  // refresh, which sets both checks from the state.
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QPushButton* button : {first, second}) {
    button->setParent(row);
    button->setCheckable(true);
    // A focused auto-default button in a dialog would take Return for itself, away from the Export
    // button.
    button->setAutoDefault(false);
    // The chosen segment is marked as the chosen "More" format is. Both
    // states share one frame and padding, so that choosing a segment never
    // changes its width or moves the buttons after it.
    button->setStyleSheet(formatButtonStyle(QStringLiteral("QPushButton")));
    layout->addWidget(button);
  }
  return row;
}

// formats_ is computed from the member input_, because the parameter has been moved from by then;
// input_ must therefore stay declared before formats_ in the class. A null clock means the system
// clock.
ExportAsSheet::ExportAsSheet(ExportSheetInput input, EditorSession& session, Finish finish,
                             QWidget* parent, Clock* clock)
    : SheetDialog<ExportSheetResult>(std::move(finish), parent), input_(std::move(input)),
      session_(session), clock_(clock ? *clock : systemClock()),
      formats_(ExportEncoding::availableFormats(input_)) {
  setObjectName(QStringLiteral("exportAsSheet"));
  setWindowTitle(localized("Export As"));
  // Read once, as the fallback of cmykProfile() for when the view has no proof profile.
  selectedProfile_ = CMYKProfile::selected(session_.viewport().profileLocations);

  // The initial state.
  format_ = ExportEncoding::initialFormat(input_);
  // The quality of the last confirmed JPEG export, which exportResult stores under the same key.
  options_.quality =
      ExportEncoding::storedQuality(QSettings().value(QLatin1String(ExportEncoding::qualityKey)));
  // Components run from 0 to 1, so the background starts out white. GIF keeps its own background
  // in gifOptions_, and changing one leaves the other as it is.
  options_.red = options_.green = options_.blue = 1;
  gifOptions_.loopsForever = true;
  gifOptions_.keepsTransparency = true;
  gifOptions_.red = gifOptions_.green = gifOptions_.blue = 1;
  // At least one pixel, even for an empty raster, so that sizes and ratios derived from these stay
  // above zero.
  width_ = std::max(input_.raster.width(), 1);
  height_ = std::max(input_.raster.height(), 1);
  std::optional<std::vector<ChannelPack::Source>> remembered;
  // Channel choices are remembered per document ID, so reopening the sheet for the same document
  // finds those of its last confirmed Channel Pack export. Without a snapshot there is no ID to
  // look up.
  if (input_.snapshot) {
    const auto& memory = ExportEncoding::rememberedChannels();
    const auto found = memory.constFind(input_.snapshot->manifest.documentID);
    if (found != memory.cend())
      remembered = *found;
  }
  channels_ = ExportEncoding::initialChannels(input_.snapshot.get(), remembered);
  // The size clamped to the export limits.
  applyScale(double(width_) / std::max(input_.raster.width(), 1));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  // The dialog takes the size of the rows shown, growing and shrinking as
  // the format shows and hides them.
  column->setSizeConstraint(QLayout::SetFixedSize);
  buildTitleRow(column);
  buildPreviewArea(column);
  buildOptionRows(column);
  // Must come after the last addRow, since a row added later would not be measured.
  fitColumnsToEveryRow();
  buildFooter(column);
  errorLine_ = new QLabel(this);
  errorLine_->setObjectName(QStringLiteral("exportError"));
  // Word wrap together with the maximum width makes a long message grow downwards instead of
  // widening the sheet.
  errorLine_->setStyleSheet(QStringLiteral("color: red"));
  errorLine_->setWordWrap(true);
  errorLine_->setMaximumWidth(560);
  column->addWidget(errorLine_);

  // The View menu's zoom commands reach the preview while the sheet blocks
  // the window, through the session's preview-zoom hook, under the keys the
  // user gave them.
  using Command = ViewportController::PreviewZoomCommand;
  // The shortcut goes through the hook instead of calling the zoom methods directly. showEvent
  // sets the hook and hideEvent clears it, hence the test before the call.
  const auto zoomKey = [this](Command command) {
    auto* shortcut = new QShortcut(this);
    connect(shortcut, &QShortcut::activated, this, [this, command] {
      if (session_.viewport().previewZoom)
        session_.viewport().previewZoom(command);
    });
    return shortcut;
  };
  // The order counts: bindZoomKeys pairs these by index with its default chords, and the tool tips
  // in refresh read index 0 for in, 1 for out and 2 for Fit.
  for (const Command command : {Command::zoomIn, Command::zoomOut, Command::fit, Command::actual})
    zoomKeys_.push_back(zoomKey(command));
  zoomInAlias_ = zoomKey(Command::zoomIn);
  bindZoomKeys();
  // The keys are bound before the refresh because the tool tips show the keys now in force.
  connect(&ShortcutSettings::shared(), &ShortcutSettings::overridesChanged, this, [this] {
    bindZoomKeys();
    refresh();
  });

  // A CMYK export writes through the proof profile, so a new profile changes settings() and the
  // refresh starts another encoding.
  connect(&session_.viewport(), &ViewportController::proofProfileChanged, this,
          &ExportAsSheet::refresh);
  // Needs every control above to exist, since refresh writes to them. The sheet is still hidden
  // here, so no encoding starts yet; the refresh in showEvent does that.
  refresh();
}

// Detaches whatever could still call back. The encoding is told to stop and its watcher
// disconnected, the raised run number makes a late GIF frame count as outdated, and the hook is
// cleared because its function holds this sheet's pointer.
ExportAsSheet::~ExportAsSheet() {
  stopEncode();
  playback_ = {};
  ++playbackRun_;
  session_.viewport().previewZoom = {};
}

// ---- Layout ----

void ExportAsSheet::buildTitleRow(QVBoxLayout* column) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* title = new QLabel(localized("Export As"), this);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.4);
  title->setFont(bold);
  row->addWidget(title);
  row->addStretch();

  play_ = new QToolButton(this);
  play_->setObjectName(QStringLiteral("exportPlay"));
  connect(play_, &QToolButton::clicked, this, &ExportAsSheet::toggleGIFPreview);
  row->addWidget(play_);
  fit_ = new QPushButton(localized("Fit"), this);
  fit_->setObjectName(QStringLiteral("exportFit"));
  fit_->setAutoDefault(false);
  // An empty zoom stands for Fit; a number is a fixed zoom, with 1.0 as 100%.
  connect(fit_, &QPushButton::clicked, this, [this] { setZoom(std::nullopt); });
  row->addWidget(fit_);
  zoomInButton_ = new QToolButton(this);
  zoomInButton_->setObjectName(QStringLiteral("exportZoomIn"));
  zoomInButton_->setIcon(QIcon::fromTheme(QStringLiteral("zoom-in")));
  // The text stands in where the icon theme lacks this icon. As a bare sign says little to a
  // screen reader, the button also gets an accessible name.
  zoomInButton_->setText(QStringLiteral("+"));
  zoomInButton_->setAccessibleName(localized("Zoom In"));
  connect(zoomInButton_, &QToolButton::clicked, this, &ExportAsSheet::zoomIn);
  row->addWidget(zoomInButton_);
  zoomOutButton_ = new QToolButton(this);
  zoomOutButton_->setObjectName(QStringLiteral("exportZoomOut"));
  zoomOutButton_->setIcon(QIcon::fromTheme(QStringLiteral("zoom-out")));
  zoomOutButton_->setText(QStringLiteral("−"));
  zoomOutButton_->setAccessibleName(localized("Zoom Out"));
  connect(zoomOutButton_, &QToolButton::clicked, this, &ExportAsSheet::zoomOut);
  row->addWidget(zoomOutButton_);
  column->addLayout(row);
}

void ExportAsSheet::buildPreviewArea(QVBoxLayout* column) {
  auto* area = new QWidget(this);
  area->setObjectName(QStringLiteral("exportPreviewArea"));
  // The area's size is fixed, so the spinner can be centred once below and needs no resize
  // handling.
  area->setFixedSize(int(ExportPreviewZoom::areaWidth), int(ExportPreviewZoom::areaHeight));
  area->setAttribute(Qt::WA_StyledBackground);
  // The selector names the area alone, so the dark background is not inherited as a rule by the
  // widgets inside it.
  area->setStyleSheet(QStringLiteral("#exportPreviewArea { background: rgb(31, 31, 31); }"));
  area->setToolTip(localized("Enabled masks apply here, as on the canvas. Drag or scroll to move "
                             "around; double-click switches between Fit and 100%."));
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  preview_ = new JPEGPreview(area);
  layout->addWidget(preview_);
  connect(preview_, &JPEGPreview::zoomRequested, this, &ExportAsSheet::setZoom);

  // A child of the area outside its layout, so it floats over the preview instead of taking room
  // from it.
  spinner_ = new QWidget(area);
  spinner_->setObjectName(QStringLiteral("exportSpinner"));
  spinner_->setAttribute(Qt::WA_StyledBackground);
  spinner_->setStyleSheet(
      QStringLiteral("#exportSpinner { background: rgba(60, 60, 60, 200); border-radius: 8px; }"));
  auto* spinnerLayout = new QVBoxLayout(spinner_);
  spinnerLayout->setContentsMargins(12, 12, 12, 12);
  auto* bar = new QProgressBar(spinner_);
  // A range from 0 to 0 makes Qt draw a busy bar without a percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedWidth(64);
  spinnerLayout->addWidget(bar);
  // The spinner takes its final size before the next step halves the space left around it; moving
  // it first would centre it by a wrong size.
  spinner_->adjustSize();
  spinner_->move((area->width() - spinner_->width()) / 2,
                 (area->height() - spinner_->height()) / 2);
  column->addWidget(area);
}

// Appends a row with the translated title in column 0 and the control in column 1. The returned
// title label is the handle by which setRowVisible later finds the row, so rows that come and go
// keep it in a member.
QLabel* ExportAsSheet::addRow(const char* label, QWidget* control) {
  const int row = grid_->rowCount();
  auto* title = new QLabel(localized(label), this);
  grid_->addWidget(title, row, 0, Qt::AlignLeft | Qt::AlignBaseline);
  grid_->addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignBaseline);
  return title;
}

void ExportAsSheet::fitColumnsToEveryRow() {
  // Each column is as wide as its widest item, shown or not, so that the
  // sheet keeps its width and the controls their place whichever rows a
  // format shows.
  for (int column = 0; column < 2; ++column) {
    int widest = 0;
    for (int row = 0; row < grid_->rowCount(); ++row)
      if (QLayoutItem* item = grid_->itemAtPosition(row, column))
        if (QWidget* widget = item->widget())
          widest = std::max(widest, widget->sizeHint().width());
    grid_->setColumnMinimumWidth(column, widest);
  }
}

// Shows or hides a whole row, given the title label that addRow returned: the label's grid
// position leads to the control beside it. The label must be in the grid. Qt's grid gives a row of
// hidden widgets no height, so the sheet closes up around it.
void ExportAsSheet::setRowVisible(QLabel* label, bool visible) {
  label->setVisible(visible);
  const int index = grid_->indexOf(label);
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  grid_->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
  if (QLayoutItem* item = grid_->itemAtPosition(row, 1))
    if (QWidget* control = item->widget())
      control->setVisible(visible);
}

void ExportAsSheet::buildOptionRows(QVBoxLayout* column) {
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(12);
  grid_->setColumnStretch(1, 1);

  // Format.
  auto* formatRow = new QWidget(this);
  auto* formatLayout = new QHBoxLayout(formatRow);
  formatLayout->setContentsMargins(0, 0, 0, 0);
  formatLayout->setSpacing(12);
  // Made without a parent, because segmented() moves both buttons into its own row.
  jpegSegment_ = new QPushButton(exportFormatTitle(ExportFormat::jpeg));
  jpegSegment_->setObjectName(QStringLiteral("exportFormatJPEG"));
  pngSegment_ = new QPushButton(exportFormatTitle(ExportFormat::png));
  pngSegment_->setObjectName(QStringLiteral("exportFormatPNG"));
  formatLayout->addWidget(segmented(formatRow, jpegSegment_, pngSegment_));
  // A click on the segment already chosen unchecks it in Qt; setFormat then refreshes even without
  // a change, which checks it again.
  connect(jpegSegment_, &QPushButton::clicked, this, [this] { setFormat(ExportFormat::jpeg); });
  connect(pngSegment_, &QPushButton::clicked, this, [this] { setFormat(ExportFormat::png); });
  more_ = new QToolButton(formatRow);
  more_->setObjectName(QStringLiteral("exportMore"));
  more_->setPopupMode(QToolButton::InstantPopup);
  auto* moreMenu = new QMenu(more_);
  auto* moreGroup = new QActionGroup(moreMenu);
  // Allows no action to be checked, which is the state while JPEG or PNG is chosen.
  moreGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (ExportFormat format : formats_) {
    if (format == ExportFormat::png || format == ExportFormat::jpeg)
      continue;
    QAction* action = moreMenu->addAction(exportFormatTitle(format));
    action->setCheckable(true);
    moreGroup->addAction(action);
    // triggered comes from the user's choice and not from setChecked, so refresh can mark the
    // actions without setting the format again.
    connect(action, &QAction::triggered, this, [this, format] { setFormat(format); });
    moreActions_.emplace_back(format, action);
  }
  more_->setMenu(moreMenu);
  more_->setToolTip(moreHelpText());
  // Marked like the chosen segment while it names the format; as wide as
  // its widest title, so that it stays put whichever format it names.
  more_->setCheckable(true);
  more_->setStyleSheet(formatButtonStyle(QStringLiteral("QToolButton")));
  int moreWidth = 0;
  QStringList moreTitles{localized("More")};
  for (const auto& [format, action] : moreActions_)
    moreTitles.append(action->text());
  // The button is measured by giving it each title in turn. The text it is left with does not
  // matter, because refresh sets the right one.
  for (const QString& text : moreTitles) {
    more_->setText(text);
    moreWidth = std::max(moreWidth, more_->sizeHint().width());
  }
  more_->setFixedWidth(moreWidth);
  formatLayout->addWidget(more_);
  formatLayout->addStretch();
  addRow(VELMORA_TR_NOOP("Format"), formatRow);

  // Size.
  auto* sizeRow = new QWidget(this);
  auto* sizeLayout = new QHBoxLayout(sizeRow);
  sizeLayout->setContentsMargins(0, 0, 0, 0);
  sizeLayout->setSpacing(6);
  const auto sizeField = [&](const char* name, const char* help) {
    auto* field = new QLineEdit(sizeRow);
    field->setObjectName(QLatin1String(name));
    fitFieldToValues(*field, {integerText(ExportRaster::maxSide)}, 64);
    field->setAlignment(Qt::AlignRight);
    // The range is wider than an export may be, so that a large number can be typed at all;
    // applyScale then limits it and refresh writes the limited number back. An empty field is not
    // acceptable input, so editingFinished is not sent for it.
    field->setValidator(new QIntValidator(0, 999'999'999, field));
    field->setToolTip(localized(help));
    return field;
  };
  widthField_ =
      sizeField("exportWidth",
                VELMORA_TR_NOOP("Width in pixels; the height follows, keeping the proportions"));
  heightField_ =
      sizeField("exportHeight",
                VELMORA_TR_NOOP("Height in pixels; the width follows, keeping the proportions"));
  // The typed width becomes a scale of the source raster, from which both sides follow: 2000 typed
  // for a raster of 4000 by 3000 is a scale of 0.5, which halves the height as well.
  connect(widthField_, &QLineEdit::editingFinished, this, [this] {
    applyScale(widthField_->text().toDouble() / std::max(input_.raster.width(), 1));
    refresh();
  });
  connect(heightField_, &QLineEdit::editingFinished, this, [this] {
    applyScale(heightField_->text().toDouble() / std::max(input_.raster.height(), 1));
    refresh();
  });
  const auto secondary = [&](const QString& text) {
    auto* label = new QLabel(text, sizeRow);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
  };
  sizeLayout->addWidget(widthField_);
  sizeLayout->addWidget(secondary(QStringLiteral("×")));
  sizeLayout->addWidget(heightField_);
  sizeLayout->addWidget(secondary(localized("px")));
  scaleMenu_ = new QToolButton(sizeRow);
  scaleMenu_->setObjectName(QStringLiteral("exportScale"));
  scaleMenu_->setPopupMode(QToolButton::InstantPopup);
  scaleMenu_->setToolTip(localized("Scale the export: the document stays as it is"));
  auto* scaleItems = new QMenu(scaleMenu_);
  for (int percent : {25, 50, 75, 100, 200}) {
    QAction* action = scaleItems->addAction(QString::number(percent) + u'%');
    // The percentage refers to the source raster and not to the size now in the fields, so 50%
    // after 200% gives half the document's size, not the full one.
    connect(action, &QAction::triggered, this, [this, percent] {
      applyScale(percent / 100.0);
      refresh();
    });
  }
  scaleMenu_->setMenu(scaleItems);
  sizeLayout->addWidget(scaleMenu_);
  sizeLayout->addStretch();
  addRow(VELMORA_TR_NOOP("Size"), sizeRow);

  // Quality.
  auto* qualityRow = new QWidget(this);
  auto* qualityLayout = new QHBoxLayout(qualityRow);
  qualityLayout->setContentsMargins(0, 0, 0, 0);
  quality_ = new QSlider(Qt::Horizontal, qualityRow);
  quality_->setObjectName(QStringLiteral("exportQuality"));
  quality_->setRange(0, 100);
  quality_->setFixedWidth(300);
  qualityText_ = new QLabel(qualityRow);
  // A fixed width for the number keeps the row from shifting between "5%" and "100%".
  qualityText_->setFixedWidth(45);
  qualityText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  qualityLayout->addWidget(quality_);
  qualityLayout->addWidget(qualityText_);
  // refresh moves the slider too, and that also sends valueChanged. Without the test a stored
  // quality of 0.857, shown as 86, would be written back as 0.86.
  connect(quality_, &QSlider::valueChanged, this, [this](int value) {
    if (refreshing_)
      return;
    options_.quality = value / 100.0;
    refresh();
  });
  qualityLabel_ = addRow(VELMORA_TR_NOOP("Quality"), qualityRow);

  // Depth.
  depth_ = new QCheckBox(localized("16 bits per channel"), this);
  depth_->setObjectName(QStringLiteral("exportSixteenBit"));
  depth_->setToolTip(
      localized("Keep the 16-bit layers' full precision, in a file about twice the size"));
  connect(depth_, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_)
      return;
    // Kept when the format changes; settings() lets it count just for a PNG with a deep raster, so
    // the choice is still there on return to PNG.
    sixteenBit_ = on;
    refresh();
  });
  depthLabel_ = addRow(VELMORA_TR_NOOP("Depth"), depth_);

  // Color.
  colorRow_ = new QWidget(this);
  auto* colorLayout = new QHBoxLayout(colorRow_);
  colorLayout->setContentsMargins(0, 0, 0, 0);
  colorLayout->setSpacing(10);
  colorModel_ = new QToolButton(colorRow_);
  colorModel_->setObjectName(QStringLiteral("exportColorModel"));
  colorModel_->setPopupMode(QToolButton::InstantPopup);
  colorModel_->setToolTip(localized("CMYK writes a printer's inks through the profile in View › "
                                    "CMYK › Profile"));
  auto* colorMenu = new QMenu(colorModel_);
  rgbAction_ = colorMenu->addAction(localized("RGB"));
  rgbAction_->setCheckable(true);
  cmykAction_ = colorMenu->addAction(localized("CMYK"));
  cmykAction_->setCheckable(true);
  // Choosing the entry already checked unchecks it and arrives here with on false. The model then
  // stays as it was, and the refresh puts the check mark back.
  connect(rgbAction_, &QAction::toggled, this, [this](bool on) {
    if (refreshing_)
      return;
    if (on)
      cmyk_ = false;
    refresh();
  });
  connect(cmykAction_, &QAction::toggled, this, [this](bool on) {
    if (refreshing_)
      return;
    if (on)
      cmyk_ = true;
    refresh();
  });
  colorModel_->setMenu(colorMenu);
  colorLayout->addWidget(colorModel_);
  loadProfile_ = new QPushButton(localized("Load Profile…"), colorRow_);
  loadProfile_->setObjectName(QStringLiteral("exportLoadProfile"));
  loadProfile_->setAutoDefault(false);
  loadProfile_->setToolTip(
      localized("Use a CMYK ICC profile, such as the one your printer gave you"));
  connect(loadProfile_, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(
        this, localized("Choose a CMYK ICC profile, such as the one your printer gave you"),
        QString(), localized("ICC profiles (*.icc *.icm)"));
    // The path is empty when the user cancels the file dialog.
    if (!path.isEmpty())
      loadProfile(path);
  });
  colorLayout->addWidget(loadProfile_);
  colorLayout->addStretch();
  colorLabel_ = addRow(VELMORA_TR_NOOP("Color"), colorRow_);

  // Channels: black, white, then every layer that is no adjustment, the
  // last stored first.
  std::vector<ChannelPack::Source> choices{ChannelPack::Source::black(),
                                           ChannelPack::Source::white()};
  QStringList titles{localized("Black"), localized("White")};
  if (input_.snapshot) {
    const QList<ProjectLayerRecord>& layers = input_.snapshot->manifest.layers;
    for (auto record = layers.crbegin(); record != layers.crend(); ++record) {
      if (record->adjustment)
        continue;
      choices.push_back(ChannelPack::Source::layer(record->id));
      titles.append(record->name);
    }
  }
  for (ChannelPack::Channel channel : ChannelPack::allChannels) {
    const QString title = ChannelPack::rawValue(channel);
    auto* picker = new QComboBox(this);
    picker->setObjectName(QStringLiteral("exportChannel") + title);
    picker->setFixedWidth(260);
    picker->setToolTip(localized("What fills the %1 channel: a layer or group read as grayscale, "
                                 "or solid black or white")
                           .arg(localized(title.toUtf8().constData()).toLower()));
    // The item's data is its index in choices, because the separator shifts the rows: the first
    // layer is choice 2 but sits in row 3. Without layers the loop ends before index 2 and no
    // separator is added.
    for (std::size_t i = 0; i < choices.size(); ++i) {
      if (i == 2)
        picker->insertSeparator(picker->count());
      picker->addItem(titles[qsizetype(i)], QVariant::fromValue(qulonglong(i)));
    }
    // The channel's numeric value is its place in channels_, and refresh pairs channelRows_ with
    // channels_ by position, so allChannels has to list the channels in that order.
    const std::size_t index = std::size_t(channel);
    // activated is sent for a choice by the user, not for setCurrentIndex, so refresh can select a
    // row without coming back here. The handler keeps its own copy of choices, which is a local of
    // this function.
    connect(picker, &QComboBox::activated, this, [this, picker, choices, index](int row) {
      const std::size_t choice = picker->itemData(row).toULongLong();
      if (choice < choices.size() && index < channels_.size())
        channels_[index] = choices[choice];
      refresh();
    });
    channelRows_.emplace_back(addRow(title.toUtf8().constData(), picker), picker);
  }

  // Page.
  page_ = new QLabel(this);
  page_->setObjectName(QStringLiteral("exportPage"));
  page_->setForegroundRole(QPalette::PlaceholderText);
  pageLabel_ = addRow(VELMORA_TR_NOOP("Page"), page_);

  // Loop, Transparency, Frames.
  loopForever_ = new QPushButton(localized("Forever"));
  loopForever_->setObjectName(QStringLiteral("exportLoopForever"));
  loopOnce_ = new QPushButton(localized("Once"));
  loopOnce_->setObjectName(QStringLiteral("exportLoopOnce"));
  loopRow_ = segmented(this, loopForever_, loopOnce_);
  // clicked is not sent when refresh calls setChecked, so unlike the toggled handlers this one
  // needs no test of refreshing_.
  connect(loopForever_, &QPushButton::clicked, this, [this] {
    gifOptions_.loopsForever = true;
    refresh();
  });
  connect(loopOnce_, &QPushButton::clicked, this, [this] {
    gifOptions_.loopsForever = false;
    refresh();
  });
  loopLabel_ = addRow(VELMORA_TR_NOOP("Loop"), loopRow_);
  transparency_ = new QCheckBox(localized("Keep transparent areas"), this);
  transparency_->setObjectName(QStringLiteral("exportKeepTransparency"));
  transparency_->setToolTip(
      localized("GIF keeps fully transparent or opaque pixels; soft edges use a 50% threshold."));
  connect(transparency_, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_)
      return;
    gifOptions_.keepsTransparency = on;
    refresh();
  });
  transparencyLabel_ = addRow(VELMORA_TR_NOOP("Transparency"), transparency_);
  // Filled once, since the text depends just on the snapshot, which stays the same while the sheet
  // is open.
  frames_ = new QLabel(framesSummary(), this);
  frames_->setObjectName(QStringLiteral("exportFrames"));
  frames_->setForegroundRole(QPalette::PlaceholderText);
  framesLabel_ = addRow(VELMORA_TR_NOOP("Frames"), frames_);

  // Background.
  background_ = new QPushButton(this);
  background_->setObjectName(QStringLiteral("exportBackground"));
  background_->setAutoDefault(false);
  background_->setAccessibleName(localized("Export Background"));
  background_->setToolTip(localized("Color that fills transparent areas"));
  connect(background_, &QPushButton::clicked, this, [this] {
    const QColor picked = QColorDialog::getColor(matte(), this, localized("Export Background"));
    // The colour is invalid when the user cancels the picker, and the background then stays.
    if (picked.isValid())
      setMatte(picked);
  });
  backgroundLabel_ = addRow(VELMORA_TR_NOOP("Background"), background_);

  column->addLayout(grid_);
}

void ExportAsSheet::buildFooter(QVBoxLayout* column) {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  // The summary takes the room beside the buttons and never widens the
  // sheet: a long one ends in "…" and shows whole as its tool tip.
  summary_ = new ElidedLabel(this);
  summary_->setObjectName(QStringLiteral("exportSummary"));
  summary_->setForegroundRole(QPalette::PlaceholderText);
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(summary_, 1);
  size_ = new QLabel(this);
  size_->setObjectName(QStringLiteral("exportSize"));
  row->addWidget(size_);
  auto* cancelButton = new QPushButton(localized("Cancel"), this);
  cancelButton->setObjectName(QStringLiteral("exportCancel"));
  cancelButton->setAutoDefault(false);
  connect(cancelButton, &QPushButton::clicked, this, &ExportAsSheet::cancel);
  row->addWidget(cancelButton);
  exportButton_ = new QPushButton(localized("Export…"), this);
  exportButton_->setObjectName(QStringLiteral("exportConfirm"));
  exportButton_->setDefault(true);
  connect(exportButton_, &QPushButton::clicked, this, &ExportAsSheet::exportResult);
  useRebindableAnswers(*cancelButton, *exportButton_);
  row->addWidget(exportButton_);
  column->addLayout(row);
}

// ---- State ----

void ExportAsSheet::setFormat(ExportFormat format) {
  if (std::find(formats_.begin(), formats_.end(), format) == formats_.end())
    return refresh();
  const bool changed = format != format_;
  format_ = format;
  if (changed)
    applyScale(double(width_) / std::max(input_.raster.width(), 1));
  refresh();
}

bool ExportAsSheet::supportsCMYK() const {
  return format_ == ExportFormat::jpeg || format_ == ExportFormat::tiff ||
         format_ == ExportFormat::pdf;
}

// The view's proof profile wins over the one read at construction. The result is empty if there is
// neither, and the summary then says "No profile".
std::optional<CMYKProfile> ExportAsSheet::cmykProfile() const {
  if (session_.viewport().proofProfile())
    return session_.viewport().proofProfile();
  return selectedProfile_;
}

// Builds the value that an encoding runs with, and that isCurrent and restartEncodeIfNeeded
// compare to tell whether a result or run still fits. Depth, CMYK and channels enter just where
// the format uses them, while the members keep the user's choice for a later change of format. A
// new option that affects the output has to be copied here, or changing it starts no encoding.
ExportSettings ExportAsSheet::settings() const {
  ExportSettings settings;
  settings.format = format_;
  settings.options = options_;
  settings.gifOptions = gifOptions_;
  settings.width = width_;
  settings.height = height_;
  settings.sixteenBit = sixteenBit_ && format_ == ExportFormat::png && input_.deepRaster;
  if (cmyk_ && supportsCMYK())
    settings.cmyk = cmykProfile();
  if (format_ == ExportFormat::channelPack)
    settings.channels = channels_;
  return settings;
}

// Tells whether the last result is exactly what the controls now ask for. The old result stays in
// result_ while a new one is made, so its presence alone proves nothing.
bool ExportAsSheet::isCurrent() const {
  return result_ && result_->settings == settings() && !error_;
}

// Scales from the source raster and not from the current size, so repeated changes do not pile up
// rounding errors.
void ExportAsSheet::applyScale(double scale) {
  const QSize size = ExportRaster::scaledSize(input_.raster.width(), input_.raster.height(), scale);
  width_ = size.width();
  height_ = size.height();
}

int ExportAsSheet::scalePercent() const {
  // Derived from the rounded width, so it may differ slightly from an exact ratio: 1333 of 4000
  // pixels show as 33%.
  return int(std::llround(double(width_) / std::max(input_.raster.width(), 1) * 100));
}

// ---- Texts ----

QString ExportAsSheet::summaryText() const {
  switch (format_) {
  case ExportFormat::channelPack:
    return localized("Each channel from a layer, read as grayscale · PNG");
  case ExportFormat::gif:
    return localized("Up to 256 colors · sRGB");
  case ExportFormat::exr:
    return localized("Brighter than white kept · Transparency kept");
  default:
    break;
  }
  // Comes before the test for TIFF below, as a TIFF can be either. The flag alone is not enough,
  // because cmyk_ stays set when the user moves on to a format without CMYK.
  if (supportsCMYK() && cmyk_) {
    const std::optional<CMYKProfile> profile = cmykProfile();
    return localized("CMYK – %1").arg(profile ? profile->name() : localized("No profile"));
  }
  if (format_ == ExportFormat::png || format_ == ExportFormat::tiff)
    return localized("Transparency kept · sRGB");
  return localized("sRGB");
}

QString ExportAsSheet::sizeText() const {
  // The order of the cases matters: a fitting result shows its size, an error leaves the place
  // blank because the error line speaks for it, and what remains is work in progress.
  if (isCurrent())
    return byteCountText(result_->data.size());
  if (error_)
    return {};
  if (format_ == ExportFormat::gif && gifProgress_) {
    const auto [done, total] = *gifProgress_;
    // done counts finished frames, so the one in work is the next: 3 of 10 done reads "frame 4 of
    // 10". The limit keeps 10 of 10 from reading "frame 11".
    return localized("Encoding frame %1 of %2…")
        .arg(integerText(std::min(done + 1, total)), integerText(total));
  }
  return localized("Updating…");
}

QString ExportAsSheet::pageSummary() const {
  // A raster without a usable resolution counts as 72 DPI. The page follows the export size: 2480
  // by 3508 pixels at 300 DPI give "8.27 × 11.69 in at 300 DPI".
  const double dpi = input_.raster.resolution > 0 ? input_.raster.resolution : 72;
  return localized("%1 × %2 in at %3 DPI")
      .arg(decimalText(width_ / dpi), decimalText(height_ / dpi), integerText(std::llround(dpi)));
}

QString ExportAsSheet::framesSummary() const {
  if (!input_.snapshot || GIFExportSchedule::animatedLayers(*input_.snapshot).isEmpty())
    return localized("1 frame · Still canvas");
  std::vector<double> durations;
  // Making the schedule can throw. The row then shows a dash, so a failure here does not keep the
  // sheet from opening.
  try {
    durations = GIFExportSchedule::delays(GIFExportSchedule::make(*input_.snapshot).frames);
  } catch (...) {
    return QStringLiteral("—");
  }
  double total = 0;
  for (double duration : durations)
    total += duration;
  const QString frames = durations.size() == 1
                             ? localized("1 frame")
                             : localized("%1 frames").arg(integerText(qint64(durations.size())));
  return frames + QStringLiteral(" · ") + localized("%1 s").arg(decimalText(total));
}

QString ExportAsSheet::moreHelpText() const {
  QString text = localized("Other formats: TIFF, PDF and GIF");
  // EXR is named just when it is on offer for this input.
  if (std::find(formats_.begin(), formats_.end(), ExportFormat::exr) != formats_.end())
    text += localized(", EXR to keep light brighter than white");
  return text + localized(", and Channel Pack for game textures");
}

// Decides whether the Loop buttons are enabled. Having an animated layer is not enough: its
// animation must be present in the snapshot and have more than one frame delay, since a single
// frame has nothing to repeat.
bool ExportAsSheet::hasMultiFrameAnimation() const {
  if (!input_.snapshot)
    return false;
  for (const ProjectLayerRecord& layer : GIFExportSchedule::animatedLayers(*input_.snapshot)) {
    const auto animation = input_.snapshot->animations.constFind(layer.id);
    if (animation != input_.snapshot->animations.cend() && animation->effectiveDelays().size() > 1)
      return true;
  }
  return false;
}

QColor ExportAsSheet::matte() const {
  // std::clamp passes NaN through, which would give an invalid colour, so NaN is turned into 0
  // first.
  const auto unit = [](double v) { return float(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0)); };
  if (format_ == ExportFormat::gif)
    return QColor::fromRgbF(unit(gifOptions_.red), unit(gifOptions_.green), unit(gifOptions_.blue));
  return QColor::fromRgbF(unit(options_.red), unit(options_.green), unit(options_.blue));
}

void ExportAsSheet::setMatte(const QColor& color) {
  // The picker may return a colour in another model such as HSV, so it is converted before its
  // components are read.
  const QColor rgb = color.toRgb();
  // Whole 8-bit steps, as the colour picker hands them.
  const auto step = [](double v) { return std::round(v * 255) / 255; };
  if (format_ == ExportFormat::gif) {
    gifOptions_.red = step(rgb.redF());
    gifOptions_.green = step(rgb.greenF());
    gifOptions_.blue = step(rgb.blueF());
  } else {
    options_.red = step(rgb.redF());
    options_.green = step(rgb.greenF());
    options_.blue = step(rgb.blueF());
  }
  refresh();
}

// ---- Zoom ----

double ExportAsSheet::effectiveZoom() const {
  // Resolves Fit to a number from the export's size and the screen's pixel ratio. zoomIn and
  // zoomOut step from this number, so the first step after Fit starts from what is on screen.
  return ExportPreviewZoom::effective(zoom_, width_, height_, devicePixelRatioF());
}

void ExportAsSheet::zoomIn() {
  // At the end of the zoom range there is no further step and the call does nothing.
  if (const std::optional<double> step = ExportPreviewZoom::zoomedIn(effectiveZoom()))
    setZoom(*step);
}

void ExportAsSheet::zoomOut() {
  if (const std::optional<double> step = ExportPreviewZoom::zoomedOut(effectiveZoom()))
    setZoom(*step);
}

void ExportAsSheet::setZoom(std::optional<double> zoom) {
  // The zoom is no part of settings(), so the refresh redraws the preview without encoding again.
  zoom_ = zoom;
  refresh();
}

// ---- Actions ----

void ExportAsSheet::exportResult() {
  if (format_ == ExportFormat::jpeg)
    QSettings().setValue(QLatin1String(ExportEncoding::qualityKey), options_.quality);
  if (format_ == ExportFormat::channelPack && input_.snapshot)
    ExportEncoding::rememberedChannels().insert(input_.snapshot->manifest.documentID, channels_);
  if (result_)
    accept();
}

void ExportAsSheet::cancel() {
  reject();
}

std::optional<ExportSheetResult> ExportAsSheet::chosen() const {
  if (!result_)
    return std::nullopt;
  // The format is taken from the result's own settings and not from format_, so the bytes and
  // their format belong together.
  return ExportSheetResult{result_->data, result_->settings.format};
}

void ExportAsSheet::loadProfile(const QString& path) {
  try {
    const CMYKProfile profile = CMYKProfile::importFile(path, session_.viewport().profileLocations);
    // Sets the proof profile of the view itself, which cmykProfile() prefers. Cancelling the sheet
    // does not take it back.
    session_.viewport().setProofProfile(profile);
  } catch (...) {
    // The message stays until a change of the settings starts another run, which clears error_.
    error_ = errorText(std::current_exception());
  }
  refresh();
}

void ExportAsSheet::showEvent(QShowEvent* event) {
  SheetDialog<ExportSheetResult>::showEvent(event);
  // Routes the view's zoom commands to this sheet while it is shown.
  session_.viewport().previewZoom = [this](ViewportController::PreviewZoomCommand command) {
    switch (command) {
    case ViewportController::PreviewZoomCommand::zoomIn:
      return zoomIn();
    case ViewportController::PreviewZoomCommand::zoomOut:
      return zoomOut();
    case ViewportController::PreviewZoomCommand::fit:
      return setZoom(std::nullopt);
    case ViewportController::PreviewZoomCommand::actual:
      return setZoom(1.0);
    }
  };
  // isVisible() is true by now, so this refresh is the one that schedules the first encoding.
  refresh();
}

void ExportAsSheet::hideEvent(QHideEvent* event) {
  // The function holds this sheet's pointer, and a hidden sheet has no preview to zoom.
  session_.viewport().previewZoom = {};
  SheetDialog<ExportSheetResult>::hideEvent(event);
}

// ---- Encoding ----

void ExportAsSheet::bindZoomKeys() {
  // Looks up each default chord in the user's menu shortcuts. The list runs parallel to zoomKeys_,
  // so it must have at least as many entries, in the same order.
  constexpr int command = ShortcutChord::command;
  const ShortcutChord defaults[] = {{QStringLiteral("="), command},
                                    {QStringLiteral("-"), command},
                                    {QStringLiteral("0"), command},
                                    {QStringLiteral("1"), command}};
  const ShortcutSettings& settings = ShortcutSettings::shared();
  for (std::size_t i = 0; i < zoomKeys_.size(); ++i)
    zoomKeys_[i]->setKey(settings.menuShortcut(defaults[i]).keySequence());
  // Ctrl with Plus works beside Ctrl with Equals for as long as Zoom In keeps its default chord.
  // Once the user rebinds or clears it, the alias gets an empty key, so that the old habit does
  // not survive the change.
  const bool zoomInIsDefault = settings.menuShortcut(defaults[0]) == defaults[0];
  zoomInAlias_->setKey(zoomInIsDefault ? QKeySequence(Qt::CTRL | Qt::Key_Plus) : QKeySequence());
}

// Writes the state into the controls, then brings the encoding and the playback in line with it.
// It is meant to be called after any change of state and may be called without one. The flag makes
// the toggled and valueChanged handlers ignore the signals that the setters below send, and stops
// a nested call.
void ExportAsSheet::refresh() {
  if (refreshing_)
    return;
  refreshing_ = true;
  const ExportSettings current = settings();
  const bool currentResult = isCurrent();

  // Format.
  jpegSegment_->setChecked(format_ == ExportFormat::jpeg);
  pngSegment_->setChecked(format_ == ExportFormat::png);
  bool inMore = false;
  for (const auto& [format, action] : moreActions_) {
    action->setChecked(format == format_);
    inMore = inMore || format == format_;
  }
  more_->setText(inMore ? exportFormatTitle(format_) : localized("More"));
  more_->setChecked(inMore);
  // Size.
  if (!widthField_->hasFocus() || widthField_->text() != integerText(width_))
    widthField_->setText(integerText(width_));
  // As with the width, a focused field that already shows the right number is left alone, because
  // setText would move the cursor and drop the selection.
  if (!heightField_->hasFocus() || heightField_->text() != integerText(height_))
    heightField_->setText(integerText(height_));
  scaleMenu_->setText(QString::number(scalePercent()) + u'%');
  // Format rows.
  quality_->setValue(int(std::lround(options_.quality * 100)));
  qualityText_->setText(QString::number(std::llround(options_.quality * 100)) + u'%');
  depth_->setChecked(sixteenBit_);
  rgbAction_->setChecked(!cmyk_);
  cmykAction_->setChecked(cmyk_);
  colorModel_->setText(cmyk_ ? localized("CMYK") : localized("RGB"));
  loadProfile_->setVisible(cmyk_);
  for (std::size_t i = 0; i < channelRows_.size() && i < channels_.size(); ++i) {
    QComboBox* picker = channelRows_[i].second;
    for (int row = 0; row < picker->count(); ++row) {
      const QVariant data = picker->itemData(row);
      // The separator carries no data. Reading it as a number would give 0 and take it for Black.
      if (!data.isValid())
        continue;
      const std::size_t choice = data.toULongLong();
      const ChannelPack::Source& source = channels_[i];
      const bool matches =
          (choice == 0 && source.kind() == ChannelPack::Source::Kind::black) ||
          (choice == 1 && source.kind() == ChannelPack::Source::Kind::white) ||
          (choice >= 2 && source.kind() == ChannelPack::Source::Kind::layer && input_.snapshot &&
           [&] {
             const QList<ProjectLayerRecord>& layers = input_.snapshot->manifest.layers;
             // Counts as buildOptionRows did: from the last stored layer, skipping adjustments,
             // starting at 2. For layers stored as A, an adjustment and B, choice 2 is B and
             // choice 3 is A. If the two loops ever differ, the picker shows another layer than
             // the one exported.
             std::size_t position = 2;
             for (auto record = layers.crbegin(); record != layers.crend(); ++record) {
               if (record->adjustment)
                 continue;
               if (position++ == choice)
                 return record->id == source.layerID();
             }
             return false;
           }());
      if (matches) {
        picker->setCurrentIndex(row);
        break;
      }
    }
  }
  page_->setText(pageSummary());
  const bool multiFrame = hasMultiFrameAnimation();
  loopRow_->setEnabled(multiFrame);
  loopForever_->setChecked(gifOptions_.loopsForever);
  loopOnce_->setChecked(!gifOptions_.loopsForever);
  transparency_->setChecked(gifOptions_.keepsTransparency);
  background_->setStyleSheet(swatchStyle(matte()));

  const bool gif = format_ == ExportFormat::gif;
  setRowVisible(qualityLabel_, format_ == ExportFormat::jpeg);
  setRowVisible(depthLabel_, format_ == ExportFormat::png && input_.deepRaster.has_value());
  setRowVisible(colorLabel_, supportsCMYK());
  for (const auto& [label, picker] : channelRows_)
    setRowVisible(label, format_ == ExportFormat::channelPack);
  setRowVisible(pageLabel_, format_ == ExportFormat::pdf);
  setRowVisible(loopLabel_, gif);
  setRowVisible(transparencyLabel_, gif);
  setRowVisible(framesLabel_, gif);
  // The background matters where transparency is filled: in JPEG, PDF and CMYK TIFF, and in a GIF
  // that does not keep its transparent areas.
  setRowVisible(backgroundLabel_, format_ == ExportFormat::jpeg || format_ == ExportFormat::pdf ||
                                      (format_ == ExportFormat::tiff && cmyk_) ||
                                      (gif && !gifOptions_.keepsTransparency));

  // Title row and preview.
  const bool playable = gif && result_ && result_->durations.size() > 1;
  // Shown by the last result but enabled just while that result is current, so the button keeps
  // its place, greyed out, while a changed GIF is encoded again.
  play_->setVisible(playable);
  play_->setEnabled(currentResult);
  play_->setIcon(
      style()->standardIcon(isGIFPreviewPlaying_ ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  play_->setToolTip(isGIFPreviewPlaying_ ? localized("Pause the animation preview.")
                                         : localized("Play the animation preview."));
  play_->setAccessibleName(isGIFPreviewPlaying_ ? localized("Pause animation preview")
                                                : localized("Play animation preview"));
  const double effective = effectiveZoom();
  const QString percent = ExportPreviewZoom::percentText(effective);
  fit_->setEnabled(zoom_.has_value());
  zoomInButton_->setEnabled(ExportPreviewZoom::zoomedIn(effective).has_value());
  const auto keySuffix = [this](std::size_t index) {
    const QKeySequence key = zoomKeys_[index]->key();
    return key.isEmpty() ? QString()
                         : QStringLiteral(" (%1)").arg(key.toString(QKeySequence::NativeText));
  };
  fit_->setToolTip(localized("Show the whole image%1").arg(keySuffix(2)));
  zoomInButton_->setToolTip(
      localized("Zoom in%1, now %2. At 100% each pixel of the export is one pixel of the screen")
          .arg(keySuffix(0), percent));
  zoomOutButton_->setEnabled(ExportPreviewZoom::zoomedOut(effective).has_value());
  zoomOutButton_->setToolTip(localized("Zoom out%1, now %2").arg(keySuffix(1), percent));
  if (result_) {
    // Until a new result arrives, the last one stays on view, even if it has another format than
    // the one now chosen. A GIF shows the frame that playback or pause has reached.
    const QImage& shown =
        result_->settings.format == ExportFormat::gif && !gifPreviewImage_.isNull()
            ? gifPreviewImage_
            : result_->preview;
    preview_->setImage(shown, result_->settings.width, result_->settings.height);
  }
  preview_->setVisible(result_.has_value());
  preview_->setZoom(zoom_);
  // Also shown over an outdated preview, to say that it is about to change; an error ends the
  // waiting. Raising it keeps it above the preview.
  spinner_->setVisible(!currentResult && !error_);
  spinner_->raise();

  // Footer.
  summary_->setText(summaryText());
  size_->setText(sizeText());
  size_->setForegroundRole(currentResult ? QPalette::WindowText : QPalette::PlaceholderText);
  // Blocks the export while the data at hand belongs to other settings than those shown.
  exportButton_->setEnabled(currentResult);
  errorLine_->setVisible(error_.has_value());
  errorLine_->setText(error_.value_or(QString()));
  // Cleared before the calls below, because restartEncodeIfNeeded may refresh again to take away
  // an old error or progress, and that nested call must not be ignored. It ends there, since the
  // settings then equal those of the scheduled run. In that case stateChanged is sent twice.
  refreshing_ = false;

  (void)current;
  restartEncodeIfNeeded();
  restartGIFPlayback();
  emit stateChanged();
}

void ExportAsSheet::restartEncodeIfNeeded() {
  // The task starts when the dialog is shown.
  if (!isVisible() && !taskSettings_)
    return;
  const ExportSettings current = settings();
  // Most refreshes stop here: zooming, a GIF frame or a progress report leaves the settings as
  // they were, and the run goes on.
  if (taskSettings_ && *taskSettings_ == current)
    return;
  // Stops the old run through the old stop source. Replacing stop_ first would send the request to
  // the new run instead.
  stopEncode();
  taskSettings_ = current;
  ++generation_;
  stop_ = std::stop_source();
  // Noted before both are cleared, since the refresh that led here has already drawn them.
  const bool changed = error_ || gifProgress_;
  error_.reset();
  gifProgress_.reset();
  // A further change cancels this timer through stopEncode, so dragging a slider gives one run:
  // changes at 0, 50 and 100 ms start a single encoding at 300 ms.
  pauseTimer_ = clock_.schedule(clock_.now() + encodePause, [this] { startEncode(); });
  if (changed)
    refresh();
}

// Ends a waiting or running encoding and may be called when there is none. It does not wait for
// the worker, which holds its own copies and ends on its own; with the watcher disconnected, its
// outcome reaches nobody.
void ExportAsSheet::stopEncode() {
  stop_.request_stop();
  if (pauseTimer_)
    clock_.cancel(std::exchange(pauseTimer_, 0));
  if (watcher_) {
    watcher_->disconnect(this);
    watcher_->deleteLater();
    watcher_ = nullptr;
  }
}

void ExportAsSheet::startEncode() {
  // The timer has fired, so its number is spent; 0 tells stopEncode that there is nothing to
  // cancel.
  pauseTimer_ = 0;
  if (!taskSettings_)
    return;
  const ExportSettings runSettings = *taskSettings_;
  const std::uint64_t generation = generation_;
  auto promise = std::make_shared<QPromise<ExportEncoded>>();
  promise->start();
  watcher_ = new QFutureWatcher<ExportEncoded>(this);
  // The handlers keep this pointer, because watcher_ may belong to a newer run by the time they
  // are called.
  QFutureWatcher<ExportEncoded>* watcher = watcher_;
  connect(watcher, &QFutureWatcherBase::progressValueChanged, this,
          [this, watcher, generation, runSettings](int done) {
            // Reports of an outdated run never show.
            if (generation != generation_ || !(settings() == runSettings))
              return;
            gifProgress_ = std::pair(done, watcher->progressMaximum());
            refresh();
          });
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
    // Cleared before finishEncode, whose refresh can reach stopEncode; that must not find a
    // watcher already due for deletion.
    if (watcher == watcher_)
      watcher_ = nullptr;
    // Deletion waits for the event loop, so the future can still be read from the watcher in the
    // next step.
    watcher->deleteLater();
    finishEncode(generation, watcher->future());
  });
  // Set after the connections, so that a signal of a quick run is not missed.
  watcher->setFuture(promise->future());
  // The task captures copies and the shared promise but not the sheet, so it can finish after the
  // sheet is gone.
  ImageExporter::shared().run([promise, input = input_, runSettings, stop = stop_.get_token()] {
    try {
      const ExportEncoding::Progress progress = [&promise](int done, int total) {
        promise->setProgressRange(0, total);
        promise->setProgressValue(done);
      };
      promise->addResult(ExportEncoding::encode(input, runSettings, stop, progress));
    } catch (...) {
      promise->setException(std::current_exception());
    }
    // Reached after a failure as well, since the watcher reports the end of the run just when the
    // promise is finished.
    promise->finish();
  });
}

void ExportAsSheet::finishEncode(std::uint64_t generation, QFuture<ExportEncoded> future) {
  // A run replaced by a newer one writes nothing.
  if (generation != generation_ || !taskSettings_)
    return;
  try {
    // Throws here what the worker stored in the promise, so cancellation and errors are handled on
    // this side. A cancelled run changes nothing.
    ExportEncoded made = future.result();
    if (taskSettings_->format == ExportFormat::gif) {
      // A new GIF starts playing by itself from its first frame, which the encoder's preview image
      // already shows.
      gifPreviewIndex_ = 0;
      gifPreviewImage_ = made.preview;
      isGIFPreviewPlaying_ = true;
    }
    // The fresh ID makes the playback request differ from the last one, so a new GIF is played
    // even if the play and ready flags have not changed. The generation test above ensures that
    // taskSettings_ are the settings of this very run.
    result_ = Encoded{QUuid::createUuid(), *taskSettings_, std::move(made.data),
                      std::move(made.preview), std::move(made.durations)};
    refresh();
    emit encoded();
  } catch (const CancellationError&) {
  } catch (...) {
    // The earlier result is kept, so its preview stays on view, but isCurrent is false while
    // error_ is set and Export stays disabled.
    error_ = errorText(std::current_exception());
    refresh();
  }
}

// ---- GIF playback ----

void ExportAsSheet::toggleGIFPreview() {
  // A GIF that plays once rests on its last frame, where Play would have nothing left to show, so
  // it starts over: with 5 frames that is index 4, as 4 + 1 equals 5. A pause earlier on resumes
  // where it stopped.
  if (result_ && !isGIFPreviewPlaying_ && !gifOptions_.loopsForever &&
      std::size_t(gifPreviewIndex_ + 1) == result_->durations.size()) {
    gifPreviewIndex_ = 0;
    gifPreviewImage_ = result_->preview;
  }
  isGIFPreviewPlaying_ = !isGIFPreviewPlaying_;
  refresh();
}

// Starts, stops or leaves the playback by comparing what should play with what was last requested.
// Since each frame shown calls refresh and so comes back here, the comparison is what keeps a
// running playback from restarting at every frame.
void ExportAsSheet::restartGIFPlayback() {
  const PlaybackRequest request{result_ ? result_->id : QUuid(), isGIFPreviewPlaying_, isCurrent()};
  if (playbackRequest_ == request)
    return;
  playbackRequest_ = request;
  // Raised before the old playback is dropped, so a frame of it that is still being decoded counts
  // as outdated when it arrives.
  const std::uint64_t run = ++playbackRun_;
  playback_ = {};
  if (!request.isReady || !request.isPlaying || !result_ ||
      result_->settings.format != ExportFormat::gif || result_->durations.size() < 2)
    return;
  // Starts at the frame on view, so Play after a pause goes on from there.
  playback_ = playGIFFrames(
      result_->durations, gifPreviewIndex_, result_->settings.gifOptions.loopsForever, clock_,
      [this, run](int position, std::function<void()> done) {
        showGIFFrame(run, position, std::move(done));
      },
      [this, run](GIFPlaybackEnd end) {
        // A cancelled playback leaves the play flag alone: a pause has already changed it, and a
        // restart still needs it.
        if (end == GIFPlaybackEnd::cancelled)
          return;
        // Queued, so that the refresh, which replaces playback_, does not run inside that
        // playback's own callback. The run number is tested again because another playback may
        // start before the queued call comes.
        QMetaObject::invokeMethod(
            this,
            [this, run] {
              if (run != playbackRun_)
                return;
              isGIFPreviewPlaying_ = false;
              refresh();
            },
            Qt::QueuedConnection);
      });
}

// Decodes one frame on the preview pool and then shows it. done is called on each path, including
// the outdated and the failed frame, so that the playback is not left waiting for this one.
void ExportAsSheet::showGIFFrame(std::uint64_t run, int index, std::function<void()> done) {
  if (!result_)
    return done();
  whenFinished(
      this,
      runOnPool(gifPreviewPool(),
                [data = result_->data, index] { return GIFExporter::previewFrame(data, index); }),
      [this, run, index, done = std::move(done)](QFuture<QImage> frame) {
        // A frame decoded for a cancelled run is dropped.
        if (run != playbackRun_)
          return done();
        try {
          // The index moves on after the image has been read, so a frame that fails leaves both at
          // the last good one.
          gifPreviewImage_ = frame.result();
          gifPreviewIndex_ = index;
        } catch (...) {
          // With error_ set the result no longer counts as current, so the refresh below also
          // stops the playback.
          error_ = errorText(std::current_exception());
        }
        refresh();
        done();
      });
}

} // namespace velmora
